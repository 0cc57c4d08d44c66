#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <QFileInfo>
#include <functional>

#include "export/AviThread.h"
#include "testsupport/AviProbe.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/SoundFixtures.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::TempFolder;

namespace {

TEST(AviThreadPlan, PagesWithoutTransitionsSimplyAppear) {
  const TTransitionSet fade = TTransitionSet::FromMask(1u << trFade);
  struct Case {
    const char* name;
    int show, transit;
    TTransitionSet set;
    int transitionMs, holdMs;
  } cases[] = {
      {"a transition and the rest held", 8000, 3000, fade, 3000, 5000},
      {"an empty set holds the whole time", 8000, 3000, TTransitionSet(), 0, 8000},
      {"no transition time", 8000, 0, fade, 0, 8000},
      {"a negative transition time", 8000, -5, fade, 0, 8000},
      {"kinds beyond the thirteen are masked away", 4000, 1000, TTransitionSet::FromMask(0xE000), 0, 4000},
      {"show shorter than transition", 1000, 3000, fade, 3000, -2000},
  };
  for (const Case& c : cases) {
    const PagePlan p = PlanPage(c.show, c.transit, c.set);
    EXPECT_EQ(p.TransitionMs, c.transitionMs) << c.name;
    EXPECT_EQ(p.HoldMs, c.holdMs) << c.name;
  }
}

TEST(AviThreadPlan, DrawsOnlyEnabledKinds) {
  const TTransitionSet set = TTransitionSet::FromMask((1u << trFade) | (1u << trRectIn));
  for (int i = 0; i < 200; ++i) {
    const TTransitions k = DrawTransition(set);
    EXPECT_TRUE(k == trFade || k == trRectIn) << int(k);
  }
}

class AviThreadTest : public ::testing::Test {
 protected:
  // Pages of one colour each, as the main window renders them.
  TAviJob Job(int pages, const QString& codec = {}) {
    TAviJob j;
    j.FrameWidth = 64;
    j.FrameHeight = 48;
    j.FrameTime = 40;
    j.CodecFourCC = codec;
    j.PageCount = pages;
    j.PageWidth = 64;
    j.PageHeight = 48;
    j.FitWidth = 64;
    j.FitHeight = 48;
    j.OutputFileName = dir.File("show.avi");
    j.PagesFolder = dir.File("VovizEdive");
    j.PagesFolderMade = QDir().mkpath(j.PagesFolder);
    const QRgb colours[] = {qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200), qRgb(200, 200, 30)};
    for (int i = 0; i < pages; ++i) {
      QImage page(64, 48, QImage::Format_RGB888);
      page.fill(colours[i % 4]);
      const QString file = j.PagesFolder + "/Page" + QString::number(i) + ".bmp";
      EXPECT_TRUE(page.save(file, "BMP"));
      j.FilesWritten.append(file);
      j.PageShowTimes.push_back(1000);
      j.TransitionTimes.push_back(200);
      j.PageTransitions.push_back(TTransitionSet::FromMask(1u << trFade));
    }
    return j;
  }
  static TAviResult Run(TAviThread& t) {
    t.Start();
    t.WaitFor();
    return t.Result();
  }
  TempFolder dir;
};

TEST_F(AviThreadTest, WritesEveryPageWithItsTransitionAndHold) {
  TAviThread t(Job(3));
  const TAviResult r = Run(t);
  ASSERT_TRUE(r.Completed) << r.Error.toStdString();
  EXPECT_FALSE(QFile::exists(PartialFileName(dir.File("show.avi"))));
  const auto streams = test::Probe(dir.File("show.avi"));
  ASSERT_EQ(streams.size(), 1u);
  // One black frame, then per page 5 transition frames and 800 ms held: 21 frames (held ones are
  // empty samples, which ffprobe does not count as packets).
  const test::RiffAvi avi = test::WalkAvi(dir.File("show.avi"));
  EXPECT_TRUE(avi.Problem.isEmpty()) << avi.Problem.toStdString();
  ASSERT_EQ(avi.Streams.size(), 1u);
  EXPECT_EQ(avi.Streams[0].Length(), 1u + 3 * (5 + 21));
  EXPECT_EQ(streams[0].Get("avg_frame_rate"), "25/1");
  QString errors;
  EXPECT_TRUE(test::DecodesCleanly(dir.File("show.avi"), &errors)) << errors.toStdString();
}

TEST_F(AviThreadTest, WavMusicBecomesTheSoundTrack) {
  TAviJob j = Job(2);
  const QString wav = dir.File("music.wav");
  test::WriteToneWav(wav, 22050, 1, 0.5);
  j.Soundtrack.push_back({wav, 1000});
  TAviThread t(std::move(j));
  const TAviResult r = Run(t);
  ASSERT_TRUE(r.Completed) << r.Error.toStdString();
  const auto streams = test::Probe(dir.File("show.avi"));
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[1].Get("sample_rate"), "22050");
  EXPECT_TRUE(test::DecodesCleanly(dir.File("show.avi")));
}

