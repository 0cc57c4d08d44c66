#pragma once
// Looking at a printed PDF the way a user's viewer would: poppler's pdfinfo for the page
// count and size, pdftoppm for the pages as pictures.
#include "testsupport/SoundFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <vector>

namespace velmora::test {

struct PdfInfo {
  int Pages = 0;
  QSizeF PageSizePoints;  // of the first page
};

// Through posix_spawn (testsupport's RunProgram), not QProcess: the thread sanitizer
// refuses a fork once threads have started.
inline QString PdfTool(const QString& Program, const QStringList& Arguments) {
  const ProgramRun run = RunProgram(Program, Arguments, 60000);
  return run.Ok ? QString::fromUtf8(run.Output) : QString();
}

inline PdfInfo ReadPdfInfo(const QString& File) {
  PdfInfo info;
  const QString text = PdfTool("pdfinfo", {File});
  const auto pages = QRegularExpression(R"(Pages:\s+(\d+))").match(text);
  if (pages.hasMatch()) info.Pages = pages.captured(1).toInt();
  const auto size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(text);
  if (size.hasMatch()) info.PageSizePoints = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
  return info;
}

// Every page of File at Dpi, in page order; empty when pdftoppm fails.
inline std::vector<QImage> RenderPdfPages(const QString& File, int Dpi) {
  const QString prefix = File + "-page";
  PdfTool("pdftoppm", {"-r", QString::number(Dpi), "-png", File, prefix});
  std::vector<QImage> pages;
  const QFileInfo f(prefix);
  QStringList names = QDir(f.path()).entryList({f.fileName() + "-*.png"}, QDir::Files, QDir::Name);
  for (const QString& n : names) pages.push_back(QImage(f.path() + "/" + n).convertToFormat(QImage::Format_RGB32));
  return pages;
}

// The share of pixels (0..1) of A whose colour lies outside what B has within Reach pixels
// (per channel, between the lowest and the highest there, give or take Tolerance); 1 when
// the sizes differ. A viewer smooths the edges of a scaled picture into blends of the two
// sides; a reach of one pixel forgives that and nothing else.
inline double DifferingShare(const QImage& A, const QImage& B, int Tolerance, int Reach = 1) {
  if (A.size() != B.size() || A.isNull()) return 1.0;
  const QImage a = A.convertToFormat(QImage::Format_RGB32), b = B.convertToFormat(QImage::Format_RGB32);
  int64_t differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
      for (int v = std::max(0, y - Reach); v <= std::min(b.height() - 1, y + Reach); ++v)
        for (int u = std::max(0, x - Reach); u <= std::min(b.width() - 1, x + Reach); ++u) {
          const QRgb q = b.pixel(u, v);
          const int c[3] = {qRed(q), qGreen(q), qBlue(q)};
          for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], c[i]), hi[i] = std::max(hi[i], c[i]);
        }
      const QRgb p = a.pixel(x, y);
      const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
      for (int i = 0; i < 3; ++i)
        if (c[i] < lo[i] - Tolerance || c[i] > hi[i] + Tolerance) {
          ++differing;
          break;
        }
    }
  return double(differing) / (double(a.width()) * a.height());
}

}  // namespace velmora::test
