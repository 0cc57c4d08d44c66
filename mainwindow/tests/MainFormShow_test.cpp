// The slide shows of the main window over small albums in a sandbox, in virtual time: the
// auto show, the conducted show in its host window with the player bar, the music of page
// changes and the fade of the master volume.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "album/AlbumThumbStore.h"
#include "album/Picturelist.h"
#include "album/ThumbImage.h"
#include "foundations/BitmapContainer.h"
#include "foundations/MyHandles.h"
#include "foundations/ThumbFile.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainFormShow.h"
#include "page/RenderCache.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "platform/MixerService.h"
#include "platform/MusicPlayer.h"
#include "presentation/DirectorU.h"
#include "presentation/PlayerForm.h"
#include "presentation/PrinthostForm.h"
#include "presentation/SlideShowRules.h"
#include "presentation/rrMixerVolumeControls.h"
#include "presentation/tests/FakeSoundCard.h"
#include "testsupport/FakeClock.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/SoundFixtures.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WhenShown.h"

namespace velmora {
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  static AlbumSettings& Album(TMainForm& Form) { return Form.Album; }
  static PageControls& Page(TMainForm& Form) { return Form.Page; }
  static SlideShowParts& Show(TMainForm& Form) { return *Form.show_; }
  static bool ShowPlaying(TMainForm& Form) { return Form.Shown.ShowPlaying; }
  static uint32_t PageShownAt(TMainForm& Form) { return Form.Shown.PageShownAt; }
  static QPoint ScrollRange(TMainForm& Form) {
    return {Form.Arrangement.ScrollRange.Horizontal, Form.Arrangement.ScrollRange.Vertical};
  }
  static void UpdateScrollRanges(TMainForm& Form) { Form.UpdateScrollRanges(); }
  static QAction* MenuItem(TMainForm& Form, const char* Name) { return Form.MenuItem(Name); }
  static QSize Usable(TMainForm& Form) { return {Form.UsableWidth(), Form.UsableHeight()}; }
  static QSize PageSize(TMainForm& Form) { return {Form.PageWidth(), Form.PageHeight()}; }
  static RenderCache& Renders(TMainForm& Form) { return Form.Renders; }
  static std::function<void()>& StretchHandleExit(TMainForm& Form) { return Form.stretchHandleExit_; }
  static DuzevSettings CapturedSettings(TMainForm& Form) { return Form.CaptureSettings(); }
  static AlbumThumbStore& ThumbStore(TMainForm& Form) { return Form.ThumbStore; }
  static QString ThumbFolder(TMainForm& Form) { return Form.ListThumbFolder(); }
  static QRect ThumbBounds(TMainForm& Form, int Index) { return Form.ThumbBounds(Index); }
};
}  // namespace velmora

using namespace velmora;

namespace {

class Shows : public ::testing::Test, protected test::SandboxFakes {
 protected:
  void Open(int Pages, std::optional<AutoShowOptions> Options = AutoShowOptions{}) {
    options_ = Options;
    const QString album = test::MakeAlbum(temp.Path(), {"album.alb", Pages, 320, 240, 1});
    window = MakeSandboxWindow({}, [this](MainFormServices& s) {
      s.autoShowOptions = [this](const QString&) { return options_; };
      s.createMusicPlayer = [this] {
        auto player = std::make_unique<FakeMusicPlayer>();
        music = player.get();
        for (const auto& [name, length] : musicFiles) player->AddFile(name, length);
        if (!noSound.isEmpty()) player->SetNoSoundOutput(noSound);
        if (!noMedia.isEmpty()) player->SetMediaUnavailable(noMedia);
        return std::unique_ptr<MusicPlayer>(std::move(player));
      };
      s.mixer = mixer;
    });
    window->setGeometry(120, 90, 800, 600);
    window->show();
    window->OpenAlbum(album);
    ASSERT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::Document(*window).Picturelist;
      return list && list->GetIdle() && list->GetSelectedCount() > 0;
    }));
    MainFormProbe::Document(*window).Modified = false;
    // Page changes without animations unless a test asks for them: an animation takes
    // its time from the virtual clock too.
    for (int p = 0; p < List().GetPageCount(); ++p) PageAt(p).TransitTime = 0;
    // No notices in the way of the shows.
    window->SetInfoMessages(false);
    test::PumpUntil([] { return false; }, 30);
  }

  // Three pages, music a.wav from page 1 and b.wav from page 2, the show turned to page 2
  // with one notice answered.
  void StartShowOfTwoMusics() {
    musicFiles = {{"/music/a.wav", 60000}, {"/music/b.wav", 60000}};
    Open(3);
    MainFormProbe::Album(*window).MusicList = TMusicList{{"/music/a.wav", 1}, {"/music/b.wav", 2}};
    MainFormProbe::MenuItem(*window, "PlayMusic1")->trigger();
    dialogs.Answer(mrOk);
    Action("acNext")->trigger();
    test::PumpUntil([] { return false; }, 30);
  }

  TPicturelist& List() { return *MainFormProbe::Document(*window).Picturelist; }
  TPage& PageAt(int p) { return *List().GetPage(p); }
  int CurrentPage() { return List().PageOfPicture(List().GetSelectedIndex()); }
  QAction* Action(const char* name) { return window->Actions()[name]; }
  const SlideShowState& State() { return window->ShowState(); }
  SlideShowParts& Parts() { return MainFormProbe::Show(*window); }
  void Run(uint32_t ms) {
    RunShowTimers(ms, [this](uint32_t now) { clock.Set(now); });
  }
  // The pages shown at each page turn during Ms of virtual time, with the time each page
  // change started at, counted from From (none: now).
  std::vector<std::pair<uint32_t, int>> Turns(uint32_t Ms, std::optional<uint32_t> From = {}) {
    std::vector<std::pair<uint32_t, int>> turns;
    int last = CurrentPage();
    const uint32_t start = From.value_or(clock.Now());
    for (uint32_t t = 0; t < Ms; t += 50) {
      Run(50);
      if (!MainFormProbe::Document(*window).Picturelist) break;
      if (CurrentPage() != last) {
        turns.push_back({MainFormProbe::PageShownAt(*window) - start, last = CurrentPage()});
        animated.push_back(clock.Sleeps.size() != sleeps);
      }
      sleeps = clock.Sleeps.size();
    }
    return turns;
  }
  std::vector<bool> animated;
  size_t sleeps = 0;
  void StartWindowed() {
    dialogs.Answer(mrNo);  // "Hide all Desktop Content?"
    Action("acWindowSlideShow")->trigger();
    test::PumpUntil([] { return false; }, 30);
  }
  // A player button pressed, its message handled.
  void Press(QToolButton* Button) {
    emit Button->pressed();
    test::PumpUntil([] { return false; }, 30);
  }

  test::ManualClock clock{100000};
  test::ScopedFakeTime fakeTime{clock};
  std::shared_ptr<FakeMixerService> mixer = [] {
    auto m = std::make_shared<FakeMixerService>();
    m->Devices() = {test::FakeSoundCard()};
    return m;
  }();
  std::optional<AutoShowOptions> options_;
  std::vector<std::pair<QString, int64_t>> musicFiles;
  QString noSound;  // set: a computer without sound output, and why
  QString noMedia;  // set: a computer that cannot load the media module, and why
  FakeMusicPlayer* music = nullptr;
  std::unique_ptr<TMainForm> window;
};

