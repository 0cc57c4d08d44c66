#include "mainwindow/SplashU.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundations/AboutF.h"
#include "foundations/BitmapContainer.h"
#include "foundations/Transitions.h"
#include "platform/Dialogs.h"
#include "platform/Messages.h"

namespace velmora {

namespace {

TSplashform* gSplash = nullptr;

constexpr int kWidth = 400, kHeight = 300;
const QColor kGrey(221, 221, 221);

bool NearBlack(QRgb c) { return qRed(c) <= 4 && qGreen(c) <= 4 && qBlue(c) <= 4; }
// A grey pixel v is red, green and blue v.
bool NearBlack(uint8_t Grey) { return Grey <= 4; }

template <typename Pixel>
QRegion RunsRegion(const QImage& Image) {
  const int w = Image.width(), h = Image.height();
  // A run met again in the next row lengthens one rectangle instead of adding another: the
  // union is the same, and adding hundreds of rectangles one by one to a region cost the
  // splash milliseconds of the program's start.
  struct Run {
    int Left, Right, FirstRow;
  };
  std::vector<Run> open, still;
  QRegion region;
  auto close = [&](const Run& r, int LastRow) {
    const int top = std::max(r.FirstRow - 1, 0), bottom = std::min(LastRow + 1, h - 1);
    region += QRect(r.Left, top, r.Right - r.Left, bottom - top);
  };
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const Pixel*>(Image.constScanLine(y));
    still.clear();
    int x = 0;
    // The last column is not looked at.
    while (x < w - 1) {
      if (!NearBlack(row[x])) {
        ++x;
        continue;
      }
      int end = x + 1;
      while (end < w - 1 && NearBlack(row[end])) ++end;
      if (end - x >= 2) {
        const int left = std::max(x - 1, 0), right = std::min(end + 1, w - 1);
        auto same = std::find_if(open.begin(), open.end(),
                                 [&](const Run& r) { return r.Left == left && r.Right == right; });
        if (same != open.end()) {
          still.push_back(*same);
          open.erase(same);
        } else {
          still.push_back({left, right, y});
        }
      }
      x = end;
    }
    for (const Run& r : open) close(r, y - 1);
    open.swap(still);
  }
  for (const Run& r : open) close(r, h - 1);
  return region;
}

}  // namespace

QRegion SplashMaskRegion(const QImage& Mask) {
  if (Mask.format() == QImage::Format_Grayscale8) return RunsRegion<uint8_t>(Mask);
  return RunsRegion<QRgb>(Mask.convertToFormat(QImage::Format_RGB32));
}

bool PlatformShapesWindows() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

QImage SplashFirstPicture() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient back(0, 0, 0, kHeight);
  back.setColorAt(0, QColor(47, 74, 109));
  back.setColorAt(1, QColor(20, 32, 52));
  p.fillRect(image.rect(), back);
  p.drawImage(QRect(150, 40, 100, 100), ProgramPicture(100));
  QFont title(QStringLiteral("DejaVu Sans"));
  title.setPixelSize(34);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 150, kWidth, 50), Qt::AlignCenter, QStringLiteral("Velmora Duzev"));
  QFont line = title;
  line.setPixelSize(15);
  line.setBold(false);
  p.setFont(line);
  p.setPen(QColor(200, 215, 235));
  p.drawText(QRect(0, 200, kWidth, 30), Qt::AlignCenter, QStringLiteral("Photo albums from your pictures"));
  return image;
}

QImage SplashSecondPicture() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, kHeight);
  sky.setColorAt(0, QColor(250, 170, 90));
  sky.setColorAt(0.6, QColor(250, 220, 170));
  sky.setColorAt(1, QColor(120, 90, 60));
  p.fillRect(image.rect(), sky);
  QRadialGradient sun(QPointF(290, 120), 60);
  sun.setColorAt(0, QColor(255, 250, 210));
  sun.setColorAt(1, QColor(255, 200, 120, 0));
  p.setBrush(sun);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(290, 120), 60, 60);
  QPainterPath hills;
  hills.moveTo(0, kHeight);
  hills.lineTo(0, 200);
  hills.quadTo(100, 140, 200, 205);
  hills.quadTo(300, 170, kWidth, 215);
  hills.lineTo(kWidth, kHeight);
  hills.closeSubpath();
  p.setBrush(QColor(70, 60, 50));
  p.drawPath(hills);
  QFont title(QStringLiteral("DejaVu Sans"));
  title.setPixelSize(30);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 225, kWidth, 40), Qt::AlignCenter, QStringLiteral("Velmora Duzev"));
  return image;
}

