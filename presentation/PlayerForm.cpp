#include "presentation/PlayerForm.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include "platform/Messages.h"
#include "presentation/rrMixerVolumeControls.h"

namespace velmora {

namespace {

enum class Glyph { Play, Pause, Rewind, Backward, Forward, Exit };

// The buttons' pictures, light on the bar's black.
QIcon PlayerGlyph(Glyph Kind) {
  QPixmap pixmap(22, 22);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xEA, 0xEC, 0xF4));
  auto triangle = [&](double x, double w, bool right) {
    const QPointF tip(right ? x + w : x, 11), a(right ? x : x + w, 4), b(right ? x : x + w, 18);
    const QPointF points[] = {a, tip, b};
    p.drawPolygon(points, 3);
  };
  switch (Kind) {
    case Glyph::Play: triangle(6, 11, true); break;
    case Glyph::Pause: p.drawRect(QRectF(6, 4, 4, 14)), p.drawRect(QRectF(13, 4, 4, 14)); break;
    case Glyph::Rewind: p.drawRect(QRectF(4, 4, 3, 14)), triangle(8, 10, false); break;
    case Glyph::Backward: triangle(2, 9, false), triangle(11, 9, false); break;
    case Glyph::Forward: triangle(2, 9, true), triangle(11, 9, true); break;
    case Glyph::Exit: p.drawRect(QRectF(5, 5, 12, 12)); break;
  }
  return QIcon(pixmap);
}

}  // namespace

