#include "export/PrnForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include "export/ImagePrintU.h"
#include "export/PdfSheet.h"
#include "export/PrnUtils.h"
#include "export/tests/PdfPages.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

// ---------------------------------------------------------------- band arithmetic

TEST(BandHeight, FollowsTheScreenOrTheLimitAndNeverDropsBelowOneRow) {
  struct Case {
    const char* name;
    int width, screenHeight;
    int64_t limit;
    int expected;
  } cases[] = {
      {"no limit: the screen's height", 1024, 768, 0, 768},
      {"64 KB limit, 1024-pixel screen: 65503 div 3072", 1024, 768, 65503, 21},
      {"rows padded to 4 bytes", 1023, 768, 65503, 21},
      {"a limit below one row still gives a row", 4096, 768, 100, 1},
      {"a limit above the screen stops at the screen", 100, 50, 1 << 30, 50},
      {"no screen height still gives a row", 100, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BandHeight(c.width, c.screenHeight, c.limit), c.expected);
  }
}

TEST(CountBands, TileTheAreaRowByRowWithoutGapsOrOverlap) {
  struct Case {
    const char* name;
    QRect area;
    QSize band;
    std::vector<QRect> expected;
  } cases[] = {
      {"one band holds it", QRect(0, 0, 10, 5), QSize(20, 20), {QRect(0, 0, 10, 5)}},
      {"cut at the right and bottom edges",
       QRect(2, 3, 25, 12),
       QSize(10, 8),
       {QRect(2, 3, 10, 8), QRect(12, 3, 10, 8), QRect(22, 3, 5, 8), QRect(2, 11, 10, 4), QRect(12, 11, 10, 4),
        QRect(22, 11, 5, 4)}},
      {"an empty area has no bands", QRect(0, 0, 0, 7), QSize(10, 10), {}},
      {"a band of no rows counts as one row",
       QRect(0, 0, 3, 2),
       QSize(3, 0),
       {QRect(0, 0, 3, 1), QRect(0, 1, 3, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bands = CountBands(c.area, c.band);
    ASSERT_EQ(bands.size(), c.expected.size());
    for (size_t i = 0; i < bands.size(); ++i) {
      EXPECT_EQ(bands[i].Rect, c.expected[i]) << i;
      EXPECT_EQ(bands[i].Number, int(i));
      EXPECT_EQ(bands[i].Count, int(bands.size()));
    }
  }
}

TEST(CountBands, AnAreaFarLargerThanTheLimitIsCoveredWhole) {
  const QRect area(0, 0, 5000, 7000);
  const auto bands = CountBands(area, QSize(1024, BandHeight(1024, 768, 65503)));
  int64_t covered = 0;
  QRect all;
  for (const auto& b : bands) {
    covered += int64_t(b.Rect.width()) * b.Rect.height();
    all |= b.Rect;
    EXPECT_LE(DibRowBytes(b.Rect.width()) * b.Rect.height(), 65503);
  }
  EXPECT_EQ(all, area);
  EXPECT_EQ(covered, int64_t(area.width()) * area.height());
}

TEST(CountStrips, CoverTheBandEachReachingIntoTheNextButNeverPastABand) {
  struct Case {
    const char* name;
    QRect band;
    int areaBottom, tallest;
    std::vector<QRect> expected;
  } cases[] = {
      {"48-row steps, each one row longer but the area's last", QRect(0, 0, 10, 100), 99, 1080,
       {QRect(0, 0, 10, 49), QRect(0, 48, 10, 49), QRect(0, 96, 10, 4)}},
      {"a band above another reaches into it", QRect(5, 0, 10, 60), 119, 60,
       {QRect(5, 0, 10, 49), QRect(5, 48, 10, 13)}},
      {"bands lower than a strip step one row less than a band", QRect(0, 10, 4, 20), 29, 20,
       {QRect(0, 10, 4, 20), QRect(0, 29, 4, 1)}},
      {"bands of two rows: one row a step", QRect(0, 0, 4, 2), 3, 2, {QRect(0, 0, 4, 2), QRect(0, 1, 4, 2)}},
      {"bands of one row cannot overlap", QRect(0, 7, 4, 1), 20, 1, {QRect(0, 7, 4, 1)}},
      {"an empty band has no strips", QRect(), 10, 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<QRect> strips = CountStrips(c.band, c.areaBottom, c.tallest);
    EXPECT_EQ(strips, c.expected);
    for (const QRect& strip : strips) EXPECT_LE(strip.height(), std::max(c.tallest, 1));
  }
}

TEST(SourceRectOf, MapsPrinterPixelsBackToTheWindowRoundedOutwards) {
  struct Case {
    const char* name;
    QRect clip, dest;
    QSize source;
    QRect expected;
  } cases[] = {
      {"whole destination: whole window", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600), QSize(400, 300),
       QRect(0, 0, 400, 300)},
      {"left half cut by the printable area", QRect(100, 100, 400, 600), QRect(100, 100, 800, 600), QSize(400, 300),
       QRect(0, 0, 200, 300)},
      {"an odd edge takes the pixel it touches", QRect(0, 0, 3, 3), QRect(0, 0, 4, 4), QSize(8, 8),
       QRect(0, 0, 6, 6)},
      {"never past the window", QRect(0, 0, 1000, 1000), QRect(0, 0, 10, 10), QSize(5, 5), QRect(0, 0, 5, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SourceRectOf(c.clip, c.dest, c.source), c.expected);
  }
  // Bands placed back meet exactly: no hairline between them.
  const QRect dest(10, 20, 999, 777);
  const QSize source(640, 480);
  const QRectF upper = DestRectOf(QRect(0, 0, 640, 100), dest, source);
  const QRectF lower = DestRectOf(QRect(0, 100, 640, 380), dest, source);
  EXPECT_DOUBLE_EQ(upper.bottom(), lower.top());
  EXPECT_DOUBLE_EQ(lower.bottom(), dest.top() + 777.0);
}

TEST(PrintingCaption, ShowsTheShareDoneTruncated) {
  EXPECT_EQ(PrintingCaption(0, 3), "Printing - 0%");
  EXPECT_EQ(PrintingCaption(2, 3), "Printing - 66%");
  EXPECT_EQ(PrintingCaption(3, 3), "Printing - 100%");
}

TEST(PrintOptions, WidthsOfTheItems) {
  EXPECT_EQ(ImageWidthForItem(0), 4.5);
  EXPECT_EQ(ImageWidthForItem(1), 6.0);
  EXPECT_EQ(ImageWidthForItem(2), 8.0);
  EXPECT_EQ(ImageWidthForItem(-1), 6.0);
  TPrintOptionsForm form;
  EXPECT_EQ(form.ImageWidthInches(), 6.0);
  EXPECT_FALSE(form.CheckBox1->isChecked());
}

// ---------------------------------------------------------------- printing to PDF

// A window of coloured blocks and controls, with no two neighbouring areas alike.
std::unique_ptr<QWidget> MakeForm(QSize Size) {
  auto form = std::make_unique<QWidget>();
  form->setAutoFillBackground(true);
  QPalette pal = form->palette();
  pal.setColor(QPalette::Window, QColor(250, 240, 200));
  form->setPalette(pal);
  form->resize(Size);
  const QColor colours[] = {QColor(200, 30, 30), QColor(30, 160, 40), QColor(40, 60, 210), QColor(20, 20, 20)};
  for (int i = 0; i < 4; ++i) {
    auto* block = new QWidget(form.get());
    block->setAutoFillBackground(true);
    QPalette p = block->palette();
    p.setColor(QPalette::Window, colours[i]);
    block->setPalette(p);
    block->setGeometry(20 + i * (Size.width() / 5), 20 + i * (Size.height() / 6), Size.width() / 6, Size.height() / 3);
  }
  auto* label = new QLabel("Printed", form.get());
  label->move(Size.width() / 2, Size.height() - 40);
  form->ensurePolished();
  return form;
}

// A PDF file printed through Qt's printer, or through the program's own PDF sheet.
struct PdfPrinter {
  std::unique_ptr<QPrinter> printer;
  std::unique_ptr<PdfSheet> sheet;
  QString file;
  PdfPrinter(const QString& File, int Dpi, bool OwnWriter = false) : file(File) {
    printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(File);
    printer->setPageSize(QPageSize(QPageSize::Letter));
    printer->setPageOrientation(QPageLayout::Portrait);
    printer->setResolution(Dpi);
    printer->setFullPage(true);
    if (OwnWriter) sheet = PdfSheetFor(*printer);
  }
  QPaintDevice* Device() { return sheet ? static_cast<QPaintDevice*>(sheet.get()) : printer.get(); }
};

TAbortDialog* OpenAbortDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<TAbortDialog*>(w)) return d;
  return nullptr;
}

class PrintToPdf : public ::testing::Test {
 protected:
  test::TempFolder temp;
};

TEST_F(PrintToPdf, ThePrintedPageShowsTheWindowAsItPaintsItself) {
  auto form = MakeForm(QSize(400, 300));
  const QImage own = form->grab().toImage();
  struct Case {
    const char* name;
    int64_t bandLimit;
    QSize screen;
    bool ownWriter;
  } cases[] = {
      {"one band", 0, QSize(1920, 1080), false},
      {"many thin bands under a small printer limit", 4000, QSize(150, 100), false},
      {"one band, the program's own PDF", 0, QSize(1920, 1080), true},
      {"many thin bands, the program's own PDF", 4000, QSize(150, 100), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfPrinter pdf(temp.File(QString("page-%1-%2.pdf").arg(c.bandLimit).arg(c.ownWriter)), 96, c.ownWriter);
    QPainter painter(pdf.Device());
    TPrinterMetrics metrics;
    ASSERT_TRUE(GetPrinterMetrics(pdf.Device(), metrics));
    metrics.MaxBandBytes = c.bandLimit;
    const TPrintResult r = PrintFormImageEx(SourceOf(form.get()), painter, metrics, 48, 64, 400, 300,
                                            TFormPrintOptions{}, c.screen);
    EXPECT_TRUE(painter.end());
    EXPECT_TRUE(r.Ok) << r.Problem.toStdString();
    if (c.bandLimit) {
      EXPECT_GT(r.Bands, 20);
    }
    const auto info = test::ReadPdfInfo(pdf.file);
    EXPECT_EQ(info.Pages, 1);
    EXPECT_NEAR(info.PageSizePoints.width(), 612, 1);
    EXPECT_NEAR(info.PageSizePoints.height(), 792, 1);
    const auto pages = test::RenderPdfPages(pdf.file, 96);
    ASSERT_EQ(pages.size(), 1u);
    const QImage printed = pages[0].copy(48, 64, 400, 300);
    EXPECT_LT(test::DifferingShare(printed, own, 16), 0.01);
    // Nothing outside the destination.
    EXPECT_EQ(pages[0].pixel(20, 20), qRgb(255, 255, 255));
    EXPECT_EQ(pages[0].pixel(470, 380), qRgb(255, 255, 255));
  }
}

TEST_F(PrintToPdf, AScaledPageMatchesTheWindowScaledTheSameWay) {
  auto form = MakeForm(QSize(320, 200));
  for (const bool ownWriter : {false, true}) {
    SCOPED_TRACE(ownWriter ? "the program's own PDF" : "Qt's PDF printer");
    PdfPrinter pdf(temp.File(QString("scaled-%1.pdf").arg(ownWriter)), 300, ownWriter);
    QPainter painter(pdf.Device());
    // Three printer pixels for every window pixel, band limit far below the page.
    TPrinterMetrics metrics;
    ASSERT_TRUE(GetPrinterMetrics(pdf.Device(), metrics));
    metrics.MaxBandBytes = 20000;
    const TPrintResult r = PrintFormImageEx(SourceOf(form.get()), painter, metrics, 300, 300, 960, 600,
                                            TFormPrintOptions{}, QSize(200, 150));
    EXPECT_TRUE(painter.end());
    ASSERT_TRUE(r.Ok);
    const auto pages = test::RenderPdfPages(pdf.file, 100);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_LT(test::DifferingShare(pages[0].copy(100, 100, 320, 200), form->grab().toImage(), 24), 0.03);
  }
}

TEST_F(PrintToPdf, ADestinationOutsideThePrintableAreaPrintsNothingAndSucceeds) {
  auto form = MakeForm(QSize(100, 100));
  PdfPrinter pdf(temp.File("outside.pdf"), 96);
  QPainter painter(pdf.printer.get());
  const TPrintResult r = PrintFormImage(form.get(), painter, 5000, 5000, 100, 100);
  painter.end();
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Bands, 0);
}

TEST_F(PrintToPdf, AScrolledWindowPrintsFromItsContentsCorner) {
  QScrollArea area;
  area.resize(200, 150);
  area.setWidget(MakeForm(QSize(400, 300)).release());
  area.show();
  area.horizontalScrollBar()->setValue(100);
  area.verticalScrollBar()->setValue(80);
  ASSERT_EQ(GetFormFullSize(&area), QSize(400, 300));
  EXPECT_EQ(GetFormScrollOrigin(&area), QPoint(100, 80));
  PdfPrinter pdf(temp.File("scrolled.pdf"), 96);
  QPainter painter(pdf.printer.get());
  ASSERT_TRUE(PrintFormImage(&area, painter, 0, 0, 400, 300).Ok);
  painter.end();
  const auto pages = test::RenderPdfPages(pdf.file, 96);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_LT(test::DifferingShare(pages[0].copy(0, 0, 400, 300), area.widget()->grab().toImage(), 16), 0.01);
}

TEST_F(PrintToPdf, CancellingStopsTheJobAndSaysSo) {
  auto form = MakeForm(QSize(300, 300));
  {
    SCOPED_TRACE("the caller's progress says stop");
    PdfPrinter pdf(temp.File("stopped.pdf"), 96);
    QPainter painter(pdf.printer.get());
    TPrinterMetrics metrics;
    GetPrinterMetrics(pdf.printer.get(), metrics);
    int asked = 0;
    const TPrintResult r = PrintFormImageEx(SourceOf(form.get()), painter, metrics, 0, 0, 300, 300, {},
                                            QSize(300, 50), [&](int Done, int) { ++asked; return Done < 2; });
    painter.end();
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.Bands, 2);
    EXPECT_EQ(r.Problem, "Printing was cancelled.");
  }
  {
    SCOPED_TRACE("Cancel pressed in the dialog");
    PdfPrinter pdf(temp.File("cancelled.pdf"), 96);
    QPainter painter(pdf.printer.get());
    TPrinterMetrics metrics;
    GetPrinterMetrics(pdf.printer.get(), metrics);
    QTimer press;
    QStringList captions;
    QObject::connect(&press, &QTimer::timeout, [&] {
      if (auto* d = OpenAbortDialog()) {
        captions << d->windowTitle();
        EXPECT_EQ(d->windowModality(), Qt::ApplicationModal);
        // Still enabled: a disabled window would print greyed.
        EXPECT_TRUE(form->isEnabled());
        d->btnCancel->click();
      }
    });
    press.start(0);
    TFormPrintOptions options;
    options.ShowProgress = 1;
    const TPrintResult r =
        PrintFormImageEx(SourceOf(form.get()), painter, metrics, 0, 0, 300, 300, options, QSize(300, 1));
    press.stop();
    painter.end();
    EXPECT_TRUE(r.Cancelled);
    EXPECT_LT(r.Bands, 300);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(OpenAbortDialog(), nullptr);
    ASSERT_FALSE(captions.isEmpty());
    EXPECT_TRUE(captions[0].startsWith("Printing - ")) << captions[0].toStdString();
  }
}

TEST_F(PrintToPdf, APrinterThatCannotBeOpenedGivesAClearMessage) {
  auto form = MakeForm(QSize(100, 100));
  PdfPrinter pdf(temp.File("no/such/folder/out.pdf"), 96);
  QPainter painter;
  EXPECT_FALSE(painter.begin(pdf.printer.get()));
  TPrinterMetrics metrics;
  GetPrinterMetrics(pdf.printer.get(), metrics);
  const TPrintResult r = PrintFormImageEx(SourceOf(form.get()), painter, metrics, 0, 0, 100, 100, {}, QSize(100, 100));
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Problem, "The printer could not be opened; nothing was printed.");
}

}  // namespace
