// The slide shows of the main window: the auto show, which turns the pages of the album view
// at a fixed interval, and the conducted show, in which the page surface plays in its own
// host window with every page's show time, transitions and music, controlled from the
// player bar. The show's state is SlideShowParts::State; the menus and the bar show it.
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolButton>

#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "dialogs/AutoTurnForm.h"
#include "foundations/BitmapContainer.h"
#include "foundations/PictureControls.h"
#include "foundations/Transitions.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainFormShow.h"
#include "page/PageComposition.h"
#include "page/PageScene.h"
#include "page/PageStyle.h"
#include "mainwindow/PageTransitionOverlay.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/MixerService.h"
#include "platform/MusicPlayer.h"
#include "platform/Rounding.h"
#include "platform/ScreenInfo.h"
#include "presentation/PlayerForm.h"
#include "presentation/PrinthostForm.h"
#include "presentation/SlideShowRules.h"
#include "presentation/rrMixer.h"
#include "presentation/rrMixerVolumeControls.h"

namespace velmora {

namespace {

// Device 0, else device 1, else none: a show runs without volume control rather than not.
void OpenFirstMixerDevice(TrrMixer& Mixer) {
  for (int device : {0, 1}) {
    try {
      Mixer.SetDeviceID(device);
      if (Mixer.DeviceID() != -1) return;
    } catch (const Exception&) {
    }
  }
  try {
    Mixer.SetDeviceID(-1);
  } catch (const Exception&) {
  }
}

}  // namespace

SlideShowParts::SlideShowParts() = default;
SlideShowParts::~SlideShowParts() {
  // Renders ahead are dropped before the windows they were meant for go.
  Ahead.Clear();
}

const SlideShowState& TMainForm::ShowState() const { return show_->State; }

bool TMainForm::ShowHostsPage() const { return show_ && show_->Host && Page.ClientArea->parentWidget() != this; }

bool TMainForm::ShowFitsPage() const { return show_ && show_->State.ShowActive && ShowHostsPage(); }

std::vector<int> TMainForm::PageShowTimes() const {
  std::vector<int> times;
  if (TPicturelist* list = Document.Picturelist.get())
    for (int p = 0; p < list->GetPageCount(); ++p) times.push_back(list->GetPage(p)->ShowTime);
  return times;
}

void TMainForm::WireShowActions() {
  show_ = std::make_unique<SlideShowParts>();
  show_->Timer1.OnTimer = [this] { Timer1Timer(); };
  show_->Timer2.OnTimer = [this] { Timer2Timer(); };
  actions_->Wire("acAutoTurn", [this] { acAutoTurnExecute(); });
  actions_->Wire("acWindowSlideShow", [this] { acWindowSlideShowExecute(); });
  actions_->Wire("acFullSlideShow", [this] { acFullSlideShowExecute(); });
  actions_->Wire("acStopSlideShow", [this] { acStopSlideShowExecute(); });
  actions_->Wire("acShowPlayer", [this] { acShowPlayerExecute(); });
  actions_->Wire("acPlay", [this] { acPlayExecute(); });
  // Pausing has the player's own button; the key pauses a playing show and nothing else.
  actions_->Wire("acPause", [this] {
    if (show_->State.ShowActive && !show_->State.Paused && show_->Player) show_->Player->PauseButton->pressed();
    show_->State.StepAbort = true;
  });
  actions_->Wire("acFastForward", [this] {
    if (show_->Player) show_->Player->FastForwardButton->pressed();
    show_->State.StepAbort = true;
  });
  actions_->Wire("acFastBackward", [this] {
    if (show_->Player) show_->Player->FastBackwardButton->pressed();
    show_->State.StepAbort = true;
  });
  actions_->Wire("acRewind", [this] {
    if (show_->Player) show_->Player->BackButton->pressed();
    show_->State.StepAbort = true;
  });
}

// ---------------------------------------------------------------- the auto show

void TMainForm::acAutoTurnExecute() {
  QAction* action = (*actions_)["acAutoTurn"];
  SlideShowState& S = show_->State;
  TPicturelist* list = Document.Picturelist.get();
  // The action has toggled its check already; the state decides.
  if (S.AutoShow) {
    AutoShowOff();
    return;
  }
  action->setChecked(false);
  if (!list || list->Count() == 0 || list->GetSelectedCount() == 0) return;
  std::optional<AutoShowOptions> options;
  if (services_.autoShowOptions) {
    options = services_.autoShowOptions(Run.TempFolder);
  } else {
    TAutoTurnForm dialog(Run.TempFolder, this);
    if (dialog.exec() == QDialog::Accepted) options = dialog.Options();
  }
  if (!options) return;
  const std::optional<int> interval = AutoShowInterval(options->Number, options->Milliseconds);
  if (!interval) {
    dialogs_->ShowMessage(AutoShowIntervalMessage(options->Milliseconds));
    return;
  }
  S.AutoShow = true;
  S.AutoShowMilliseconds = options->Milliseconds;
  S.AutoShowLoop = options->Loop;
  S.AutoShowRandom = options->Random;
  action->setChecked(true);
  ShowPictureHints();
  show_->Timer1.SetInterval(*interval);
  Page.BitBtn1->hide();
  Page.BitBtn2->hide();
  if (options->HideMouse) {
    S.MouseHidden = true;
    QApplication::setOverrideCursor(Qt::BlankCursor);
  }
  show_->Timer1.Start();
}

void TMainForm::AutoShowOff() {
  SlideShowState& S = show_->State;
  show_->Timer1.Stop();
  S.AutoShow = false;
  (*actions_)["acAutoTurn"]->setChecked(false);
  ShowPictureHints();
  if (S.MouseHidden) QApplication::restoreOverrideCursor();
  S.MouseHidden = S.AutoShowLoop = S.AutoShowRandom = false;
  if (TPicturelist* list = Document.Picturelist.get(); list && list->GetSelectedCount() > 0 && !Document.LightTableView)
    if (const int p = list->PageOfPicture(list->GetSelectedIndex()); p >= 0) ShowPageTurnButtons(*list->GetPage(p));
  ProcessMessages();
}

void TMainForm::Timer1Timer() {
  SlideShowState& S = show_->State;
  TPicturelist* list = Document.Picturelist.get();
  if (Document.LightTableView || !list || list->GetSelectedCount() == 0) return;
  EndMusicFade();
  const int current = list->PageOfPicture(list->GetSelectedIndex());
  const int pages = list->GetPageCount();
  if (Shown.ShowPlaying) show_->Timer1.SetInterval(NextPageInterval(PageShowTimes(), current, S.AutoShowLoop));
  CollectRendersAhead(current + 1);
  if (S.AutoShowRandom) {
    const int drawn = DefaultRng().Random(pages);
    if (drawn != current) SelectAndShowPicture(list->GetPage(drawn)->FirstPicture);
    return;
  }
  if (current + 1 < pages) {
    // The renders of the pages after the next one start once it has shown (PageShownInFull):
    // started here, their keys, file checks and hand-over to the workers would stand
    // between the tick and the page change, on a thread the workers' decodes already
    // crowd. Two pages ahead still leave each render more than a show time.
    SelectAndShowPicture(list->GetPage(current + 1)->FirstPicture);
    return;
  }
  if (S.AutoShowLoop) {
    SelectAndShowPicture(0, {.Force = true});
    ProcessMessages();
    return;
  }
  // The end of the show.
  show_->Timer1.Stop();
  if (S.AutoShow) {
    AutoShowOff();
    return;
  }
  if (show_->Host) {
    if (Page.NewPageBitmap) *Page.NewPageBitmap = TBitmap();
    show_->Host->ShowTheEnd(Page.ClientArea);
    S.TheEndShown = true;
  }
}

// ---------------------------------------------------------------- the conducted show

void TMainForm::acFullSlideShowExecute() {
  show_->State.FullScreenShow = true;
  acWindowSlideShowExecute();
}

void TMainForm::acWindowSlideShowExecute() {
  StartConductedShow(show_->State.FullScreenShow, 0, false);
}

void TMainForm::StartConductedShow(bool FullScreen, int StartPage, bool Rehearsing) {
  SlideShowState& S = show_->State;
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->Count() == 0 || S.ShowActive) {
    // A show that does not start leaves no full-screen request behind for the next one.
    if (!S.ShowActive) S.FullScreenShow = false;
    return;
  }
  S.FullScreenShow = FullScreen;
  if (Document.LightTableView) acSequenceExecute();
  TransitionStepHook = [this](QObject*, bool& Abort) { ShowStepHook(Abort); };
  S.StepAbort = false;
  S.HideDesktop = false;
  S.TheEndShown = false;
  S.Paused = false;
  S.MusicFailed.clear();
  if (S.AutoShow) AutoShowOff();
  if (!FullScreen) S.HideDesktop = dialogs_->MessageDlg("Hide all Desktop Content?", mtConfirmation, mbYesNo) == mrYes;
  const QSize screen = screen_->ScreenSize();
  const QColor windowColour = ToQColor(Display.WindowColor);
  if (S.HideDesktop || FullScreen) {
    show_->Backdrop = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::Window);
    show_->Backdrop->setObjectName("Backdrop");
    show_->Backdrop->setGeometry(0, 0, screen.width(), screen.height());
    QPalette p = show_->Backdrop->palette();
    p.setColor(QPalette::Window, FullScreen ? QColor(Qt::black) : windowColour);
    show_->Backdrop->setPalette(p);
    show_->Backdrop->setAutoFillBackground(true);
  }
  S.ShowActive = true;
  S.SavedInfoMessages = InfoMessagesShown();
  if (S.SavedInfoMessages) dialogs_->ShowMessage("Use the player controls or the context menu to control the slide show.");
  SetInfoMessages(false);
  S.SavedPlayMusic = Settings.PlayBackground;
  S.SavedTransitions = Settings.Transitions;
  S.SavedThumbnails = Album.ThumbNails;
  S.ShowStopping = false;
  SetImageTransitions(false);
  // The page is measured without the column while the show runs; the column's control is
  // hidden with the rest of the window's.
  Album.ThumbNails = false;
  ShowAlbumChecks();
  // Every action as it stands, to be given back exactly at the end.
  S.SavedActions.clear();
  for (QAction* a : actions_->Actions())
    S.SavedActions.push_back({a, a->isEnabled(), a->isVisible(), a->isChecked(), a->shortcuts()});
  actions_->EnterSlideShow();
  list->CloseThumbFile();
  ShowPictureHints();
  S.SavedGeometry = geometry();
  S.SavedNormal = NormalBounds();
  S.SavedMaximized = WindowMaximized();
  S.SavedBevelShown = !Page.BorderBevel->isHidden();
  Page.BorderBevel->hide();

  // The host window.
  auto* host = new TPrinthostForm(nullptr);
  show_->Host = host;
  host->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  host->setWindowTitle(windowTitle());
  host->SetColor(windowColour);
  QSize size;
  if (FullScreen) {
    size = screen;
    if (Album.KeepAspect && Album.PageAspect > 0) {
      if (Album.PageAspect > float(screen.width()) / float(screen.height()))
        size.setHeight(Round(screen.width() / double(Album.PageAspect)));
      else
        size.setWidth(Round(screen.height() * double(Album.PageAspect)));
    }
    host->DisableDragging();
    host->Framed = false;
  } else {
    const QSize client = Page.ClientArea->size();
    size = QSize(std::min(client.width() + 10, screen.width()), std::min(client.height() + 10, screen.height()));
  }
  if (show_->Backdrop) {
    host->setParent(show_->Backdrop.get());
    host->setWindowFlags(Qt::Widget);
    host->setGeometry((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2, size.width(),
                      size.height());
  } else {
    const QPoint origin = Page.ClientArea->mapToGlobal(QPoint(0, 0));
    host->setGeometry(std::max(origin.x() - 5, 0), std::max(origin.y() - 5, 0), size.width(), size.height());
  }
  host->FormResize();
  // The keys of the show reach it wherever its window is.
  for (QAction* a : actions_->Actions())
    if (actions_->Category(a) == ActionCategory::SlideShow) host->addAction(a);
  host->Panel1->setContextMenuPolicy(Qt::ActionsContextMenu);
  for (QAction* a : actions_->Actions())
    if (actions_->Category(a) == ActionCategory::SlideShow) host->Panel1->addAction(a);

  // The page surface moves into the host's panel; the main window itself stays a window
  // of its own, out of sight while the show plays.
  LockUpdates();
  {
    const auto unlock = qScopeGuard([this] { UnlockUpdates(); });
    QWidget* area = takeCentralWidget();
    auto* layout = new QHBoxLayout(host->Panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    area->setParent(host->Panel1);
    layout->addWidget(area);
    Page.TransitionOverlay->setParent(host->Panel1);
    for (SlotControl& s : Page.SlotControls) {
      for (QWidget* w : std::initializer_list<QWidget*>{s.Bevel, s.Image, s.Descriptionlabel, s.DShadowLabel,
                                                         s.Copyrightlabel, s.PictureBorder})
        w->hide();
    }
    Page.Label1->hide();
    Page.TitleShadowLabel->hide();
    Page.Label3->hide();
    S.ShowSettingUp = true;
    Arrangement.ScrollBarsVisible = false;
    ResetPageScroll();
    // The backdrop covers the whole screen, not only its work area.
    if (show_->Backdrop) show_->Backdrop->showFullScreen();
    host->show();
    area->show();
    hide();
    Arrangement.ForceRearrange = true;
    FormResize();
    RelayoutAfterResize();
  }

  BindMasterVolume();

  PlayerCommands commands;
  commands.HideTheEnd = [this] {
    if (show_->Host) show_->Host->HideTheEnd();
    show_->State.TheEndShown = false;
  };
  commands.ProcessMessages = [] { ProcessMessages(); };
  commands.ResumeSlideShow = [this] { ResumeSlideShow(); };
  commands.PauseSlideShow = [this] { PauseSlideShow(); };
  commands.RewindSlideShow = [this] { RewindSlideShow(); };
  commands.FastForwardPages = [this] { FastForwardPages(); };
  commands.FastBackwardPages = [this] { FastBackwardPages(); };
  commands.StopSlideShow = [this] { acStopSlideShowExecute(); };
  commands.HidePlayer = [this] { (*actions_)["acShowPlayer"]->trigger(); };
  auto* player = new TPlayerForm(commands, show_->Backdrop ? show_->Backdrop.get() : nullptr);
  if (show_->Backdrop) player->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  show_->Player = player;
  player->move(screen.width() - player->width() - 20, screen.height() - player->height() - 20);
  for (QAction* a : actions_->Actions())
    if (actions_->Category(a) == ActionCategory::SlideShow) player->addAction(a);
  show_->PlayerMixer = std::make_unique<TrrMixer>(nullptr, services_.mixer ? services_.mixer : AlsaMixerService());
  show_->PlayerVolume = std::make_unique<TrrMixerVolumeControls>();
  OpenFirstMixerDevice(*show_->PlayerMixer);
  show_->PlayerVolume->SetDestinationType(ldSpeakers);
  show_->PlayerVolume->SetMixer(show_->PlayerMixer.get());
  if (show_->PlayerMixer->DeviceID() == -1 || !show_->PlayerVolume->BoundLine()) {
    // A computer without a sound card has no mixer: nothing for support to mend. Said
    // once a run, together with what it means for the music.
    TellNoSound(QStringLiteral("No sound device was found on this computer: the volume controls do nothing during "
                               "the slideshow, and music without a sound output plays silently. The show keeps its "
                               "timing."));
  } else {
    player->SetVolumeControls(show_->PlayerVolume.get());
  }
  S.PlayerShown = true;
  (*actions_)["acShowPlayer"]->setChecked(true);
  player->show();
  player->raise();

  Page.BitBtn1->hide();
  Page.BitBtn2->hide();
  ProcessMessages();
  if (!show_->Host) return;  // ended while messages ran
  Shown.ShowPlaying = true;
  Shown.Rehearsing = Rehearsing;
  S.AutoShowLoop = false;
  SetPlayMusic(true);
  SetImageTransitions(true);
  StopAndCloseMusic(true);

  const int start = ClampStartPage(StartPage, list->GetPageCount());
  show_->Timer1.SetInterval(EffectiveShowTime(list->GetPage(start)->ShowTime));
  show_->Timer1.Start();
  S.ShowSettingUp = false;
  // The music that covers the start page, from where the show stands in it.
  if (start > 0 && Album.MusicList) {
    if (auto music = MusicForResume(*Album.MusicList, start, PageShowTimes())) {
      Music().SetFileName(music->File);
      try {
        Music().Open();
        Music().SetPosition(ClampMusicPosition(music->Position, Music().Length()));
      } catch (const Exception&) {
        // Said by the page display when it plays it.
      }
    }
  }
  // The pages after the first render while it composes: started only once it has shown,
  // they had what was left of its show time after its fade, and the first change was late.
  if (show_->State.ShowActive) RenderPagesAhead(start);
  SelectAndShowPicture(list->GetPage(start)->FirstPicture, {.Force = true});
}

void TMainForm::acStopSlideShowExecute() {
  SlideShowState& S = show_->State;
  S.StepAbort = true;
  S.InStepHook = S.WindingForward = S.WindingBackward = false;
  if (S.AutoShow) {
    AutoShowOff();
    return;
  }
  if (S.ShowStopping || !S.ShowActive) return;
  S.ShowStopping = true;
  if (Page.NewPageBitmap) *Page.NewPageBitmap = TBitmap();
  S.ShowActive = false;
  Shown.ShowPage = QSize();
  show_->Timer1.Stop();
  EndMusicFade();
  DropRendersAhead();
  if (S.MouseHidden) QApplication::restoreOverrideCursor();
  S.MouseHidden = false;
  SetPlayMusic(S.SavedPlayMusic);
  if (!S.SavedPlayMusic) StopAndCloseMusic(false);
  SetImageTransitions(false);
  Shown.ShowPlaying = false;
  Shown.Rehearsing = false;
  S.Paused = false;
  S.RewindPending = false;

  // The page surface back into the main window, and the window where it was.
  LockUpdates();
  {
    const auto unlock = qScopeGuard([this] { UnlockUpdates(); });
    if (show_->Host) show_->Host->ReclaimTheEnd();
    S.TheEndShown = false;
    Page.TransitionOverlay->setParent(this);
    Page.TransitionOverlay->hide();
    if (Page.ClientArea->parentWidget() != this) setCentralWidget(Page.ClientArea);
    Page.ClientArea->show();
    if (show_->Player) delete show_->Player.data();
    if (show_->Host) delete show_->Host.data();
    show_->PlayerVolume.reset();
    show_->PlayerMixer.reset();
    show_->Backdrop.reset();
    S.HideDesktop = false;
    Page.BorderBevel->setVisible(S.SavedBevelShown);
    Arrangement.ScrollBarsVisible = true;
    // A maximized window gets its normal bounds first, so that the window manager's
    // restore goes back there too.
    if (S.SavedMaximized) {
      setWindowState(windowState() & ~Qt::WindowMaximized);
      SetWindowBounds(S.SavedNormal.topLeft(), S.SavedNormal.size());
      showMaximized();
    } else {
      SetWindowBounds(S.SavedGeometry.topLeft(), S.SavedGeometry.size());
      show();
    }
    if (Document.Picturelist) Document.Picturelist->OpenThumbFile();
    Album.ThumbNails = S.SavedThumbnails;
    ShowAlbumChecks();
    SetInfoMessages(S.SavedInfoMessages);
    ShowPictureHints();
    actions_->LeaveSlideShow(Run.ViewerMode);
    for (const SlideShowState::ActionState& a : S.SavedActions) {
      a.Action->setEnabled(a.Enabled);
      a.Action->setVisible(a.Visible);
      a.Action->setShortcuts(a.Shortcuts);
    }
    S.SavedActions.clear();
    Arrangement.ForceRearrange = true;
    FormResize();
    RelayoutAfterResize();
    ProcessMessages();
    SetImageTransitions(S.SavedTransitions);
    TransitionStepHook = nullptr;
    S.InStepHook = false;
  }
  if (!S.SavedMaximized && geometry() != S.SavedGeometry) SetWindowBounds(S.SavedGeometry.topLeft(), S.SavedGeometry.size());
  S.FullScreenShow = false;
  // The show turned the pages without the column: it is brought to the page shown last.
  if (TPicturelist* list = Document.Picturelist.get(); list && !Document.LightTableView && list->GetSelectedCount() > 0)
    ScrollThumbInView(list->GetSelectedIndex());
}

// ---------------------------------------------------------------- the player's operations

void TMainForm::PauseSlideShow() {
  SlideShowState& S = show_->State;
  S.StepAbort = true;
  S.WindingForward = S.WindingBackward = false;
  Page.BitBtn1->hide();
  Page.BitBtn2->hide();
  EndMusicFade();
  if (show_->Music && show_->Music->DeviceOpen()) StopAndCloseMusic(true);
  show_->Timer1.Stop();
  S.Paused = true;
  SetPlayMusic(false);
  if (show_->Player) show_->Player->SetDown(show_->Player->PauseButton);
}

void TMainForm::ResumeSlideShow() {
  SlideShowState& S = show_->State;
  S.StepAbort = S.InStepHook = S.WindingForward = S.WindingBackward = false;
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->Count() == 0 || list->GetSelectedCount() == 0) return;
  (*actions_)["acAutoTurn"]->setChecked(false);
  Page.BitBtn1->hide();
  Page.BitBtn2->hide();
  StopAndCloseMusic(true);
  int start = list->PageOfPicture(list->GetSelectedIndex());
  if (S.RewindPending) {
    start = 0;
    S.RewindPending = false;
  }
  start = ClampStartPage(start, list->GetPageCount());
  if (Album.MusicList) {
    if (auto music = MusicForResume(*Album.MusicList, start, PageShowTimes()); music && !S.MusicFailed.contains(music->File)) {
      Music().SetFileName(music->File);
      try {
        Music().Open();
        ProcessMessages();
        // A show time sum beyond the music's end plays nothing more of it.
        if (show_->Music) show_->Music->SetPosition(ClampMusicPosition(music->Position, show_->Music->Length()));
      } catch (const Exception&) {
        // The page display says it once and goes on without music.
      }
    }
  }
  Shown.ShowPlaying = true;
  S.Paused = false;
  SetPlayMusic(true);
  SetImageTransitions(true);
  show_->Timer1.SetInterval(EffectiveShowTime(list->GetPage(start)->ShowTime));
  show_->Timer1.Start();
  if (show_->Player) show_->Player->SetDown(show_->Player->ResumeButton);
  if (S.ShowActive) RenderPagesAhead(start);
  SelectAndShowPicture(list->GetPage(start)->FirstPicture, {.Force = true});
}

