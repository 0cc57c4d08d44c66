#include "foundations/PageLayout.h"

#include "foundations/FastInifile.h"
#include "platform/Rounding.h"

#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

const QString kGeneral = QStringLiteral("General");

// Counts this far beyond MaxBoxes are no layout anyone saved: the file is damaged.
constexpr qint64 kHugeCount = 1000;

QString Section(int Box) { return QString::number(Box + 1); }

}  // namespace

TLayout::TLayout(float Aspect) : aspect_(Aspect) { Assert(Aspect > 0, "Aspect must be positive"); }

void TLayout::Clear() {
  pictures_.clear();
  captions_.clear();
  alignments_.clear();
}

void TLayout::AddBox(const TLayoutPictureBox& PictureBox, const TLayoutCaptionBox& CaptionBox, quint8 Alignment) {
  pictures_.push_back(PictureBox);
  captions_.push_back(CaptionBox);
  alignments_.push_back(Alignment);
}

const TLayoutPictureBox& TLayout::GetPictureBox(int Index) const {
  Assert(Index >= 0 && Index < Count(), "TLayout: Index out of range");
  return pictures_[size_t(Index)];
}

const TLayoutCaptionBox& TLayout::GetCaptionBox(int Index) const {
  Assert(Index >= 0 && Index < Count(), "TLayout: Index out of range");
  return captions_[size_t(Index)];
}

quint8 TLayout::GetAlignment(int Index) const {
  Assert(Index >= 0 && Index < Count(), "TLayout: Index out of range");
  return alignments_[size_t(Index)];
}

void TLayout::LoadFromFile(const QString& FileName) {
  if (!QFileInfo(FileName).isFile())
    throw ELayoutFile(QStringLiteral("The layout file %1 does not exist.").arg(FileName));
  THashIniFile ini(FileName);
  const QString countText = ini.ReadString(kGeneral, QStringLiteral("Count"), QStringLiteral("0")).trimmed();
  bool isNumber = false;
  const qint64 count = countText.toLongLong(&isNumber);
  if (!isNumber)
    throw ELayoutFile(QStringLiteral("The layout file %1 is damaged: its box count \"%2\" is not a number.")
                          .arg(FileName, countText));
  if (count < 1)
    throw ELayoutFile(QStringLiteral("The layout file %1 holds no boxes.").arg(FileName));
  if (count > kHugeCount)
    throw ELayoutFile(QStringLiteral("The layout file %1 is damaged: it claims %2 boxes.").arg(FileName).arg(count));

  float aspect = float(ini.ReadFloat(kGeneral, QStringLiteral("Aspect"), 1.0));
  if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1.0f;  // also NaN: every later division uses it

  TLayout read(aspect);
  const int boxes = int(std::min<qint64>(count, MaxBoxes));
  auto value = [&](const QString& section, const char* key, float fallback) {
    const double v = ini.ReadFloat(section, QLatin1String(key), fallback);
    return std::isfinite(v) ? float(v) : fallback;
  };
  for (int i = 0; i < boxes; ++i) {
    const QString s = Section(i);
    TLayoutPictureBox p{value(s, "Left", 0), value(s, "Top", 0), value(s, "Width", 100), value(s, "Height", 100)};
    p.Width = std::max(p.Width, MinBoxSide);
    p.Height = std::max(p.Height, MinBoxSide);
    const TLayoutCaptionBox c{value(s, "DLeft", 0), value(s, "DTop", 0), value(s, "DWidth", 100)};
    const int alignment = ini.ReadInteger(s, QStringLiteral("Alignment"), 0);
    read.AddBox(p, c, quint8(alignment >= 0 && alignment <= 2 ? alignment : 0));
  }
  *this = std::move(read);
}

void TLayout::SaveToFile(const QString& FileName) const {
  THashIniFile ini(FileName);
  ini.WriteInteger(kGeneral, QStringLiteral("Count"), Count());
  ini.WriteFloat(kGeneral, QStringLiteral("Aspect"), double(aspect_));
  for (int i = 0; i < Count(); ++i) {
    const QString s = Section(i);
    const TLayoutPictureBox& p = pictures_[size_t(i)];
    const TLayoutCaptionBox& c = captions_[size_t(i)];
    ini.WriteFloat(s, QStringLiteral("Left"), double(p.Left));
    ini.WriteFloat(s, QStringLiteral("Top"), double(p.Top));
    ini.WriteFloat(s, QStringLiteral("Width"), double(p.Width));
    ini.WriteFloat(s, QStringLiteral("Height"), double(p.Height));
    ini.WriteFloat(s, QStringLiteral("DLeft"), double(c.DLeft));
    ini.WriteFloat(s, QStringLiteral("DTop"), double(c.DTop));
    ini.WriteFloat(s, QStringLiteral("DWidth"), double(c.DWidth));
    ini.WriteInteger(s, QStringLiteral("Alignment"), alignments_[size_t(i)]);
  }
  ini.UpdateFile();  // a temporary renamed over the file
}