// ---------------------------------------------------------------- the auto show

TEST_F(Shows, AnAutoShowTurnsEveryIntervalAndStopsAtTheLastPage) {
  Open(5, AutoShowOptions{2, false, false, false, true});
  Action("acAutoTurn")->trigger();
  ASSERT_TRUE(State().AutoShow);
  EXPECT_TRUE(Action("acAutoTurn")->isChecked());
  EXPECT_TRUE(State().MouseHidden);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
  const auto turns = Turns(12000);
  EXPECT_EQ(turns, (std::vector<std::pair<uint32_t, int>>{{2000, 1}, {4000, 2}, {6000, 3}, {8000, 4}}));
  // The tick at the last page ends the show: buttons, check mark and cursor come back.
  EXPECT_FALSE(State().AutoShow);
  EXPECT_FALSE(Action("acAutoTurn")->isChecked());
  EXPECT_FALSE(State().MouseHidden);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(MainFormProbe::Page(*window).BitBtn1->isVisible());
}

TEST_F(Shows, AnAutoShowInALoopStartsAgainAndEscEndsIt) {
  Open(3, AutoShowOptions{500, true, true, false, false});
  Action("acAutoTurn")->trigger();
  const auto turns = Turns(2100);
  EXPECT_EQ(turns, (std::vector<std::pair<uint32_t, int>>{{500, 1}, {1000, 2}, {1500, 0}, {2000, 1}}));
  EXPECT_FALSE(MainFormProbe::Page(*window).BitBtn1->isVisible());
  Action("acQuitSequence")->trigger();
  EXPECT_FALSE(State().AutoShow);
  EXPECT_TRUE(Turns(2000).empty());
}

TEST_F(Shows, AnIntervalBelowTheMinimumIsRefusedWithTheDialogsMessage) {
  struct Case {
    const char* name;
    AutoShowOptions options;
  } cases[] = {{"0 seconds", {0, false}}, {"50 milliseconds", {50, true}}};
  Open(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options_ = c.options;
    dialogs.Answer(mrOk);
    Action("acAutoTurn")->trigger();
    EXPECT_FALSE(State().AutoShow);
    EXPECT_FALSE(Action("acAutoTurn")->isChecked());
    EXPECT_EQ(dialogs.MessageTexts().last(), AutoShowIntervalMessage(c.options.Milliseconds));
    EXPECT_TRUE(Turns(3000).empty());
  }
}

TEST_F(Shows, ACancelledOptionsDialogLeavesTheAutoShowOff) {
  Open(3, std::nullopt);
  Action("acAutoTurn")->trigger();
  EXPECT_FALSE(State().AutoShow);
  EXPECT_FALSE(Action("acAutoTurn")->isChecked());
}

// ---------------------------------------------------------------- the picture hints

TEST_F(Shows, PictureHintsAreOffWhileEitherShowPlays) {
  Open(3, AutoShowOptions{1, false, false, false, false});
  for (int p = 0; p < 3; ++p) PageAt(p).ShowTime = 1000;
  PageControls& page = MainFormProbe::Page(*window);
  auto hint = [&] { return page.SlotControls[0].Image->toolTip(); };
  const QString before = hint();
  ASSERT_FALSE(before.isEmpty());
  struct Case {
    const char* name;
    std::function<void()> start, stop;
  } cases[] = {
      {"auto show", [&] { Action("acAutoTurn")->trigger(); }, [&] { Action("acAutoTurn")->trigger(); }},
      {"conducted show", [&] { StartWindowed(); }, [&] { Action("acStopSlideShow")->trigger(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.start();
    EXPECT_EQ(hint(), "");
    // A page turned during the show brings none back.
    ASSERT_EQ(Turns(1100).size(), 1u);
    EXPECT_EQ(hint(), "");
    c.stop();
    test::PumpUntil([] { return false; }, 30);
    EXPECT_FALSE(hint().isEmpty());
    Action("acFirstPicture")->trigger();
  }
}

// ---------------------------------------------------------------- the two switches

TEST_F(Shows, TheMusicSwitchPlaysAndStopsTheLoadedMusic) {
  musicFiles = {{"/music/a.wav", 60000}};
  Open(3);
  MainFormProbe::Album(*window).MusicList = TMusicList{{"/music/a.wav", 1}, {"/music/missing.wav", 2}};
  QAction* playMusic = MainFormProbe::MenuItem(*window, "PlayMusic1");
  ASSERT_FALSE(playMusic->isChecked());
  // On with nothing loaded: nothing to play.
  playMusic->trigger();
  EXPECT_TRUE(playMusic->isChecked());
  EXPECT_EQ(music, nullptr);
  Action("acNext")->trigger();
  test::PumpUntil([] { return false; }, 30);
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->FileName(), "/music/a.wav");
  EXPECT_EQ(music->Mode(), mpPlaying);
  // Off: stopped and closed, the file kept; on again: played from the start.
  playMusic->trigger();
  EXPECT_EQ(music->Mode(), mpNotReady);
  EXPECT_EQ(music->FileName(), "/music/a.wav");
  playMusic->trigger();
  EXPECT_EQ(music->Mode(), mpPlaying);
  EXPECT_EQ(music->Opens(), 2);
  // A page whose music is missing, reached with the switch off, loads it quietly; the
  // switch then says it cannot be opened, and Retry tries once more.
  playMusic->trigger();
  Action("acNext")->trigger();
  test::PumpUntil([] { return false; }, 30);
  EXPECT_EQ(music->FileName(), "/music/missing.wav");
  EXPECT_EQ(dialogs.MessageTexts().size(), 0);
  dialogs.Answer(mrRetry);
  playMusic->trigger();
  EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Opening file /music/missing.wav failed"});
  EXPECT_EQ(dialogs.Unused(), 0u);
  EXPECT_EQ(music->Mode(), mpNotReady);
}

// A computer without sound: the music runs silently and the user is told so once, not
// at every music; nothing asks to be retried, and the pages go on with their music.
TEST_F(Shows, WithoutASoundOutputTheMusicRunsSilentlyAfterOneNotice) {
  noSound = "There is no sound output: ALSA: no such device.";
  mixer->Devices() = {};
  StartShowOfTwoMusics();
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->Mode(), mpPlaying);
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("This computer has no sound output"));
  EXPECT_TRUE(dialogs.MessageTexts()[0].contains(noSound));
  Action("acNext")->trigger();
  test::PumpUntil([] { return false; }, 30);
  EXPECT_EQ(music->FileName(), "/music/b.wav");
  EXPECT_EQ(music->Mode(), mpPlaying);
  EXPECT_EQ(dialogs.MessageTexts().size(), 1) << "once a run";
  EXPECT_EQ(dialogs.Unused(), 0u);
}

