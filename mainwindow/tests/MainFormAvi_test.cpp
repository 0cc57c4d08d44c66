// The video export command end to end: an album of three pages with a WAV and an MP3 in its
// music list, the dialogs answered by script, the file checked by ffprobe and ffmpeg.
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <gtest/gtest.h>

#include "album/Picturelist.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/AviExportPlan.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "export/AviThread.h"
#include "platform/AviFile.h"
#include "platform/Messages.h"
#include "presentation/AVIU.h"
#include "presentation/SlideShowRules.h"
#include "testsupport/AviProbe.h"
#include "testsupport/SoundFixtures.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WhenShown.h"

namespace velmora {
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  static AlbumSettings& Album(TMainForm& Form) { return Form.Album; }
  static bool Running(TMainForm& Form) { return Form.Exports().AviExportPending(); }
  static TAviThread* Thread(TMainForm& Form) { return Form.Exports().AviExportThread(); }
  static int Serial(TMainForm& Form) { return Form.Exports().AviExportSerial(); }
  static int RendersKept(TMainForm& Form) { return Form.Renders.Count(); }
};
}  // namespace velmora

using namespace velmora;

namespace {

TEST(AviExportPlan, MusicStartTimes) {
  const std::vector<int> times = {1000, 2500, 4000};
  struct Case {
    const char* name;
    int page, ms;
  } cases[] = {{"first page", 0, 0}, {"third page", 2, 3500}, {"beyond the last page", 3, -1}, {"negative", -1, -1}};
  for (const Case& c : cases) EXPECT_EQ(AviMusicStartTime(times, c.page), c.ms) << c.name;
  // Pages the show plays for its default time count that long: the music after them starts
  // later, never before the video.
  EXPECT_EQ(AviMusicStartTime({0, -500, 4000}, 2), 16000);
}

// The video plays a page as long as the show does.
TEST(AviExportPlan, PageTimesAsTheShowPlaysThem) {
  struct Case {
    const char* name;
    int time, played;
  } cases[] = {{"a time of its own", 3000, 3000},
               {"one millisecond", 1, 1},
               {"zero: the default", 0, kDefaultPageShowTime},
               {"negative: the default", -500, kDefaultPageShowTime}};
  for (const Case& c : cases) {
    EXPECT_EQ(AviPageShowTime(c.time), c.played) << c.name;
    EXPECT_EQ(EffectiveShowTime(c.time), c.played) << c.name << ": the show's rule";
  }
}

TEST(AviExportPlan, SoundtrackTakesWavAndMpegOnly) {
  const TMusicList music = {{"/m/a.wav", 0}, {"/m/b.mid", 1}, {"/m/c.MP3", 1}, {"/m/d.wma", 0}, {"/m/e.wav", 2}};
  const AviSoundtrackChoice c = ChooseAviSoundtrack(music, 2);
  ASSERT_EQ(c.Entries.size(), 3u);
  // Each with its start page; a page not in the album starts with the sound track.
  EXPECT_EQ(c.Entries[0], (std::pair<QString, int>{"/m/a.wav", 0}));
  EXPECT_EQ(c.Entries[1], (std::pair<QString, int>{"/m/c.MP3", 1}));
  EXPECT_EQ(c.Entries[2], (std::pair<QString, int>{"/m/e.wav", -1}));
  EXPECT_EQ(c.Skipped, (QStringList{"/m/b.mid", "/m/d.wma"}));
}

TEST(AviExportPlan, PageAreasOfTwoPixelsOrLessAreRefused) {
  struct Case {
    const char* name;
    QSize area;
    bool usable;
  };
  const Case cases[] = {
      {"nothing", QSize(0, 0), false},       {"two pixels wide", QSize(2, 300), false},
      {"two pixels high", QSize(300, 2), false}, {"negative", QSize(-5, 300), false},
      {"three by three", QSize(3, 3), true}, {"a window", QSize(640, 480), true},
  };
  for (const Case& c : cases) EXPECT_EQ(AviPageAreaUsable(c.area), c.usable) << c.name;
}

TEST(AviExportPlan, FitSizeStaysInsideTheFrame) {
  struct Case {
    const char* name;
    int fw, fh, pw, ph, w, h;
  } cases[] = {
      {"4:3 page in a 4:3 frame", 640, 480, 1024, 768, 640, 480},
      {"wide page: full width", 640, 480, 1200, 600, 640, 320},
      {"tall page: full height", 640, 480, 600, 900, 320, 480},
      {"squished VCD frame", 352, 240, 1024, 768, 352, 240},
  };
  for (const Case& c : cases) {
    const QSize s = AviFitSize(c.fw, c.fh, c.pw, c.ph);
    EXPECT_EQ(s, QSize(c.w, c.h)) << c.name;
    EXPECT_LE(s.width(), c.fw) << c.name;
    EXPECT_LE(s.height(), c.fh) << c.name;
  }
}

// Counts the times a widget is enabled or disabled.
struct EnabledChanges : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::EnabledChange) ++count;
    return false;
  }
};