namespace {

// Fills Rect with its corners rounded to Radius, row by row: the mask is made while the
// program starts, where a painter's first use costs more than the rest of the window.
// Image is one byte a pixel.
void FillRoundedRect(QImage& Image, const QRect& Rect, int Radius, uint8_t Grey) {
  const QRect r = Rect & Image.rect();
  for (int y = r.top(); y <= r.bottom(); ++y) {
    // How far into a corner's rows the row's middle lies.
    double into = 0;
    if (y < Rect.top() + Radius) into = Rect.top() + Radius - (y + 0.5);
    else if (y > Rect.bottom() - Radius) into = y + 0.5 - (Rect.bottom() + 1 - Radius);
    const int inset = into > 0 ? int(std::lround(Radius - std::sqrt(std::max(0.0, double(Radius) * Radius - into * into))))
                               : 0;
    uchar* row = Image.scanLine(y);
    for (int x = std::max(r.left(), Rect.left() + inset); x <= std::min(r.right(), Rect.right() - inset); ++x)
      row[x] = Grey;
  }
}

}  // namespace

QImage SplashMask() {
  // Black where the window is: a card with rounded corners and a tab for the picture on top.
  // One byte a pixel: the mask is made while the program starts, where each page of fresh
  // memory touched costs (a 32-bit mask took a millisecond and a half, most of it that).
  QImage mask(kWidth, kHeight, QImage::Format_Grayscale8);
  mask.fill(255);
  FillRoundedRect(mask, QRect(4, 24, kWidth - 8, kHeight - 28), 28, 0);
  FillRoundedRect(mask, QRect(130, 4, 140, 60), 18, 0);
  return mask;
}

// ---------------------------------------------------------------- the sequence

SplashSequence::Action SplashSequence::Start() {
  if (state_ != State::Waiting) return Action::None;
  state_ = State::PlayingFirst;
  return Action::PlayFirst;
}

SplashSequence::Action SplashSequence::BlendReady() {
  blendReady_ = true;
  // The fade waits for the first transition to end.
  if (state_ != State::FirstShown) return Action::None;
  state_ = State::PlayingSecond;
  return Action::PlaySecond;
}

SplashSequence::Action SplashSequence::ThreadEnded(bool BlendBuilt) {
  threadEnded_ = true;
  if (BlendBuilt && !blendReady_) return BlendReady();
  // A thread that ended without the blend table leaves no fade to wait for.
  if (state_ == State::FirstShown && !blendReady_ && closeDue_) {
    state_ = State::Closed;
    return Action::Close;
  }
  return Action::None;
}

SplashSequence::Action SplashSequence::TransitionEnded() {
  if (state_ == State::PlayingFirst) {
    state_ = State::FirstShown;
    // The second picture comes whether or not the main window is up by now: it shows under
    // the splash, usable.
    if (blendReady_) {
      state_ = State::PlayingSecond;
      return Action::PlaySecond;
    }
    if (threadEnded_ && closeDue_) {
      state_ = State::Closed;
      return Action::Close;
    }
    return Action::None;
  }
  if (state_ != State::PlayingSecond) return Action::None;
  state_ = State::SecondShown;
  if (!closeDue_) return Action::None;
  state_ = State::Closed;
  return Action::Close;
}

SplashSequence::Action SplashSequence::CloseDue() {
  closeDue_ = true;
  // The sequence plays to its end first: a transition under way, and the fade still to
  // come after the paint drop.
  const bool fadeToCome = state_ == State::FirstShown && !(threadEnded_ && !blendReady_);
  if (Playing() || fadeToCome || state_ == State::Closed) return Action::None;
  state_ = State::Closed;
  return Action::Close;
}

// ---------------------------------------------------------------- the thread

void TMyFirstThread::Execute() {
  BuildBlendTable();
  blendBuilt_ = true;
  PostMessage(splash_, TSplashform::WM_BLENDREADY, 0, 0);
  BuildSpotMasks();
}

// ---------------------------------------------------------------- a transition off the GUI thread

// The steady clock, until a stop makes it run far ahead so that the transition ends.
class SplashTransition::RunOutClock final : public Clock {
 public:
  explicit RunOutClock(const std::atomic<bool>& Stop) : stop_(Stop) {}
  uint32_t Now() override { return steady_.Now() + (stop_.load() ? 3600u * 1000u : 0u); }

