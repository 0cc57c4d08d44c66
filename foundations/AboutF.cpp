#include "foundations/AboutF.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "foundations/VersInfo.h"
#include "platform/Colors.h"
#include "platform/Shell.h"

namespace velmora {

const char* const kMakerHomePage = "https://www.velmora.example/";
const char* const kCreditsText =
    "Built with Qt (The Qt Company and the Qt Project), libjpeg-turbo (the libjpeg-turbo Project and the "
    "Independent JPEG Group), GraphicsMagick (the GraphicsMagick Group), giflib (Eric S. Raymond and the giflib "
    "authors), zlib (Jean-loup Gailly and Mark Adler), FFmpeg (the FFmpeg developers), SDL (Sam Lantinga and the "
    "SDL contributors), FluidSynth (the FluidSynth authors), mpg123 (the mpg123 project), elfutils and Nettle "
    "(their authors). Thank you all.";

int MarqueeTextLeft(int PanelWidth, int Count) { return PanelWidth - Count / 2 - Count; }

int MarqueeNextCount(int Count, int TextWidth) { return Count < TextWidth ? Count + 1 : 0; }

QImage ProgramPicture(int Size) {
  QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = Size / 32.0;
  // An album's cover, open on a picture of hills under the sky.
  p.setPen(QPen(QColor(60, 40, 20), 1.2 * s));
  p.setBrush(QColor(150, 90, 40));
  p.drawRoundedRect(QRectF(2 * s, 4 * s, 28 * s, 24 * s), 2 * s, 2 * s);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(250, 248, 240));
  p.drawRect(QRectF(5 * s, 7 * s, 22 * s, 18 * s));
  QLinearGradient sky(0, 9 * s, 0, 20 * s);
  sky.setColorAt(0, QColor(90, 150, 230));
  sky.setColorAt(1, QColor(200, 225, 250));
  p.setBrush(sky);
  p.drawRect(QRectF(7 * s, 9 * s, 18 * s, 14 * s));
  p.setBrush(QColor(250, 210, 60));
  p.drawEllipse(QPointF(21 * s, 12.5 * s), 1.8 * s, 1.8 * s);
  QPainterPath hills;
  hills.moveTo(7 * s, 23 * s);
  hills.lineTo(7 * s, 18 * s);
  hills.quadTo(12 * s, 13 * s, 16 * s, 18 * s);
  hills.quadTo(20 * s, 15 * s, 25 * s, 19 * s);
  hills.lineTo(25 * s, 23 * s);
  hills.closeSubpath();
  p.setBrush(QColor(70, 140, 60));
  p.drawPath(hills);
  return image;
}

namespace {

// The strip the credits line is drawn into: opaque, in the button shadow colour on the
// panel's white, one line, not clipped to the text.
class MarqueeLine : public QWidget {
 public:
  MarqueeLine(TAboutFrame& Frame, QWidget* Parent) : QWidget(Parent), frame_(Frame) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setFont(frame_.Label2->font());
    p.setPen(ToQColor(clBtnShadow));
    const int x = MarqueeTextLeft(frame_.Panel2->width(), frame_.Count());
    p.drawText(x, QFontMetrics(p.font()).ascent(), frame_.MarqueeText());
  }

 private:
  TAboutFrame& frame_;
};

}  // namespace

void ClickLabel::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick) OnClick();
  QLabel::mouseReleaseEvent(Event);
}

void StyleAsLink(QLabel* Label) {
  QFont underlined = Label->font();
  underlined.setUnderline(true);
  Label->setFont(underlined);
  QPalette blue = Label->palette();
  blue.setColor(QPalette::WindowText, Qt::blue);
  Label->setPalette(blue);
  Label->setCursor(Qt::PointingHandCursor);
}