void TMainForm::RewindSlideShow() {
  SlideShowState& S = show_->State;
  S.StepAbort = true;
  S.InStepHook = S.WindingForward = S.WindingBackward = false;
  EndMusicFade();
  StopAndCloseMusic(true);
  show_->Timer1.Stop();
  SetPlayMusic(false);
  if (TPicturelist* list = Document.Picturelist.get(); list && list->Count() > 0) {
    list->SelectThumb(&list->GetPicture(0)->Thumb);
    show_->Timer1.SetInterval(EffectiveShowTime(list->GetPage(0)->ShowTime));
  }
  S.RewindPending = true;
  S.Paused = true;
}

void TMainForm::FastForwardPages() { WindPages(true); }
void TMainForm::FastBackwardPages() { WindPages(false); }

void TMainForm::WindPages(bool Forward) {
  SlideShowState& S = show_->State;
  S.StepAbort = true;
  S.InStepHook = false;
  (Forward ? S.WindingBackward : S.WindingForward) = false;
  if (!Forward && show_->Host) {
    show_->Host->HideTheEnd();
    S.TheEndShown = false;
  }
  EndMusicFade();
  StopAndCloseMusic(true);
  show_->Timer1.Stop();
  Shown.ShowPlaying = false;
  S.Paused = true;
  SetPlayMusic(false);
  SetImageTransitions(false);
  bool& winding = Forward ? S.WindingForward : S.WindingBackward;
  const bool& other = Forward ? S.WindingBackward : S.WindingForward;
  winding = true;
  const QPointer<TMainForm> self(this);
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return;
  int page = list->PageOfPicture(list->GetSelectedIndex());
  bool passedEnd = false;
  while (winding && !other) {
    if (Forward ? page >= list->GetPageCount() : page < 0) {
      passedEnd = Forward;
      break;
    }
    SelectAndShowPicture(list->GetPage(page)->FirstPicture);
    Page.BitBtn1->hide();
    Page.BitBtn2->hide();
    ProcessMessages();
    if (!self || !show_->State.ShowActive) return;
    DefaultSleeper().Sleep(100);
    ProcessMessages();
    if (!self || !show_->State.ShowActive) return;
    list = Document.Picturelist.get();
    if (!list) return;
    page += Forward ? 1 : -1;
  }
  if (passedEnd) {
    S.WindingForward = false;
    if (show_->Host) {
      show_->Host->ShowTheEnd(Page.ClientArea);
      S.TheEndShown = true;
    }
  }
  if (!Forward && page < 0) S.WindingBackward = false;
}