void TLayout::Draw(QPainter& Canvas, const QRect& Rect, double OuterAspect, TColor BackColor, TColor FrameColor) const {
  Canvas.save();
  const QColor back = ToQColor(BackColor);
  auto fillOutlined = [&](const QRect& r, const QColor& fill, const QColor& line) {
    Canvas.setPen(QPen(line, 1));
    Canvas.setBrush(fill);
    Canvas.drawRect(r.adjusted(0, 0, -1, -1));
  };
  fillOutlined(Rect, back, back);
  QRect frame, page;
  FitRectToAspect(Rect, frame, OuterAspect > 0 ? OuterAspect : 1.0);
  fillOutlined(frame, ToQColor(FrameColor), back);
  FitRectToAspect(frame, page, aspect_);
  fillOutlined(page, Qt::white, back);
  const int w = page.width();
  const QColor silver = ToQColor(clSilver);
  for (int i = 0; i < Count(); ++i) {
    const TLayoutPictureBox& p = pictures_[size_t(i)];
    const TLayoutCaptionBox& c = captions_[size_t(i)];
    const int bw = Round(double(p.Width) * w / 640), bh = Round(double(p.Height) * w / 640);
    const QRect box(page.left() + Round(double(w - bw) * p.Left), page.top() + Round(std::max(w, 1) * double(p.Top) * 0.75),
                    bw, bh);
    fillOutlined(box, ToQColor(clNavy), silver);

    const int side = std::min(box.width(), box.height());
    const int quarter = side / 4;
    const QRect square(box.left() + (box.width() - side) / 2 + quarter, box.top() + (box.height() - side) / 2 + quarter,
                       side - 2 * quarter, side - 2 * quarter);
    Canvas.setPen(QPen(Qt::white, 1));
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawRect(square.adjusted(0, 0, -1, -1));
    QFont font = Canvas.font();
    font.setPixelSize(std::max(2 * quarter, 1));
    Canvas.setFont(font);
    Canvas.drawText(square, Qt::AlignCenter, QString::number(i + 1));

    const int x = box.left() + Round(double(c.DLeft) * w / 640);
    const int y = box.top() + Round(double(c.DTop) * w / 640);
    const int right = x + Round(double(c.DWidth) * w / 640);
    Canvas.setPen(QPen(silver, 1));
    const QPoint bracket[] = {{x, y + 12}, {x, y}, {right, y}, {right, y + 12}};
    Canvas.drawPolyline(bracket, 4);
    const int a = alignments_[size_t(i)];
    const int markLeft = a == 1 ? right - 14 : a == 2 ? (x + right) / 2 - 7 : x;
    Canvas.drawRect(QRect(markLeft + 2, y + 2, 10, 10).adjusted(0, 0, -1, -1));
  }
  Canvas.restore();
}

float PixelsToLayoutUnits(int Pixels, int PageWidth) { return float(double(Pixels) * 640 / PageWidth); }

float ScaleToLayoutUnits(float PageWidth, float Pixels) { return float(double(Pixels) * 640 / double(PageWidth)); }

int LayoutUnitsToPixels(int PageWidth, float Units) { return Round(double(Units) * 0.0015625 * PageWidth); }

void PictureBoxToLayout(const QRectF& PixelBox, int PageWidth, TLayoutPictureBox& Box) {
  Box.Width = ScaleToLayoutUnits(float(PageWidth), float(PixelBox.width()));
  Box.Height = ScaleToLayoutUnits(float(PageWidth), float(PixelBox.height()));
  Box.Top = float(PixelBox.top() * 4 / 3 / std::max(PageWidth, 1));
  Box.Left = double(PageWidth) == PixelBox.width() ? 0.5f : float(PixelBox.left() / (PageWidth - PixelBox.width()));
}

void PictureBoxFromLayout(const TLayoutPictureBox& Box, int PageWidth, QRectF& PixelBox) {
  const double minSide = double(TLayout::MinBoxSide);
  const double w = std::max<double>(LayoutUnitsToPixels(PageWidth, Box.Width), minSide);
  const double h = std::max<double>(LayoutUnitsToPixels(PageWidth, Box.Height), minSide);
  PixelBox = QRectF((PageWidth - w) * double(Box.Left), std::max(PageWidth, 1) * (double(Box.Top) * 0.75), w, h);
}

void CaptionBoxToLayout(const TPixelCaption& PixelCaption, int PageWidth, TLayoutCaptionBox& Caption) {
  Caption.DLeft = ScaleToLayoutUnits(float(PageWidth), float(PixelCaption.DLeft));
  Caption.DTop = ScaleToLayoutUnits(float(PageWidth), float(PixelCaption.DTop));
  Caption.DWidth = ScaleToLayoutUnits(float(PageWidth), float(PixelCaption.DWidth));
}

void CaptionBoxFromLayout(const TLayoutCaptionBox& Caption, int PageWidth, TPixelCaption& PixelCaption) {
  PixelCaption.DLeft = LayoutUnitsToPixels(PageWidth, Caption.DLeft);
  PixelCaption.DTop = LayoutUnitsToPixels(PageWidth, Caption.DTop);
  PixelCaption.DWidth = LayoutUnitsToPixels(PageWidth, Caption.DWidth);
}

void FitRectToAspect(const QRect& Source, QRect& Target, double Aspect) {
  const int w = Source.width(), h = Source.height();
  const float aspect = float(Aspect);
  int width, height;
  if (h <= 0 || aspect >= float(double(w) / h)) {
    width = w;
    height = Round(w / double(aspect));
  } else {
    height = h;
    width = Round(double(aspect) * h);
  }
  Target = QRect(Source.left() + (w - width) / 2, Source.top() + (h - height) / 2, width, height);
}

}  // namespace velmora
