#pragma once
// The slide shows' state and the parts that exist for them, owned by the main window
// (MainFormShow.cpp). The state is one value: the menus and the player bar show it, and
// nothing reads it back from a check mark.
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

#include "page/RenderCache.h"
#include "presentation/ShowTimer.h"

class QAction;
class QWidget;

namespace velmora {

class MusicPlayer;
class MixerService;
class TPlayerForm;
class TPrinthostForm;
class TrrMixer;
class TrrMixerVolumeControls;

struct SlideShowState {
  // --- the auto show
  bool AutoShow = false;
  bool AutoShowLoop = false;
  bool AutoShowRandom = false;
  bool AutoShowMilliseconds = false;
  bool MouseHidden = false;
  // --- the conducted show: the show window is up (ShowActive); pages turn by themselves
  // (ShowPlaying, kept in the page display's state); paused: up but the timer stands.
  bool ShowActive = false;
  bool ShowSettingUp = false;
  bool FullScreenShow = false;
  bool HideDesktop = false;
  bool Paused = false;
  bool StepAbort = false;
  bool InStepHook = false;
  bool WindingForward = false;
  bool WindingBackward = false;
  bool RewindPending = false;
  bool ShowStopping = false;
  bool TheEndShown = false;
  bool PlayerShown = true;
  // --- what the show changes and gives back at its end
  bool SavedPlayMusic = false;
  bool SavedTransitions = false;
  bool SavedThumbnails = false;
  bool SavedInfoMessages = false;
  QRect SavedGeometry;
  QRect SavedNormal;
  bool SavedMaximized = false;
  bool SavedBevelShown = false;
  struct ActionState {
    QAction* Action = nullptr;
    bool Enabled = false, Visible = false, Checked = false;
    QList<QKeySequence> Shortcuts;
  };
  std::vector<ActionState> SavedActions;
  // --- the master volume: the level every page returns to, the fade
  int VolumeLevel = 0;
  bool Fading = false;
  bool FadeLowered = false;
  int FadeTicks = 0;
  int FadeTick = 0;
  // Music files that could not be opened in this show: said once, then skipped silently.
  QSet<QString> MusicFailed;
};

struct SlideShowParts {
  SlideShowParts();
  ~SlideShowParts();
  SlideShowState State;
  // Turns the pages (design interval 10 s), and ticks the fade (100 ms).
  ShowTimer Timer1{10000};
  ShowTimer Timer2{100};
  std::unique_ptr<QWidget> Backdrop;
  QPointer<TPrinthostForm> Host;
  QPointer<TPlayerForm> Player;
  std::unique_ptr<MusicPlayer> Music;
  std::unique_ptr<TrrMixer> Mixer;
  std::unique_ptr<TrrMixerVolumeControls> MasterVolumeControls;
  std::unique_ptr<TrrMixer> PlayerMixer;
  std::unique_ptr<TrrMixerVolumeControls> PlayerVolume;
  // The pictures of the next pages, rendered while the current page shows: each page's
  // renders under the page's index, collected into the render cache when it comes.
  ParallelRenders Ahead;
  std::vector<std::pair<int, std::vector<RenderKey>>> AheadPages;
  // How many pages ahead render: two give each page's renders two show times, so that
  // one slow render (a busy machine) does not make its page late.
  static constexpr int kPagesAhead = 2;
};

}  // namespace velmora