TAboutFrame::TAboutFrame(QWidget* Parent, Shell* Links) : QFrame(Parent) {
  if (!Links) ownShell_ = std::make_unique<DesktopShell>();
  shell_ = Links ? Links : ownShell_.get();
  setObjectName("AboutFrame");

  Panel2 = new QFrame(this);
  Panel2->setObjectName("Panel2");
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel2->setLineWidth(1);
  Panel2->setAutoFillBackground(true);
  QPalette white = Panel2->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  Panel2->setPalette(white);
  QFont font(QStringLiteral("Trebuchet MS"));
  font.setPixelSize(13);
  Panel2->setFont(font);

  auto label = [this](const char* name) {
    auto* l = new QLabel(Panel2);
    l->setObjectName(name);
    return l;
  };
  ProductName = label("ProductName");
  QFont bold = font;
  bold.setBold(true);
  ProductName->setFont(bold);
  ProductName->setAlignment(Qt::AlignCenter);
  ProductName->setWordWrap(true);
  Version = label("Version");
  Version->setFont(bold);
  Copyright = label("Copyright");
  Copyright->setWordWrap(true);
  auto* link = new ClickLabel(Panel2);
  link->setObjectName("Comments");
  link->OnClick = [this] { CommentsClick(); };
  Comments = link;
  Comments->setFont(font);
  StyleAsLink(Comments);
  Comments->setText(QString::fromLatin1(kMakerHomePage));
  Image1 = label("Image1");
  Image1->setPixmap(QPixmap::fromImage(ProgramPicture(48)));
  Label2 = label("Label2");
  Label2->hide();
  GroupBox1 = new QGroupBox(Panel2);
  GroupBox1->setObjectName("GroupBox1");
  ProgramIcon = new QLabel(GroupBox1);
  ProgramIcon->setObjectName("ProgramIcon");
  ProgramIcon->setScaledContents(true);
  ProgramIcon->setPixmap(QPixmap::fromImage(ProgramPicture(64)));
  MarqueeStrip = new MarqueeLine(*this, Panel2);
  MarqueeStrip->setObjectName("MarqueeStrip");

  ProductName->setText(QStringLiteral("Velmora Duzev Photo Albums"));
  Copyright->setText(QStringLiteral("Copyright \u00A9 Velmora. All rights reserved."));

  dfsVersionInfoResource1 = new TdfsVersionInfoResource(this);
  dfsVersionInfoResource1->setObjectName("dfsVersionInfoResource1");
  dfsVersionInfoResource1->SetShowResource(TPreDefs::All().Without(pdFileVersion));
  dfsVersionInfoResource1->SetVersionLabel(Version);

  Label2->setText(QString::fromLatin1(kCreditsText));
  Label2->adjustSize();
  marqueeText_ = Label2->text() + QString(20, ' ');

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(20);
  connect(Timer1, &QTimer::timeout, this, &TAboutFrame::Timer1Timer);
  Timer1->start();
  resize(345, 230);
  Arrange();
}

TAboutFrame::~TAboutFrame() = default;

void TAboutFrame::CommentsClick() { shell_->OpenUrl(QString::fromLatin1(kMakerHomePage)); }

void TAboutFrame::Timer1Timer() {
  count_ = MarqueeNextCount(count_, Label2->width());
  MarqueeStrip->update();
}

void TAboutFrame::resizeEvent(QResizeEvent* Event) {
  QFrame::resizeEvent(Event);
  Arrange();
}

void TAboutFrame::Arrange() {
  Panel2->setGeometry(rect());
  const int w = Panel2->width();
  const int h = QFontMetrics(Label2->font()).boundingRect(QStringLiteral("urgyhH")).height();
  MarqueeStrip->setGeometry(2, 2, std::max(0, w - 8), h + 2);
  const int top = h + 12;
  GroupBox1->setGeometry(12, top, 76, 76);
  ProgramIcon->setGeometry(6, 6, 64, 64);
  const int left = 100, textWidth = std::max(10, w - left - 12);
  ProductName->setGeometry(left, top, textWidth, 40);
  Version->setGeometry(left, top + 44, textWidth, 20);
  Copyright->setGeometry(left, top + 68, textWidth, 36);
  Comments->setGeometry(left, top + 108, textWidth, 20);
  Image1->setGeometry(12, top + 88, 48, 48);
}

}  // namespace velmora