void TMainForm::acShowPlayerExecute() {
  SlideShowState& S = show_->State;
  S.StepAbort = false;
  S.PlayerShown = !S.PlayerShown;
  (*actions_)["acShowPlayer"]->setChecked(S.PlayerShown);
  if (show_->Player) show_->Player->setVisible(S.PlayerShown);
}

void TMainForm::acPlayExecute() {
  SlideShowState& S = show_->State;
  if (!show_->Player) return;
  // The bar's buttons post its messages, so the operation runs after this key.
  if (!S.Paused) {
    show_->Player->PauseButton->pressed();
    S.StepAbort = true;
  } else {
    S.StepAbort = false;
    show_->Player->ResumeButton->pressed();
  }
}

void TMainForm::ShowStepHook(bool& Abort) {
  SlideShowState& S = show_->State;
  if (S.InStepHook) return;
  S.InStepHook = true;
  const QPointer<TMainForm> self(this);
  ProcessMessages();
  if (!self) {
    Abort = true;
    return;
  }
  Abort = show_->State.StepAbort;
  show_->State.StepAbort = false;
  show_->State.InStepHook = false;
}

// ---------------------------------------------------------------- pages, music and fade

void TMainForm::PageShownInFull(const TPage& ThePage, bool ShowPlaying) {
  SplashMayPlay(true);
  if (show_->Player) show_->Player->SetPageNumber(ThePage.LabelCaption());
  if (show_->State.ShowActive) Page.Label3->hide();
  PageChangeMusic(ThePage.PageIndex, ShowPlaying);
  if (ShowPlaying && show_->State.ShowActive) RenderPagesAhead(ThePage.PageIndex);
}