 private:
  SteadyClock steady_;
  const std::atomic<bool>& stop_;
};

SplashTransition::SplashTransition(QObject* Window, int FrameMessage, int DoneMessage, const QImage& Old,
                                   const QImage& New, int Kind, int Ms)
    : clock_(std::make_unique<RunOutClock>(stop_)) {
  // The worker gets pictures of its own: nothing it reads is shared with the GUI thread.
  worker_ = std::thread([this, Window, FrameMessage, DoneMessage, old = Old.copy(), target = New.copy(), Kind, Ms] {
    TBitmap oldPicture(old), newPicture(target);
    QImage canvasImage = old.convertToFormat(QImage::Format_RGB32);
    TransitionCanvas canvas(canvasImage, [&](const QRegion&) {
      {
        std::lock_guard<std::mutex> hold(frameLock_);
        frame_ = canvasImage.copy();
        fresh_ = true;
      }
      PostMessage(Window, FrameMessage, 0, 0);
    });
    ThreadSleeper sleeper;
    StdRng random;
    random.Randomize();
    TransitionServices services;
    services.Time = clock_.get();
    services.Sleep = &sleeper;
    services.Random = &random;
    services.ScreenWidth = canvasImage.width();
    bool aborted = false;
    try {
      PlayTransition(&oldPicture, &newPicture, TTransitions(Kind), Ms, canvas, 0, 0, aborted, services);
    } catch (...) {
      // A transition that fails leaves the picture to be shown without it.
    }
    PostMessage(Window, DoneMessage, 0, 0);
  });
}

SplashTransition::~SplashTransition() {
  Stop();
  if (worker_.joinable()) worker_.join();
}

QImage SplashTransition::TakeFrame() {
  std::lock_guard<std::mutex> hold(frameLock_);
  if (!fresh_) return QImage();
  fresh_ = false;
  return std::move(frame_);
}

// ---------------------------------------------------------------- the window

TSplashform::TSplashform(QImage First, QImage Second, QImage Mask)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("Splashform");
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(kWidth, kHeight);
  gSplash = this;
  // The drawn pictures are made when they are first shown, out of the program block's way.
  if (!First.isNull()) FirstPicture = First.convertToFormat(QImage::Format_BGR888);
  if (!Second.isNull()) SecondPicture = Second.convertToFormat(QImage::Format_BGR888);
  // Only the shape is taken from the mask: a given one is composed in the painter's own
  // format, which a 24-bit picture is not (drawing on one cost more than the rest of the
  // window); the window's own is made at its size, in grey.
  QImage mask = Mask.isNull() ? SplashMask() : QImage();
  if (mask.isNull()) {
    mask = QImage(kWidth, kHeight, QImage::Format_RGB32);
    mask.fill(Qt::white);
    QPainter p(&mask);
    p.drawImage(0, 0, Mask);
  }
  WindowRegion = SplashMaskRegion(mask);
  if (PlatformShapesWindows() && !WindowRegion.isEmpty()) setMask(WindowRegion);

  // Grey until it plays: the picture control comes with the first transition, out of the
  // main window's start.
  QPalette grey = palette();
  grey.setColor(QPalette::Window, kGrey);
  setPalette(grey);
  setAutoFillBackground(true);

  Thread = std::make_unique<TMyFirstThread>(this);
  Thread->OnTerminate = [this](TThread* Ended) {
    if (!Ended->FatalException().isEmpty()) CurrentDialogs().MessageDlg(Ended->FatalException(), mtError, mbOK);
    ThreadDone = true;
    // Not once the window is closing or going: its destructor waits for the thread. A
    // direct drain of the thread calls (as a wait for the loader does) runs this before
    // the table's notice, still posted behind it.
    if (!closing_) Do(sequence_.ThreadEnded(Thread->BlendBuilt()));
  };
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - QPoint(kWidth / 2, kHeight / 2));
}

TSplashform::~TSplashform() {
  closing_ = true;
  transition_.reset();
  // The tables are whole before anything else may end the program.
  if (Thread) Thread->WaitFor();
  Thread.reset();
  if (gSplash == this) gSplash = nullptr;
}

TSplashform* TSplashform::Current() { return gSplash; }

