#include "export/PdfSheet.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>

#include "export/tests/PdfPages.h"
#include "platform/Compressors.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

QByteArray SolidJpeg(QSize Size, QColor Colour) {
  QImage image(Size, QImage::Format_RGB32);
  image.fill(Colour);
  return CompressJpeg(image.constBits(), int(image.bytesPerLine()), image.width(), image.height(), 32, 94);
}

TEST(WriteImagePdf, EveryCrossReferencePointsAtItsObjectAndCutAwayPicturesAreLeftOut) {
  std::vector<PdfPicture> pictures{
      {SolidJpeg(QSize(16, 8), Qt::red), QSize(16, 8), QRectF(10, 10, 160, 80), {}},
      // Cut to a rectangle beside it: nothing of it shows.
      {SolidJpeg(QSize(16, 8), Qt::green), QSize(16, 8), QRectF(10, 200, 160, 80), {QRectF(300, 300, 50, 50)}},
      {SolidJpeg(QSize(8, 8), Qt::blue), QSize(8, 8), QRectF(200, 10, 80, 80), {QRectF(200, 10, 40, 80)}},
  };
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  ASSERT_TRUE(WriteImagePdf(out, QSizeF(612, 792), pictures));
  const QByteArray pdf = out.data();
  EXPECT_TRUE(pdf.startsWith("%PDF-1.4\n"));
  EXPECT_TRUE(pdf.endsWith("%%EOF\n"));

  const auto start = QRegularExpression(R"(startxref\n(\d+)\n)").match(QString::fromLatin1(pdf));
  ASSERT_TRUE(start.hasMatch());
  const qsizetype xref = start.captured(1).toLongLong();
  ASSERT_EQ(pdf.mid(xref, 5), "xref\n");
  const auto header = QRegularExpression(R"(xref\n0 (\d+)\n)").match(QString::fromLatin1(pdf.mid(xref, 32)));
  ASSERT_TRUE(header.hasMatch());
  const int objects = header.captured(1).toInt();
  EXPECT_EQ(objects, 5 + 2 + 1) << "catalog, pages, page, contents, information and the two pictures that show";
  const qsizetype table = xref + header.capturedLength(0);
  EXPECT_EQ(pdf.mid(table, 20), "0000000000 65535 f\r\n");
  for (int n = 1; n < objects; ++n) {
    const QByteArray entry = pdf.mid(table + 20 * n, 20);
    ASSERT_TRUE(entry.endsWith(" 00000 n\r\n")) << entry.toStdString();
    const qsizetype at = entry.left(10).toLongLong();
    EXPECT_TRUE(pdf.mid(at).startsWith(QByteArray::number(n) + " 0 obj\n")) << "object " << n;
  }
  EXPECT_EQ(pdf.count("/Subtype /Image"), 2);

  test::TempFolder temp;
  const QString file = temp.File("pictures.pdf");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(pdf);
  f.close();
  const auto pages = test::RenderPdfPages(file, 72);
  ASSERT_EQ(pages.size(), 1u);
  struct Spot {
    const char* name;
    QPoint at;
    QRgb colour;
  } spots[] = {
      {"the red picture", QPoint(90, 50), qRgb(254, 0, 0)},
      {"where the cut-away green one would be", QPoint(90, 240), qRgb(255, 255, 255)},
      {"the kept half of the blue one", QPoint(220, 50), qRgb(0, 0, 254)},
      {"its cut half", QPoint(260, 50), qRgb(255, 255, 255)},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.name);
    const QRgb got = pages[0].pixel(s.at);
    EXPECT_NEAR(qRed(got), qRed(s.colour), 3);
    EXPECT_NEAR(qGreen(got), qGreen(s.colour), 3);
    EXPECT_NEAR(qBlue(got), qBlue(s.colour), 3);
  }
}

TEST(WriteImagePdf, TheTitleKeepsEveryCharacter) {
  test::TempFolder temp;
  const QString file = temp.File("title.pdf");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  const QString title = QStringLiteral("Summer (1) \\ Été – 夏");
  ASSERT_TRUE(WriteImagePdf(f, QSizeF(200, 100), {}, title, QStringLiteral("Velmora")));
  f.close();
  const QString info = test::PdfTool("pdfinfo", {file});
  EXPECT_TRUE(info.contains(QRegularExpression("Title: +" + QRegularExpression::escape(title) + "\n")))
      << info.toStdString();
  EXPECT_EQ(test::ReadPdfInfo(file).Pages, 1);
}

// A sheet of a printer set up as a user leaves it: a landscape letter page with margins.
struct Sheet {
  QPrinter printer{QPrinter::HighResolution};
  std::unique_ptr<PdfSheet> sheet;
  explicit Sheet(const QString& File) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(File);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(36, 72, 36, 72), QPageLayout::Point);
    printer.setResolution(144);
    sheet = PdfSheetFor(printer);
  }
};