bool TMainForm::PictureHintsShown() const { return !show_->State.AutoShow && !show_->State.ShowActive; }

void TMainForm::ShowPictureHints() {
  const bool shown = PictureHintsShown();
  for (size_t i = 0; i < Page.SlotControls.size(); ++i) {
    // The size the page gives the picture.
    const SceneSlot* slot = ShownSlot(int(i));
    Page.SlotControls[i].Image->setToolTip(
        shown && slot ? QString::number(slot->Box.width()) + "x" + QString::number(slot->Box.height()) : QString());
  }
}

void TMainForm::SetPlayMusic(bool On) {
  Settings.PlayBackground = On;
  MenuItem("PlayMusic1")->setChecked(On);
}

void TMainForm::SetImageTransitions(bool On) {
  const bool turnedOn = On && !Settings.Transitions;
  Settings.Transitions = On;
  MenuItem("ImageTransitions1")->setChecked(On);
  if (!On) {
    // No change animates now: a page painted ahead would serve nothing.
    PagesAhead.Drop();
    Shown.AheadWaiting = {};
    return;
  }
  // The first change with transitions on may be a zoom fade: the page after the one shown
  // is prepared for it now, not when that change comes, as for a page waiting for it.
  if (!turnedOn) return;
  Shown.AheadWaiting = {Shown.PageIndex, Shown.PageIndex};
  PrepareWaitingPage();
}

