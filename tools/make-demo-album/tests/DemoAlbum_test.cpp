// The demo album the run script opens, looked through in the main window: it is laid
// out already, so turning its pages changes nothing and closing it asks nothing.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <gtest/gtest.h>

#include "album/Picturelist.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "presentation/AVIU.h"
#include "testsupport/AviProbe.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WhenShown.h"
#include "tools/make-demo-album/DemoAlbum.h"

namespace velmora {
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  static bool AviRunning(TMainForm& Form) { return Form.Exports().AviExportPending(); }
};
}  // namespace velmora

using namespace velmora;

namespace {

class DemoAlbum : public ::testing::Test, protected test::SandboxFakes {
 protected:
  // A window showing the demo album, loaded and with a picture selected.
  std::unique_ptr<TMainForm> OpenDemo() {
    const QString file = WriteDemoAlbum(temp.File("demo"));
    auto window = MakeSandboxWindow();
    window->resize(1000, 700);
    window->show();
    window->OpenAlbum(file);
    AlbumDocument& document = MainFormProbe::Document(*window);
    EXPECT_TRUE(test::PumpUntil([&] {
      return document.Picturelist && document.Picturelist->GetIdle() && document.Picturelist->GetSelectedCount() > 0;
    }));
    return window;
  }
};

TEST_F(DemoAlbum, LookingThroughItChangesNothing) {
  auto window = OpenDemo();
  AlbumDocument& document = MainFormProbe::Document(*window);
  ASSERT_TRUE(document.Picturelist && document.Picturelist->GetSelectedCount() > 0);
  TPicturelist& list = *document.Picturelist;
  ASSERT_EQ(list.Count(), 12);
  ASSERT_EQ(list.GetPageCount(), 5);
  for (int i = 0; i < list.Count(); ++i) EXPECT_FALSE(list.GetPicture(i)->NeedsLayout) << i;
  EXPECT_FALSE(document.Modified);

  // PgDn to the last page and back with PgUp, then the light table and back.
  for (const char* step : {"acNext", "acNext", "acNext", "acNext", "acPrevious", "acPrevious", "acLightTable",
                           "acSequence"}) {
    window->Actions()[step]->trigger();
    EXPECT_FALSE(document.Modified) << step;
  }
  EXPECT_EQ(list.PageOfPicture(list.GetSelectedIndex()), 2);
  window->Actions()["acCloseFile"]->trigger();
  EXPECT_FALSE(document.Picturelist);
  EXPECT_EQ(dialogs.MessageTexts(), QStringList());
}

// "Write AVI" on the demo album, as a user would: MJPG at 640 x 480, 25 frames/s, with
// the album's music. Players read the result: ffprobe finds both streams as long as the
// show, ffmpeg decodes it without an error, and mpv plays it to the end. VELMORA_DEMO_AVI names a place to keep a
// copy for playing by hand.
TEST_F(DemoAlbum, ExportsToAVideoThatPlayersRead) {
  if (!test::HaveProgram("ffprobe") || !test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  auto window = OpenDemo();
  AlbumDocument& document = MainFormProbe::Document(*window);
  ASSERT_TRUE(document.Picturelist && document.Picturelist->GetSelectedCount() > 0);
  int64_t showMs = 0;
  for (int i = 0; i < document.Picturelist->GetPageCount(); ++i) showMs += document.Picturelist->GetPage(i)->ShowTime;

  const QString out = temp.File("Docs/demo.avi");
  dialogs.AnswerSave(out);
  dialogs.Answer(mrOk);  // the note about rendering the pages
  dialogs.Answer(mrOk);  // "Avi-Writing completed"
  bool came = false;
  const auto poll = test::WhenShown<TAviDialog>(
      [](TAviDialog& d) {
        d.ComboBox3->setCurrentIndex(13);  // 640 x 480
        d.ComboBox4->setCurrentIndex(7);   // 25
        d.ComboBox1->setCurrentIndex(d.ComboBox1->findText("MJPG", Qt::MatchStartsWith));
        d.accept();
      },
      &came);
  window->Actions()["acWriteAvi"]->trigger();
  ASSERT_TRUE(came);
  ASSERT_TRUE(test::PumpUntil([&] { return !MainFormProbe::AviRunning(*window); }, 120000));
  ASSERT_TRUE(dialogs.MessageTexts().contains("Avi-Writing completed")) << dialogs.MessageTexts().join("\n").toStdString();

  const auto streams = test::Probe(out);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].Get("codec_name"), "mjpeg");
  EXPECT_EQ(streams[0].Get("width"), "640");
  EXPECT_EQ(streams[0].Get("avg_frame_rate"), "25/1");
  EXPECT_EQ(streams[1].Get("codec_name"), "pcm_s16le");
  const test::RiffAvi avi = test::WalkAvi(out);
  ASSERT_TRUE(avi.Problem.isEmpty()) << avi.Problem.toStdString();
  const double videoSeconds = avi.Streams[0].Length() * 0.04;
  EXPECT_NEAR(videoSeconds, showMs / 1000.0 + 0.04 * (1 + document.Picturelist->GetPageCount()), 0.2);
  const double soundSeconds = double(avi.Streams[1].Length()) * avi.Streams[1].Scale() / avi.Streams[1].Rate();
  EXPECT_NEAR(soundSeconds, videoSeconds, 0.05) << "the sound ends with the video";
  QString errors;
  EXPECT_TRUE(test::DecodesCleanly(out, &errors)) << errors.toStdString();
  if (test::HaveProgram("mpv")) {
    QString printed;
    EXPECT_TRUE(test::PlaysToTheEnd(out, &printed)) << printed.toStdString();
  }
  if (const QString keep = qEnvironmentVariable("VELMORA_DEMO_AVI"); !keep.isEmpty()) {
    QFile::remove(keep);
    QFile::copy(out, keep);
  }
}

// Options are options: help is asked for, never taken for the folder to write into, and an
// option the tool does not know is refused.
TEST(DemoAlbumArguments, OptionsAreNeverTakenForTheFolder) {
  struct Case {
    const char* name;
    QStringList arguments;
    QString folder;
    bool help;
    QString error;
  } cases[] = {
      {"a folder", {"demo"}, "demo", false, ""},
      {"--help", {"--help"}, "", true, ""},
      {"-h with a folder", {"demo", "-h"}, "", true, ""},
      {"an unknown option", {"--frobnicate", "demo"}, "", false, "unknown option --frobnicate"},
      {"a folder named like an option after --", {"--", "--help"}, "--help", false, ""},
      {"no folder", {}, "", false, "no folder given"},
      {"two folders", {"a", "b"}, "", false, "one folder only"},
      {"a lone dash is a name", {"-"}, "-", false, ""},
  };
  for (const Case& c : cases) {
    const DemoAlbumCommand command = ParseDemoAlbumArguments(c.arguments);
    EXPECT_EQ(command.Folder, c.folder) << c.name;
    EXPECT_EQ(command.Help, c.help) << c.name;
    EXPECT_EQ(command.Error, c.error) << c.name;
  }
  EXPECT_TRUE(DemoAlbumUsage().startsWith("usage: make-demo-album"));
}

}  // namespace
