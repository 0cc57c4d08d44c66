#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <functional>
#include <sys/stat.h>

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
  // Pages of one colour each, of 66 x 50 pixels: frame pictures of 64 x 48.
  static AviPage Plain(QRgb Colour) {
    AviPage page;
    page.Scene.Size = QSize(66, 50);
    page.Scene.WindowColour = TColor(qRed(Colour) | qGreen(Colour) << 8 | qBlue(Colour) << 16);
    return page;
  }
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
      j.Pages.push_back(Plain(colours[i % 4]));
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
  j.Soundtrack.push_back({wav, 1});
  TAviThread t(std::move(j));
  const TAviResult r = Run(t);
  ASSERT_TRUE(r.Completed) << r.Error.toStdString();
  const auto streams = test::Probe(dir.File("show.avi"));
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[1].Get("sample_rate"), "22050");
  EXPECT_TRUE(test::DecodesCleanly(dir.File("show.avi")));
}

TEST(AviThreadPlan, MusicStartsAtTheFramesOfItsPage) {
  const std::vector<int> starts = {1, 73, 145};
  struct Case {
    const char* name;
    int page, ms;
  } cases[] = {
      {"the first page, after the black frame", 0, 42},
      {"a later page", 2, 145 * 42},
      {"a page not written: the start", 3, -1},
      {"no page: the start", -1, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(MusicStartOfPage(starts, c.page, 42), c.ms) << c.name;
}

// Ten pages of 3000 ms at 24 frames a second (42 ms a frame) take 72 frames each, 3024 ms,
// after the black first frame: music timed by the pages' show times would start 258 ms early
// by the last page. Each music starts within a frame of its page's first frame as a player
// sees it (ffmpeg decoding the file).
TEST_F(AviThreadTest, EachMusicStartsWithItsPage) {
  const int pages = 10, rate = 8000;
  TAviJob j = Job(pages);
  j.FrameTime = 42;
  for (int i = 0; i < pages; ++i) {
    j.PageShowTimes[size_t(i)] = 3000;
    j.PageTransitions[size_t(i)] = TTransitionSet();  // a page's first frame is the page
    // Each music a constant level of its own, longer than its page.
    const QString wav = dir.File(QString("m%1.wav").arg(i));
    test::WriteAll(wav, test::WavBytes(std::vector<int16_t>(size_t(rate) * 4, int16_t(1000 * (i + 1))), rate, 1));
    j.Soundtrack.push_back({wav, i});
  }
  TAviThread t(std::move(j));
  const TAviResult r = Run(t);
  ASSERT_TRUE(r.Completed) << r.Error.toStdString();
  const QString out = dir.File("show.avi");
  const auto streams = test::Probe(out);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[1].Get("sample_rate"), "8000");

  // Page starts: the frames where the picture changes after the black one.
  std::vector<int64_t> pts;
  const QStringList md5s = test::FrameMd5s(out, &pts);
  ASSERT_EQ(md5s.size(), qsizetype(pts.size()));
  std::vector<int64_t> pageFrames;
  for (qsizetype f = 1; f < md5s.size(); ++f)
    if (md5s[f] != md5s[f - 1]) pageFrames.push_back(pts[size_t(f)]);
  ASSERT_EQ(pageFrames.size(), size_t(pages));
  EXPECT_EQ(pageFrames[9], 1 + 9 * 72);

  const QByteArray sound = test::DecodedAudio(out, "s16le");
  std::vector<int16_t> samples(size_t(sound.size()) / 2);
  std::memcpy(samples.data(), sound.constData(), samples.size() * 2);
  for (int i = 0; i < pages; ++i) {
    const auto first = std::find(samples.begin(), samples.end(), int16_t(1000 * (i + 1)));
    ASSERT_NE(first, samples.end()) << "music " << i;
    const double startMs = double(first - samples.begin()) * 1000 / rate;
    EXPECT_NEAR(startMs, double(pageFrames[size_t(i)]) * 42, 42) << "music " << i;
  }
}

// A music file that cannot be used costs its own sound, not the video: the others play,
// and the user hears which file was left out and why.
TEST_F(AviThreadTest, AnUnusableMusicFileLeavesTheVideoAndTheOtherMusic) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(const QString&)> make;
    const char* said;
  };
  const Case cases[] = {
      {"a missing WAV", "gone.wav", [](const QString&) {}, "No such file"},
      {"a FIFO WAV", "pipe.wav", [](const QString& f) { ASSERT_EQ(::mkfifo(QFile::encodeName(f).constData(), 0600), 0); },
       "not a regular file"},
      {"a folder WAV", "folder.wav", [](const QString& f) { QDir().mkpath(f); }, "not a regular file"},
      {"a WAV of words", "words.wav", [](const QString& f) { test::WriteAll(f, "no sound here"); }, "not a WAV file"},
      {"a missing MP3", "gone.mp3", [](const QString&) {}, "No such file"},
      {"a FIFO MP3", "pipe.mp3", [](const QString& f) { ASSERT_EQ(::mkfifo(QFile::encodeName(f).constData(), 0600), 0); },
       "not a regular file"},
  };
  for (const Case& c : cases) {
    TAviJob j = Job(2);
    const QString good = dir.File("good.wav");
    test::WriteToneWav(good, 22050, 1, 0.5);
    const QString bad = dir.File(c.file);
    c.make(bad);
    j.Soundtrack.push_back({bad, 0});
    j.Soundtrack.push_back({good, 1});
    TAviThread t(std::move(j));
    const TAviResult r = Run(t);
    ASSERT_TRUE(r.Completed) << c.name << ": " << r.Error.toStdString();
    ASSERT_EQ(r.Notes.size(), 1) << c.name << ": " << r.Notes.join("\n").toStdString();
    EXPECT_TRUE(r.Notes[0].contains(c.file) && r.Notes[0].contains(c.said)) << c.name << ": " << r.Notes[0].toStdString();
    EXPECT_EQ(test::Probe(dir.File("show.avi")).size(), 2u) << c.name << ": the other music is there";
    EXPECT_TRUE(test::DecodesCleanly(dir.File("show.avi"))) << c.name;
    QFile::remove(dir.File("show.avi"));
    QFile::remove(bad);
    QDir().rmdir(bad);
  }
}