void TMainForm::PlayMusic1Click() {
  SetPlayMusic(!Settings.PlayBackground);
  if (!Settings.PlayBackground) {
    StopAndCloseMusic(false);
    return;
  }
  if (!show_->Music || show_->Music->FileName().isEmpty()) return;
  // Asked for by the user: a file that failed before is tried, and reported, again.
  show_->State.MusicFailed.remove(show_->Music->FileName());
  StopAndCloseMusic(false);
  OpenAndPlayMusic();
}

void TMainForm::ImageTransitions1Click() {
  SetImageTransitions(!Settings.Transitions);
  if (Settings.Transitions) {
    // The page as it stands is what the next change animates from.
    if (!Document.LightTableView && Document.Picturelist && Page.ClientArea->isVisible()) TakePageSnapshot(true);
    return;
  }
  // Without transitions the two page pictures are not wanted: their memory goes.
  if (Page.OldPageBitmap) *Page.OldPageBitmap = TBitmap();
  if (Page.NewPageBitmap) *Page.NewPageBitmap = TBitmap();
  *Page.ZoomKept = ZoomFadeEnlargement();
}

MusicPlayer& TMainForm::Music() {
  if (!show_->Music) show_->Music = NewMusicPlayer();
  return *show_->Music;
}

void TMainForm::StopAndCloseMusic(bool ClearName) {
  if (!show_->Music) return;
  if (show_->Music->Mode() == mpPlaying) show_->Music->Stop();
  show_->Music->Close();
  if (ClearName) show_->Music->SetFileName(QString());
}

