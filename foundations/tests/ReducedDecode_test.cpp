#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "foundations/ReducedDecode.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::TempFolder;

namespace {

// Four flat quadrants, so that every reduced pixel away from the middle lines has one
// known colour whatever the reduction.
const QColor kQuadrants[4] = {QColor(200, 30, 40), QColor(20, 180, 60), QColor(10, 40, 220), QColor(250, 250, 10)};

QImage Quadrants(int width, int height, QImage::Format format) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(0, 0, width / 2, height / 2, kQuadrants[0]);
  painter.fillRect(width / 2, 0, width - width / 2, height / 2, kQuadrants[1]);
  painter.fillRect(0, height / 2, width / 2, height - height / 2, kQuadrants[2]);
  painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, kQuadrants[3]);
  painter.end();
  return image.convertToFormat(format);
}

QColor At(TBitmap& bitmap, int x, int y) {
  const uchar* p = bitmap.ScanLine(y) + 3 * x;
  return QColor(p[2], p[1], p[0]);
}

bool Near(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

void Save(const QImage& image, const QString& path, const char* format, int quality = -1) {
  QImageWriter writer(path, format);
  if (quality >= 0) writer.setQuality(quality);
  ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
}

}  // namespace

// Every format comes back reduced to what the thumbnail needs, in its own colours, with
// the picture's own size reported.
TEST(ReducedDecode, EachFormatIsReadSmall) {
  TempFolder temp;
  struct Case {
    const char* name;
    QString file;
    QImage::Format format;
    const char* writer;
    int tolerance;
    QSize reduced;
  } cases[] = {
      {"a colour PNG", temp.File("rgb.png"), QImage::Format_RGB888, "png", 0, {120, 90}},
      {"a PNG with transparency", temp.File("alpha.png"), QImage::Format_ARGB32, "png", 0, {120, 90}},
      {"a PNG of 16-bit channels", temp.File("deep.png"), QImage::Format_RGBX64, "png", 1, {120, 90}},
      {"a palette PNG", temp.File("palette.png"), QImage::Format_Indexed8, "png", 0, {120, 90}},
      {"a TIFF in strips", temp.File("strips.tif"), QImage::Format_RGB32, "tiff", 0, {120, 90}},
      {"a BMP, read whole", temp.File("whole.bmp"), QImage::Format_RGB888, "bmp", 0, {120, 90}},
      {"a JPEG at one eighth", temp.File("photo.jpg"), QImage::Format_RGB32, "jpeg", 12, {150, 112}},
  };
  for (const Case& c : cases) {
    Save(Quadrants(1200, 900, c.format), c.file, c.writer, 95);
    TBitmap out;
    int width = 0, height = 0;
    qint64 bytes = 0;
    ReadPictureReduced(c.file, 90, out, width, height, bytes);
    EXPECT_EQ(QSize(width, height), QSize(1200, 900)) << c.name;
    EXPECT_EQ(bytes, QFileInfo(c.file).size()) << c.name;
    ASSERT_EQ(QSize(out.Width(), out.Height()), c.reduced) << c.name;
    const int w = out.Width(), h = out.Height();
    const QPoint centres[4] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    for (int q = 0; q < 4; ++q)
      EXPECT_TRUE(Near(At(out, centres[q].x(), centres[q].y()), kQuadrants[q], c.tolerance)) << c.name << " quadrant " << q;
  }
}