// A computer that cannot load the media module: the show goes on without music after one
// notice that says why, with no question to retry each music.
TEST_F(Shows, WithoutTheMediaModuleTheShowGoesOnWithoutMusicAfterOneNotice) {
  noMedia = "The sound, video and picture module /opt/VelmoraMedia.so cannot be loaded: no such file.";
  StartShowOfTwoMusics();
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->Mode(), mpNotReady);
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("This computer cannot play music"));
  EXPECT_TRUE(dialogs.MessageTexts()[0].contains(noMedia));
  Action("acNext")->trigger();
  test::PumpUntil([] { return false; }, 30);
  EXPECT_EQ(CurrentPage(), 2);
  EXPECT_EQ(dialogs.MessageTexts().size(), 1) << "once a run";
  EXPECT_EQ(dialogs.Unused(), 0u);
}

TEST_F(Shows, ReadingAnotherAlbumStopsTheMusic) {
  musicFiles = {{"/music/a.wav", 60000}};
  Open(2);
  MainFormProbe::Album(*window).MusicList = TMusicList{{"/music/a.wav", 1}};
  MainFormProbe::MenuItem(*window, "PlayMusic1")->trigger();
  Action("acNext")->trigger();
  test::PumpUntil([] { return false; }, 30);
  ASSERT_NE(music, nullptr);
  ASSERT_EQ(music->Mode(), mpPlaying);
  window->OpenAlbum(test::MakeAlbum(temp.Path(), {"other.alb", 2, 320, 240, 1}));
  EXPECT_EQ(music->Mode(), mpNotReady);
  EXPECT_EQ(music->FileName(), "");
  ASSERT_TRUE(test::PumpUntil([&] { return List().GetIdle() && List().GetSelectedCount() > 0; }));
  // The other album's first page has no music of the old one to play on.
  EXPECT_EQ(music->Mode(), mpNotReady);
}

TEST_F(Shows, TheTransitionsSwitchTakesThePageAndLetsItGo) {
  Open(2);
  QAction* transitions = MainFormProbe::MenuItem(*window, "ImageTransitions1");
  PageControls& page = MainFormProbe::Page(*window);
  ASSERT_FALSE(transitions->isChecked());
  transitions->trigger();
  EXPECT_TRUE(transitions->isChecked());
  EXPECT_GT(page.OldPageBitmap->Width(), 0);
  *page.NewPageBitmap = *page.OldPageBitmap;
  transitions->trigger();
  EXPECT_FALSE(transitions->isChecked());
  EXPECT_EQ(page.OldPageBitmap->Width(), 0);
  EXPECT_EQ(page.NewPageBitmap->Width(), 0);
}

// The switches are values of the window: the commands set them and their checks show them,
// and neither the page changes, the shows nor the saved settings look at a check.
TEST_F(Shows, TheSwitchesAreValuesTheirChecksOnlyShow) {
  musicFiles = {{"/music/a.wav", 60000}, {"/music/b.wav", 60000}};
  Open(4);
  MainFormProbe::Album(*window).MusicList = TMusicList{{"/music/a.wav", 1}, {"/music/b.wav", 2}};
  MainFormProbe::Album(*window).AlbumTransitions = TTransitionSet::Range(trFade, trFade);
  MainFormProbe::Album(*window).GlobalTransitTime = 300;
  for (int p = 0; p < 4; ++p) {
    PageAt(p).TransitTime = 300;
    PageAt(p).Transitions = TTransitionSet::Range(trFade, trFade);
    PageAt(p).ShowTime = 1000;
  }
  QAction* playMusic = MainFormProbe::MenuItem(*window, "PlayMusic1");
  QAction* transitions = MainFormProbe::MenuItem(*window, "ImageTransitions1");
  ASSERT_FALSE(window->PlayMusicOn());
  ASSERT_FALSE(window->ImageTransitionsOn());
  playMusic->trigger();
  transitions->trigger();
  EXPECT_TRUE(window->PlayMusicOn());
  EXPECT_TRUE(window->ImageTransitionsOn());
  EXPECT_TRUE(playMusic->isChecked());
  EXPECT_TRUE(transitions->isChecked());

  // Checks changed behind the window's back change nothing it does.
  playMusic->setChecked(false);
  transitions->setChecked(false);
  size_t sleepsBefore = clock.Sleeps.size();
  Action("acNext")->trigger();
  test::PumpUntil([] { return false; }, 30);
  EXPECT_GT(clock.Sleeps.size(), sleepsBefore) << "the page change animates";
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->FileName(), "/music/a.wav");
  EXPECT_EQ(music->Mode(), mpPlaying);
  EXPECT_TRUE(MainFormProbe::CapturedSettings(*window).PlayBackground);
  EXPECT_TRUE(MainFormProbe::CapturedSettings(*window).Transitions);

  // A command turns its value over, and the check shows the value whatever it showed.
  playMusic->trigger();
  EXPECT_FALSE(window->PlayMusicOn());
  EXPECT_FALSE(playMusic->isChecked());
  EXPECT_EQ(music->Mode(), mpNotReady);
  transitions->setChecked(true);
  EXPECT_FALSE(MainFormProbe::CapturedSettings(*window).PlayBackground);
  EXPECT_TRUE(MainFormProbe::CapturedSettings(*window).Transitions);

  // A show plays with both on and puts the values back at its end; a check taken away
  // during it stops neither its transitions nor its music.
  window->SetImageTransitions(false);
  EXPECT_FALSE(transitions->isChecked());
  StartWindowed();
  ASSERT_TRUE(State().ShowActive);
  EXPECT_TRUE(window->PlayMusicOn() && window->ImageTransitionsOn());
  EXPECT_TRUE(playMusic->isChecked() && transitions->isChecked());
  playMusic->setChecked(false);
  transitions->setChecked(false);
  animated.clear();
  const auto turns = Turns(2100);
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(animated, (std::vector<bool>{true, true}));
  EXPECT_EQ(music->FileName(), "/music/b.wav");
  EXPECT_EQ(music->Mode(), mpPlaying);
  Action("acStopSlideShow")->trigger();
  test::PumpUntil([] { return false; }, 30);
  EXPECT_FALSE(window->PlayMusicOn());
  EXPECT_FALSE(window->ImageTransitionsOn());
  EXPECT_FALSE(playMusic->isChecked());
  EXPECT_FALSE(transitions->isChecked());
}

