#include "export/WebImages.h"

#include <gtest/gtest.h>

#include <QHashSeed>
#include <algorithm>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <functional>

#include "export/GifWriter.h"
#include "foundations/ReducedDecode.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::TempFolder;

namespace {

QSize SizeOf(const QString& Path) { return QImageReader(Path).size(); }

WebImageJob PageJob(const QString& Source, QSize Original, QSize Box) {
  WebImageJob j;
  j.Source = Source;
  j.OriginalWidth = Original.width();
  j.OriginalHeight = Original.height();
  j.UseOriginalJpegs = true;
  j.PageName = "Image000";
  j.Box = Box;
  j.Quality = 70;
  return j;
}

TEST(WebImages, APictureIsCopiedAsItIsOnlyWhenNothingChangesIt) {
  TempFolder dir;
  test::WritePicture(dir.File("pic.jpg"), 160, 120, 1, 95);
  test::WritePicture(dir.File("pic.png"), 160, 120, 1);
  const QByteArray original = test::ReadAll(dir.File("pic.jpg"));
  struct Case {
    const char* Name;
    std::function<void(WebImageJob&)> Change;
    bool Copied;
  };
  const Case cases[] = {
      {"shown at its own size", [](WebImageJob&) {}, true},
      {"turned half round", [](WebImageJob& j) { j.Rotation = 3; }, false},
      {"sharpened", [](WebImageJob& j) { j.Sharpen = 2.0f; }, false},
      {"shown smaller", [](WebImageJob& j) { j.Box = QSize(80, 60); }, false},
      {"not a JPEG", [&](WebImageJob& j) { j.Source = dir.File("pic.png"); }, false},
      {"originals not wanted", [](WebImageJob& j) { j.UseOriginalJpegs = false; }, false},
      {"with a drop shadow", [](WebImageJob& j) {
         j.Backdrop = QImage(170, 130, QImage::Format_RGB32);
         j.Backdrop.fill(Qt::gray);
         j.PictureAt = QPoint(2, 2);
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempFolder out;
    WebImageJob job = PageJob(dir.File("pic.jpg"), {160, 120}, {160, 120});
    c.Change(job);
    EXPECT_EQ(PlanWebImage(job).CopyPage, c.Copied);
    const WebImageResult r = MakeWebImages(job, out.Path(), std::atomic<bool>(false));
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(r.Written, QStringList{"Image000.jpg"});
    EXPECT_EQ(test::ReadAll(out.File("Image000.jpg")) == original, c.Copied);
    const QSize expected = job.Backdrop.isNull() ? job.Box : job.Backdrop.size();
    EXPECT_EQ(SizeOf(out.File("Image000.jpg")), expected);
  }
}

TEST(WebImages, EveryOutputHasItsSize) {
  TempFolder dir;
  test::WritePicture(dir.File("wide.jpg"), 1200, 800, 2);
  struct Case {
    const char* Name;
    uint8_t Rotation;
    QSize Box, Thumb, Large;
  };
  const Case cases[] = {
      {"landscape", 0, {300, 200}, {100, 67}, {640, 427}},
      {"turned a quarter", 1, {200, 300}, {67, 100}, {427, 640}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempFolder out;
    WebImageJob job = PageJob(dir.File("wide.jpg"), {1200, 800}, c.Box);
    job.Rotation = c.Rotation;
    job.ThumbName = "th_Image000";
    job.ThumbBox = c.Thumb;
    job.LargeName = "Image000";
    job.ImageMax = 640;
    job.SharpenDownsampled = true;
    const WebImageResult r = MakeWebImages(job, out.Path(), std::atomic<bool>(false));
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(SizeOf(out.File("Image000.jpg")), c.Box);
    EXPECT_EQ(SizeOf(out.File("th_Image000.jpg")), c.Thumb);
    EXPECT_EQ(SizeOf(out.File("Image000_lg.jpg")), c.Large);
  }
}

TEST(WebImages, AMissingOrBrokenPictureShowsAsTheAlbumShowsIt) {
  TempFolder dir;
  test::WriteAll(dir.File("broken.jpg"), "not a picture at all");
  for (const QString& source : {dir.File("gone.jpg"), dir.File("broken.jpg")}) {
    SCOPED_TRACE(source.toStdString());
    TempFolder out;
    WebImageJob job = PageJob(source, {0, 0}, {200, 150});
    job.ThumbName = "th";
    job.ThumbBox = {100, 75};
    job.LargeName = "Image000";
    const WebImageResult r = MakeWebImages(job, out.Path(), std::atomic<bool>(false));
    EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(SizeOf(out.File("Image000.jpg")), QSize(200, 150));
    EXPECT_EQ(SizeOf(out.File("th.jpg")), QSize(100, 75));
    EXPECT_TRUE(SizeOf(out.File("Image000_lg.jpg")).isValid());
  }
}

TEST(WebImages, KeysFollowTheSourceAndTheSettings) {
  TempFolder dir;
  test::WritePicture(dir.File("a.jpg"), 64, 48, 3);
  WebImageJob job = PageJob(dir.File("a.jpg"), {64, 48}, {32, 24});
  job.ThumbName = "th";
  job.ThumbBox = {16, 12};
  const auto before = WebImageOutputs(job);
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(WebImageOutputs(job)[0].Key, before[0].Key);
  WebImageJob other = job;
  other.Quality = 71;
  EXPECT_NE(WebImageOutputs(other)[0].Key, before[0].Key);
  EXPECT_EQ(WebImageOutputs(other)[1].Key, before[1].Key);  // thumbnails keep their quality
  test::WritePicture(dir.File("a.jpg"), 64, 48, 4, 50);     // another picture in the same file
  EXPECT_NE(WebImageOutputs(job)[0].Key, before[0].Key);

  WebImageJob dropped = job;
  EXPECT_TRUE(DropOutputs(dropped, {"Image000.jpg"}));
  EXPECT_TRUE(dropped.PageName.isEmpty());
  EXPECT_FALSE(DropOutputs(dropped, {"th.jpg"}));
}

// The workers decode within the process's decode budget: while it is all taken they wait
// (and a cancel still ends them); once it is given back every job is made.
TEST(WebImages, WorkersDecodeWithinTheSharedBudget) {
  TempFolder dir;
  test::WritePicture(dir.File("p.jpg"), 400, 300, 5);
  DecodeBudget& budget = DecodeBudget::Shared();
  for (const bool cancel : {false, true}) {
    TempFolder out;
    ASSERT_TRUE(budget.Acquire(budget.Bytes(), {}));
    WebImageWorkers workers(out.Path(), 2);
    for (int i = 0; i < 2; ++i) {
      WebImageJob job = PageJob(dir.File("p.jpg"), {400, 300}, {100, 75});
      job.UseOriginalJpegs = false;
      job.PageName = "Image" + QString::number(i);
      workers.Start(job);
    }
    const bool waited = test::PumpUntil([&] { return budget.Waiting() == 2 || workers.WaitAll(0); }, 20000) &&
                        budget.Waiting() == 2;
    if (cancel) workers.Cancel();
    budget.Release(budget.Bytes());
    ASSERT_TRUE(workers.WaitAll(60000));
    EXPECT_TRUE(waited) << cancel;
    EXPECT_EQ(QFile::exists(out.File("Image0.jpg")), !cancel);
    EXPECT_EQ(QFile::exists(out.File("Image1.jpg")), !cancel);
  }
}

TEST(WebImages, WorkersMakeEveryJobAndCanBeCancelled) {
  TempFolder dir;
  test::WritePicture(dir.File("p.jpg"), 400, 300, 5);
  TempFolder out;
  {
    WebImageWorkers workers(out.Path(), 3);
    for (int i = 0; i < 8; ++i) {
      WebImageJob job = PageJob(dir.File("p.jpg"), {400, 300}, {100, 75});
      job.PageName = "Image" + QString::number(i);
      workers.Start(job);
    }
    ASSERT_TRUE(workers.WaitAll(60000));
    const auto results = workers.TakeResults();
    EXPECT_EQ(results.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(QFile::exists(out.File("Image" + QString::number(i) + ".jpg")));
  }
  {
    // The decode budget is held so the one worker cannot get past its first job before the
    // cancel, however slowly the jobs are queued.
    DecodeBudget& budget = DecodeBudget::Shared();
    ASSERT_TRUE(budget.Acquire(budget.Bytes(), {}));
    WebImageWorkers workers(out.Path(), 1);
    for (int i = 0; i < 50; ++i) workers.Start(PageJob(dir.File("p.jpg"), {400, 300}, {100, 75}));
    workers.Cancel();
    budget.Release(budget.Bytes());
    // Whatever was running ends; the rest is dropped without being made.
    ASSERT_TRUE(workers.WaitAll(60000));
    EXPECT_LE(workers.TakeResults().size(), 1u);
  }
}

TEST(GifWriter, TransparentGif89a) {
  struct Case {
    const char* Name;
    QImage Image;
  };
  QImage title(120, 40, QImage::Format_RGB32);
  // More than 256 colours: the background still comes out as one transparent colour.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) title.setPixel(x, y, y < 30 && x > 10 ? qRgb(x * 2, y * 6, 128) : qRgb(250, 250, 250));
  const Case cases[] = {{"left arrow", ArrowImage(0)}, {"up arrow", ArrowImage(2)}, {"many colours", title}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QByteArray gif = EncodeTransparentGif(c.Image);
    ASSERT_TRUE(gif.startsWith("GIF89a"));
    QBuffer buffer;
    buffer.setData(gif);
    QImageReader reader(&buffer, "gif");
    const QImage back = reader.read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(back.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(back.size(), c.Image.size());
    const int h = back.height() - 1;
    EXPECT_EQ(qAlpha(back.pixel(0, h)), 0);
    EXPECT_EQ(qAlpha(back.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(back.pixel(back.width() / 2, back.height() / 2 - 1)), 255);
  }
  EXPECT_TRUE(EncodeTransparentGif(QImage()).isEmpty());
}

// A picture of a few hundred colours, under the hash seeds of different runs: the same
// bytes each time, with the palette in the order the rows first show the colours.
TEST(GifWriter, TheSamePictureGivesTheSameBytesInEveryRun) {
  QImage image(40, 30, QImage::Format_RGB32);
  std::vector<QRgb> firstSeen;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const QRgb c = qRgb((x * 7 % 16) * 15, (y * 5 % 12) * 20, 100);
      image.setPixel(x, y, c);
      if (std::find(firstSeen.begin(), firstSeen.end(), c) == firstSeen.end()) firstSeen.push_back(c);
    }
  ASSERT_GT(firstSeen.size(), 100u);
  ASSERT_LE(firstSeen.size(), 256u);
  QHashSeed::setDeterministicGlobalSeed();
  const QByteArray first = EncodeTransparentGif(image);
  ASSERT_GT(first.size(), 13 + 3 * int(firstSeen.size()));
  for (size_t i = 0; i < firstSeen.size(); ++i) {
    SCOPED_TRACE(i);
    const uchar* entry = reinterpret_cast<const uchar*>(first.constData()) + 13 + 3 * i;
    EXPECT_EQ(qRgb(entry[0], entry[1], entry[2]), firstSeen[i]);
  }
  for (int run = 0; run < 4; ++run) {
    QHashSeed::resetRandomGlobalSeed();
    EXPECT_EQ(EncodeTransparentGif(image), first) << "run " << run;
    EXPECT_EQ(EncodeTransparentGif(ArrowImage(run % 3)), EncodeTransparentGif(ArrowImage(run % 3)));
  }
  QHashSeed::resetRandomGlobalSeed();
}

}  // namespace