TEST(ReducedDecode, ReductionKeepsTheWantedRows) {
  struct Case {
    const char* name;
    int height, wanted, step;
  } cases[] = {
      {"smaller than wanted", 50, 90, 1},
      {"exactly as high", 90, 90, 1},
      {"just under twice", 179, 90, 1},
      {"twice", 180, 90, 2},
      {"a giant", 12000, 81, 148},
      {"nothing wanted", 12000, 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ReductionStep(c.height, c.wanted), c.step) << c.name;
}

// Thin pictures keep a column or a row rather than vanishing.
TEST(ReducedDecode, ThinPicturesKeepAPixel) {
  TempFolder temp;
  struct Case {
    const char* name;
    QSize size;
    QSize reduced;
  } cases[] = {
      {"a line across", {3000, 2}, {3000, 2}},
      {"a column down", {2, 3000}, {1, 100}},
  };
  for (const Case& c : cases) {
    const QString file = temp.File(QString("thin%1.png").arg(c.size.width()));
    QImage image(c.size, QImage::Format_RGB888);
    image.fill(QColor(90, 100, 110));
    Save(image, file, "png");
    TBitmap out;
    int width = 0, height = 0;
    qint64 bytes = 0;
    ReadPictureReduced(file, 100, out, width, height, bytes);
    EXPECT_EQ(QSize(out.Width(), out.Height()), c.reduced) << c.name;
    EXPECT_EQ(At(out, 0, out.Height() - 1), QColor(90, 100, 110)) << c.name;
  }
}

// Damaged files fail with a reason, as the whole-picture readers do.
TEST(ReducedDecode, DamagedFilesAreRefused) {
  TempFolder temp;
  Save(Quadrants(400, 300, QImage::Format_RGB888), temp.File("good.png"), "png");
  Save(Quadrants(400, 300, QImage::Format_RGB32), temp.File("good.tif"), "tiff");
  const QByteArray png = test::ReadAll(temp.File("good.png"));
  const QByteArray tif = test::ReadAll(temp.File("good.tif"));
  test::WriteAll(temp.File("cut.png"), png.left(png.size() / 2));
  test::WriteAll(temp.File("header.png"), png.left(20));
  test::WriteAll(temp.File("cut.tif"), tif.left(tif.size() / 3));
  test::WriteAll(temp.File("noise.tif"), QByteArray(5000, '\x55'));
  test::WriteAll(temp.File("empty.png"), QByteArray());
  const char* files[] = {"cut.png", "header.png", "cut.tif", "noise.tif", "empty.png", "gone.png", "notes.xyz"};
  for (const char* name : files) {
    TBitmap out;
    int width = 0, height = 0;
    qint64 bytes = 0;
    try {
      ReadPictureReduced(temp.File(name), 50, out, width, height, bytes);
      ADD_FAILURE() << name << ": read";
    } catch (const EDecodeCancelled&) {
      ADD_FAILURE() << name << ": taken for a cancellation";
    } catch (const EPictureError& e) {
      EXPECT_FALSE(e.Message().isEmpty()) << name;
    }
  }
}

// A reader that no longer wants the picture stops it: before it starts, between rows of a
// PNG or strips of a TIFF, and while waiting for room in the budget.
TEST(ReducedDecode, ACancelledReadStops) {
  TempFolder temp;
  Save(Quadrants(600, 2000, QImage::Format_RGB888), temp.File("tall.png"), "png");
  Save(Quadrants(600, 2000, QImage::Format_RGB32), temp.File("tall.tif"), "tiff");
  Save(Quadrants(600, 2000, QImage::Format_RGB888), temp.File("tall.bmp"), "bmp");
  struct Case {
    const char* name;
    const char* file;
    int answersBeforeStop;  // how many times Cancelled says "go on" first
    bool budgetFull;
  } cases[] = {
      {"a PNG at once", "tall.png", 0, false},
      {"a PNG part way", "tall.png", 20, false},
      {"a TIFF part way", "tall.tif", 20, false},
      {"a BMP waiting for the budget", "tall.bmp", 3, true},
  };
  for (const Case& c : cases) {
    DecodeBudget budget(1000);
    if (c.budgetFull) {
      ASSERT_TRUE(budget.Acquire(1000, {}));
    }
    std::atomic<int> asked{0};
    auto cancelled = [&] { return asked.fetch_add(1) >= c.answersBeforeStop; };
    TBitmap out;
    int width = 0, height = 0;
    qint64 bytes = 0;
    EXPECT_THROW(ReadPictureReduced(temp.File(c.file), 50, out, width, height, bytes, cancelled, budget),
                 EDecodeCancelled)
        << c.name;
    EXPECT_EQ(budget.InFlight(), c.budgetFull ? 1000 : 0) << c.name;
  }
}

// What is read row by row needs no room in the budget; what is read whole waits for it,
// and gives it back.
TEST(ReducedDecode, OnlyWholeReadsTakeTheBudget) {
  TempFolder temp;
  struct Case {
    const char* name;
    const char* file;
    const char* writer;
    bool needsBudget;
  } cases[] = {
      {"PNG", "p.png", "png", false},
      {"TIFF", "p.tif", "tiff", false},
      {"JPEG", "p.jpg", "jpeg", false},
      {"PPM", "p.ppm", "ppm", true},
      {"BMP", "p.bmp", "bmp", true},
  };
  for (const Case& c : cases) {
    Save(Quadrants(800, 600, QImage::Format_RGB32), temp.File(c.file), c.writer);
    DecodeBudget budget(1 << 20);
    ASSERT_TRUE(budget.Acquire(1, {}));
    int asked = 0;
    TBitmap out;
    int width = 0, height = 0;
    qint64 bytes = 0;
    bool read = true;
    try {
      ReadPictureReduced(temp.File(c.file), 60, out, width, height, bytes, [&] { return ++asked > 2 && budget.Waiting() > 0; },
                         budget);
    } catch (const EDecodeCancelled&) {
      read = false;
    }
    EXPECT_EQ(read, !c.needsBudget) << c.name;
    budget.Release(1);
    EXPECT_EQ(budget.InFlight(), 0) << c.name;
    if (c.needsBudget) {
      ReadPictureReduced(temp.File(c.file), 60, out, width, height, bytes, {}, budget);
      EXPECT_EQ(out.Height(), 60) << c.name;
      EXPECT_EQ(budget.InFlight(), 0) << c.name << ": given back";
    }
  }
}

TEST(ReducedDecode, TheBudgetAdmitsWhatFits) {
  struct Case {
    const char* name;
    qint64 inFlight, cost;
    bool admitted;
  } cases[] = {
      {"into an empty budget", 0, 40, true},
      {"beside others, fitting", 50, 50, true},
      {"beside others, too much", 50, 51, false},
      {"larger than the whole, alone", 0, 500, true},
      {"larger than the whole, beside others", 1, 500, false},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeBudget::Admits(100, c.inFlight, c.cost), c.admitted) << c.name;
}

// A decode too large for the budget waits until the ones in flight are done, then runs.
TEST(ReducedDecode, ALargeDecodeWaitsForTheOthers) {
  DecodeBudget budget(100);
  ASSERT_TRUE(budget.Acquire(60, {}));
  std::atomic<bool> in{false};
  std::thread large([&] {
    ASSERT_TRUE(budget.Acquire(300, {}));
    in = true;
    budget.Release(300);
  });
  while (budget.Waiting() == 0) std::this_thread::yield();
  EXPECT_FALSE(in.load());
  budget.Release(60);
  large.join();
  EXPECT_TRUE(in.load());
  EXPECT_EQ(budget.InFlight(), 0);
}