void TMainForm::OpenAndPlayMusic() {
  MusicPlayer& music = Music();
  const QString file = music.FileName();
  SlideShowState& S = show_->State;
  // A file that failed once in this show is not tried on every page again.
  if (S.MusicFailed.contains(file)) return;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      music.Open();
      music.Play();
      TellIfMusicSilent();
      return;
    } catch (const EMediaUnavailable& e) {
      // Nothing on this computer plays music: the show goes on silent, as without a sound
      // output, and says so once.
      TellNoSound("This computer cannot play music, so the show runs without it.\n\n" + e.Message());
      break;
    } catch (const Exception&) {
      if (attempt == 1) break;
      // Retry opens it once more; a second failure is silent.
      if (dialogs_->MessageDlg("Opening file " + file + " failed", mtInformation, mbAbortRetry) != mrRetry) break;
    }
  }
  S.MusicFailed.insert(file);
}

void TMainForm::TellIfMusicSilent() {
  if (!show_->Music || !show_->Music->Silent()) return;
  TellNoSound("This computer has no sound output, so the music plays silently; the show keeps its timing.\n\n" +
              show_->Music->NoSoundReason());
}

void TMainForm::TellNoSound(const QString& Text) {
  if (Run.NoSoundTold) return;
  Run.NoSoundTold = true;
  dialogs_->MessageDlg(Text, mtInformation, mbOK);
}

void TMainForm::PageChangeMusic(int PageIndex, bool ShowPlaying) {
  SlideShowState& S = show_->State;
  TPicturelist* list = Document.Picturelist.get();
  EndMusicFade();
  if (ShowPlaying && list && PageIndex >= 0 && PageIndex < list->GetPageCount() && list->GetPage(PageIndex)->MusicFade)
    StartMusicFade(show_->Timer1.Interval());
  const bool playMusic = Settings.PlayBackground;
  if (!Album.MusicList && !(show_->Music && playMusic)) return;
  MusicStepInput in;
  in.List = Album.MusicList ? &*Album.MusicList : nullptr;
  in.Page = PageIndex;
  in.PlayMusic = playMusic;
  if (show_->Music) {
    in.PlayerFile = show_->Music->FileName();
    in.PlayerPlaying = show_->Music->Mode() == mpPlaying;
    in.PlayerStopped = show_->Music->Mode() == mpStopped;
    in.Position = show_->Music->Position();
    in.Length = show_->Music->Length();
  }
  const MusicStep step = MusicAtPageChange(in);
  if (step.Action == MusicAction::Switch) {
    StopAndCloseMusic(false);
    Music().SetFileName(step.File);
    if (step.Play) OpenAndPlayMusic();
    ProcessMessages();
  } else if (step.Action == MusicAction::PlayOn && show_->Music) {
    show_->Music->Play();
    TellIfMusicSilent();
  }
  if (show_->MasterVolumeControls && show_->MasterVolumeControls->BoundLine()) {
    S.Fading = true;
    show_->MasterVolumeControls->SetVolumePosition(show_->MasterVolumeControls->GetVolumeMax() - S.VolumeLevel);
    S.Fading = false;
  }
}

