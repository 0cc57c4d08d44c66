#pragma once
// A printed sheet written as a PDF file of our own. A window prints as pictures only (its
// strips), and Qt's PDF printer compresses each picture inside its painter, one at a time,
// which costs more than painting the window. This sheet takes the pictures as they are
// painted, compresses them as JPEG on every core meanwhile, and writes the one-page PDF
// when the painter ends: through a temporary file renamed over the target, so that a failed
// or cancelled print leaves an older file as it was.
//
// Only pictures can be drawn on it, untransformed or moved, cut to rectangles; anything else
// (text, lines, a turned picture) makes the sheet fail with a problem rather than print
// without it. Printing on a printer, and printing a picture with its description, go
// through QPrinter.
#include <QByteArray>
#include <QPageLayout>
#include <QPaintDevice>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

class QIODevice;
class QPrinter;

namespace velmora {

// A picture on a PDF page: the JPEG data of a picture of Pixels, shown in Place and cut to
// the union of Clip (both in points from the page's top-left corner); no Clip cuts nothing.
struct PdfPicture {
  QByteArray Jpeg;
  QSize Pixels;
  QRectF Place;
  std::vector<QRectF> Clip;
};

// Writes a PDF of one page of PageSize points showing Pictures, later ones over earlier.
// Title and Creator go into the document's information when not empty. False when Out
// does not take every byte.
bool WriteImagePdf(QIODevice& Out, QSizeF PageSize, const std::vector<PdfPicture>& Pictures, const QString& Title = {},
                   const QString& Creator = {});

class PdfSheetEngine;

class PdfSheet : public QPaintDevice {
 public:
  // One sheet of Layout, painted in device pixels of Resolution dots per inch from the
  // corner of the layout's paint rectangle (as a printer's painter is), written to File.
  PdfSheet(const QString& File, const QPageLayout& Layout, int Resolution, const QString& Title = {},
           const QString& Creator = {});
  ~PdfSheet() override;
  PdfSheet(const PdfSheet&) = delete;
  PdfSheet& operator=(const PdfSheet&) = delete;

  QPaintEngine* paintEngine() const override;
  const QPageLayout& Layout() const { return layout_; }
  int Resolution() const { return resolution_; }
  const QString& File() const { return file_; }
  const QString& Title() const { return title_; }
  const QString& Creator() const { return creator_; }
  // Drops the sheet: the painter's end writes nothing, and the file stays as it was.
  void Abort();
  // Why the sheet was not written, or cannot be; empty while all is well.
  QString Problem() const;

 protected:
  int metric(PaintDeviceMetric Metric) const override;

 private:
  QString file_;
  QPageLayout layout_;
  int resolution_;
  QString title_, creator_;
  std::unique_ptr<PdfSheetEngine> engine_;
};

// The sheet for Printer's next job when it prints to a PDF file; null when it prints on a
// printer.
std::unique_ptr<PdfSheet> PdfSheetFor(const QPrinter& Printer);

}  // namespace velmora
