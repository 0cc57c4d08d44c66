#include "pickers/CustomThumbThread.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "foundations/ThumbFile.h"
#include "platform/Messages.h"
#include "testsupport/OrientedPictures.h"
#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

using test::TempFolder;

TEST(ThumbDecimationStep, KeepsMoreThanAHundredRowsAboveTheBox) {
  struct Case {
    const char* name;
    int height, box, step;
  } cases[] = {
      {"4000 x 3000 for the medium box: every 14th row leaves 215", 3000, 100, 14},
      {"the same for the large box", 3000, 140, 12},
      {"the same for the small box", 3000, 70, 17},
      {"401 rows: every 2nd leaves 201", 401, 100, 2},
      {"400 rows: every 2nd would leave only 200", 400, 100, 1},
      {"no more rows than the box and a hundred", 200, 100, 1},
      {"one row", 1, 100, 1},
      {"no rows", 0, 100, 1},
      {"a negative box never divides by zero", 3000, -100, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ThumbDecimationStep(c.height, c.box), c.step) << c.name;
    if (c.step > 1) {
      EXPECT_GT((c.height - 1) / c.step + 1, c.box + 100) << c.name;
    }
  }
}

TEST(ThumbFitSize, FillsTheBoxKeepingTheAspectOrKeepsASmallPicture) {
  struct Case {
    const char* name;
    QSize picture, box, fit;
  } cases[] = {
      {"landscape fills the width", {4000, 3000}, {100, 100}, {100, 75}},
      {"portrait fills the height", {3000, 4000}, {100, 100}, {75, 100}},
      {"square", {500, 500}, {100, 100}, {100, 100}},
      {"smaller in both directions keeps its size", {50, 40}, {100, 100}, {50, 40}},
      {"as wide as the box is not smaller", {100, 40}, {100, 100}, {100, 40}},
      {"a line never shrinks to no rows", {1000, 1}, {100, 100}, {100, 1}},
      {"a column never shrinks to no columns", {1, 1000}, {100, 100}, {1, 100}},
      {"an empty picture gives one pixel", {0, 0}, {100, 100}, {1, 1}},
      {"large box, rounding halves to even", {150, 100}, {140, 140}, {140, 93}},
      {"aspect just under the box's", {99, 100}, {100, 100}, {99, 100}},
      {"wide box", {400, 300}, {140, 70}, {93, 70}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ThumbFitSize(c.picture.width(), c.picture.height(), c.box.width(), c.box.height()), c.fit) << c.name;
}

// The part of a thumbnail that is not the white background.
QRect PictureArea(const QImage& image) {
  QRect area;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) area |= QRect(x, y, 1, 1);
  return area;
}

QImage CrossThumb(int box) { return FitIntoBox(MissingPictureBitmap(), box, box).Image(); }

class PickerThumbnail : public ::testing::Test {
 protected:
  TempFolder temp;
  QString folder = temp.Path() + "/";
};

TEST_F(PickerThumbnail, PicturesAndBrokenFiles) {
  // A picture whose every pixel differs from white, so its area can be measured.
  auto solid = [](const QString& path, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 40));
    ASSERT_TRUE(image.save(path));
  };
  solid(temp.File("photo.jpg"), 640, 480);
  solid(temp.File("small.png"), 50, 40);
  solid(temp.File("tall.bmp"), 300, 1600);
  solid(temp.File("PHOTO2.JPEG"), 480, 640);
  test::WriteAll(temp.File("broken.jpg"), QByteArray("\xFF\xD8\xFF\xE0 not really a JPEG", 22));
  test::WriteAll(temp.File("empty.jpg"), QByteArray());
  test::WriteAll(temp.File("noise.png"), QByteArray(5000, 'x'));
  test::WriteAll(temp.File("text.xyz"), "hello");
  ASSERT_EQ(::mkfifo(QFile::encodeName(temp.File("fifo.jpg")).constData(), 0600), 0);
  ASSERT_EQ(::symlink("loop2.jpg", QFile::encodeName(temp.File("loop1.jpg")).constData()), 0);
  ASSERT_EQ(::symlink("loop1.jpg", QFile::encodeName(temp.File("loop2.jpg")).constData()), 0);
  ASSERT_TRUE(QDir(temp.Path()).mkdir("folder.jpg"));

  struct Case {
    const char* name;
    const char* file;
    bool made;
    QRect area;  // empty: the cross
    QSize image;
  } cases[] = {
      {"JPEG, decoded small and centred", "photo.jpg", true, {0, 12, 100, 75}, {640, 480}},
      {"upper-case extension", "PHOTO2.JPEG", true, {12, 0, 75, 100}, {480, 640}},
      {"smaller than the box: own size, centred", "small.png", true, {25, 30, 50, 40}, {50, 40}},
      {"BMP decimated, then shrunk", "tall.bmp", true, {40, 0, 19, 100}, {300, 1600}},
      {"broken JPEG", "broken.jpg", true, {}, {}},
      {"0-byte file", "empty.jpg", true, {}, {}},
      {"PNG of noise", "noise.png", true, {}, {}},
      {"extension no reader takes", "text.xyz", true, {}, {}},
      {"FIFO is never opened", "fifo.jpg", true, {}, {}},
      {"folder named like a picture", "folder.jpg", true, {}, {}},
      {"symbolic-link loop: nothing made", "loop1.jpg", false, {}, {}},
      {"file gone: nothing made, no assertion", "gone.jpg", false, {}, {}},
  };
  for (const Case& c : cases) {
    TBitmap thumb;
    int w = -1, h = -1;
    QElapsedTimer timer;
    timer.start();
    const bool made = MakePickerThumbnail(folder + c.file, 100, 100, nullptr, thumb, w, h);
    EXPECT_LT(timer.elapsed(), 5000) << c.name;
    ASSERT_EQ(made, c.made) << c.name;
    if (!made) continue;
    ASSERT_EQ(thumb.Width(), 100) << c.name;
    ASSERT_EQ(thumb.Height(), 100) << c.name;
    EXPECT_EQ(thumb.PixelFormat(), pf24bit) << c.name;
    if (c.area.isEmpty()) {
      EXPECT_EQ(thumb.Image().convertToFormat(QImage::Format_RGB32), CrossThumb(100).convertToFormat(QImage::Format_RGB32))
          << c.name;
      EXPECT_EQ(w, 0) << c.name;
    } else {
      EXPECT_EQ(PictureArea(thumb.Image()), c.area) << c.name;
      EXPECT_EQ(QSize(w, h), c.image) << c.name;
    }
  }
}