TEST_F(AviThreadTest, HeldFramesAreThePagesAsRendered) {
  TAviJob j = Job(2);
  j.PageTransitions[0] = TTransitionSet();  // appears at once
  j.PageTransitions[1] = TTransitionSet();
  QImage first(64, 48, QImage::Format_RGB888), second(64, 48, QImage::Format_RGB888);
  first.fill(qRgb(200, 30, 30));
  second.fill(qRgb(30, 200, 30));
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

// The thread draws each page from its scene: the pictures rendered at their boxes by its
// own workers, the texture under them, the texts; a held frame is the page so drawn, less
// its margin. A picture whose file has gone since the page was made shows as a missing
// picture does on the page, and the video is still made.
TEST_F(AviThreadTest, EachPageIsItsSceneDrawnWithItsPictures) {
  const QString picture = dir.File("photo.png");
  QImage photo(40, 30, QImage::Format_RGB32);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) photo.setPixel(x, y, qRgb(x * 6, y * 8, 90));
  ASSERT_TRUE(photo.save(picture, "PNG"));
  QImage texture(7, 5, QImage::Format_RGB32);
  texture.fill(qRgb(240, 220, 180));
  texture.setPixel(3, 2, qRgb(20, 20, 20));
  struct Case {
    const char* name;
    bool removed;
  } cases[] = {{"the picture there", false}, {"the picture gone", true}};
  for (const Case& c : cases) {
    TAviJob j = Job(1);
    j.PageTransitions[0] = TTransitionSet();
    j.Background = texture;
    AviPage& page = j.Pages[0];
    page.Scene.Textured = true;
    SceneSlot slot;
    slot.PictureIndex = 0;
    slot.Box = QRect(10, 8, 32, 24);
    slot.Renderable = true;
    slot.Description.Text = "Sea";
    slot.Description.Bounds = QRect(10, 34, 40, 14);
    slot.Description.Colour = 0x202020;
    slot.Description.Shown = true;
    page.Scene.Slots.push_back(slot);
    RenderJob render;
    render.Key.FileName = picture;
    render.Key.FileSize = QFileInfo(picture).size();
    render.Key.Box = slot.Box.size();
    page.Pictures.push_back(render);
    PageRenders expected;
    expected.Background = texture;
    const RenderResult done = RenderDetached(render);
    ASSERT_TRUE(done.Rendered) << c.name;
    expected.Pictures.push_back(done.Bitmap.Image());
    const QImage drawn = DrawAviPage(page, expected).Image();
    if (c.removed) { ASSERT_TRUE(QFile::rename(picture, picture + ".away")); }
    {
      TAviThread t(std::move(j));
      const TAviResult r = Run(t);
      ASSERT_TRUE(r.Completed) << c.name << ": " << r.Error.toStdString();
    }
    const QStringList frames = test::FrameMd5s(dir.File("show.avi"));
    ASSERT_EQ(frames.size(), 3) << c.name;
    if (c.removed)
      EXPECT_NE(frames[1], test::Md5OfPicture(drawn)) << c.name;
    else
      EXPECT_EQ(frames[1], test::Md5OfPicture(drawn)) << c.name;
    if (c.removed) { ASSERT_TRUE(QFile::rename(picture + ".away", picture)); }
    QFile::remove(dir.File("show.avi"));
  }
}

// A job whose pages are fewer than it says, or drawn at another size than it says, ends
// with the reason; no file, no spool.
TEST_F(AviThreadTest, ABrokenJobEndsWithAMessageAndNoFile) {
  struct Case {
    const char* name;
    std::function<void(TAviJob&)> spoil;
    const char* said;
  };
  const Case cases[] = {
      {"a page missing", [](TAviJob& j) { j.Pages.pop_back(); }, "lacks"},
      {"another size", [](TAviJob& j) { j.Pages[1].Scene.Size = QSize(12, 12); }, "same dimensions"},
  };
  for (const Case& c : cases) {
    TAviJob j = Job(2);
    c.spoil(j);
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
    EXPECT_EQ(QDir(folder).exists(), c.folderStays) << c.name;
    if (c.foreign) {
      EXPECT_TRUE(QFile::exists(foreign)) << c.name;
    }
    QDir(folder).removeRecursively();
  }
}

}  // namespace
