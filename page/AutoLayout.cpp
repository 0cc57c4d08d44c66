#include "page/AutoLayout.h"

#include "page/PageComposition.h"
#include "page/WindowGeometry.h"

#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <climits>

#include "platform/Rounding.h"

namespace velmora {

namespace {

// Boxes are held to this side so that the arithmetic on them (half again a width, a
// thirtieth of it, 640ths of it) stays within an int whatever an album file says.
constexpr int kMaxBoxSide = 1 << 20;

int ClampSide(int side) { return std::clamp(side, 10, kMaxBoxSide); }

// The memo's text area: one pixel of margin on each side of the given width.
int MemoTextWidth(int width) { return std::max(width - 2, 1); }

// A description's line breaks may come as CR LF, LF or CR.
QStringList SplitLines(const QString& text) {
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QChar('\r'), QChar('\n'));
  return t.split(QChar('\n'));
}

int FrameFor(int width, int height, int permille) { return PictureFramePixels(width, height, true, permille); }

}  // namespace

bool IsOverlayKind(int Kind) { return Kind >= lkFullPage && Kind <= lkMaximizedHeight; }

// ------------------------------------------------------------------ real metrics

struct QFontMetricsTextMetrics::Sized {
  QFont Font;
  QFontMetrics Metrics;
  int LineHeight;
  explicit Sized(const QFont& font) : Font(font), Metrics(font), LineHeight(Metrics.height()) {}
};

QFontMetricsTextMetrics::QFontMetricsTextMetrics(const QFont& Font) : font_(Font) {}
QFontMetricsTextMetrics::~QFontMetricsTextMetrics() = default;

const QFontMetricsTextMetrics::Sized& QFontMetricsTextMetrics::At(int FontSize) const {
  // A page too small for a readable font still measures with a 1-point one.
  const int size = std::max(FontSize, 1);
  auto& slot = sizes_[size];
  if (!slot) {
    QFont font = font_;
    font.setPointSize(size);
    slot = std::make_unique<Sized>(font);
  }
  return *slot;
}

bool QFontMetricsTextMetrics::Measures(const QFont& Font) const {
  QFont other = Font;
  other.setPointSize(font_.pointSize() > 0 ? font_.pointSize() : 10);
  QFont mine = font_;
  mine.setPointSize(other.pointSize());
  return other == mine;
}

int QFontMetricsTextMetrics::LineHeight(int FontSize) const { return At(FontSize).LineHeight; }

int QFontMetricsTextMetrics::TextWidth(const QString& Text, int FontSize) const {
  const QFontMetrics& m = At(FontSize).Metrics;
  int widest = 0;
  for (const QString& line : SplitLines(Text)) widest = std::max(widest, m.horizontalAdvance(line));
  return widest;
}

int QFontMetricsTextMetrics::WrappedLines(const QString& Text, int Width, int FontSize) const {
  if (Text.isEmpty()) return 0;
  const Sized& sized = At(FontSize);
  const int width = MemoTextWidth(Width);
  int lines = 0;
  for (const QString& paragraph : SplitLines(Text)) {
    // Most descriptions are one short line: measured once, with no layout made.
    if (sized.Metrics.horizontalAdvance(paragraph) <= width) {
      ++lines;
      continue;
    }
    // Like a memo: at blanks where it can, inside a word too long for the line.
    QTextLayout layout(paragraph, sized.Font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      ++lines;
    }
    layout.endLayout();
  }
  return lines;
}

// ------------------------------------------------------------------ fixed-pitch metrics

int FixedPitchTextMetrics::CharWidth(int FontSize) const {
  return std::max(1, Round(double(std::max(FontSize, 1)) * charPerPoint_));
}

int FixedPitchTextMetrics::LineHeight(int FontSize) const {
  return std::max(1, Round(double(std::max(FontSize, 1)) * linePerPoint_));
}

int FixedPitchTextMetrics::TextWidth(const QString& Text, int FontSize) const {
  qsizetype widest = 0;
  for (const QString& line : SplitLines(Text)) widest = std::max(widest, line.size());
  return int(widest) * CharWidth(FontSize);
}

int FixedPitchTextMetrics::WrappedLines(const QString& Text, int Width, int FontSize) const {
  if (Text.isEmpty()) return 0;
  const int perLine = std::max(1, MemoTextWidth(Width) / CharWidth(FontSize));
  int lines = 0;
  for (const QString& paragraph : SplitLines(Text)) {
    int used = 0;  // characters on the current line
    int count = 1;
    for (const QString& word : paragraph.split(QChar(' '))) {
      int length = int(word.size());
      const int needed = used == 0 ? length : used + 1 + length;
      if (needed <= perLine) {
        used = needed;
        continue;
      }
      if (used > 0) {
        ++count;
        used = 0;
      }
      // A word longer than a line fills whole lines and goes on in the next.
      while (length > perLine) {
        ++count;
        length -= perLine;
      }
      used = length;
    }
    lines += count;
  }
  return lines;
}

// ------------------------------------------------------------------ settings