// ---------------------------------------------------------------- "Quit whatever"

TEST_F(Shows, EscEndsTheStretchHandleBeforeTheAutoShow) {
  Open(3, AutoShowOptions{5, false, false, false, false});
  PageControls& page = MainFormProbe::Page(*window);
  Action("acAutoTurn")->trigger();
  ASSERT_TRUE(State().AutoShow);
  // Without the page editing's own way out the handle is taken off and hidden.
  MainFormProbe::StretchHandleExit(*window) = nullptr;
  TMyHandle handle;
  handle.Attach(page.SlotControls[0].Image);
  ASSERT_TRUE(handle.isVisible());
  Action("acQuitSequence")->trigger();
  EXPECT_FALSE(handle.isVisible());
  EXPECT_EQ(handle.GetAttachedCount(), 0);
  EXPECT_TRUE(State().AutoShow);
  // With it, the page editing ends its size/move editing itself.
  int exits = 0;
  MainFormProbe::StretchHandleExit(*window) = [&] {
    ++exits;
    handle.Detach();
  };
  handle.Attach(page.SlotControls[0].Image);
  Action("acQuitSequence")->trigger();
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(State().AutoShow);
  // Nothing of the handle left: the auto show ends.
  Action("acQuitSequence")->trigger();
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(State().AutoShow);
}

// ---------------------------------------------------------------- moving and resizing

TEST_F(Shows, ASizeTheUserDragsWithAKeptAspectIsCorrectedOnceItSettles) {
  Open(2);
  MainFormProbe::Album(*window).KeepAspect = true;
  MainFormProbe::Album(*window).PageAspect = 4.0f / 3.0f;
  // A size set here, not through the window's own placing, stands for the window
  // manager's answer to a drag. The side that changed more leads; the other follows the
  // page aspect once the size has settled.
  struct Case {
    const char* name;
    QSize change;
    bool widthLed;
  } cases[] = {{"wider", {160, 20}, true}, {"taller", {10, 120}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QSize dragged = window->size() + c.change;
    window->resize(dragged);
    auto offAspect = [&] {
      const QSize usable = MainFormProbe::Usable(*window);
      return std::abs(usable.width() / double(usable.height()) - 4.0 / 3.0);
    };
    const double draggedOff = offAspect();
    // The correction comes once the size has settled: waited for, not timed, since a loaded
    // machine can hold the settling timer back well beyond its interval.
    test::PumpUntil([&] { return c.widthLed ? window->height() != dragged.height() : window->width() != dragged.width(); },
                    30000);
    if (c.widthLed) {
      EXPECT_EQ(window->width(), dragged.width());
      EXPECT_NE(window->height(), dragged.height());
    } else {
      EXPECT_EQ(window->height(), dragged.height());
      EXPECT_NE(window->width(), dragged.width());
    }
    // Nearer the page aspect; the scroll bars and the work area may keep it from exactly so.
    EXPECT_LT(offAspect(), draggedOff);
  }
  // Equal changes keep both.
  const QSize now = window->size() + QSize(40, 40);
  window->resize(now);
  test::PumpUntil([] { return false; }, 600);
  EXPECT_EQ(window->size(), now);
}

TEST_F(Shows, TheWindowsOwnResizesAreNotCorrected) {
  Open(2);
  // A page area far from 4:3 when the aspect is kept: any correction would show.
  window->resize(1000, 500);
  test::PumpUntil([] { return false; }, 600);
  MainFormProbe::Album(*window).KeepAspect = true;
  MainFormProbe::Album(*window).PageAspect = 4.0f / 3.0f;
  const QSize before = window->size();
  // Hiding the menu makes the window lower by the menu's height; the page area stays.
  Action("acHideMenu")->trigger();
  test::PumpUntil([] { return false; }, 600);
  EXPECT_EQ(window->width(), before.width());
  EXPECT_NE(window->height(), before.height());
  Action("acHideMenu")->trigger();
  test::PumpUntil([] { return false; }, 600);
  EXPECT_EQ(window->size(), before);
  // A show restores the window as it was: that is no drag either.
  StartWindowed();
  Action("acStopSlideShow")->trigger();
  test::PumpUntil([] { return false; }, 600);
  EXPECT_EQ(window->size(), before);
}

// ---------------------------------------------------------------- the conducted show

TEST_F(Shows, AConductedShowTurnsWithEachPagesTimeAndEndsWithTheEnd) {
  Open(4);
  const int times[] = {1000, 3000, 0, 1500};
  for (int p = 0; p < 4; ++p) {
    PageAt(p).ShowTime = times[p];
    PageAt(p).TransitTime = 300;
    PageAt(p).Transitions = TTransitionSet::Range(trFade, trFade);
  }
  PageAt(2).Transitions = TTransitionSet();  // no transition into page 3
  const uint32_t start = clock.Now();
  sleeps = clock.Sleeps.size();
  StartWindowed();
  ASSERT_TRUE(State().ShowActive);
  EXPECT_TRUE(MainFormProbe::ShowPlaying(*window));
  ASSERT_NE(Parts().Host, nullptr);
  ASSERT_NE(Parts().Player, nullptr);
  EXPECT_TRUE(Parts().Host->isVisible());
  EXPECT_TRUE(Parts().Player->isVisible());
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(Parts().Host->Panel1->isAncestorOf(MainFormProbe::Page(*window).ClientArea));
  // Only the show's own actions answer.
  EXPECT_TRUE(Action("acStopSlideShow")->isEnabled());
  EXPECT_FALSE(Action("acOpenFile")->isEnabled());
  EXPECT_EQ(Parts().Player->PageLabel->text(), "1");
  EXPECT_NE(clock.Sleeps.size(), sleeps);  // the first page came in animated
  sleeps = clock.Sleeps.size();
  const auto turns = Turns(20000, start);
  // Each change starts when the page before has had its time, whatever its animation
  // took; a show time not above 0 shows the page's default time.
  EXPECT_EQ(turns, (std::vector<std::pair<uint32_t, int>>{{1000, 1}, {4000, 2}, {4000 + kDefaultPageShowTime, 3}}));
  EXPECT_EQ(animated, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(State().TheEndShown);
  EXPECT_TRUE(Parts().Host->Label1->isVisible());
  EXPECT_EQ(Parts().Player->PageLabel->text(), "4");
}

TEST_F(Shows, EndingAShowPutsTheWindowAndItsActionsBackExactly) {
  Open(3);
  struct Case {
    const char* name;
    bool fullScreen;
    bool maximized;  // by the maximize button, before the show
  } cases[] = {{"windowed", false, false},
               {"full screen", true, false},
               {"windowed from a maximized window", false, true},
               {"full screen from a maximized window", true, true}};
  Action("acSave")->setEnabled(false);
  const QRect normal = window->geometry();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.maximized) {
      window->showMaximized();
      ASSERT_TRUE(test::PumpUntil([&] { return window->isMaximized(); }));
      test::PumpUntil([] { return false; }, 30);
    }
    const QRect before = window->geometry();
    std::vector<std::tuple<QString, bool, bool, QList<QKeySequence>>> actions;
    for (QAction* a : window->Actions().Actions())
      actions.emplace_back(a->objectName(), a->isEnabled(), a->isVisible(), a->shortcuts());
    const bool transitions = MainFormProbe::MenuItem(*window, "ImageTransitions1")->isChecked();
    if (c.fullScreen) Action("acFullSlideShow")->trigger();
    else StartWindowed();
    ASSERT_TRUE(State().ShowActive);
    EXPECT_EQ(State().FullScreenShow, c.fullScreen);
    if (c.fullScreen) {
      ASSERT_NE(Parts().Backdrop, nullptr);
      EXPECT_EQ(Parts().Host->size(), QSize(1280, 1024));
    }
    Run(1000);
    QPointer<TPrinthostForm> host = Parts().Host.data();
    QPointer<TPlayerForm> player = Parts().Player.data();
    Action("acStopSlideShow")->trigger();
    Action("acStopSlideShow")->trigger();  // Esc during the ending ends it once
    test::PumpUntil([] { return false; }, 30);
    EXPECT_FALSE(State().ShowActive);
    EXPECT_FALSE(State().FullScreenShow);
    EXPECT_EQ(host, nullptr);
    EXPECT_EQ(player, nullptr);
    EXPECT_EQ(Parts().Backdrop, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->isMaximized(), c.maximized);
    // The maximized bounds are the window manager's.
    if (!c.maximized) { EXPECT_EQ(window->geometry(), before); }
    if (c.maximized) {
      // Restored, it takes its normal bounds of before.
      EXPECT_EQ(window->normalGeometry(), normal);
      window->showNormal();
      ASSERT_TRUE(test::PumpUntil([&] { return !window->isMaximized(); }));
      window->setGeometry(normal);
      test::PumpUntil([] { return false; }, 30);
    }
    EXPECT_EQ(window->centralWidget(), MainFormProbe::Page(*window).ClientArea);
    EXPECT_EQ(MainFormProbe::MenuItem(*window, "ImageTransitions1")->isChecked(), transitions);
    for (const auto& [name, enabled, visible, shortcuts] : actions) {
      SCOPED_TRACE(name.toStdString());
      QAction* a = window->Actions()[name];
      EXPECT_EQ(a->isEnabled(), enabled);
      EXPECT_EQ(a->isVisible(), visible);
      EXPECT_EQ(a->shortcuts(), shortcuts);
    }
    // "The End" went with the host; nothing of it stays on the page.
    for (QLabel* label : MainFormProbe::Page(*window).ClientArea->findChildren<QLabel*>())
      EXPECT_NE(label->text(), "The End");
  }
}