void TMainForm::BindMasterVolume() {
  SlideShowState& S = show_->State;
  if (!show_->Mixer) {
    show_->Mixer = std::make_unique<TrrMixer>(nullptr, services_.mixer ? services_.mixer : AlsaMixerService());
    show_->MasterVolumeControls = std::make_unique<TrrMixerVolumeControls>();
    show_->MasterVolumeControls->setObjectName("MasterVolumeControls");
    show_->MasterVolumeControls->OnVolumeControlChange = [this](QObject*) {
      // A level the user sets becomes the level of the later pages; the fade's own moves do not.
      SlideShowState& St = show_->State;
      if (St.Fading || !show_->MasterVolumeControls->BoundLine()) return;
      St.VolumeLevel = show_->MasterVolumeControls->GetVolumeMax() - show_->MasterVolumeControls->GetVolumePosition();
    };
  }
  OpenFirstMixerDevice(*show_->Mixer);
  show_->MasterVolumeControls->SetSourceType(lsUndefined);
  show_->MasterVolumeControls->SetDestinationType(ldSpeakers);
  show_->MasterVolumeControls->SetMixer(show_->Mixer.get());
  if (show_->MasterVolumeControls->BoundLine())
    S.VolumeLevel = show_->MasterVolumeControls->GetVolumeMax() - show_->MasterVolumeControls->GetVolumePosition();
}

void TMainForm::StartMusicFade(int Milliseconds) {
  SlideShowState& S = show_->State;
  // Without a mixer device there is no volume to move.
  if (!show_->MasterVolumeControls || !show_->MasterVolumeControls->BoundLine()) return;
  S.VolumeLevel = show_->MasterVolumeControls->GetVolumeMax() - show_->MasterVolumeControls->GetVolumePosition();
  S.FadeTicks = FadeTicksFor(Milliseconds);
  S.FadeTick = 0;
  show_->Timer2.Start();
}

void TMainForm::Timer2Timer() {
  SlideShowState& S = show_->State;
  TrrMixerVolumeControls* volume = show_->MasterVolumeControls.get();
  if (!volume || !volume->BoundLine()) {
    show_->Timer2.Stop();
    return;
  }
  if (const std::optional<int> level = FadeLevel(S.FadeTicks, S.FadeTick, S.VolumeLevel)) {
    S.Fading = true;
    S.FadeLowered = true;
    volume->SetVolumePosition(volume->GetVolumeMax() - *level);
    S.Fading = false;
  }
  ++S.FadeTick;
}

void TMainForm::EndMusicFade() {
  if (!show_) return;
  SlideShowState& S = show_->State;
  show_->Timer2.Stop();
  S.FadeTick = 0;
  if (!S.FadeLowered) return;
  S.FadeLowered = false;
  if (TrrMixerVolumeControls* volume = show_->MasterVolumeControls.get(); volume && volume->BoundLine()) {
    S.Fading = true;
    volume->SetVolumePosition(volume->GetVolumeMax() - S.VolumeLevel);
    S.Fading = false;
  }
}

// ---------------------------------------------------------------- the page in the panel

QSize TMainForm::ShowPageSize(int PageIndex, bool LayoutIsChange) {
  // The page the panel holds, not the one the page shown was narrowed to.
  const PageMeasures m = MeasuresFor(QSize());
  QSize size(m.PageWidth(), m.PageHeight());
  TPicturelist* list = Document.Picturelist.get();
  if (!list || PageIndex < 0 || PageIndex >= list->GetPageCount()) return size;
  const TPage& page = *list->GetPage(PageIndex);
  LayOutWaitingPictures(page, LayoutIsChange);
  // Fixed sizes are pixels: no page width makes them smaller. Outside a show the page
  // scrolls.
  if (!list->Scaled || !ShowFitsPage()) return size;
  const QSize area(m.UsableWidth(), m.UsableHeight());
  // Text keeps whole lines as the page narrows, so the contents shrink a little less than
  // the page: each round narrows it by a pixel at least, and a few rounds fit it.
  for (int round = 0; round < 8; ++round) {
    const QSize narrowed = NarrowPageToFit(size, ShowPageExtent(page, size), area, m.AspectKept(), m.PageAspect);
    if (narrowed == size) break;
    size = narrowed;
  }
  return size;
}