int LayoutSettings::S(int n) const { return Round(float(n) * float(ScreenScale)); }

LayoutSettings LayoutSettingsOf(const DisplaySettings& Display, const AlbumSettings& Album, double ScreenScale,
                                bool Scaled) {
  LayoutSettings s;
  s.FramesOn = Display.FramesOn;
  s.FrameWidth = Display.FrameWidth;
  s.BorderStyle = Display.BorderStyle;
  s.FixedWidth = Album.FixedWidth;
  s.FixedHeight = Album.FixedHeight;
  s.TitleBaseSize = Display.TitleBaseSize;
  s.DescriptionBaseSize = Display.DescriptionBaseSize;
  s.ScreenScale = ScreenScale;
  s.Scaled = Scaled;
  return s;
}

int LayoutSettings::FramePixels(int Width, int Height) const {
  return FramesOn ? FrameFor(Width, Height, FrameWidth) : 0;
}

LayoutFontSizes LayoutFonts(int PageWidth, int PageHeight, const LayoutSettings& Settings) {
  const float scale = PageFontScale(PageWidth, PageHeight);
  return {ShownFontSize(Settings.TitleBaseSize, scale, Settings.Scaled),
          ShownFontSize(Settings.DescriptionBaseSize, scale, Settings.Scaled)};
}

// ------------------------------------------------------------------ fitting

int FitWidth(int AvailWidth, int Permille, double Aspect) {
  if (Permille <= 0) return AvailWidth;
  int w = AvailWidth;
  while (w > 0 && AvailWidth < w + 2 * FrameFor(w, Round(double(w) / Aspect), Permille)) --w;
  return w;
}

int FitHeight(int AvailHeight, int Permille, double Aspect) {
  if (Permille <= 0) return AvailHeight;
  int h = AvailHeight;
  while (h > 0 && AvailHeight < h + 2 * FrameFor(Round(double(h) * Aspect), h, Permille)) --h;
  return h;
}

// ------------------------------------------------------------------ the layout