void TSplashform::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (startAlone_) return;
  // Posted once the event loop runs: showing a window delivers the events already posted
  // to it, and nothing of the splash may run inside the program block's show().
  QMetaObject::invokeMethod(this, [this] { PostMessage(this, WM_SPLASHSTART, 0, 0); }, Qt::QueuedConnection);
  // The transitions wait for the main window: played at once, they cost its start more than
  // the splash window itself does. The main window says when its first page is painted
  // (WM_SPLASHPLAY); with no main window, they play a moment after the splash shows.
  startAlone_ = new QTimer(this);
  startAlone_->setSingleShot(true);
  startAlone_->setInterval(StartAloneTime);
  connect(startAlone_, &QTimer::timeout, this, [this] { Begin(); });
  startAlone_->start();
}

void TSplashform::StartThread() {
  if (Thread->Started()) return;
  // The tables are wanted within seconds; the album's loaders come first.
  Thread->Start();
  Thread->SetPriority(tpLower);
}

void TSplashform::Begin() {
  if (!BitmapContainer1) {
    BitmapContainer1 = new TBitmapContainer(this);
    BitmapContainer1->setObjectName("BitmapContainer1");
    BitmapContainer1->setGeometry(0, 0, kWidth, kHeight);
    TBitmap grey;
    grey.SetSize(kWidth, kHeight);
    grey.Image().fill(kGrey);
    BitmapContainer1->SetBitmap(&grey);
    BitmapContainer1->show();
  }
  StartThread();
  Do(sequence_.Start());
}

bool TSplashform::event(QEvent* Event) {
  UserMessageEvent* message = AsUserMessage(Event);
  if (!message) return QWidget::event(Event);
  switch (message->Msg()) {
    case WM_SPLASHSTART:
      StartThread();
      break;
    case WM_SPLASHPLAY:
      Begin();
      break;
    case WM_BLENDREADY:
      Do(sequence_.BlendReady());
      break;
    case WM_SPLASHFRAME:
      if (transition_ && BitmapContainer1) {
        const QImage frame = transition_->TakeFrame();
        if (!frame.isNull()) {
          const TBitmap shown(frame);
          BitmapContainer1->SetBitmap(&shown);
        }
      }
      break;
    case WM_SPLASHPLAYED:
      Played();
      break;
    case WM_CLOSESPLASH:
      // The main window has shown. A start that takes longer than the half second still
      // sees both pictures before the splash goes.
      QTimer::singleShot(500, this, [this] {
        Begin();
        Do(sequence_.CloseDue());
      });
      break;
    default:
      return QWidget::event(Event);
  }
  message->SetResult(1);
  return true;
}

void TSplashform::Do(SplashSequence::Action Next) {
  switch (Next) {
    case SplashSequence::Action::None: return;
    case SplashSequence::Action::PlayFirst:
      if (FirstPicture.isNull()) FirstPicture = SplashFirstPicture().convertToFormat(QImage::Format_BGR888);
      Play(FirstPicture, true);
      return;
    case SplashSequence::Action::PlaySecond:
      if (SecondPicture.isNull()) SecondPicture = SplashSecondPicture().convertToFormat(QImage::Format_BGR888);
      Play(SecondPicture, false);
      return;
    case SplashSequence::Action::Close:
      closing_ = true;
      close();
      return;
  }
}

void TSplashform::Play(const QImage& Picture, bool First) {
  // The container shows the worker's frames as they come, each without a transition.
  BitmapContainer1->Transition = trNone;
  playing_ = Picture;
  transition_ = std::make_unique<SplashTransition>(this, WM_SPLASHFRAME, WM_SPLASHPLAYED,
                                                   BitmapContainer1->Bitmap()->Image(), Picture,
                                                   First ? trPaintDrop : trFade,
                                                   First ? FirstTransitTime : SecondTransitTime);
}

void TSplashform::Played() {
  if (!transition_) return;
  transition_.reset();
  const TBitmap picture(playing_);
  BitmapContainer1->SetBitmap(&picture);
  const SplashSequence::Action next = sequence_.TransitionEnded();
  if (next != SplashSequence::Action::Close) return Do(next);
  // The picture a transition ends on is seen a moment before the window goes.
  QTimer::singleShot(CloseHoldTime, this, [this] { Do(SplashSequence::Action::Close); });
}

void TSplashform::closeEvent(QCloseEvent* Event) {
  // Only the sequence closes it: a close from outside while a transition's frames run
  // would free the window under them.
  if (!closing_) {
    Event->ignore();
    return;
  }
  if (gSplash == this) gSplash = nullptr;
  QWidget::closeEvent(Event);
}

}  // namespace velmora
