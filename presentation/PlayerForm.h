#pragma once
// TPlayerForm: the floating bar that controls a conducted show. Its buttons only post the
// bar's own messages, so each operation runs after the click (or the key that pressed the
// button) has been handled; the handlers call the show through PlayerCommands.
#include <QPoint>
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;
class QSlider;

namespace velmora {

class TrrMixerVolumeControls;

// What the bar's messages run; an unset command does nothing (no main window).
struct PlayerCommands {
  std::function<void()> HideTheEnd;
  std::function<void()> ProcessMessages;
  std::function<void()> ResumeSlideShow;
  std::function<void()> PauseSlideShow;
  std::function<void()> RewindSlideShow;
  std::function<void()> FastForwardPages;
  std::function<void()> FastBackwardPages;
  std::function<void()> StopSlideShow;
  std::function<void()> HidePlayer;  // the close button: acShowPlayer
};

class TPlayerForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int WM_PLAYERRESUME = 1024 + 21;
  static constexpr int WM_PLAYERPAUSE = 1024 + 22;
  static constexpr int WM_PLAYERREWIND = 1024 + 23;
  static constexpr int WM_PLAYERFORWARD = 1024 + 24;
  static constexpr int WM_PLAYERBACKWARD = 1024 + 25;
  static constexpr int WM_PLAYEREXIT = 1024 + 8;

  explicit TPlayerForm(PlayerCommands Commands, QWidget* Parent = nullptr);

  // The volume slider shows VolumeCtrl's level and moves it; none: the slider is disabled.
  void SetVolumeControls(TrrMixerVolumeControls* Controls);

  QLabel* PageLabel = nullptr;
  QLabel* Pagelabel2 = nullptr;
  QToolButton* ResumeButton = nullptr;
  QToolButton* PauseButton = nullptr;
  QToolButton* FastForwardButton = nullptr;
  QToolButton* FastBackwardButton = nullptr;
  QToolButton* BackButton = nullptr;
  QToolButton* ExitButton = nullptr;
  QToolButton* CloseButton = nullptr;
  QWidget* Image1 = nullptr;  // drag handle
  QSlider* VolumeBar = nullptr;

  // The page number, shown by the page display.
  void SetPageNumber(const QString& Text);
  // The button that is down: one of the six play buttons.
  void SetDown(QToolButton* Button);

 protected:
  bool event(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

 private:
  QToolButton* PlayButton(const char* Name, const QString& Hint, int Message, int Icon);
  void VolumeBarChange(int Position);
  PlayerCommands commands_;
  TrrMixerVolumeControls* volumeCtrl_ = nullptr;
  bool followingVolume_ = false;
  QPoint dragOrigin_;
};

}  // namespace velmora