LayoutPlacement ComputeAutoLayout(int Kind, const LayoutPageInput& Page, const LayoutPictureInput& Picture,
                                  const LayoutSettings& Settings, const TextMetrics& Metrics) {
  const LayoutSettings& st = Settings;
  const int PW = std::max(Page.PageWidth, 1);
  const int PH = std::max(Page.PageHeight, 1);
  // An album file may hold pages of more than four pictures; there are four slots, and
  // the pictures past the fourth are laid out in the last one.
  int n = std::max(Page.PictureCount, 1);
  int k = std::clamp(Page.Position, 1, n);
  if (n > 4) {
    n = 4;
    k = std::min(k, 4);
  }
  const double r = double(std::max(Picture.ShownWidth, 1)) / double(std::max(Picture.ShownHeight, 1));
  const bool overlay = IsOverlayKind(Kind);

  // Room for the title at the top.
  int u = 0, s = PH;
  if (!overlay) {
    u = Round(float(PH) / 200.0f);
    if (!Page.Title.isEmpty()) u += Page.TitleTop + Page.TitleHeight;
    s = PH - u;
  }

  // The picture's cell: the whole page, a half or a quarter of it.
  int left = 0, top = u, right = PW, bottom = u + s;
  const int qw = PW / 4, qh = s / 4;
  auto move = [&](int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  };
  if (n == 2) {
    right -= 2 * qw;
    if (k == 2) move(2 * qw, 0);
  } else if (n == 3 || n == 4) {
    right -= 2 * qw;
    bottom -= 2 * qh;
    if (k == 2) move(2 * qw, 0);
    if (k == 3) move(n == 3 ? qw : 0, 2 * qh);
    if (k == 4) move(2 * qw, 2 * qh);
  }
  // Room for the copyright line above the picture.
  if (!overlay) top += 2 * ((st.S(10) + Page.CopyrightHeight) / 2);
  const int cw = right - left;
  const int cellHeight = bottom - top;
  const int d90 = Round(float(cw) * 0.9f);

  const LayoutFontSizes fonts = LayoutFonts(PW, PH, st);
  const int size = fonts.Description;
  const int L = Metrics.LineHeight(size);

  // The height left for the picture once its description lines have room.
  if (overlay)
    s = cellHeight;
  else if (r >= 1 && n != 2)
    s = cellHeight - (Metrics.WrappedLines(Picture.Description, d90 + 2, size) + (n == 1 ? 2 : 1)) * L;
  else if (n == 2)
    s = cellHeight - (Metrics.WrappedLines(Picture.NeighbourDescription, d90 + 2, size) + 2) * L;
  else
    s = cellHeight - 2 * L;
  int J = overlay ? cw : d90;

  // The box.
  s = std::max(s, 1);
  J = std::max(J, 1);
  const double c = double(J) / double(s);
  int W = 0, H = 0;
  auto widthLimited = [&] {
    W = J;
    H = Round(double(J) / r);
  };
  auto heightLimited = [&] {
    H = s;
    W = Round(double(s) * r);
  };
  switch (Kind) {
    case lkBestFit: {
      const int permille = st.FramesOn ? st.FrameWidth : 0;
      if (r >= c) {
        W = FitWidth(J, permille, r);
        H = Round(double(W) / r);
      } else {
        H = FitHeight(s, permille, r);
        W = Round(double(H) * r);
      }
      break;
    }
    case lkFullPage:
      // Fills the cell and overhangs it by up to a third the other way.
      if (r >= c ? r > c * 4.0 / 3.0 : r >= c * 0.75)
        widthLimited();
      else
        heightLimited();
      break;
    case lkMaximized:
      if (r >= c)
        widthLimited();
      else
        heightLimited();
      break;
    case lkMaximizedWidth: widthLimited(); break;
    case lkOriginalSize:
      // The file's size, turned with the picture so the box keeps its shape.
      W = Picture.QuarterTurned ? Picture.OriginalHeight : Picture.OriginalWidth;
      H = Picture.QuarterTurned ? Picture.OriginalWidth : Picture.OriginalHeight;
      break;
    case lkGivenWidth:
      // The other side follows the size as given; both are raised to 10 below.
      W = std::min(st.FixedWidth, kMaxBoxSide);
      H = Round(double(W) / r);
      break;
    case lkGivenHeight:
      H = std::min(st.FixedHeight, kMaxBoxSide);
      W = Round(r * double(H));
      break;
    default: heightLimited(); break;
  }
  W = ClampSide(W);
  H = ClampSide(H);

  const int f = st.FramePixels(W, H);
  int dw0 = 0;
  if (overlay) {
    dw0 = W - st.S(6);
  } else {
    s -= 2 * f;
    J -= 2 * f;
  }
  const int o = st.FramesOn && st.BorderStyle == FrameStyle::Plain && !overlay ? f : 0;

  // The box's place on the page.
  const bool portrait = r < 1;
  const bool centred = (!portrait && n != 2) || overlay || (Kind == lkBestFit && (W * 3) / 2 < J - W);
  int x = 0, y = 0;
  if (centred) {
    x = left + std::max((cw - W) / 2, 0);
    y = top + std::max((s - H) / 2, 0) + o;
  } else if (n == 2) {
    x = left + std::max((cw - W) / 2, 0);
    y = k == 1 ? top + st.S(6) + o : bottom - H - o - st.S(6) - 24;
  } else {
    x = left + std::max((cw - W) / 4, st.S(10));
    y = top + std::max((cellHeight - H) / 2, 0);
  }

  // The description's place, relative to the box.
  int dx = 0, dy = 0, dw = 0;
  if (overlay) {
    dx = st.S(6);
    dy = st.S(6);
    dw = W < Metrics.TextWidth(Picture.Description, size) ? dw0 : W;
  } else if (!portrait && n != 2) {
    // Below the picture: one line starts at its left edge, a longer text takes 90 % of
    // the cell, centred in the cell.
    dx = left + std::max((cw - d90) / 2, 0) - x;
    dy = Round(float(H) * 1.0333333f + float(f));
    dw = W < Metrics.TextWidth(Picture.Description, size) ? d90 : W;
    if (W >= dw) dx = 0;
  } else if (n == 2 && k == 1) {
    dx = Round(float(W) * 1.0333333f + float(f));
    dy = 0;
    dw = std::max(cw - st.S(20), st.S(20));
  } else if (n == 2) {
    // Left of the picture, its last line level with the picture's bottom.
    dw = std::max(cw - st.S(20), st.S(20));
    dx = -dw - Round(float(W) * 0.0333333f + float(f));
    dy = std::max(H - Metrics.WrappedLines(Picture.Description, st.S(3) + dw, size) * L, 0);
  } else {
    dx = Round(float(W) * 1.0333333f + float(f));
    dy = 0;
    dw = std::max(right - dx - x - st.S(20), st.S(20));
  }

  LayoutPlacement p;
  p.X = x;
  p.Y = y;
  p.W = W;
  p.H = H;
  p.DescX = dx;
  p.DescY = dy;
  p.DescW = dw;
  if (st.Scaled) {
    const float pw = float(PW);
    p.Left = PW == W ? 0.5f : float(x) / float(PW - W);
    p.Top = float(y) * 4.0f / 3.0f / pw;
    p.Width = float(W) * 640.0f / pw;
    p.Height = float(H) * 640.0f / pw;
    p.DescLeft = float(dx) * 640.0f / pw;
    p.DescTop = float(dy) * 640.0f / pw;
    p.DescWidth = float(dw) * 640.0f / pw;
  } else {
    p.Left = float(x);
    p.Top = float(y);
    p.Width = float(W);
    p.Height = float(H);
    p.DescLeft = float(dx);
    p.DescTop = float(dy);
    p.DescWidth = float(dw);
  }
  // The second picture's text stands left of it, right-aligned against it.
  if (n == 2 && k == 2 && (Kind == lkBestFit || (Kind >= lkOriginalSize && Kind <= lkGivenHeight)))
    p.DescAlignment = 1;
  return p;
}

}  // namespace velmora