class AviExportCommand : public ::testing::Test, protected test::SandboxFakes {
 protected:
  std::unique_ptr<TMainForm> window;
  void Open(int Pages) {
    window = MakeSandboxWindow();
    window->resize(700, 560);
    window->show();
    window->OpenAlbum(test::MakeAlbum(temp.Path(), {"show.alb", Pages, 160, 120, 1}));
    ASSERT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::Document(*window).Picturelist;
      return list && list->GetIdle() && list->GetSelectedCount() > 0;
    }));
    TPicturelist& list = *MainFormProbe::Document(*window).Picturelist;
    for (int i = 0; i < list.GetPageCount(); ++i) {
      list.GetPage(i)->ShowTime = 1000;
      list.GetPage(i)->TransitTime = 400;
      list.GetPage(i)->Transitions = TTransitionSet::FromMask(1u << trFade);
    }
  }
  // Answers the settings dialog: the smallest size, 25 frames/s, no compression.
  std::unique_ptr<QTimer> AnswerSettings(bool* came) {
    return test::WhenShown<TAviDialog>(
        [](TAviDialog& d) {
          d.ComboBox3->setCurrentIndex(8);
          d.ComboBox4->setCurrentIndex(7);
          d.ComboBox1->setCurrentIndex(0);
          d.accept();
        },
        came);
  }
};