// The thumbnail store is closed while a show plays. Whether the window's own clean-up
// opened it meanwhile or another run of the program holds it at the show's end, every
// thumbnail of the column has its picture to draw again once the show is over.
TEST_F(Shows, TheThumbnailsShowAgainAfterAShow) {
  enum class Meanwhile { Nothing, TheWindowOpensTheStore, AnotherRunHoldsTheStore };
  const struct {
    const char* name;
    Meanwhile meanwhile;
  } cases[] = {
      {"nothing else uses the store", Meanwhile::Nothing},
      {"the window's clean-up opens it during the show", Meanwhile::TheWindowOpensTheStore},
      {"another run holds it at the show's end", Meanwhile::AnotherRunHoldsTheStore},
  };
  Open(4);
  auto drawable = [&] {
    int n = 0;
    for (int i = 0; i < List().Count(); ++i) {
      const ThumbState& thumb = List().GetPicture(i)->Thumb;
      if (ChooseThumbDrawing(thumb, std::max(thumb.ImageWidth, 1), std::max(thumb.ImageHeight, 1)) !=
          ThumbDrawing::Nothing)
        ++n;
    }
    return n;
  };
  ASSERT_EQ(drawable(), 4);
  const QString folder = MainFormProbe::ThumbFolder(*window);
  for (const auto& c : cases) {
    for (const bool fullScreen : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (fullScreen ? ", full screen" : ", windowed"));
      if (fullScreen) Action("acFullSlideShow")->trigger();
      else StartWindowed();
      ASSERT_TRUE(State().ShowActive);
      Run(1000);
      std::unique_ptr<TThumbFile> otherRun;
      if (c.meanwhile == Meanwhile::TheWindowOpensTheStore) {
        ASSERT_NE(MainFormProbe::ThumbStore(*window).Open(folder, false), nullptr);
      }
      if (c.meanwhile == Meanwhile::AnotherRunHoldsTheStore)
        otherRun = std::make_unique<TThumbFile>(AlbumThumbStore::StoreName(folder), false);
      Action("acStopSlideShow")->trigger();
      test::PumpUntil([] { return false; }, 30);
      ASSERT_FALSE(State().ShowActive);
      EXPECT_EQ(drawable(), 4);
    }
  }
}

// A show stopped on a page far down the album leaves the thumbnail column at that page,
// as a step to it in the window would, not where the column stood before the show.
TEST_F(Shows, TheColumnShowsThePageAShowEndedOn) {
  Open(12);
  for (int p = 0; p < 12; ++p) PageAt(p).ShowTime = 500;
  auto* column = MainFormProbe::Page(*window).Scrollbox1;
  auto inSight = [&] {
    const QRect thumb = MainFormProbe::ThumbBounds(*window, List().GetSelectedIndex());
    return thumb.top() >= 0 && thumb.bottom() <= column->ClientHeight();
  };
  ASSERT_TRUE(inSight());
  StartWindowed();
  ASSERT_TRUE(State().ShowActive);
  Run(3500);
  ASSERT_GE(CurrentPage(), 6);
  Action("acStopSlideShow")->trigger();
  test::PumpUntil([] { return false; }, 30);
  ASSERT_FALSE(State().ShowActive);
  EXPECT_TRUE(inSight());
}

