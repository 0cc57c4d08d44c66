// The main window's music list, album-wide transitions and conductor commands: what OK and
// Cancel leave in the album, and the music list and transitions through the album file.
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "album/Picturelist.h"
#include "foundations/BitmapContainer.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "platform/MusicPlayer.h"
#include "presentation/DirectorU.h"
#include "presentation/MusicListForm.h"
#include "presentation/TransitionsForm.h"
#include "testsupport/FakeClock.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WhenShown.h"

namespace velmora {
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  static AlbumSettings& Album(TMainForm& Form) { return Form.Album; }
  static DuzevSettings& Settings(TMainForm& Form) { return Form.Settings; }
  static int TransitTime(TMainForm& Form) { return Form.Album.GlobalTransitTime; }
  static bool Conducting(TMainForm& Form) { return Form.Shown.Conducting; }
};
static bool operator==(const MusicEntry& a, const MusicEntry& b) { return a.File == b.File && a.StartPage == b.StartPage; }
}  // namespace velmora

using namespace velmora;

namespace {

using test::WhenShown;

class ConductorCommands : public ::testing::Test, protected test::SandboxFakes {
 protected:
  std::unique_ptr<TMainForm> window;
  // The players the window makes know these files (none of them is on disk).
  std::function<void(FakeMusicPlayer&)> knownFiles = [](FakeMusicPlayer& p) {
    p.AddFile("/music/one.mp3", 20000);
    p.AddFile("/music/two.wav", 5000);
  };

  void Open(int Pages) {
    window = MakeSandboxWindow({}, [this](MainFormServices& s) {
      s.createMusicPlayer = [this]() -> std::unique_ptr<MusicPlayer> {
        auto p = std::make_unique<FakeMusicPlayer>();
        knownFiles(*p);
        return p;
      };
    });
    window->resize(900, 700);
    window->OpenAlbum(test::MakeAlbum(temp.Path(), {"show.alb", Pages, 160, 120, 1}));
    ASSERT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::Document(*window).Picturelist;
      return list && list->GetIdle() && list->GetSelectedCount() > 0;
    }));
    MainFormProbe::Document(*window).Modified = false;
  }
  TPicturelist& List() { return *MainFormProbe::Document(*window).Picturelist; }
  std::optional<TMusicList>& Music() { return MainFormProbe::Album(*window).MusicList; }
  std::vector<int> ShowTimes() { return ShowTimesOf(List()); }
  void Trigger(const char* Name) { window->Actions()[Name]->trigger(); }
};

TEST_F(ConductorCommands, CancelPutsBackTheTimingsAndTheMusicList) {
  Open(3);
  Music() = TMusicList{{"/music/one.mp3", 0}};
  List().GetPage(2)->TransitTime = 1500;
  const int albumTransitTime = MainFormProbe::TransitTime(*window);
  bool came = false;
  const auto poll = WhenShown<TConductorForm>(
      [&](TConductorForm& form) {
        EXPECT_TRUE(MainFormProbe::Conducting(*window)) << "no album-wide transitions while the conductor is open";
        EXPECT_EQ(MainFormProbe::TransitTime(*window), albumTransitTime) << "the album keeps its own time meanwhile";
        EXPECT_EQ(form.Cell(0, 1), "Start of 1");
        EXPECT_EQ(form.UpDown1->maximum(), 3);
        form.SetCell(0, 2, "1000");
        form.SetCell(2, 4, "200");
        form.UpdateButtonClick();
        EXPECT_EQ(ShowTimes()[0], 1000) << "committed into the pages while the conductor is open";
        // A music list edited inside the conductor goes to the main window at once.
        const auto edit = WhenShown<TMusicListForm>(
            [](TMusicListForm& dialog) {
              dialog.SetMusicList(TMusicList{{"/music/two.wav", 1}});
              dialog.accept();
            },
            &came);
        dialogs.Answer(mrOk);  // the music file is not on disk: said as the list opens
        form.EditMusicListButtonClick();
        EXPECT_EQ(Music(), (TMusicList{{"/music/two.wav", 1}}));
        EXPECT_EQ(form.Cell(1, 1), "Stop of 1 Start of 1");
        form.reject();
      },
      &came);
  Trigger("acConductor");
  ASSERT_TRUE(came);
  EXPECT_EQ(ShowTimes(), (std::vector<int>{8000, 8000, 8000}));
  EXPECT_EQ(List().GetPage(2)->TransitTime, 1500);
  EXPECT_EQ(Music(), (TMusicList{{"/music/one.mp3", 0}}));
  EXPECT_EQ(MainFormProbe::TransitTime(*window), albumTransitTime);
  EXPECT_FALSE(MainFormProbe::Conducting(*window));
}