TEST_F(AviExportCommand, WritesTheSlideShowWithItsMusic) {
  Open(3);
  QDir().mkpath(temp.File("music"));
  const QString wav = temp.File("music/first.wav");
  // 24 kHz is no rate of the old silence table: the gap before the MP3 must still be there.
  const QByteArray wavData = test::WriteWav(wav, 24000, 1, 16, 6000, 3);
  const QString tone = temp.File("tone.wav");
  test::WriteToneWav(tone, 24000, 1, 0.5, 4);
  const QString mp3 = temp.File("music/second.mp3");
  test::EncodeMp3(tone, mp3);
  MainFormProbe::Album(*window).MusicList = TMusicList{{wav, 0}, {mp3, 2}};

  const QString out = temp.File("Docs/show.avi");
  dialogs.AnswerSave(out);
  dialogs.Answer(mrOk);  // "Avi-Writing completed"
  bool came = false;
  const auto poll = AnswerSettings(&came);
  const int rendersKept = MainFormProbe::RendersKept(*window);
  // The export draws its pages itself: the window is never disabled to film its pages.
  EnabledChanges enabledChanges;
  window->installEventFilter(&enabledChanges);
  window->Actions()["acWriteAvi"]->trigger();
  ASSERT_TRUE(came);
  window->removeEventFilter(&enabledChanges);
  EXPECT_EQ(enabledChanges.count, 0);
  EXPECT_TRUE(window->isEnabled());
  // The pages rendered for the video are not kept as the pages shown are: the export's
  // memory must not grow with the album.
  EXPECT_EQ(MainFormProbe::RendersKept(*window), rendersKept);
  ASSERT_TRUE(test::PumpUntil([&] { return !MainFormProbe::Running(*window); }, 60000));
  EXPECT_TRUE(dialogs.MessageTexts().contains("Avi-Writing completed")) << dialogs.MessageTexts().join("\n").toStdString();
  EXPECT_EQ(shell.Opened, QStringList{out});
  EXPECT_FALSE(QDir(temp.File("Docs/VovizEdive")).exists()) << "the export's own folder goes with it";

  const auto streams = test::Probe(out);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].Get("width"), "208");
  EXPECT_EQ(streams[0].Get("avg_frame_rate"), "25/1");
  EXPECT_EQ(streams[1].Get("sample_rate"), "24000");
  const test::RiffAvi avi = test::WalkAvi(out);
  ASSERT_TRUE(avi.Problem.isEmpty()) << avi.Problem.toStdString();
  // A black frame, then per page 10 fade frames and 600 ms held (16 frames).
  EXPECT_EQ(avi.Streams[0].Length(), 1u + 3 * (10 + 16));
  // Each piece of sound lies just ahead of the frames of its time: a piece starting after
  // B bytes (2 bytes a sample, 24,000 samples a second) follows the frames before B / 48000 s,
  // at 40 ms a frame, and no more.
  {
    int64_t soundBytes = 0, frames = 0, pieces = 0;
    for (const test::RiffChunk& c : avi.Chunks) {
      if (c.Id == MakeFourCC('0', '1', 'w', 'b')) {
        EXPECT_EQ(frames, (soundBytes + 1919) / 1920) << "sound piece " << pieces << " at byte " << soundBytes;
        soundBytes += c.Size;
        ++pieces;
      } else {
        ++frames;
      }
    }
    EXPECT_GE(pieces, 3) << "the sound comes in pieces of about a second";
  }
  QString errors;
  EXPECT_TRUE(test::DecodesCleanly(out, &errors)) << errors.toStdString();

  // Each music starts with the first frame of its page: page 0 after the black frame (40 ms),
  // page 2 after 1 + 2 x 26 frames (2120 ms); 48 bytes a millisecond.
  const QByteArray sound = test::DecodedAudio(out, "s16le");
  const int wavStart = 40 * 48, mp3Start = 2120 * 48;
  ASSERT_GT(sound.size(), mp3Start + 4800);
  EXPECT_EQ(sound.left(wavStart), QByteArray(wavStart, '\0')) << "the black frame has no music";
  EXPECT_EQ(sound.mid(wavStart, wavData.size()), wavData);
  const int gap = mp3Start - wavStart - int(wavData.size());
  EXPECT_EQ(sound.mid(wavStart + wavData.size(), gap), QByteArray(gap, '\0')) << "silence between the WAV and the MP3";
  EXPECT_NE(sound.mid(mp3Start, 9600), QByteArray(9600, '\0')) << "the MP3 starts with page 2";
}