// A camera photo stored on its side shows upright, as it will in the album once added.
TEST_F(PickerThumbnail, CameraPhotosShowUpright) {
  const int orientations[] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<test::OrientedFile> files;
  for (int orientation : orientations) files.push_back({temp.File(QString("o%1.jpg").arg(orientation)), orientation});
  ASSERT_EQ(test::WriteOrientedPictures(files, 64, 48), "");
  for (const test::OrientedFile& file : files) {
    SCOPED_TRACE(file.Orientation);
    TBitmap thumb;
    int w = 0, h = 0;
    ASSERT_TRUE(MakePickerThumbnail(file.Path, 32, 32, nullptr, thumb, w, h));
    const QRect area = PictureArea(thumb.Image());
    EXPECT_EQ(area, QRect(0, 4, 32, 24));
    QString why;
    EXPECT_TRUE(test::ShowsUprightScene(thumb.Image().copy(area), &why)) << why.toStdString();
  }
}

TEST_F(PickerThumbnail, UnreadableFileGetsTheCross) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  test::WritePicture(temp.File("locked.jpg"), 64, 48);
  ASSERT_EQ(::chmod(QFile::encodeName(temp.File("locked.jpg")).constData(), 0), 0);
  TBitmap thumb;
  int w = 0, h = 0;
  ASSERT_TRUE(MakePickerThumbnail(temp.File("locked.jpg"), 70, 70, nullptr, thumb, w, h));
  EXPECT_EQ(thumb.Image().convertToFormat(QImage::Format_RGB32), CrossThumb(70).convertToFormat(QImage::Format_RGB32));
}

TEST_F(PickerThumbnail, BoxTooSmallOrCancelledMakesNothing) {
  test::WritePicture(temp.File("p.jpg"), 64, 48);
  TBitmap thumb;
  int w = 0, h = 0;
  EXPECT_FALSE(MakePickerThumbnail(temp.File("p.jpg"), 3, 100, nullptr, thumb, w, h));
  EXPECT_FALSE(MakePickerThumbnail(temp.File("p.jpg"), 100, 0, nullptr, thumb, w, h));
  EXPECT_FALSE(MakePickerThumbnail(temp.File("p.jpg"), 100, 100, nullptr, thumb, w, h, [] { return true; }));
  EXPECT_TRUE(MakePickerThumbnail(temp.File("p.jpg"), 4, 4, nullptr, thumb, w, h));
}

