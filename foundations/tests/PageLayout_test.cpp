#include "foundations/PageLayout.h"

#include "testsupport/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::ReadAll;
using velmora::test::TempFolder;
using velmora::test::WriteAll;

namespace {

TLayout ThreeBoxes() {
  TLayout layout(4.0f / 3);
  layout.AddBox({0.25f, 0.1f, 200, 150}, {0, 152, 200}, 0);
  layout.AddBox({1, 0.5f, 320, 240}, {-10, 245, 300}, 1);
  layout.AddBox({0.5f, 0.9f, 96.5f, 64}, {4, 70, 90}, 2);
  return layout;
}

void ExpectSame(const TLayout& a, const TLayout& b) {
  ASSERT_EQ(a.Count(), b.Count());
  EXPECT_EQ(a.Aspect(), b.Aspect());
  for (int i = 0; i < a.Count(); ++i) {
    EXPECT_EQ(a.GetPictureBox(i), b.GetPictureBox(i)) << i;
    EXPECT_EQ(a.GetCaptionBox(i), b.GetCaptionBox(i)) << i;
    EXPECT_EQ(a.GetAlignment(i), b.GetAlignment(i)) << i;
  }
}

}  // namespace

TEST(PageLayout, PixelBoxesGoToLayoutUnitsAndBack) {
  struct Case {
    const char* name;
    QRectF pixels;
    int pageWidth;
    TLayoutPictureBox units;
    QRectF back;
  } cases[] = {
      {"quarter page on 640", {100, 60, 320, 240}, 640, {0.3125f, 0.125f, 320, 240}, {100, 60, 320, 240}},
      {"as wide as the page", {0, 30, 640, 200}, 640, {0.5f, 0.0625f, 640, 200}, {0, 30, 640, 200}},
      {"on a 1280 page", {200, 120, 640, 480}, 1280, {0.3125f, 0.125f, 320, 240}, {200, 120, 640, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLayoutPictureBox box;
    PictureBoxToLayout(c.pixels, c.pageWidth, box);
    EXPECT_FLOAT_EQ(box.Left, c.units.Left);
    EXPECT_FLOAT_EQ(box.Top, c.units.Top);
    EXPECT_FLOAT_EQ(box.Width, c.units.Width);
    EXPECT_FLOAT_EQ(box.Height, c.units.Height);
    QRectF back;
    PictureBoxFromLayout(box, c.pageWidth, back);
    EXPECT_NEAR(back.left(), c.back.left(), 1e-3);
    EXPECT_NEAR(back.top(), c.back.top(), 1e-3);
    EXPECT_EQ(back.width(), c.back.width());
    EXPECT_EQ(back.height(), c.back.height());
  }
  TPixelCaption caption{-12, 250, 300}, again;
  TLayoutCaptionBox units;
  CaptionBoxToLayout(caption, 1280, units);
  EXPECT_FLOAT_EQ(units.DTop, 125);
  CaptionBoxFromLayout(units, 1280, again);
  EXPECT_EQ(again, caption);
}

TEST(PageLayout, TinyBoxesComeOutAtLeastTenPixels) {
  QRectF pixels;
  PictureBoxFromLayout({0, 0, 1, 0}, 640, pixels);
  EXPECT_EQ(pixels.width(), 10);
  EXPECT_EQ(pixels.height(), 10);
}

TEST(PageLayout, FitRectToAspect) {
  struct Case {
    const char* name;
    QRect source;
    double aspect;
    QRect expected;
  } cases[] = {
      {"square in landscape", {0, 0, 400, 300}, 1.0, {50, 0, 300, 300}},
      {"wide in square", {10, 20, 300, 300}, 2.0, {10, 95, 300, 150}},
      {"same shape", {0, 0, 400, 300}, 4.0 / 3, {0, 0, 400, 300}},
  };
  for (const Case& c : cases) {
    QRect target;
    FitRectToAspect(c.source, target, c.aspect);
    EXPECT_EQ(target, c.expected) << c.name;
  }
}

TEST(PageLayout, IndexesAndAspectAreChecked) {
  EXPECT_THROW(TLayout(0), EAssertionFailed);
  EXPECT_THROW(TLayout(-1), EAssertionFailed);
  TLayout layout = ThreeBoxes();
  EXPECT_THROW(layout.GetPictureBox(3), EAssertionFailed);
  EXPECT_THROW(layout.GetCaptionBox(-1), EAssertionFailed);
  EXPECT_THROW(layout.GetAlignment(3), EAssertionFailed);
  layout.Clear();
  EXPECT_EQ(layout.Count(), 0);
}

TEST(PageLayout, SavedFileLoadsTheSameBoxes) {
  TempFolder dir;
  const QString name = dir.File("page.lay");
  for (int boxes = 1; boxes <= 4; ++boxes) {
    SCOPED_TRACE(boxes);
    TLayout saved(1.5f);
    for (int i = 0; i < boxes; ++i)
      saved.AddBox({0.1f * i, 0.2f * i, 100.25f + float(i), 80.0f + float(i)}, {float(i), 82.5f, 100}, quint8(i % 3));
    saved.SaveToFile(name);
    TLayout loaded(1);
    loaded.LoadFromFile(name);
    ExpectSame(saved, loaded);
  }
}

TEST(PageLayout, FileTextKeepsSinglesWidenedAndOtherKeys) {
  TempFolder dir;
  const QString name = dir.File("page.lay");
  WriteAll(name, "[General]\nCount=3\nAuthor=me\n[3]\nLeft=0.5\n");
  TLayout layout(4.0f / 3);
  layout.AddBox({0, 0, 100, 100}, {0, 0, 100}, 0);
  layout.AddBox({0, 0, 100, 100}, {0, 0, 100}, 0);
  layout.SaveToFile(name);
  const QByteArray text = ReadAll(name);
  EXPECT_TRUE(text.contains("Aspect=1.33333337306976")) << text.constData();
  EXPECT_TRUE(text.contains("Author=me"));
  EXPECT_TRUE(text.contains("[3]"));
  TLayout loaded(1);
  loaded.LoadFromFile(name);
  EXPECT_EQ(loaded.Count(), 2);
}

TEST(PageLayout, MissingKeysReadTheirDefaults) {
  TempFolder dir;
  const QString name = dir.File("page.lay");
  WriteAll(name, "[General]\nCount=2\nAspect=1.5\n[1]\nLeft=0.25\nTop=0.5\nWidth=200\nHeight=100\nAlignment=2\n");
  TLayout layout(1);
  layout.LoadFromFile(name);
  ASSERT_EQ(layout.Count(), 2);
  EXPECT_EQ(layout.GetPictureBox(0), (TLayoutPictureBox{0.25f, 0.5f, 200, 100}));
  EXPECT_EQ(layout.GetAlignment(0), 2);
  EXPECT_EQ(layout.GetPictureBox(1), (TLayoutPictureBox{0, 0, 100, 100}));
  EXPECT_EQ(layout.GetCaptionBox(1), (TLayoutCaptionBox{0, 0, 100}));
  EXPECT_EQ(layout.GetAlignment(1), 0);
}

TEST(PageLayout, DoubtfulFilesAreReadSafely) {
  struct Case {
    const char* name;
    QByteArray text;
    int count;
    float aspect;
    float width;
  } cases[] = {
      {"count above four is clamped", "[General]\nCount=7\nAspect=2\n", 4, 2, 100},
      {"zero aspect reads as one", "[General]\nCount=1\nAspect=0\n", 1, 1, 100},
      {"negative aspect reads as one", "[General]\nCount=1\nAspect=-1.5\n", 1, 1, 100},
      {"garbage aspect reads as one", "[General]\nCount=1\nAspect=wide\n", 1, 1, 100},
      {"zero width box grows to ten", "[General]\nCount=1\n[1]\nWidth=0\n", 1, 1, 10},
      {"negative width box grows to ten", "[General]\nCount=1\n[1]\nWidth=-50\n", 1, 1, 10},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = dir.File("doubt.lay");
    WriteAll(name, c.text);
    TLayout layout(1);
    layout.LoadFromFile(name);
    EXPECT_EQ(layout.Count(), c.count);
    EXPECT_EQ(layout.Aspect(), c.aspect);
    EXPECT_EQ(layout.GetPictureBox(0).Width, c.width);
  }
}

TEST(PageLayout, UnusableFilesRaiseAndChangeNothing) {
  struct Case {
    const char* name;
    QByteArray text;
    const char* message;
  } cases[] = {
      {"no count", "[General]\nAspect=1.5\n", "no boxes"},
      {"zero count", "[General]\nCount=0\n", "no boxes"},
      {"negative count", "[General]\nCount=-3\n", "no boxes"},
      {"garbage count", "[General]\nCount=lots\n", "not a number"},
      {"huge count", "[General]\nCount=4000000000\n", "claims"},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = dir.File("bad.lay");
    WriteAll(name, c.text);
    TLayout layout = ThreeBoxes();
    try {
      layout.LoadFromFile(name);
      ADD_FAILURE() << "no error";
    } catch (const ELayoutFile& e) {
      EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << e.Message().toStdString();
    }
    ExpectSame(layout, ThreeBoxes());
  }
  TLayout layout = ThreeBoxes();
  EXPECT_THROW(layout.LoadFromFile(dir.File("missing.lay")), ELayoutFile);
  ExpectSame(layout, ThreeBoxes());
}

TEST(PageLayout, PreviewDrawsPageBoxesAndNumbers) {
  QImage image(200, 150, QImage::Format_RGB32);
  image.fill(Qt::red);
  TLayout layout(1.0f);
  layout.AddBox({0, 0, 320, 320}, {0, 330, 320}, 0);
  {
    QPainter p(&image);
    layout.Draw(p, image.rect(), 4.0 / 3, clGray, clBlack);
  }
  // Frame 200x150 fills the rect; page 150x150 at x 25; box 75x75 at the page's top-left.
  EXPECT_EQ(image.pixelColor(5, 75), QColor(0, 0, 0)) << "frame";
  EXPECT_EQ(image.pixelColor(150, 120), QColor(Qt::white)) << "page";
  EXPECT_EQ(image.pixelColor(30, 5), QColor(0, 0, 128)) << "picture box";
  EXPECT_EQ(image.pixelColor(47, 22), QColor(0, 0, 128)) << "inside the number square, off the digit";
  int white = 0;
  for (int y = 20; y < 56; ++y)
    for (int x = 45; x < 81; ++x) white += image.pixelColor(x, y) == QColor(Qt::white);
  EXPECT_GT(white, 20) << "the number square and its digit";
  EXPECT_EQ(image.pixelColor(65, 77), QColor(192, 192, 192)) << "caption bracket";
}
