// The conductor window over a stand-in main window: the grid, committing, copying down,
// the music column, fitting to music, rehearsals in virtual time, Cancel and closing.
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "album/Picturelist.h"
#include "platform/MusicPlayer.h"
#include "presentation/DirectorU.h"
#include "presentation/MusicLengthForm.h"
#include "testsupport/FakeClock.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/WhenShown.h"

using namespace velmora;
using velmora::test::FakeDialogs;
using velmora::test::ManualClock;
using velmora::test::ScopedFakeTime;

namespace {

// The main window as the conductor sees it: an album of one picture per page, a fake
// player, and a record of what was asked of it.
class FakeHost : public ConductorHost {
 public:
  explicit FakeHost(int Pages) {
    for (int i = 0; i < Pages; ++i) list.AddPicture("", QString("/nonexistent/p%1.jpg").arg(i));
  }
  TPicturelist* Picturelist() override { return &list; }
  Dialogs& GetDialogs() override { return dialogs; }
  MusicPlayer& Player() override { return player; }
  QString TempFolder() const override { return {}; }
  std::optional<TMusicList> MusicList() const override { return music; }
  bool EditMusicList(const TMusicList& List, int ProposedPage) override {
    edited.push_back({List, ProposedPage});
    if (!musicEdit) return false;
    music = *musicEdit;
    return true;
  }
  bool LightTableView() const override { return lightTable; }
  void EnterAlbumView() override { lightTable = false; }
  int CurrentPage() const override { return page; }
  void SelectPage(int Page) override { page = Page; }
  void ShowPage(int Page, bool WithShowTransitions) override { shown.push_back({Page, WithShowTransitions}); }
  void SetShowState(bool ShowPlaying, bool Rehearsing) override {
    showPlaying = ShowPlaying;
    rehearsing = Rehearsing;
  }
  void ShowRehearsalPage() override {
    ++rehearsalShows;
    // The page display starts a music that was positioned for the page.
    if (playMusic && player.Mode() == mpStopped) player.Play();
  }
  void TurnPage() override {
    if (page + 1 < list.GetPageCount()) ++page;
    ++turns;
  }
  bool PlayMusic() const override { return playMusic; }
  void SetPlayMusic(bool On) override { playMusic = On; }
  bool ImageTransitions() const override { return imageTransitions; }
  void SetImageTransitions(bool On) override { imageTransitions = On; }