TEST_F(AviThreadTest, HeldFramesAreThePagesAsRendered) {
  TAviJob j = Job(2);
  j.PageTransitions[0] = TTransitionSet();  // appears at once
  j.PageTransitions[1] = TTransitionSet();
  QImage first, second;
  first.load(j.PagesFolder + "/Page0.bmp");
  second.load(j.PagesFolder + "/Page1.bmp");
  TAviThread t(std::move(j));
  ASSERT_TRUE(Run(t).Completed);
  QImage black(64, 48, QImage::Format_RGB888);
  black.fill(Qt::black);
  EXPECT_EQ(test::FrameMd5s(dir.File("show.avi")),
            (QStringList{test::Md5OfPicture(black), test::Md5OfPicture(first), test::Md5OfPicture(first),
                         test::Md5OfPicture(second), test::Md5OfPicture(second)}))
      << "a held page opens and closes its hold with a full frame";
}

TEST_F(AviThreadTest, AFailedConversionEndsTheWaitWithAMessage) {
  TAviJob j = Job(1);
  const QString fake = dir.File("fake.mp3");
  test::WriteAll(fake, QByteArray("plain words, no sound\n").repeated(100));
  j.Soundtrack.push_back({fake, 0});
  TAviThread t(std::move(j));
  const TAviResult r = Run(t);
  ASSERT_TRUE(r.Completed) << r.Error.toStdString();
  ASSERT_FALSE(r.Notes.isEmpty());
  EXPECT_TRUE(r.Notes[0].startsWith("The music could not be converted")) << r.Notes[0].toStdString();
  EXPECT_EQ(test::Probe(dir.File("show.avi")).size(), 1u) << "a video without sound";
}

TEST_F(AviThreadTest, CancelLeavesTheUsersFileAlone) {
  test::WriteAll(dir.File("show.avi"), "an older video");
  TAviThread t(Job(3));
  t.Cancel();
  const TAviResult r = Run(t);
  EXPECT_TRUE(r.Cancelled);
  EXPECT_FALSE(r.Completed);
  EXPECT_EQ(test::ReadAll(dir.File("show.avi")), QByteArray("an older video"));
  EXPECT_FALSE(QFile::exists(PartialFileName(dir.File("show.avi"))));
}

TEST_F(AviThreadTest, AskCancelStopsOnlyOnYes) {
  TAviThread t(Job(1));
  test::FakeDialogs ui;
  ui.Answer(mrNo).Answer(mrYes);
  EXPECT_FALSE(t.AskCancel(ui));
  EXPECT_FALSE(t.CancelRequested());
  EXPECT_TRUE(t.AskCancel(ui));
  EXPECT_TRUE(t.CancelRequested());
}

TEST_F(AviThreadTest, AMissingPageEndsWithItsNameAndNoFile) {
  TAviJob j = Job(2);
  QFile::remove(j.PagesFolder + "/Page1.bmp");
  TAviThread t(std::move(j));
  const TAviResult r = Run(t);
  EXPECT_FALSE(r.Completed);
  EXPECT_TRUE(r.Error.contains("Page1.bmp")) << r.Error.toStdString();
  EXPECT_FALSE(QFile::exists(dir.File("show.avi")));
  EXPECT_FALSE(QFile::exists(PartialFileName(dir.File("show.avi"))));
}

// A page bitmap cut short (a full disk, another program) or replaced by a picture of
// another size ends the export with the page's name or the reason; no file, no spool.
TEST_F(AviThreadTest, ABrokenPageEndsWithAMessageAndNoFile) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> spoil;
    const char* said;
  };
  const Case cases[] = {
      {"cut short", [](const QString& f) { QFile(f).resize(QFileInfo(f).size() / 2); }, "Page1.bmp"},
      {"only the header", [](const QString& f) { QFile(f).resize(20); }, "Page1.bmp"},
      {"another size", [](const QString& f) { QImage(10, 10, QImage::Format_RGB888).save(f, "BMP"); }, "same dimensions"},
  };
  for (const Case& c : cases) {
    TAviJob j = Job(2);
    c.spoil(j.PagesFolder + "/Page1.bmp");
    TAviThread t(std::move(j));
    const TAviResult r = Run(t);
    EXPECT_FALSE(r.Completed) << c.name;
    EXPECT_TRUE(r.Error.contains(c.said)) << c.name << ": " << r.Error.toStdString();
    EXPECT_FALSE(QFile::exists(dir.File("show.avi"))) << c.name;
    const QStringList left = QDir(dir.Path()).entryList(QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << c.name << ": " << left.join(", ").toStdString();
  }
}

TEST_F(AviThreadTest, FreeingRemovesOnlyWhatTheExportWrote) {
  struct Case {
    const char* name;
    bool made;
    bool foreign;
    bool folderStays;
  } cases[] = {
      {"made and clean: folder goes", true, false, false},
      {"made, with a file of the user's: folder and file stay", true, true, true},
      {"found there: folder stays", false, false, true},
  };
  for (const Case& c : cases) {
    TAviJob j = Job(2);
    j.PagesFolderMade = c.made;
    const QString foreign = j.PagesFolder + "/mine.txt";
    if (c.foreign) test::WriteAll(foreign, "keep");
    const QString folder = j.PagesFolder;
    {
      TAviThread t(std::move(j));
      Run(t);
    }
    EXPECT_FALSE(QFile::exists(folder + "/Page0.bmp")) << c.name;
    EXPECT_EQ(QDir(folder).exists(), c.folderStays) << c.name;
    if (c.foreign) {
      EXPECT_TRUE(QFile::exists(foreign)) << c.name;
    }
    QDir(folder).removeRecursively();
  }
}

}  // namespace
