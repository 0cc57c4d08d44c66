#pragma once
// Printing what a window shows: the window and its controls paint themselves into off-screen
// bands, and each band is put on the printer's page scaled to a destination rectangle. The
// window is not grabbed from the screen, so a window larger than the screen prints whole,
// and no band bitmap grows past what a printer takes.
//
// The band arithmetic is pure and tested by itself; the painting goes through QPainter, so
// the same call draws into a QPrinter (a CUPS queue or a PDF file) or into a QImage (the
// print preview).
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;
class QPaintDevice;
class QWidget;

namespace velmora {

class TAbortDialog;

// Options of PrintFormImageEx. The engine always hands 24-bit bands to QPainter; the
// colour-depth choice of other printing systems has no counterpart here.
struct TFormPrintOptions {
  int32_t RecordSize = 16;
  int32_t ShowProgress = 0;   // the abort dialog "Printing" with the share done
  int32_t NoFlush = 0;
  int32_t TrueColorOnly = 1;
};

// What the printer offers, in its device pixels.
struct TPrinterMetrics {
  QSize Physical;     // the whole sheet
  QSize Printable;    // the area that is printed; (0, 0) is its top-left
  QPoint Offset;      // the printable area's corner on the sheet
  int Margin = 0;     // the largest unprintable margin, as one margin all round
  QSize Page;         // Physical less twice Margin
  QPoint PageOffset;  // the printable area's corner inside that uniform margin
  int DpiX = 96;
  int DpiY = 96;
  // The largest band bitmap the printer takes, in bytes; 0: no limit beyond the screen.
  int64_t MaxBandBytes = 0;
};

// The printer's metrics; false (Metrics untouched) when the device does not answer sizes.
bool GetPrinterMetrics(const QPaintDevice* Device, TPrinterMetrics& Metrics);
// The largest of the four unprintable margins of a sheet with that printable area.
int UniformMargin(QSize Physical, QSize Printable, QPoint Offset);

// ---- band arithmetic (pure)

// Bytes of one row of a 24-bit bitmap Width pixels wide, rows padded to 4 bytes.
int64_t DibRowBytes(int Width);
// The height of a band Width pixels wide: ScreenHeight without a limit, else as many rows
// as fit in MaxBandBytes; at least one row, whatever the limit.
int BandHeight(int Width, int ScreenHeight, int64_t MaxBandBytes);

struct TBand {
  QRect Rect;  // in source (window) pixels
  int Number = 0;
  int Count = 0;
};
// Tiles Area with bands of BandSize: row by row from the top-left, each row left to right,
// cut at Area's right and bottom edges. Empty for an empty area; a band side below 1
// counts as 1, so the tiling always ends and always covers Area.
std::vector<TBand> CountBands(const QRect& Area, QSize BandSize);

// A band is painted and put on the page in strips, so that one strip is compressed by the
// printer while the next is painted. The strips of Band (bands of an area ending at row
// AreaBottom, at most Tallest rows high): each steps 48 rows, or less where bands are
// lower, and reaches one row further where the area goes on, which the next strip is
// drawn over; strips placed at fractional printer positions would otherwise show
// hairlines where they meet in some viewers. No strip is taller than Tallest, the rows a
// printer takes; bands of one row cannot overlap.
std::vector<QRect> CountStrips(const QRect& Band, int AreaBottom, int Tallest);

// Destination rectangle Dest in printer pixels shows Source (the window's full size).
struct TPrintScale {
  double DestPerSourceX = 1, DestPerSourceY = 1;
  double SourcePerDestX = 1, SourcePerDestY = 1;
};
TPrintScale MakeScale(QSize Dest, QSize Source);
// The source pixels that land in Clip (printer pixels) when Dest shows Source: rounded
// outwards to whole pixels, inside Source.
QRect SourceRectOf(const QRect& Clip, const QRect& Dest, QSize Source);
// Where a source rectangle lands on the printer, exact (bands meet without gaps).
QRectF DestRectOf(const QRect& SourceRect, const QRect& Dest, QSize Source);

// ---- printing

// A window whose content reaches beyond what it shows (a page scrolled inside it, its
// controls moved by the scroll) says how large that content is and where its view stands;
// the engine then prints the whole content from the content's corner.
class TScrolledContent {
 public:
  virtual ~TScrolledContent() = default;
  virtual QSize ContentSize() const = 0;
  // The content's point at the window's top-left.
  virtual QPoint ScrollOrigin() const = 0;
};

// What is printed: Form's client image of FullSize (its scrolled content, where it has one),
// taken from its content's origin whatever the scroll (ScrollOrigin is where the view is).
// Without a form, Picture (of FullSize) is printed as a window's client image would be.
struct TPrintSource {
  QWidget* Form = nullptr;
  QSize FullSize;
  QPoint ScrollOrigin;
  QImage Picture;
};
// The full size of a window: its scrolled content's size for a scroll area or a window that
// scrolls its own content, else its size.
QSize GetFormFullSize(const QWidget* Form);
QPoint GetFormScrollOrigin(const QWidget* Form);
TPrintSource SourceOf(QWidget* Form);

// Asked between bands with the bands done and the band count; false stops the job.
using TPrintProgress = std::function<bool(int Done, int Total)>;

struct TPrintResult {
  bool Ok = true;
  bool Cancelled = false;
  QString Problem;  // why not, in words for the user
  int Bands = 0;    // bands drawn
};

// Paints Form into the painter's device inside (Left, Top, Width, Height) device pixels, cut
// to the printable area. ScreenSize bounds each band bitmap (the screen's size).
TPrintResult PrintFormImageEx(const TPrintSource& Source, QPainter& DC, const TPrinterMetrics& Metrics, int Left,
                              int Top, int Width, int Height, const TFormPrintOptions& Options, QSize ScreenSize,
                              const TPrintProgress& Progress = {});
// The call the main window uses: metrics from the painter's device, the screen's size; the
// abort dialog with ShowProgress.
TPrintResult PrintFormImage(QWidget* Form, QPainter& DC, int Left, int Top, int Width, int Height,
                            bool ShowProgress = false);

// Picture printed as PrintFormImage prints a window's client image of its size: a client
// image drawn without the window.
TPrintResult PrintClientImage(const QImage& Picture, QPainter& DC, int Left, int Top, int Width, int Height);

// "Printing - 42%": the abort dialog's caption for a share done.
QString PrintingCaption(int Done, int Total);

}  // namespace velmora