TEST_F(Shows, AFullScreenRequestWithoutAnAlbumIsNotLeftForTheNextShow) {
  window = MakeSandboxWindow();
  window->show();
  Action("acFullSlideShow")->setEnabled(true);
  Action("acFullSlideShow")->trigger();
  EXPECT_FALSE(State().ShowActive);
  EXPECT_FALSE(State().FullScreenShow);
}

TEST_F(Shows, TheTwoPagesAfterTheShownOneRenderAhead) {
  Open(4);
  for (int p = 0; p < 4; ++p) PageAt(p).ShowTime = 1000;
  auto aheadPages = [&] {
    std::vector<int> pages;
    for (const auto& batch : Parts().AheadPages) pages.push_back(batch.first);
    return pages;
  };
  StartWindowed();
  EXPECT_EQ(aheadPages(), (std::vector<int>{1, 2}));
  Run(1000);
  ASSERT_EQ(CurrentPage(), 1);
  EXPECT_EQ(aheadPages(), (std::vector<int>{2, 3}));
  Run(1000);
  EXPECT_EQ(aheadPages(), (std::vector<int>{3}));
  // Rewound: the renders ahead of the old place are dropped, the first page's follow.
  Press(Parts().Player->BackButton);
  Press(Parts().Player->ResumeButton);
  ASSERT_EQ(CurrentPage(), 0);
  EXPECT_EQ(aheadPages(), (std::vector<int>{1, 2}));
  Action("acStopSlideShow")->trigger();
  EXPECT_TRUE(aheadPages().empty());
}

TEST_F(Shows, TheConductedShowDoesNotScroll) {
  Open(2);
  // Fixed sizes in a window too small for the page: the page scrolls.
  List().Scaled = false;
  window->resize(300, 200);
  test::PumpUntil([] { return false; }, 50);
  MainFormProbe::UpdateScrollRanges(*window);
  ASSERT_NE(MainFormProbe::ScrollRange(*window), QPoint(0, 0));
  StartWindowed();
  MainFormProbe::UpdateScrollRanges(*window);
  EXPECT_EQ(MainFormProbe::ScrollRange(*window), QPoint(0, 0));
  EXPECT_FALSE(MainFormProbe::Page(*window).HorzScrollBar->isVisible());
  EXPECT_FALSE(MainFormProbe::Page(*window).VertScrollBar->isVisible());
  Action("acStopSlideShow")->trigger();
}

// A show has nothing to scroll: a page of kept aspect fits in the host's page panel with
// its descriptions, also where the column the show hides widened it past the panel's height.
TEST_F(Shows, AShownPageWithItsDescriptionsFitsInTheHostWindow) {
  Open(2);
  struct Case {
    const char* name;
    bool fullScreen;
    bool columnBefore;
    float aspect;
  } cases[] = {
      {"windowed, column shown before: square page", false, true, 1.0f},
      {"windowed, column hidden before: 4:3 page", false, false, 4.0f / 3.0f},
      {"windowed, no kept aspect", false, true, 0.0f},
      {"full screen: square page", true, true, 1.0f},
  };
  for (int i = 0; i < List().Count(); ++i) List().GetPicture(i)->Description = "A long description below the picture";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlbumSettings& album = MainFormProbe::Album(*window);
    album.KeepAspect = c.aspect > 0.0f;
    album.PageAspect = c.aspect > 0.0f ? c.aspect : 4.0f / 3.0f;
    if (Action("acThumbNails")->isChecked() != c.columnBefore) Action("acThumbNails")->trigger();
    test::PumpUntil([] { return false; }, 30);
    if (c.fullScreen) Action("acFullSlideShow")->trigger();
    else StartWindowed();
    ASSERT_TRUE(State().ShowActive);
    const QWidget* panel = Parts().Host->Panel1;
    const QRect inside = panel->rect();
    const PageControls& page = MainFormProbe::Page(*window);
    const auto shownWithin = [&] {
      for (const auto& s : page.SlotControls) {
        if (s.Descriptionlabel->isHidden() || s.Descriptionlabel->text().isEmpty()) continue;
        const QRect picture(s.Image->mapTo(panel, QPoint(0, 0)), s.Image->size());
        const QRect text(s.Descriptionlabel->mapTo(panel, QPoint(0, 0)), s.Descriptionlabel->size());
        EXPECT_TRUE(inside.contains(picture)) << picture.x() << "," << picture.y() << " " << picture.width() << "x"
                                               << picture.height() << " in " << inside.width() << "x" << inside.height();
        EXPECT_TRUE(inside.contains(text)) << text.x() << "," << text.y() << " " << text.width() << "x" << text.height()
                                           << " in " << inside.width() << "x" << inside.height();
        return true;
      }
      return false;
    };
    EXPECT_TRUE(shownWithin()) << "the first page";
    ASSERT_EQ(Turns(PageAt(0).ShowTime > 0 ? PageAt(0).ShowTime + 100 : kDefaultPageShowTime + 100).size(), 1u);
    EXPECT_TRUE(shownWithin()) << "the second page";
    Action("acStopSlideShow")->trigger();
    test::PumpUntil([] { return false; }, 30);
  }
}

// Each page of a show has its own size, and its renders ahead are made at that size: a
// page its long description narrows takes its pictures from them and renders none again.
TEST_F(Shows, ANarrowedPageIsShownFromItsRendersAhead) {
  Open(3);
  for (int p = 0; p < 3; ++p) PageAt(p).ShowTime = 1000;
  // Every page laid out as the first one was, before the show: the long description then
  // reaches below the panel, as a description edited after the layout does.
  for (int i = 1; i < List().Count(); ++i) {
    SetPlacement(*List().GetPicture(i), PlacementOf(*List().GetPicture(0)));
    List().GetPicture(i)->NeedsLayout = false;
  }
  for (int i = 0; i < List().Count(); ++i) List().GetPicture(i)->Description = "A short description";
  List().GetPicture(1)->Description = QString("A description that goes on over several lines, ").repeated(8);
  AlbumSettings& album = MainFormProbe::Album(*window);
  album.KeepAspect = true;
  album.PageAspect = 4.0f / 3.0f;
  if (Action("acThumbNails")->isChecked()) Action("acThumbNails")->trigger();
  test::PumpUntil([] { return false; }, 30);
  StartWindowed();
  ASSERT_TRUE(State().ShowActive);
  const QSize first = MainFormProbe::PageSize(*window);
  std::vector<RenderKey> ahead;
  for (const auto& [page, keys] : Parts().AheadPages)
    if (page == 1) ahead = keys;
  ASSERT_EQ(ahead.size(), 1u);
  const int kept = MainFormProbe::Renders(*window).Count();
  ASSERT_EQ(Turns(1000).size(), 1u);
  ASSERT_EQ(CurrentPage(), 1);
  EXPECT_LT(MainFormProbe::PageSize(*window).width(), first.width());
  EXPECT_EQ(MainFormProbe::Page(*window).SlotControls[0].Image->size(), ahead[0].Box);
  EXPECT_EQ(MainFormProbe::Renders(*window).Count(), kept + 1);
  const QWidget* panel = Parts().Host->Panel1;
  const QLabel* description = MainFormProbe::Page(*window).SlotControls[0].Descriptionlabel;
  EXPECT_TRUE(panel->rect().contains(QRect(description->mapTo(panel, QPoint(0, 0)), description->size())));
  Action("acStopSlideShow")->trigger();
}