TEST_F(PickerThumbnail, AlbumStoreServesThePicturesItHolds) {
  // The files are broken, so a thumbnail that is not the cross came from the store.
  test::WriteAll(temp.File("held.jpg"), "broken");
  test::WriteAll(temp.File("unused.jpg"), "broken");
  test::WriteAll(temp.File("damaged.jpg"), "broken");
  TThumbFile store(temp.File("Album20.tfl"), false);
  TBitmap red(80, 60, pf24bit);
  red.Fill(0x0000FF);
  ASSERT_EQ(store.AddThumbWithInfo(&red, 640, 480, 100), 0);
  ASSERT_EQ(store.AddThumbWithInfo(&red, 640, 480, 0), 1);
  auto index = std::make_shared<THashIniFile>(QString(), true);
  QString section, key;
  for (auto [name, record] : {std::pair{"held.jpg", 0}, {"unused.jpg", 1}, {"damaged.jpg", 7}}) {
    ThumbIndexNameOf(temp.File(name), CDAlbumMode(), section, key);
    index->WriteInteger(section, key, record);
  }
  const AlbumThumbLookup lookup(&store, std::move(index));
  ASSERT_TRUE(lookup.Usable());

  struct Case {
    const char* name;
    const char* file;
    bool fromStore;
  } cases[] = {
      {"held and in use", "held.jpg", true},
      {"held but unused (tag 0): decoded", "unused.jpg", false},
      {"index names a record the store lacks: decoded", "damaged.jpg", false},
  };
  for (const Case& c : cases) {
    TBitmap thumb;
    int w = 0, h = 0;
    ASSERT_TRUE(MakePickerThumbnail(temp.File(c.file), 100, 100, &lookup, thumb, w, h)) << c.name;
    if (c.fromStore) {
      EXPECT_EQ(PictureArea(thumb.Image()), QRect(10, 20, 80, 60)) << c.name;
      EXPECT_EQ(thumb.Image().pixelColor(50, 50), QColor(255, 0, 0)) << c.name;
      EXPECT_EQ(QSize(w, h), QSize(640, 480)) << c.name;
    } else {
      EXPECT_EQ(thumb.Image().convertToFormat(QImage::Format_RGB32), CrossThumb(100).convertToFormat(QImage::Format_RGB32))
          << c.name;
    }
  }
}

TEST(ThumbJobs, UrgentJobsGoFirstAndClearForgetsTheRest) {
  ThumbJobs jobs(nullptr, WM_USER + 122);
  jobs.Push({1, "a", {100, 100}, nullptr}, false);
  jobs.Push({1, "b", {100, 100}, nullptr}, false);
  jobs.Push({1, "c", {100, 100}, nullptr}, true);
  ThumbJobs::Job job;
  QStringList order;
  while (jobs.Take(job, 0)) order << job.FileName;
  EXPECT_EQ(order, (QStringList{"c", "a", "b"}));
  jobs.Push({1, "d", {100, 100}, nullptr}, false);
  jobs.Clear();
  EXPECT_FALSE(jobs.Take(job, 0));
}

TEST(CustomThumbThread, WorkersHandEveryThumbnailToTheMainThread) {
  TempFolder temp;
  QStringList files;
  for (int i = 0; i < 12; ++i) {
    files << temp.File(QString("p%1.jpg").arg(i));
    test::WritePicture(files.back(), 160 + i, 120, i);
  }
  files << temp.File("gone.jpg");
  MessageWindow receiver;
  int messages = 0;
  receiver.Handler = [&](int msg, qintptr, qintptr) -> qintptr {
    if (msg == WM_USER + 122) ++messages;
    return 1;
  };
  ThumbJobs jobs(&receiver, WM_USER + 122);
  std::vector<ThumbJobs::Result> results;
  {
    std::vector<std::unique_ptr<TCustomThumbThread>> workers;
    for (int i = 0; i < 2; ++i) {
      workers.push_back(std::make_unique<TCustomThumbThread>(jobs));
      EXPECT_EQ(workers.back()->Name(), "CustomThumbThread");
      EXPECT_EQ(workers.back()->Priority(), tpLower);
      workers.back()->Start();
    }
    for (const QString& f : files) jobs.Push({7, f, {70, 70}, nullptr}, false);
    ASSERT_TRUE(test::PumpUntil([&] {
      for (auto& r : jobs.TakeResults()) results.push_back(std::move(r));
      return results.size() == size_t(files.size());
    }));
  }  // the workers end here, waiting for nothing
  EXPECT_GE(messages, 1);
  QStringList made;
  for (const auto& r : results) {
    EXPECT_EQ(r.Generation, 7u);
    if (r.FileName.endsWith("gone.jpg")) {
      EXPECT_TRUE(r.Thumbnail.isNull());
      continue;
    }
    EXPECT_EQ(r.Thumbnail.size(), QSize(70, 70));
    made << r.FileName;
  }
  EXPECT_EQ(made.size(), 12);
}

TEST(CustomThumbThread, EndsPromptlyWithJobsLeft) {
  TempFolder temp;
  test::WritePicture(temp.File("p.jpg"), 1600, 1200);
  MessageWindow receiver;
  ThumbJobs jobs(&receiver, WM_USER + 122);
  for (int i = 0; i < 200; ++i) jobs.Push({1, temp.File("p.jpg"), {140, 140}, nullptr}, false);
  QElapsedTimer timer;
  timer.start();
  {
    TCustomThumbThread worker(jobs);
    worker.Start();
  }
  EXPECT_LT(timer.elapsed(), 3000);
  EXPECT_GT(jobs.Waiting(), 100u);
}

}  // namespace
}  // namespace velmora