  TPicturelist list;
  FakeDialogs dialogs;
  FakeMusicPlayer player;
  std::optional<TMusicList> music;
  std::optional<TMusicList> musicEdit;
  std::vector<std::pair<TMusicList, int>> edited;
  std::vector<std::pair<int, bool>> shown;
  bool lightTable = true;
  int page = 0;
  bool showPlaying = false, rehearsing = false;
  bool playMusic = false, imageTransitions = false;
  int rehearsalShows = 0;
  int turns = 0;
};

struct Conductor {
  explicit Conductor(int Pages) : host(Pages), form(host) {
    form.SetPicturelist(&host.list);
    form.SetPageRange(Pages);
  }
  std::vector<int> ShowTimes() const { return ShowTimesOf(host.list); }
  std::vector<int> TransitTimes() const {
    std::vector<int> t;
    for (int i = 0; i < host.list.GetPageCount(); ++i) t.push_back(host.list.GetPage(i)->TransitTime);
    return t;
  }
  QStringList Column(int c) const {
    QStringList cells;
    for (int r = 0; r < form.StringGrid1->rowCount(); ++r) cells << form.Cell(r, c);
    return cells;
  }
  FakeHost host;
  TConductorForm form;
};

TEST(Conductor, TheGridShowsEveryPageWithItsKindsJoinedCleanly) {
  Conductor c(3);
  c.host.list.GetPage(1)->Transitions = TransitionSetOfKinds({0, 4, 12});
  c.host.list.GetPage(2)->Transitions = TTransitionSet();
  c.host.list.GetPage(2)->ShowTime = 1234;
  c.form.SetPicturelist(&c.host.list);
  EXPECT_EQ(c.Column(0), (QStringList{"1", "2", "3"}));
  EXPECT_EQ(c.Column(2), (QStringList{"8000", "8000", "1234"}));
  EXPECT_EQ(c.Column(3), (QStringList{"1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11", "0, 4, 12", ""}));
  EXPECT_EQ(c.Column(4), (QStringList{"3000", "3000", "3000"}));
}

TEST(Conductor, CommittingTakesTheGridAndFallsBackToTheDefaults) {
  Conductor c(4);
  c.form.SetCell(0, 2, "2500");
  c.form.SetCell(1, 2, "0");
  c.form.SetCell(2, 2, "soon");
  c.form.SetCell(3, 2, "-40");
  c.form.SetCell(0, 3, "5, 13, x, 2, ");
  c.form.SetCell(1, 4, "none");
  c.form.UpdateButtonClick();
  EXPECT_EQ(c.ShowTimes(), (std::vector<int>{2500, 8000, 8000, 8000}));
  EXPECT_EQ(c.host.list.GetPage(0)->Transitions.Mask(), TransitionSetOfKinds({2, 5}).Mask());
  EXPECT_EQ(c.TransitTimes(), (std::vector<int>{3000, 3000, 3000, 3000}));
  EXPECT_EQ(c.form.Cell(0, 3), "2, 5") << "the grid is filled again from the pages";
  EXPECT_EQ(c.form.Cell(1, 2), "8000");
}

TEST(Conductor, CtrlClickCopiesAValueIntoTheRowsBelowAfterAsking) {
  Conductor c(10);
  c.form.SetCell(2, 2, "4321");
  c.host.dialogs.Answer(mrNo);
  c.form.StringGrid1MouseDown(2, 2, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(c.ShowTimes()[5], 8000) << "No changes nothing";
  c.host.dialogs.Answer(mrYes);
  c.form.StringGrid1MouseDown(2, 2, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(c.host.dialogs.MessageTexts().last(),
            "Do you want to change all values down from here in this column to the one that you clicked?");
  EXPECT_EQ(c.ShowTimes(), (std::vector<int>{8000, 8000, 4321, 4321, 4321, 4321, 4321, 4321, 4321, 4321}));
  // A plain click on a value asks nothing.
  c.form.StringGrid1MouseDown(4, 3, Qt::LeftButton, Qt::NoModifier);
  EXPECT_EQ(c.host.dialogs.Unused(), 0u);
}

TEST(Conductor, ClicksOnPageNumbersShowThePageAndSetTheStartPage) {
  Conductor c(5);
  c.form.StringGrid1MouseDown(3, 0, Qt::LeftButton, Qt::NoModifier);
  c.form.StringGrid1MouseDown(1, 1, Qt::RightButton, Qt::NoModifier);
  c.form.StringGrid1MouseDown(2, 0, Qt::RightButton, Qt::ShiftModifier);
  EXPECT_EQ(c.host.shown, (std::vector<std::pair<int, bool>>{{3, false}, {1, true}, {2, false}}));
  EXPECT_EQ(c.form.UpDown1->value(), 3);
}

TEST(Conductor, MusicColumnAndFadeMarks) {
  Conductor c(4);
  for (int i = 0; i < 4; ++i) c.host.list.GetPage(i)->ShowTime = 1000;
  c.form.SetPicturelist(&c.host.list);
  c.host.player.AddFile("/m/a.mp3", 9000);
  c.host.player.AddFile("/m/b.mp3", 100);
  c.host.dialogs.Answer(mrOk);
  c.form.SetMusicList(TMusicList{{"/m/a.mp3", 0}, {"/m/b.mp3", 2}, {"/m/missing.mp3", 3}});
  EXPECT_EQ(c.Column(1), (QStringList{"Start of 1", "", "Stop of 2 Start of 2", "Stop of 3 Start of 3"}));
  EXPECT_TRUE(c.host.list.GetPage(1)->MusicFade);
  EXPECT_FALSE(c.host.list.GetPage(0)->MusicFade);
  EXPECT_EQ(c.host.dialogs.MessageTexts(), (QStringList{"The file /m/missing.mp3 cannot be opened."}))
      << "a file that cannot be measured is said and counts as silent";
  EXPECT_EQ(c.host.player.Mode(), mpNotReady) << "the player is closed after measuring";
}

TEST(Conductor, EditingTheMusicListTakesTheMainWindowsNewList) {
  Conductor c(3);
  c.host.page = 1;
  c.host.musicEdit = TMusicList{{"/m/new.wav", 1}};
  c.host.player.AddFile("/m/new.wav", 500);
  c.form.EditMusicListButtonClick();
  ASSERT_EQ(c.host.edited.size(), 1u);
  EXPECT_EQ(c.host.edited[0].second, 2) << "the selected picture's page proposed, 1-based";
  ASSERT_EQ(c.form.MusicList().size(), 1u);
  EXPECT_EQ(c.form.Cell(1, 1), "Stop of 1 Start of 1");
}

// Answers the next modal music fit dialog.
std::unique_ptr<QTimer> AnswerFitDialog(bool AllowChange, int Pause) {
  static bool came = false;
  return test::WhenShown<TMusicLengthForm>(
      [AllowChange, Pause](TMusicLengthForm& dialog) {
        (AllowChange ? dialog.RadioButton2 : dialog.RadioButton1)->setChecked(true);
        dialog.SpinEdit1->setValue(Pause);
        dialog.accept();
      },
      &came);
}

TEST(Conductor, MatchingToTheMusicLengthCommitsTheFittedTimes) {
  Conductor c(3);
  const QString file = QCoreApplication::applicationFilePath();  // any existing file
  c.host.player.AddFile(file, 10000);
  c.form.SetMusicList(TMusicList{{file, 0}});
  const auto answer = AnswerFitDialog(false, 0);
  c.form.ToolButton3Click();
  EXPECT_EQ(c.ShowTimes(), (std::vector<int>{3333, 3333, 3334}));
  EXPECT_EQ(c.Column(2), (QStringList{"3333", "3333", "3334"}));
  EXPECT_EQ(c.host.player.Opens(), 0) << "lengths come from the files, not from playing them";
}

// Without a sound output the lengths are read all the same: nothing is said, the times fit.
TEST(Conductor, MatchingWorksWithoutASoundOutput) {
  Conductor c(2);
  const QString file = QCoreApplication::applicationFilePath();
  c.host.player.AddFile(file, 4000);
  c.host.player.SetNoSoundOutput("There is no sound output: ALSA: no such device.");
  c.form.SetMusicList(TMusicList{{file, 0}});
  const auto answer = AnswerFitDialog(false, 0);
  c.form.ToolButton3Click();
  EXPECT_TRUE(c.host.dialogs.MessageTexts().isEmpty()) << c.host.dialogs.MessageTexts().join("; ").toStdString();
  EXPECT_EQ(c.ShowTimes(), (std::vector<int>{2000, 2000}));
}

TEST(Conductor, MatchingWithAMissingFileSaysSoAndChangesNothing) {
  Conductor c(2);
  c.form.SetCell(0, 2, "1500");  // typed, not committed
  c.host.dialogs.Answer(mrOk);    // the measuring of the missing file
  c.form.SetMusicList(TMusicList{{"/gone/x.mp3", 0}});
  c.host.dialogs.Answer(mrOk);
  const auto answer = AnswerFitDialog(true, 2000);
  c.form.ToolButton3Click();
  EXPECT_EQ(c.host.dialogs.MessageTexts().last(), "File /gone/x.mp3 does not exist. Update your musiclist.");
  EXPECT_EQ(c.ShowTimes(), (std::vector<int>{8000, 8000}));
}

TEST(Conductor, PageTimingRehearsalRecordsTheTimesBetweenClicks) {
  ManualClock clock(50000);
  ScopedFakeTime fake(clock);
  Conductor c(4);
  c.host.imageTransitions = false;
  c.host.playMusic = false;
  c.form.UpDown1->setValue(2);
  c.form.acStartRehearsalExecute();
  EXPECT_TRUE(c.form.Rehearsing());
  EXPECT_FALSE(c.host.lightTable) << "the album view is entered";
  EXPECT_EQ(c.host.page, 1);
  EXPECT_EQ(c.host.rehearsalShows, 1);
  EXPECT_TRUE(c.host.rehearsing);
  EXPECT_FALSE(c.host.showPlaying) << "the user turns the pages";
  EXPECT_TRUE(c.host.imageTransitions) << "page timings show the transitions";
  EXPECT_TRUE(c.form.GroupBox1->isHidden());
  EXPECT_FALSE(c.form.GroupBox2->isHidden());
  EXPECT_FALSE(c.form.OKButton()->isEnabled());
  EXPECT_FALSE(c.form.NextPageButton->isHidden());
  EXPECT_TRUE(c.form.TransStopButton->isHidden());

  clock.Advance(2500);
  c.form.NextPageButtonClick();
  EXPECT_EQ(c.host.page, 2);
  EXPECT_EQ(c.form.Cell(1, 2), "2500");
  clock.Advance(1200);
  c.form.NextPageButtonClick();
  clock.Advance(4300);
  c.form.NextPageButtonClick();  // on the last page: the rehearsal ends
  EXPECT_FALSE(c.form.Rehearsing());
  EXPECT_EQ(c.ShowTimes(), (std::vector<int>{8000, 2500, 1200, 4300}));
  EXPECT_EQ(c.Column(2), (QStringList{"8000", "2500", "1200", "4300"}));
  EXPECT_FALSE(c.host.rehearsing);
  EXPECT_FALSE(c.host.imageTransitions) << "the checks before the rehearsal come back";
  EXPECT_FALSE(c.host.playMusic);
  EXPECT_TRUE(c.form.GroupBox2->isHidden());
  EXPECT_TRUE(c.form.OKButton()->isEnabled());
}

TEST(Conductor, TransitionTimingRehearsalTurnsPagesByTheirShowTimes) {
  ManualClock clock(1000);
  ScopedFakeTime fake(clock);
  Conductor c(3);
  c.host.list.GetPage(0)->ShowTime = 2000;
  c.host.list.GetPage(1)->ShowTime = 3000;
  c.form.SetPicturelist(&c.host.list);
  c.form.RadioButton2->setChecked(true);
  EXPECT_FALSE(c.form.TransNote->isHidden());
  c.form.acStartRehearsalExecute();
  EXPECT_TRUE(c.host.showPlaying);
  EXPECT_FALSE(c.host.imageTransitions) << "transitions cannot be shown while they are timed";
  EXPECT_FALSE(c.form.TransStopButton->isHidden());
  EXPECT_TRUE(c.form.NextPageButton->isHidden());
  clock.Advance(700);
  c.form.TransStopButtonClick();
  EXPECT_EQ(c.form.Cell(0, 4), "700");
  clock.Advance(1299);
  c.form.ProgressTick();
  EXPECT_EQ(c.host.turns, 0);
  clock.Advance(1);
  c.form.ProgressTick();
  EXPECT_EQ(c.host.turns, 1);
  EXPECT_EQ(c.form.GroupBox2->title(), "Page 2");
  clock.Advance(950);
  c.form.TransStopButtonClick();
  clock.Advance(5000);
  c.form.ProgressTick();
  c.form.ProgressTick();
  EXPECT_EQ(c.host.turns, 2) << "one turn per page, none past the last";
  c.form.StopButtonClick();
  EXPECT_EQ(c.TransitTimes(), (std::vector<int>{700, 950, 3000}));
  EXPECT_EQ(c.ShowTimes(), (std::vector<int>{2000, 3000, 8000}));
  EXPECT_FALSE(c.host.showPlaying);
}

TEST(Conductor, RehearsalStartsTheCoveringMusicWhereThePageBegins) {
  ManualClock clock(1000);
  ScopedFakeTime fake(clock);
  Conductor c(4);
  for (int i = 0; i < 4; ++i) c.host.list.GetPage(i)->ShowTime = 1000 * (i + 1);
  c.form.SetPicturelist(&c.host.list);
  c.host.player.AddFile("/m/song.mp3", 60000);
  c.form.SetMusicList(TMusicList{{"/m/song.mp3", 1}});
  c.form.UpDown1->setValue(4);
  c.form.acStartRehearsalExecute();
  EXPECT_EQ(c.host.player.FileName(), "/m/song.mp3");
  EXPECT_EQ(c.host.player.Position(), 2000 + 3000) << "pages 2 and 3 have played";
  EXPECT_EQ(c.host.player.Mode(), mpPlaying);
  EXPECT_EQ(c.form.TrackBar1->Maximum, 60000);
  EXPECT_EQ(c.form.TrackBar1->Ticks, (std::vector<int64_t>{2000, 5000, 9000}));
  c.form.StopButtonClick();
  EXPECT_EQ(c.host.player.Mode(), mpNotReady) << "the music stops with the rehearsal";
}

TEST(Conductor, AMidiMusicStartsFromItsBeginningAndSaysSo) {
  ManualClock clock(1000);
  ScopedFakeTime fake(clock);
  Conductor c(3);
  c.host.player.AddFile("/m/tune.MID", 60000);
  c.form.SetMusicList(TMusicList{{"/m/tune.MID", 0}});
  c.form.UpDown1->setValue(2);
  c.host.dialogs.Answer(mrOk);
  c.form.acStartRehearsalExecute();
  ASSERT_FALSE(c.host.dialogs.MessageTexts().isEmpty());
  EXPECT_TRUE(c.host.dialogs.MessageTexts().last().startsWith("Since Midi files might not support"));
  EXPECT_EQ(c.host.player.Position(), 0);
  c.form.StopButtonClick();
}

// A music that cannot be played is named with the reason, the rehearsal runs without it,
// and the note says what helps on this desktop, not on another system.
TEST(Conductor, AMusicThatCannotBePlayedIsNamedAndTheRehearsalGoesOn) {
  ManualClock clock(1000);
  ScopedFakeTime fake(clock);
  Conductor c(3);
  // Measuring the music for its column says what it cannot read as well, at every
  // showing of the list.
  for (int i = 0; i < 10; ++i) c.host.dialogs.Answer(mrOk);
  c.form.SetMusicList(TMusicList{{"/m/song.ogg", 0}});
  c.form.acStartRehearsalExecute();
  QString text;
  for (const QString& t : c.host.dialogs.MessageTexts())
    if (t.startsWith("Filetype of")) text = t;
  EXPECT_TRUE(text.startsWith("Filetype of song.ogg not supported")) << text.toStdString();
  EXPECT_TRUE(text.contains("MP3")) << text.toStdString();
  EXPECT_FALSE(text.contains("Windows")) << text.toStdString();
  EXPECT_FALSE(text.contains("Mediaplayer")) << text.toStdString();
  EXPECT_TRUE(c.host.rehearsing) << "the rehearsal runs without its music";
  c.form.StopButtonClick();
}

TEST(Conductor, EnterInTheStartPageBoxStartsTheRehearsal) {
  ManualClock clock(1000);
  ScopedFakeTime fake(clock);
  Conductor c(3);
  c.form.UpDown1->setValue(3);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(c.form.UpDown1, &enter);
  ASSERT_TRUE(c.form.Rehearsing());
  EXPECT_EQ(c.form.Rehearsal()->Page(), 2);
  c.form.StopButtonClick();
}

TEST(Conductor, NoClosingDuringARehearsal) {
  ManualClock clock(1000);
  ScopedFakeTime fake(clock);
  Conductor c(2);
  c.form.show();
  c.form.acStartRehearsalExecute();
  c.form.reject();
  EXPECT_TRUE(c.form.isVisible());
  QCloseEvent close;
  QApplication::sendEvent(&c.form, &close);
  EXPECT_FALSE(close.isAccepted());
  c.form.StopButtonClick();
  c.form.reject();
  EXPECT_FALSE(c.form.isVisible());
}

TEST(Conductor, RestoringPutsBackTheSavedTimingsAndFades) {
  Conductor c(3);
  c.host.list.GetPage(2)->MusicFade = true;
  c.form.SaveTimings();
  c.form.SetCell(0, 2, "100");
  c.form.SetCell(1, 3, "7");
  c.form.SetCell(2, 4, "50");
  c.form.UpdateButtonClick();  // no music: the fade marks are computed away
  EXPECT_FALSE(c.host.list.GetPage(2)->MusicFade);
  c.form.RestoreTimings();
  EXPECT_EQ(c.ShowTimes(), (std::vector<int>{8000, 8000, 8000}));
  EXPECT_EQ(c.TransitTimes(), (std::vector<int>{3000, 3000, 3000}));
  EXPECT_EQ(c.host.list.GetPage(1)->Transitions, TTransitionSet::Range(trTopBottom, trSpotFade));
  EXPECT_TRUE(c.host.list.GetPage(2)->MusicFade);
  // An album whose page count changed meanwhile is left alone.
  c.host.list.AddPicture("", "/nonexistent/extra.jpg");
  c.host.list.GetPage(0)->ShowTime = 5;
  c.form.RestoreTimings();
  EXPECT_EQ(c.host.list.GetPage(0)->ShowTime, 5);
}

}  // namespace