// Each export's end frees its thread by a message carrying its serial number. A message of
// an earlier export that arrives late, when a newer export has ended but not yet been freed,
// leaves the newer thread alone; the newer one's own message frees it. Starting an export
// while the last one has ended but is not yet freed does not ask to cancel it.
TEST_F(AviExportCommand, ALateFreeMessageNeverFreesANewerExport) {
  Open(2);
  const QString first = temp.File("Docs/first.avi"), second = temp.File("Docs/second.avi");
  dialogs.AnswerSave(first);
  dialogs.Answer(mrOk);  // "Avi-Writing completed"
  bool came = false;
  auto poll = AnswerSettings(&came);
  window->Actions()["acWriteAvi"]->trigger();
  ASSERT_TRUE(came);
  ASSERT_NE(MainFormProbe::Thread(*window), nullptr);
  // Runs the end of the export (its messages, the player) but not the posted free message.
  MainFormProbe::Thread(*window)->WaitFor();
  const int firstSerial = MainFormProbe::Serial(*window);

  dialogs.AnswerSave(second);
  dialogs.Answer(mrOk);
  came = false;
  poll = AnswerSettings(&came);
  window->Actions()["acWriteAvi"]->trigger();
  ASSERT_TRUE(came);
  TAviThread* newer = MainFormProbe::Thread(*window);
  ASSERT_NE(newer, nullptr);
  newer->WaitFor();
  ASSERT_NE(MainFormProbe::Serial(*window), firstSerial);

  EXPECT_EQ(SendMessage(window.get(), TMainForm::WM_FREEAVITHREAD, firstSerial, 0), 0);
  EXPECT_EQ(MainFormProbe::Thread(*window), newer) << "the late message freed the newer export";
  ASSERT_TRUE(test::PumpUntil([&] { return MainFormProbe::Thread(*window) == nullptr; }, 10000))
      << "the newer export's own message frees it";
  EXPECT_EQ(dialogs.MessageTexts().count("Avi-Writing completed"), 2) << dialogs.MessageTexts().join("\n").toStdString();
  EXPECT_FALSE(dialogs.MessageTexts().contains("Cancel AVI-Writing?"));
  EXPECT_EQ(dialogs.Unused(), 0u);
  EXPECT_TRUE(QFile::exists(first));
  EXPECT_TRUE(QFile::exists(second));
}

// A page time of 0 or less plays in the video as long as in the show, and the music of the
// page after it starts with that page (it is not dropped).
TEST_F(AviExportCommand, APageTimeOfZeroOrLessPlaysAsInTheShow) {
  for (int hostile : {0, -500}) {
    window.reset();
    Open(2);
    MainFormProbe::Document(*window).Picturelist->GetPage(0)->ShowTime = hostile;
    const QString wav = temp.File("late.wav");
    test::WriteWav(wav, 24000, 1, 16, 2400, 5);
    MainFormProbe::Album(*window).MusicList = TMusicList{{wav, 1}};
    const QString out = temp.File(QString("Docs/hostile%1.avi").arg(-hostile));
    dialogs.AnswerSave(out);
    dialogs.Answer(mrOk);  // "Avi-Writing completed"
    bool came = false;
    const auto poll = AnswerSettings(&came);
    window->Actions()["acWriteAvi"]->trigger();
    ASSERT_TRUE(came);
    ASSERT_NE(MainFormProbe::Thread(*window), nullptr);
    EXPECT_EQ(MainFormProbe::Thread(*window)->Job().PageShowTimes, (std::vector<int>{kDefaultPageShowTime, 1000}))
        << hostile;
    ASSERT_TRUE(test::PumpUntil([&] { return !MainFormProbe::Running(*window); }, 60000));
    // Page 1 begins after the black frame, 10 fade frames and 7600 ms held (191 frames).
    const QByteArray sound = test::DecodedAudio(out, "s16le");
    qsizetype at = 0;
    while (at + 1 < sound.size() && sound[at] == 0 && sound[at + 1] == 0) at += 2;
    ASSERT_LT(at, sound.size()) << hostile << ": the music is there";
    EXPECT_NEAR(double(at) / 48, (1 + 10 + 191) * 40.0, 40) << hostile;
  }
}

TEST_F(AviExportCommand, CancelledSettingsWriteNothing) {
  Open(2);
  const QString out = temp.File("Docs/none.avi");
  dialogs.AnswerSave(out);
  bool came = false;
  const auto poll = test::WhenShown<TAviDialog>([](TAviDialog& d) { d.reject(); }, &came);
  window->Actions()["acWriteAvi"]->trigger();
  ASSERT_TRUE(came);
  EXPECT_FALSE(MainFormProbe::Running(*window));
  EXPECT_FALSE(QFile::exists(out));
  EXPECT_FALSE(QDir(temp.File("Docs/VovizEdive")).exists());
}

}  // namespace