TPlayerForm::TPlayerForm(PlayerCommands Commands, QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), commands_(std::move(Commands)) {
  setObjectName("PlayerForm");
  setFixedSize(467, 54);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  p.setColor(QPalette::Button, Qt::black);
  p.setColor(QPalette::ButtonText, QColor(0xC1, 0xC6, 0xD0));
  setPalette(p);
  setFont(QFont("Arial", 9));

  Image1 = new QWidget(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(8, 19, 16, 16);
  Image1->setCursor(Qt::PointingHandCursor);
  Image1->setToolTip("Drag Player");
  Image1->installEventFilter(this);

  ResumeButton = PlayButton("ResumeButton", "Play/Resume", WM_PLAYERRESUME, int(Glyph::Play));
  PauseButton = PlayButton("PauseButton", "Pause", WM_PLAYERPAUSE, int(Glyph::Pause));
  BackButton = PlayButton("BackButton", "Rewind", WM_PLAYERREWIND, int(Glyph::Rewind));
  FastBackwardButton = PlayButton("FastBackwardButton", "Fast Backward", WM_PLAYERBACKWARD, int(Glyph::Backward));
  FastForwardButton = PlayButton("FastForwardButton", "Fast Forward", WM_PLAYERFORWARD, int(Glyph::Forward));
  ExitButton = PlayButton("ExitButton", "Exit", WM_PLAYEREXIT, int(Glyph::Exit));
  int x = 32;
  for (QToolButton* b : {ResumeButton, PauseButton, BackButton, FastBackwardButton, FastForwardButton, ExitButton}) {
    b->setGeometry(x, 12, 30, 30);
    x += 34;
  }

  VolumeBar = new QSlider(Qt::Horizontal, this);
  VolumeBar->setObjectName("VolumeBar");
  VolumeBar->setGeometry(x + 8, 17, 110, 20);
  VolumeBar->setEnabled(false);
  connect(VolumeBar, &QSlider::valueChanged, this, [this](int v) { VolumeBarChange(v); });

  QFont pageFont("Comic Sans MS", 16, QFont::Bold);
  Pagelabel2 = new QLabel(this);
  Pagelabel2->setObjectName("Pagelabel2");
  PageLabel = new QLabel(this);
  PageLabel->setObjectName("PageLabel");
  for (QLabel* l : {Pagelabel2, PageLabel}) {
    l->setFont(pageFont);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  // The shadow (colour 6439475) one pixel behind the number (colour 16051690).
  QPalette shadow = Pagelabel2->palette();
  shadow.setColor(QPalette::WindowText, QColor(0x33, 0x42, 0x62));
  Pagelabel2->setPalette(shadow);
  QPalette front = PageLabel->palette();
  front.setColor(QPalette::WindowText, QColor(0xEA, 0xEC, 0xF4));
  PageLabel->setPalette(front);
  Pagelabel2->setGeometry(366, 13, 60, 30);
  PageLabel->setGeometry(365, 12, 60, 30);

  CloseButton = new QToolButton(this);
  CloseButton->setObjectName("CloseButton");
  CloseButton->setAutoRaise(true);
  CloseButton->setText(QStringLiteral("\u00D7"));
  CloseButton->setToolTip("Close Player");
  CloseButton->setGeometry(width() - 26, 6, 20, 20);
  connect(CloseButton, &QToolButton::clicked, this, [this] {
    if (commands_.HidePlayer) commands_.HidePlayer();
  });
  SetDown(ResumeButton);
}

QToolButton* TPlayerForm::PlayButton(const char* Name, const QString& Hint, int Message, int Icon) {
  auto* b = new QToolButton(this);
  b->setObjectName(Name);
  b->setAutoRaise(true);
  b->setCheckable(true);
  b->setToolTip(Hint);
  b->setIcon(PlayerGlyph(Glyph(Icon)));
  b->setIconSize(QSize(22, 22));
  // The operation runs after the click: the press only posts the bar's message.
  connect(b, &QToolButton::pressed, this, [this, b, Message] {
    SetDown(b);
    PostMessage(this, Message, 0, 0);
  });
  return b;
}

void TPlayerForm::SetDown(QToolButton* Button) {
  for (QToolButton* b : {ResumeButton, PauseButton, BackButton, FastBackwardButton, FastForwardButton, ExitButton})
    if (b) b->setChecked(b == Button);
}

void TPlayerForm::SetPageNumber(const QString& Text) {
  PageLabel->setText(Text);
  Pagelabel2->setText(Text);
}

bool TPlayerForm::event(QEvent* Event) {
  UserMessageEvent* m = AsUserMessage(Event);
  if (!m) return QWidget::event(Event);
  auto run = [](const std::function<void()>& f) {
    if (f) f();
  };
  switch (m->Msg()) {
    case WM_PLAYERRESUME:
      run(commands_.HideTheEnd);
      run(commands_.ProcessMessages);
      run(commands_.ResumeSlideShow);
      break;
    case WM_PLAYERPAUSE:
      run(commands_.ProcessMessages);
      run(commands_.PauseSlideShow);
      break;
    case WM_PLAYERREWIND:
      run(commands_.PauseSlideShow);
      run(commands_.RewindSlideShow);
      run(commands_.ProcessMessages);
      break;
    case WM_PLAYERFORWARD:
    case WM_PLAYERBACKWARD:
      run(commands_.ProcessMessages);
      run(commands_.PauseSlideShow);
      run(commands_.ProcessMessages);
      run(m->Msg() == WM_PLAYERFORWARD ? commands_.FastForwardPages : commands_.FastBackwardPages);
      break;
    case WM_PLAYEREXIT:
      run(commands_.StopSlideShow);
      break;
    default:
      return QWidget::event(Event);
  }
  m->SetResult(1);
  return true;
}

void TPlayerForm::SetVolumeControls(TrrMixerVolumeControls* Controls) {
  volumeCtrl_ = Controls;
  VolumeBar->setEnabled(Controls && Controls->BoundLine());
}

void TPlayerForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (volumeCtrl_) {
    followingVolume_ = true;
    VolumeBar->setRange(volumeCtrl_->GetVolumeMin(), volumeCtrl_->GetVolumeMax());
    VolumeBar->setValue(volumeCtrl_->GetVolumeMax() - volumeCtrl_->GetVolumePosition());
    followingVolume_ = false;
  }
  SetDown(ResumeButton);
}

void TPlayerForm::VolumeBarChange(int Position) {
  // The slider runs the other way than the mixer panel's bar.
  if (followingVolume_ || !volumeCtrl_) return;
  volumeCtrl_->SetVolumePosition(volumeCtrl_->GetVolumeMin() + volumeCtrl_->GetVolumeMax() - Position);
}

bool TPlayerForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Image1) {
    if (Event->type() == QEvent::MouseButtonPress) {
      dragOrigin_ = static_cast<QMouseEvent*>(Event)->position().toPoint();
      return true;
    }
    if (Event->type() == QEvent::MouseMove) {
      auto* e = static_cast<QMouseEvent*>(Event);
      if (e->buttons() & Qt::LeftButton) move(pos() + e->position().toPoint() - dragOrigin_);
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TPlayerForm::paintEvent(QPaintEvent*) {
  // The raised bevel round the bar (colour 13682369) and the drag handle's grip.
  QPainter painter(this);
  const QColor bevel(0xC1, 0xC6, 0xD0);
  painter.setPen(QPen(bevel.lighter(120), 3));
  painter.drawRect(QRectF(1.5, 1.5, width() - 3, height() - 3));
  painter.fillRect(Image1->geometry().adjusted(2, 2, -2, -2), bevel);
}

}  // namespace velmora
