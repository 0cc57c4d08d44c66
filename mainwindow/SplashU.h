#pragma once
// TSplashform: the generator's window while it starts: shaped by a mask picture, it plays a
// paint-drop transition to its first picture and then fades to the second, while its
// start-up thread (TMyFirstThread) builds the blend table (the fade needs it) and the
// spot-fade tables of the transitions.
//
// Everything runs from the event loop: posted messages move it from one step to the next.
// The thread starts as the window shows; the transitions wait until the main window has
// painted its first page (WM_SPLASHPLAY), since played meanwhile they slowed its start. A
// transition's frames are drawn by a worker of the window and handed over as finished
// pictures, so the main thread never waits in a transition.
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Clock.h"
#include "platform/Thread.h"

class QTimer;

namespace velmora {

class TBitmapContainer;

// The window shape of a mask: for each row, each run of at least two neighbouring pixels
// within 4 of black in red, green and blue adds the rectangle from one pixel before the run
// to one after it (inside the picture) and from the row above to the row below; single
// pixels add nothing; the last column is not looked at.
QRegion SplashMaskRegion(const QImage& Mask);
// Whether the windows of this platform take a shape (X11 does; others get a rectangle).
bool PlatformShapesWindows();

// The three pictures the splash shows and is shaped by, drawn here: 400 x 300 each.
QImage SplashFirstPicture();
QImage SplashSecondPicture();
QImage SplashMask();

// The splash's steps as a value: what happens next for each thing that can happen.
class SplashSequence {
 public:
  enum class Action { None, PlayFirst, PlaySecond, Close };
  // The window was shown: the first transition plays.
  Action Start();
  // The start-up thread has the blend table.
  Action BlendReady();
  // The start-up thread has ended, with the blend table built or without it. Its end can
  // come before its notice of the table, which then counts as come.
  Action ThreadEnded(bool BlendBuilt);
  // The transition under way has ended.
  Action TransitionEnded();
  // The main window has shown and the half second after it has passed. The window closes
  // once both pictures have played: the paint drop, then the fade.
  Action CloseDue();

  bool Playing() const { return state_ == State::PlayingFirst || state_ == State::PlayingSecond; }
  bool PictureShown() const { return state_ == State::FirstShown || state_ == State::SecondShown; }

 private:
  enum class State { Waiting, PlayingFirst, FirstShown, PlayingSecond, SecondShown, Closed };
  State state_ = State::Waiting;
  bool blendReady_ = false;
  bool threadEnded_ = false;
  bool closeDue_ = false;
};

class TSplashform;

class TMyFirstThread : public TThread {
 public:
  explicit TMyFirstThread(QObject* Splash) : splash_(Splash) {}
  ~TMyFirstThread() override { TerminateAndWait(); }
  bool BlendBuilt() const { return blendBuilt_.load(); }

 protected:
  void Execute() override;

 private:
  QObject* splash_;
  std::atomic<bool> blendBuilt_{false};
};

// One transition played off the GUI thread: frames of Old turning into New of Kind over Ms
// milliseconds, each handed over as a copy with a WM message to Window. Stop() makes it
// run out at once (its clock jumps to the end); the destructor waits for the worker.
class SplashTransition {
 public:
  SplashTransition(QObject* Window, int FrameMessage, int DoneMessage, const QImage& Old, const QImage& New,
                   int Kind, int Ms);
  ~SplashTransition();
  // The newest frame, once; null when none came since the last call.
  QImage TakeFrame();
  void Stop() { stop_.store(true); }

 private:
  class RunOutClock;
  std::unique_ptr<RunOutClock> clock_;
  std::atomic<bool> stop_{false};
  std::mutex frameLock_;  // guards frame_ and fresh_ (no other lock is taken under it)
  QImage frame_;
  bool fresh_ = false;
  std::thread worker_;
};

class TSplashform : public QWidget {
  Q_OBJECT
 public:
  static constexpr int WM_SPLASHSTART = 1027;
  static constexpr int WM_BLENDREADY = 1028;
  static constexpr int WM_CLOSESPLASH = 1029;
  // From the transition's worker: a frame waits; the transition has ended.
  static constexpr int WM_SPLASHFRAME = 1030;
  static constexpr int WM_SPLASHPLAYED = 1031;
  // From the main window: its start is done (its first page painted), the transitions may
  // play.
  static constexpr int WM_SPLASHPLAY = 1032;

  // The stored pictures; null ones are the drawn defaults.
  explicit TSplashform(QImage First = {}, QImage Second = {}, QImage Mask = {});
  ~TSplashform() override;

  // The one splash window, nil once it has closed.
  static TSplashform* Current();
  // Whether the start-up thread has not ended yet.
  bool ThreadRunning() const { return !ThreadDone; }

  TBitmapContainer* BitmapContainer1 = nullptr;
  // 24-bit copies of the two pictures; the drawn ones are made when first shown.
  QImage FirstPicture, SecondPicture;
  QRegion WindowRegion;
  std::unique_ptr<TMyFirstThread> Thread;
  bool ThreadDone = false;
  // The two transitions' times.
  int FirstTransitTime = 1300;
  int SecondTransitTime = 2200;
  // How long a splash that no main window tells to play waits before it plays by itself.
  int StartAloneTime = 1000;
  // How long the last picture stays once its transition has ended with the close due.
  int CloseHoldTime = 500;
  const SplashSequence& Sequence() const { return sequence_; }

 protected:
  bool event(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void StartThread();
  // Plays the first transition (and starts the thread, if it has not started), once.
  void Begin();
  void Do(SplashSequence::Action Next);
  void Play(const QImage& Picture, bool First);
  void Played();
  SplashSequence sequence_;
  std::unique_ptr<SplashTransition> transition_;
  QImage playing_;  // the picture the transition under way ends on
  QTimer* startAlone_ = nullptr;
  bool closing_ = false;
};

}  // namespace velmora