QSize TMainForm::ShowPageExtent(const TPage& ThePage, QSize PageSize) const {
  const TPicturelist* list = Document.Picturelist.get();
  if (!list) return {};
  // What the page's scene at that size covers.
  const PageScene scene =
      ComposePageScene(*list, ThePage.PageIndex, Display, Album, PageSize, PageSceneScreen{Arrangement.ScreenScale});
  int right = 0, bottom = 0;
  const auto reach = [&](const QRect& r) {
    right = std::max(right, r.x() + r.width());
    bottom = std::max(bottom, r.y() + r.height());
  };
  for (const SceneSlot& s : scene.Slots) {
    reach(s.Box);
    if (s.Framed) reach(s.FrameBounds);
    if (s.Bevelled) reach(s.BevelBounds);
    if (s.Description.Text.isEmpty()) continue;
    reach(s.Description.Bounds);
    if (s.DescriptionShadow.Shown) reach(s.DescriptionShadow.Bounds);
  }
  return {right, bottom};
}

// ---------------------------------------------------------------- rendering ahead

void TMainForm::RenderPagesAhead(int PageIndex) {
  TPicturelist* list = Document.Picturelist.get();
  if (!list) return;
  auto& batches = show_->AheadPages;
  // Renders ahead of pages behind this one, or far beyond it, are no longer wanted (a
  // rewind, a wind or a resume elsewhere): all go rather than wait in the workers' queue.
  const bool stale = std::any_of(batches.begin(), batches.end(), [&](const auto& b) {
    return b.first <= PageIndex || b.first > PageIndex + SlideShowParts::kPagesAhead;
  });
  if (stale) DropRendersAhead();
  const int mode = RenderMode();
  for (int ahead = PageIndex + 1; ahead <= PageIndex + SlideShowParts::kPagesAhead && ahead < list->GetPageCount();
       ++ahead) {
    if (std::any_of(batches.begin(), batches.end(), [&](const auto& b) { return b.first == ahead; })) continue;
    const TPage& page = *list->GetPage(ahead);
    // The page at the size it will be shown at, its pictures laid out as its composing
    // would lay them out: a box of another size would be rendered for nothing.
    const QSize pageSize = ShowPageSize(ahead);
    std::vector<RenderKey> keys;
    for (int i = 0; i < SlotsShown(page.PictureCount) && page.FirstPicture + i < list->Count(); ++i) {
      TPictureObject& p = *list->GetPicture(page.FirstPicture + i);
      const QSize box = PlaceSlot(PlacementOf(p), list->Scaled, pageSize, PageLeft(), Arrangement.ScrollPosition,
                                  ScreenScaled(10))
                            .Box.size();
      if (!BoxRenderable(box)) continue;
      RenderJob job;
      job.Key = MakeRenderKey(p, box, mode);
      TBitmap kept;
      if (Renders.Find(job.Key, kept) || show_->Ahead.Pending(job.Key)) continue;
      job.OriginalWidth = p.OriginalWidth;
      job.OriginalHeight = p.OriginalHeight;
      show_->Ahead.Start(job);
      keys.push_back(job.Key);
    }
    batches.push_back({ahead, std::move(keys)});
  }
}

void TMainForm::CollectRendersAhead(int PageIndex) {
  auto& batches = show_->AheadPages;
  for (auto& [page, keys] : batches) {
    if (page > PageIndex) continue;
    for (const RenderKey& key : keys) {
      if (!show_->Ahead.Pending(key)) continue;
      try {
        RenderResult r = show_->Ahead.Take(key);
        if (r.Rendered) Renders.Insert(key, r.Bitmap);
      } catch (const Exception&) {
        // The page display renders it again and says what fails.
      }
    }
  }
  std::erase_if(batches, [&](const auto& b) { return b.first <= PageIndex; });
}

void TMainForm::DropRendersAhead() {
  show_->Ahead.Clear();
  show_->AheadPages.clear();
}

// ---------------------------------------------------------------- moving and resizing

bool TMainForm::SizeMoveTracked() const {
  // Maximized, full-screen and shown-in-the-host sizes are the program's states, not drags.
  return isVisible() && !WindowMaximized() && !isFullScreen() &&
         !Arrangement.ArrangingWindow && !ShowHostsPage() && !Arrangement.FullScreen;
}

void TMainForm::WMEnterSizeMove(QSize Before) {
  sizeMoveStart_ = Before;
  inSizeMove_ = true;
}

void TMainForm::WMExitSizeMove() {
  if (!inSizeMove_) return;
  inSizeMove_ = false;
  if (!SizeMoveTracked()) return;
  // The correction is no move of the user's. The page area must have its present size
  // first: the window's layout places it only when its request comes round.
  const QScopedValueRollback<bool> arranging(Arrangement.ArrangingWindow, true);
  QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
  if (layout()) layout()->activate();
  SizeMoveEnd end;
  end.Start = sizeMoveStart_;
  end.Now = size();
  end.ProgramSize = programSize_;
  end.CorrectedFrom = correctedFrom_;
  end.KeepAspect = Album.KeepAspect;
  end.PageAspect = Album.PageAspect;
  end.Usable = QSize(UsableWidth(), UsableHeight());
  const SizeMoveCorrection fix = SizeMoveCorrectionFor(end);
  if (fix.Fix == SizeMoveFix::None) return;
  correctedFrom_ = fix.Fix == SizeMoveFix::Relayout ? QSize() : end.Now;
  if (fix.Fix == SizeMoveFix::ClientHeight) SetPageClientHeight(fix.Value);
  if (fix.Fix == SizeMoveFix::ClientWidth) SetPageClientWidth(fix.Value);
  Arrangement.ForceRearrange = true;
  RelayoutAfterResize();
}

}  // namespace velmora