// Between the page timer's tick and the new page nothing but the page change runs: the
// renders of the pages after it are asked for once it has shown, not before its first
// frame.
TEST_F(Shows, RendersAheadOfAPageStartOnlyOnceThePageHasShown) {
  Open(6);
  for (int p = 0; p < 6; ++p) {
    PageAt(p).ShowTime = 1000;
    PageAt(p).TransitTime = 300;
    PageAt(p).Transitions = TTransitionSet::Range(trFade, trFade);
  }
  StartWindowed();
  ASSERT_TRUE(State().ShowActive);
  // The farthest page with renders ahead at each change's first frame, beside the page
  // the change leaves.
  std::vector<std::pair<int, int>> farthest;
  int leaving = CurrentPage();
  const TTransitionStepEvent showHook = TransitionStepHook;
  bool first = true;
  TransitionStepHook = [&](QObject* Sender, bool& Abort) {
    if (first) {
      int far = -1;
      for (const auto& [page, keys] : Parts().AheadPages) far = std::max(far, page);
      farthest.push_back({leaving, far});
      first = false;
    }
    if (showHook) showHook(Sender, Abort);
  };
  for (int turn = 0; turn < 3; ++turn) {
    first = true;
    leaving = CurrentPage();
    ASSERT_EQ(Turns(1100).size(), 1u);
  }
  TransitionStepHook = showHook;
  ASSERT_EQ(farthest.size(), 3u);
  for (const auto& [left, far] : farthest) {
    SCOPED_TRACE(left);
    EXPECT_LE(far, left + SlideShowParts::kPagesAhead);
  }
  Action("acStopSlideShow")->trigger();
}

TEST_F(Shows, PauseWindAndRewindFromThePlayerBar) {
  Open(5);
  for (int p = 0; p < 5; ++p) PageAt(p).ShowTime = 1000;
  StartWindowed();
  Run(2000);
  ASSERT_EQ(CurrentPage(), 2);
  TPlayerForm& bar = *Parts().Player;
  Press(bar.PauseButton);
  EXPECT_TRUE(State().Paused);
  EXPECT_TRUE(Turns(5000).empty());
  EXPECT_TRUE(bar.PauseButton->isChecked());
  // Play/Resume goes on from the page it stands at.
  Press(bar.ResumeButton);
  EXPECT_FALSE(State().Paused);
  EXPECT_EQ(Turns(1100), (std::vector<std::pair<uint32_t, int>>{{1000, 3}}));
  // Fast forward runs past the last page to "The End".
  Press(bar.FastForwardButton);
  EXPECT_TRUE(test::PumpUntil([&] { return !State().WindingForward; }, 5000));
  EXPECT_EQ(CurrentPage(), 4);
  EXPECT_TRUE(State().TheEndShown);
  // Fast backward down to page 1 hides it.
  Press(bar.FastBackwardButton);
  EXPECT_TRUE(test::PumpUntil([&] { return !State().WindingBackward; }, 5000));
  EXPECT_EQ(CurrentPage(), 0);
  EXPECT_FALSE(State().TheEndShown);
  Run(1000);
  Press(bar.ResumeButton);
  Run(2000);
  ASSERT_EQ(CurrentPage(), 2);
  // Rewind stands at page 1; Play/Resume starts there.
  Press(bar.BackButton);
  EXPECT_TRUE(State().RewindPending);
  EXPECT_TRUE(Turns(3000).empty());
  Press(bar.ResumeButton);
  EXPECT_EQ(CurrentPage(), 0);
  EXPECT_EQ(Turns(1100), (std::vector<std::pair<uint32_t, int>>{{1000, 1}}));
  // The keys reach the bar too: Space pauses a playing show.
  Action("acPlay")->trigger();
  test::PumpUntil([] { return false; }, 30);
  EXPECT_TRUE(State().Paused);
  Press(bar.ExitButton);
  EXPECT_FALSE(State().ShowActive);
}

// ---------------------------------------------------------------- music and the fade

TEST_F(Shows, PagesStartTheirMusicAndResumingPicksItUpWhereTheShowStands) {
  musicFiles = {{"/music/a.wav", 60000}, {"/music/b.wav", 500}};
  Open(4);
  for (int p = 0; p < 4; ++p) PageAt(p).ShowTime = 1000;
  MainFormProbe::Album(*window).MusicList = TMusicList{{"/music/a.wav", 0}, {"/music/b.wav", 2}};
  StartWindowed();
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->FileName(), "/music/a.wav");
  EXPECT_EQ(music->Mode(), mpPlaying);
  Run(1000);
  EXPECT_EQ(music->FileName(), "/music/a.wav");  // no entry at page 2: it goes on
  EXPECT_EQ(music->Opens(), 1);
  Run(1000);
  EXPECT_EQ(music->FileName(), "/music/b.wav");
  EXPECT_EQ(music->Mode(), mpPlaying);
  // Paused at page 4 and resumed: b.wav from the show times since its start page (1000 ms),
  // held to its length (500 ms), so nothing more of it plays.
  Run(1000);
  ASSERT_EQ(CurrentPage(), 3);
  Press(Parts().Player->PauseButton);
  EXPECT_NE(music->Mode(), mpPlaying);
  Press(Parts().Player->ResumeButton);
  EXPECT_EQ(music->FileName(), "/music/b.wav");
  EXPECT_EQ(music->Position(), 500);
  EXPECT_NE(music->Mode(), mpPlaying);
  // Rewound and resumed: the first entry from its beginning.
  Press(Parts().Player->BackButton);
  Press(Parts().Player->ResumeButton);
  EXPECT_EQ(music->FileName(), "/music/a.wav");
  EXPECT_EQ(music->Position(), 0);
  EXPECT_EQ(music->Mode(), mpPlaying);
  Action("acStopSlideShow")->trigger();
}