TEST_F(ConductorCommands, AcceptKeepsTheTimingsAndTheConductorsMusicList) {
  Open(3);
  bool came = false;
  const auto poll = WhenShown<TConductorForm>(
      [&](TConductorForm& form) {
        form.SetCell(1, 2, "2500");  // typed, committed by Accept
        form.SetCell(1, 3, "4, 5");
        form.BitBtn1Click();
      },
      &came);
  Trigger("acConductor");
  ASSERT_TRUE(came);
  EXPECT_EQ(ShowTimes(), (std::vector<int>{8000, 2500, 8000}));
  EXPECT_EQ(List().GetPage(1)->Transitions.Mask(), TransitionSetOfKinds({4, 5}).Mask());
  EXPECT_TRUE(MainFormProbe::Document(*window).Modified);
  EXPECT_FALSE(Music().has_value()) << "no music stays no music";
}

TEST_F(ConductorCommands, MusicListAndTransitionsRoundTripThroughTheAlbumFile) {
  Open(4);
  bool came = false;
  const auto music = WhenShown<TMusicListForm>(
      [](TMusicListForm& dialog) {
        EXPECT_EQ(dialog.ProposedStartPage, 1);
        dialog.SetMusicList(TMusicList{{"/music/two.wav", 3}, {"/music/one.mp3", 0}});
        dialog.accept();
      },
      &came);
  Trigger("acMusicList");
  ASSERT_TRUE(came);
  EXPECT_EQ(Music(), (TMusicList{{"/music/one.mp3", 0}, {"/music/two.wav", 3}}));
  EXPECT_TRUE(MainFormProbe::Document(*window).Modified);

  const auto kinds = WhenShown<TTransitionsForm>(
      [](TTransitionsForm& dialog) {
        EXPECT_EQ(dialog.EnabledKinds(), TTransitionSet::Range(trTopBottom, trSpotFade));
        dialog.SetEnabledKinds(TransitionSetOfKinds({trFade, trZoomFade}));
        dialog.UpDown1->setValue(2300);
        dialog.accept();
      },
      &came);
  Trigger("acSetTransitions");
  ASSERT_TRUE(came);

  const QString saved = temp.File("saved.alb");
  ASSERT_TRUE(window->SaveAlbumFile(saved));
  window->OpenAlbum(saved);
  ASSERT_TRUE(test::PumpUntil([&] { return List().GetIdle() && List().GetSelectedCount() > 0; }));
  EXPECT_EQ(Music(), (TMusicList{{"/music/one.mp3", 0}, {"/music/two.wav", 3}}));
  EXPECT_EQ(MainFormProbe::Album(*window).AlbumTransitions, TransitionSetOfKinds({trFade, trZoomFade}));
  EXPECT_EQ(MainFormProbe::TransitTime(*window), 2300);
}

TEST_F(ConductorCommands, ARehearsalTimesThePagesTheWindowShows) {
  Open(3);
  test::ManualClock clock(10000);
  test::ScopedFakeTime fake(clock);
  window->SetImageTransitions(false);
  window->SetPlayMusic(false);
  auto shownPage = [&] { return List().PageOfPicture(List().GetSelectedIndex()); };
  bool came = false;
  const auto poll = WhenShown<TConductorForm>(
      [&](TConductorForm& form) {
        form.acStartRehearsalExecute();
        EXPECT_EQ(shownPage(), 0);
        EXPECT_TRUE(window->MenuItem("PlayMusic1")->isChecked()) << "music plays during the rehearsal";
        EXPECT_TRUE(window->MenuItem("ImageTransitions1")->isChecked());
        clock.Advance(1500);
        form.NextPageButtonClick();
        EXPECT_EQ(shownPage(), 1);
        clock.Advance(2200);
        form.NextPageButtonClick();
        EXPECT_EQ(shownPage(), 2);
        clock.Advance(900);
        form.NextPageButtonClick();  // the last page: the rehearsal ends
        EXPECT_FALSE(form.Rehearsing());
        form.BitBtn1Click();
      },
      &came);
  Trigger("acConductor");
  ASSERT_TRUE(came);
  EXPECT_EQ(ShowTimes(), (std::vector<int>{1500, 2200, 900}));
  EXPECT_FALSE(window->MenuItem("PlayMusic1")->isChecked()) << "the checks come back";
  EXPECT_FALSE(window->MenuItem("ImageTransitions1")->isChecked());
}

TEST_F(ConductorCommands, MissingMusicIsToldWhenTheListOpens) {
  Open(2);
  Music() = TMusicList{{"/music/one.mp3", 0}, {temp.File("show.alb"), 1}};
  bool came = false;
  const auto music = WhenShown<TMusicListForm>([](TMusicListForm& dialog) { dialog.reject(); }, &came);
  dialogs.Answer(mrOk);
  Trigger("acMusicList");
  ASSERT_TRUE(came);
  EXPECT_EQ(dialogs.MessageTexts(), (QStringList{"Warning: The music file number 1does not exist."}));
  EXPECT_FALSE(MainFormProbe::Document(*window).Modified) << "Cancel changes nothing";
}

}  // namespace