TEST(PdfSheet, MeasuresAsThePrinterAndPlacesPicturesFromItsPaintRectangle) {
  test::TempFolder temp;
  Sheet s(temp.File("sheet.pdf"));
  ASSERT_TRUE(s.sheet);
  EXPECT_EQ(s.sheet->width(), s.printer.width());
  EXPECT_EQ(s.sheet->height(), s.printer.height());
  EXPECT_EQ(s.sheet->logicalDpiX(), 144);

  QImage red(10, 10, QImage::Format_RGB32);
  red.fill(Qt::red);
  QImage clear(10, 10, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  {
    QPainter p(s.sheet.get());
    // One inch square at the paint rectangle's corner, scaled up from 10 pixels.
    p.drawImage(QRect(0, 0, 144, 144), red);
    // Moved by the painter and cut to its left half.
    p.translate(288, 0);
    p.setClipRect(QRect(0, 0, 72, 144));
    p.drawImage(QRect(0, 0, 144, 144), red);
    p.setClipping(false);
    // Transparent: paper stays white.
    p.drawImage(QRect(288, 0, 144, 144), clear);
    ASSERT_TRUE(p.end());
  }
  EXPECT_TRUE(s.sheet->Problem().isEmpty()) << s.sheet->Problem().toStdString();
  const auto info = test::ReadPdfInfo(s.printer.outputFileName());
  EXPECT_NEAR(info.PageSizePoints.width(), 792, 1);
  EXPECT_NEAR(info.PageSizePoints.height(), 612, 1);
  const auto pages = test::RenderPdfPages(s.printer.outputFileName(), 72);
  ASSERT_EQ(pages.size(), 1u);
  const QImage& page = pages[0];
  auto isRed = [&](int x, int y) { return qRed(page.pixel(x, y)) > 240 && qGreen(page.pixel(x, y)) < 20; };
  auto isWhite = [&](int x, int y) { return page.pixel(x, y) == qRgb(255, 255, 255); };
  // Margins of 36 and 72 points: the square spans 36..108 across and 72..144 down.
  EXPECT_TRUE(isWhite(30, 100)) << "left of the margin";
  EXPECT_TRUE(isRed(40, 76));
  EXPECT_TRUE(isRed(104, 140));
  EXPECT_TRUE(isWhite(112, 100));
  EXPECT_TRUE(isRed(190, 100)) << "the kept half of the moved square";
  EXPECT_TRUE(isWhite(220, 100)) << "its cut half";
  EXPECT_TRUE(isWhite(220 + 72, 100)) << "the transparent picture";
}

TEST(PdfSheet, AFailedOrCancelledSheetLeavesTheOlderFileAsItWas) {
  test::TempFolder temp;
  QImage picture(20, 20, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  struct Case {
    const char* name;
    std::function<void(QPainter&, PdfSheet&)> draw;
    const char* problem;  // empty: none is said
  } cases[] = {
      {"cancelled", [&](QPainter& p, PdfSheet& s) { p.drawImage(QPoint(0, 0), picture), s.Abort(); }, ""},
      {"text", [](QPainter& p, PdfSheet&) { p.drawText(QPoint(10, 10), "words"); }, "Only pictures"},
      {"a line", [](QPainter& p, PdfSheet&) { p.drawLine(0, 0, 50, 50); }, "Only pictures"},
      {"a turned picture",
       [&](QPainter& p, PdfSheet&) {
         p.rotate(30);
         p.drawImage(QPoint(0, 0), picture);
       },
       "Only pictures"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = temp.File(QString("kept-%1.pdf").arg(c.name));
    test::WriteAll(file, "an older file");
    Sheet s(file);
    QPainter p(s.sheet.get());
    c.draw(p, *s.sheet);
    EXPECT_FALSE(p.end());
    EXPECT_TRUE(s.sheet->Problem().contains(c.problem)) << s.sheet->Problem().toStdString();
    EXPECT_EQ(test::ReadAll(file), "an older file");
  }
  // No temporary file is left beside them.
  EXPECT_EQ(QDir(temp.Path()).entryList(QDir::Files).size(), std::size(cases));
}

TEST(PdfSheet, AFolderThatCannotBeWrittenFailsAtTheStartAndSaysWhichFile) {
  test::TempFolder temp;
  const QString file = temp.File("missing/sheet.pdf");
  Sheet s(file);
  QPainter p;
  EXPECT_FALSE(p.begin(s.sheet.get()));
  EXPECT_TRUE(s.sheet->Problem().contains(file)) << s.sheet->Problem().toStdString();
  EXPECT_FALSE(QFile::exists(file));
}

TEST(PdfSheet, OnlyAPrinterThatPrintsToAPdfFileGetsASheet) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  EXPECT_FALSE(PdfSheetFor(printer)) << "no file named";
  printer.setOutputFileName("/tmp/x.pdf");
  EXPECT_TRUE(PdfSheetFor(printer));
  // Where no printer is installed, Qt keeps printing to the PDF file.
  printer.setOutputFormat(QPrinter::NativeFormat);
  EXPECT_EQ(bool(PdfSheetFor(printer)), printer.outputFormat() == QPrinter::PdfFormat);
}

}  // namespace