TEST_F(Shows, AMissingMusicFileIsSaidOnceAndTheShowGoesOn) {
  Open(4);
  for (int p = 0; p < 4; ++p) PageAt(p).ShowTime = 1000;
  MainFormProbe::Album(*window).MusicList = TMusicList{{"/music/missing.wav", 0}, {"/music/missing.wav", 2}};
  dialogs.Answer(mrNo).Answer(mrRetry);  // the desktop question, then Retry once
  Action("acWindowSlideShow")->trigger();
  test::PumpUntil([] { return false; }, 30);
  const auto turns = Turns(3100);
  EXPECT_EQ(turns.size(), 3u);
  EXPECT_EQ(dialogs.MessageTexts().filter("Opening file /music/missing.wav failed").size(), 1);
  EXPECT_EQ(dialogs.Unused(), 0u);
  Action("acStopSlideShow")->trigger();
}

TEST_F(Shows, AMarkedPageFadesTheMasterVolumeAndThePauseGivesItBack) {
  Open(3);
  PageAt(0).ShowTime = 2000;
  PageAt(0).MusicFade = true;
  PageAt(1).ShowTime = 2000;
  PageAt(1).MusicFade = true;
  StartWindowed();
  TrrMixerVolumeControls& volume = *Parts().MasterVolumeControls;
  ASSERT_NE(volume.BoundLine(), nullptr);
  const int level = volume.GetVolumeMax() - volume.GetVolumePosition();
  ASSERT_GT(level, 0);
  auto now = [&] { return volume.GetVolumeMax() - volume.GetVolumePosition(); };
  // 20 ticks, half 10: the level keeps up to 1100 ms and is silent from 1900 ms.
  Run(1100);
  EXPECT_EQ(now(), level);
  Run(150);
  EXPECT_LT(now(), level);
  Run(700);
  EXPECT_EQ(now(), 0);
  // The next page is loud again, and fades again.
  Run(50);
  ASSERT_EQ(CurrentPage(), 1);
  EXPECT_EQ(now(), level);
  Run(1500);
  EXPECT_LT(now(), level);
  // Paused during the fade: back to the level before it.
  Press(Parts().Player->PauseButton);
  EXPECT_EQ(now(), level);
  Run(3000);
  EXPECT_EQ(now(), level);
  Action("acStopSlideShow")->trigger();
}

TEST_F(Shows, ClosingTheProgramDuringAFadePutsTheVolumeBack) {
  Open(2);
  PageAt(0).ShowTime = 1000;
  PageAt(0).MusicFade = true;
  StartWindowed();
  const int before = mixer->Values(test::kMasterFader)[0];
  Run(900);
  ASSERT_LT(mixer->Values(test::kMasterFader)[0], before);
  window.reset();
  EXPECT_EQ(mixer->Values(test::kMasterFader)[0], before);
}

TEST_F(Shows, WithoutAMixerDeviceTheFadeDoesNothing) {
  mixer->Devices().clear();
  Open(2);
  PageAt(0).ShowTime = 1000;
  PageAt(0).MusicFade = true;
  dialogs.Answer(mrNo).Answer(mrOk);  // the desktop question; no volume control
  Action("acWindowSlideShow")->trigger();
  test::PumpUntil([] { return false; }, 30);
  EXPECT_TRUE(dialogs.MessageTexts().last().startsWith("No sound device was found on this computer"));
  EXPECT_FALSE(dialogs.MessageTexts().last().contains("support")) << "nothing for support to mend";
  EXPECT_FALSE(Parts().Timer2.Enabled());
  EXPECT_EQ(Turns(1100).size(), 1u);
  Action("acStopSlideShow")->trigger();
  // A second show in the same run: not said again.
  const qsizetype said = dialogs.MessageTexts().size();
  dialogs.Answer(mrNo);  // the desktop question
  Action("acWindowSlideShow")->trigger();
  test::PumpUntil([] { return false; }, 30);
  EXPECT_EQ(dialogs.MessageTexts().size(), said + 1) << dialogs.MessageTexts().join(" | ").toStdString();
  Action("acStopSlideShow")->trigger();
}

}  // namespace

namespace {

// A rehearsal heard: the window's own music player through SDL's "disk" driver, which
// writes what reaches the sound card to a file in real time (silence while nothing plays).
class RehearsalSound : public ::testing::Test, protected test::SandboxFakes {
 protected:
  static void SetUpTestSuite() { qputenv("SDL_AUDIODRIVER", "disk"); }
  static void TearDownTestSuite() { qputenv("SDL_AUDIODRIVER", "dummy"); }

  // The frames of the output that are not silence.
  qint64 AudibleFrames() const {
    QFile f(output);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = f.readAll();
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.constData());
    qint64 audible = 0;
    for (qsizetype i = 0; i + 1 < bytes.size() / 2; i += 2)
      if (samples[i] != 0 || samples[i + 1] != 0) ++audible;
    return audible;
  }
  void Wait(int Ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  QString output;
};

TEST_F(RehearsalSound, TheMusicPlaysDuringARehearsalAndStopsAfterIt) {
  const QString wav = temp.File("tune.wav");
  test::WriteAll(wav, test::WavBytes(test::PatternFrames(44100 * 4)));
  output = temp.File("heard.raw");
  qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));
  std::unique_ptr<TMainForm> window = MakeSandboxWindow({});  // with the real music player
  window->resize(900, 700);
  window->OpenAlbum(test::MakeAlbum(temp.Path(), {"show.alb", 3, 160, 120, 1}));
  ASSERT_TRUE(test::PumpUntil([&] {
    auto& list = MainFormProbe::Document(*window).Picturelist;
    return list && list->GetIdle() && list->GetSelectedCount() > 0;
  }));
  MainFormProbe::Album(*window).MusicList = TMusicList{{wav, 0}};
  window->SetImageTransitions(false);
  window->SetPlayMusic(false);
  qint64 during = 0, atEnd = 0, later = 0;
  bool came = false;
  const auto poll = test::WhenShown<TConductorForm>(
      [&](TConductorForm& form) {
        form.acStartRehearsalExecute();
        Wait(700);
        form.NextPageButtonClick();
        Wait(300);
        during = AudibleFrames();
        form.NextPageButtonClick();
        form.NextPageButtonClick();  // the last page: the rehearsal ends
        EXPECT_FALSE(form.Rehearsing());
        Wait(200);  // what the device had queued still comes out
        atEnd = AudibleFrames();
        Wait(600);
        later = AudibleFrames();
        form.BitBtn1Click();
      },
      &came);
  window->Actions()["acConductor"]->trigger();
  ASSERT_TRUE(came);
  // About a second of music was heard (a loaded machine may start it late), and none after.
  // The conductor measures the music again when the rehearsal ends, which opens a device
  // and so starts the file anew; a device of the rehearsal still playing would go on
  // writing into that same file.
  EXPECT_GT(during, 44100 / 4);
  EXPECT_EQ(later, atEnd) << during << " " << atEnd;
  EXPECT_FALSE(MainFormProbe::MenuItem(*window, "PlayMusic1")->isChecked());
}

}  // namespace

