#include "export/PrnForm.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "export/PdfSheet.h"
#include "export/PrnUtils.h"
#include "platform/Prefault.h"

namespace velmora {

int UniformMargin(QSize Physical, QSize Printable, QPoint Offset) {
  const int right = Physical.width() - Printable.width() - Offset.x();
  const int bottom = Physical.height() - Printable.height() - Offset.y();
  return std::max({Offset.x(), Offset.y(), right, bottom, 0});
}

bool GetPrinterMetrics(const QPaintDevice* Device, TPrinterMetrics& Metrics) {
  if (!Device || Device->width() <= 0 || Device->height() <= 0) return false;
  TPrinterMetrics m;
  m.Printable = QSize(Device->width(), Device->height());
  m.DpiX = std::max(1, Device->logicalDpiX());
  m.DpiY = std::max(1, Device->logicalDpiY());
  m.Physical = m.Printable;
  QPageLayout layout;
  int resolution = 0;
  if (const auto* printer = dynamic_cast<const QPrinter*>(Device)) {
    layout = printer->pageLayout();
    resolution = printer->resolution();
  } else if (const auto* sheet = dynamic_cast<const PdfSheet*>(Device)) {
    layout = sheet->Layout();
    resolution = sheet->Resolution();
  }
  if (resolution > 0) {
    const QRect full = layout.fullRectPixels(resolution);
    const QRect paint = layout.paintRectPixels(resolution);
    // A page size the printer does not report counts as its printable size.
    if (!full.isEmpty()) {
      m.Physical = full.size();
      m.Offset = paint.topLeft() - full.topLeft();
    }
  }
  m.Margin = UniformMargin(m.Physical, m.Printable, m.Offset);
  m.Page = QSize(m.Physical.width() - 2 * m.Margin, m.Physical.height() - 2 * m.Margin);
  m.PageOffset = QPoint(m.Margin - m.Offset.x(), m.Margin - m.Offset.y());
  Metrics = m;
  return true;
}

int64_t DibRowBytes(int Width) { return ((int64_t(std::max(Width, 0)) * 24 + 31) & ~int64_t(31)) / 8; }

int BandHeight(int Width, int ScreenHeight, int64_t MaxBandBytes) {
  if (MaxBandBytes <= 0) return std::max(ScreenHeight, 1);
  const int64_t row = DibRowBytes(std::max(Width, 1));
  // A limit below one row still prints, a row at a time: a band of no rows would never end.
  return int(std::clamp<int64_t>(MaxBandBytes / row, 1, std::max(ScreenHeight, 1)));
}

std::vector<TBand> CountBands(const QRect& Area, QSize BandSize) {
  std::vector<TBand> bands;
  if (Area.isEmpty()) return bands;
  const int w = std::max(BandSize.width(), 1);
  const int h = std::max(BandSize.height(), 1);
  for (int top = Area.top(); top <= Area.bottom(); top += h)
    for (int left = Area.left(); left <= Area.right(); left += w) {
      const QRect band = QRect(left, top, w, h) & Area;
      if (!band.isEmpty()) bands.push_back({band, int(bands.size()), 0});
    }
  for (TBand& b : bands) b.Count = int(bands.size());
  return bands;
}

std::vector<QRect> CountStrips(const QRect& Band, int AreaBottom, int Tallest) {
  // 48 rows: a multiple of the 16-row blocks a PDF printer compresses pictures in, and few
  // enough that a strip is still in the processor's cache when it is compressed. Taller
  // strips print a page slower.
  constexpr int kStripRows = 48;
  std::vector<QRect> strips;
  if (Band.isEmpty()) return strips;
  const bool overlap = Tallest > 1;
  const int step = overlap ? std::min(kStripRows, Tallest - 1) : 1;
  for (int top = Band.top(); top <= Band.bottom(); top += step) {
    const int rows = std::min(step, Band.bottom() + 1 - top);
    const bool more = overlap && top + rows <= AreaBottom;
    strips.emplace_back(Band.left(), top, Band.width(), rows + (more ? 1 : 0));
  }
  return strips;
}

TPrintScale MakeScale(QSize Dest, QSize Source) {
  TPrintScale s;
  if (Source.isEmpty() || Dest.isEmpty()) return s;
  s.DestPerSourceX = double(Dest.width()) / Source.width();
  s.DestPerSourceY = double(Dest.height()) / Source.height();
  s.SourcePerDestX = double(Source.width()) / Dest.width();
  s.SourcePerDestY = double(Source.height()) / Dest.height();
  return s;
}

QRect SourceRectOf(const QRect& Clip, const QRect& Dest, QSize Source) {
  if (Clip.isEmpty() || Dest.isEmpty() || Source.isEmpty()) return {};
  const TPrintScale s = MakeScale(Dest.size(), Source);
  const int left = int(std::floor((Clip.left() - Dest.left()) * s.SourcePerDestX));
  const int top = int(std::floor((Clip.top() - Dest.top()) * s.SourcePerDestY));
  const int right = int(std::ceil((Clip.left() + Clip.width() - Dest.left()) * s.SourcePerDestX));
  const int bottom = int(std::ceil((Clip.top() + Clip.height() - Dest.top()) * s.SourcePerDestY));
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & QRect(QPoint(0, 0), Source);
}

QRectF DestRectOf(const QRect& SourceRect, const QRect& Dest, QSize Source) {
  const TPrintScale s = MakeScale(Dest.size(), Source);
  return QRectF(Dest.left() + SourceRect.left() * s.DestPerSourceX, Dest.top() + SourceRect.top() * s.DestPerSourceY,
                SourceRect.width() * s.DestPerSourceX, SourceRect.height() * s.DestPerSourceY);
}

namespace {

// The widget whose pixels are printed: a scroll area's content, else the window itself.
QWidget* PaintedWidget(QWidget* Form) {
  if (auto* area = qobject_cast<QScrollArea*>(Form); area && area->widget()) return area->widget();
  return Form;
}

// The band bitmap, kept a little while after a job: the preview and then the printer, and
// a sheet of two or four pages, print the window several times in a row, and a band of
// fresh memory costs more than painting it where the system maps memory in lazily. The
// engine runs in the GUI thread only.
struct BandStore {
  QImage Memory;
  uint64_t Uses = 0;
  int Jobs = 0;  // jobs drawing into Memory now
};
BandStore& TheBandStore() {
  static BandStore store;
  return store;
}
constexpr int kKeepBandMs = 10000;

// The band memory of one job: the kept bitmap when it is large enough and free, else a new
// one (kept for the next job); a job begun while another draws into the kept bitmap (from
// the abort dialog's event processing) gets one of its own.
class BandLease {
 public:
  explicit BandLease(QSize Largest) {
    if (Largest.isEmpty()) return;
    BandStore& store = TheBandStore();
    if (store.Jobs > 0) {
      own_ = QImage(Largest, QImage::Format_RGB32);
      memory_ = &own_;
      PrefaultLarge(own_.bits(), size_t(own_.sizeInBytes()));
      return;
    }
    if (store.Memory.width() < Largest.width() || store.Memory.height() < Largest.height()) {
      store.Memory = QImage();  // the old one goes before the new one comes
      store.Memory = QImage(Largest.expandedTo(store.Memory.size()), QImage::Format_RGB32);
      PrefaultLarge(store.Memory.bits(), size_t(store.Memory.sizeInBytes()));
    }
    memory_ = &store.Memory;
    ++store.Jobs;
    leased_ = true;
  }
  ~BandLease() {
    if (!leased_) return;
    BandStore& store = TheBandStore();
    --store.Jobs;
    const uint64_t use = ++store.Uses;
    if (QCoreApplication::instance())
      QTimer::singleShot(kKeepBandMs, QCoreApplication::instance(), [use] {
        BandStore& kept = TheBandStore();
        if (kept.Uses == use && kept.Jobs == 0) kept.Memory = QImage();
      });
  }
  BandLease(const BandLease&) = delete;
  BandLease& operator=(const BandLease&) = delete;

  // Null when there was no memory for it.
  const QImage& Memory() const { return memory_ ? *memory_ : own_; }
  // Written through views; the kept bitmap is never shared, so this does not copy it.
  uchar* Bits() { return memory_->bits(); }

 private:
  QImage own_;
  QImage* memory_ = nullptr;
  bool leased_ = false;
};

QString PrinterProblem(const QPaintDevice* Device) {
  if (const auto* sheet = dynamic_cast<const PdfSheet*>(Device)) return sheet->Problem();
  const auto* printer = dynamic_cast<const QPrinter*>(Device);
  if (!printer) return {};
  if (printer->printerState() == QPrinter::Error)
    return printer->outputFileName().isEmpty()
               ? QStringLiteral("The printer \"%1\" reported an error; the page was not printed.")
                     .arg(printer->printerName())
               : QStringLiteral("The file \"%1\" could not be written; the page was not printed.")
                     .arg(printer->outputFileName());
  if (printer->printerState() == QPrinter::Aborted) return QStringLiteral("Printing was cancelled.");
  return {};
}

// Strips painted ahead of the one being drawn, at most.
constexpr int kStripSlots = 4;

// Draws painted strips on the printer's page. A printer compresses each picture as it is
// drawn, which costs more than painting it, so for a printer the drawing runs on a thread
// of its own while the GUI thread paints the next strip; other devices are drawn on at
// once. The painter is the drawer's from its start to Finish: nothing else touches it
// in between.
class StripDrawer {
 public:
  StripDrawer(QPainter& DC, bool Threaded) : dc_(DC) {
    if (Threaded) thread_ = std::thread([this] { Run(); });
  }
  ~StripDrawer() { Finish(); }
  StripDrawer(const StripDrawer&) = delete;
  StripDrawer& operator=(const StripDrawer&) = delete;

  // Strip's memory stays untouched until the strip is drawn (WaitUntilDrawn).
  void Post(const QImage& Strip, const QRectF& Dest) {
    if (!thread_.joinable()) {
      if (problem_.isEmpty()) problem_ = Draw({Strip, Dest});
      ++drawn_;
      return;
    }
    std::lock_guard lock(mutex_);
    queue_.push_back({Strip, Dest});
    changed_.notify_all();
  }
  // Returns once Count strips are drawn, or dropped after a printer problem.
  void WaitUntilDrawn(int64_t Count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return drawn_ >= Count; });
  }
  // The printer's problem so far; empty while it prints.
  QString Problem() {
    std::lock_guard lock(mutex_);
    return problem_;
  }
  // Draws what was handed over, ends the thread and says what went wrong, if anything.
  QString Finish() {
    if (thread_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        closing_ = true;
        changed_.notify_all();
      }
      thread_.join();
    }
    return Problem();
  }

 private:
  struct Strip {
    QImage Image;
    QRectF Dest;
  };
  QString Draw(const Strip& Next) {
    dc_.drawImage(Next.Dest, Next.Image, QRectF(Next.Image.rect()));
    return PrinterProblem(dc_.device());
  }
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      Strip next = std::move(queue_.front());
      queue_.pop_front();
      if (problem_.isEmpty()) {
        lock.unlock();
        const QString problem = Draw(next);
        next = {};
        lock.lock();
        problem_ = problem;
      }
      ++drawn_;
      changed_.notify_all();
    }
  }

  QPainter& dc_;
  std::mutex mutex_;  // guards what follows; taken alone
  std::condition_variable changed_;
  std::deque<Strip> queue_;
  int64_t drawn_ = 0;
  bool closing_ = false;
  QString problem_;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace

QSize GetFormFullSize(const QWidget* Form) {
  if (!Form) return {};
  if (const auto* area = qobject_cast<const QScrollArea*>(Form); area && area->widget()) return area->widget()->size();
  if (const auto* content = dynamic_cast<const TScrolledContent*>(Form)) return content->ContentSize();
  return Form->size();
}

QPoint GetFormScrollOrigin(const QWidget* Form) {
  if (const auto* area = qobject_cast<const QScrollArea*>(Form))
    return QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
  if (const auto* content = dynamic_cast<const TScrolledContent*>(Form)) return content->ScrollOrigin();
  return {};
}

TPrintSource SourceOf(QWidget* Form) { return {Form, GetFormFullSize(Form), GetFormScrollOrigin(Form), {}}; }

QString PrintingCaption(int Done, int Total) {
  const int share = Total > 0 ? int(int64_t(Done) * 100 / Total) : 0;
  return QStringLiteral("Printing - %1%").arg(share);
}

TPrintResult PrintFormImageEx(const TPrintSource& Source, QPainter& DC, const TPrinterMetrics& Metrics, int Left,
                              int Top, int Width, int Height, const TFormPrintOptions& Options, QSize ScreenSize,
                              const TPrintProgress& Progress) {
  TPrintResult result;
  if ((!Source.Form && Source.Picture.isNull()) || !DC.isActive()) {
    result.Ok = false;
    result.Problem = DC.isActive() ? QStringLiteral("There is nothing to print.")
                                   : QStringLiteral("The printer could not be opened; nothing was printed.");
    return result;
  }
  const QRect dest(Left, Top, Width, Height);
  if (dest.isEmpty()) return result;
  const QRect clip = dest & QRect(QPoint(0, 0), Metrics.Printable);
  if (clip.isEmpty()) return result;
  const QSize full = Source.FullSize;
  if (full.isEmpty()) return result;
  const QRect area = SourceRectOf(clip, dest, full);
  if (area.isEmpty()) return result;

  const QSize screen = ScreenSize.isEmpty() ? QSize(1024, 768) : ScreenSize;
  const QSize bandSize(screen.width(), BandHeight(screen.width(), screen.height(), Metrics.MaxBandBytes));
  const std::vector<TBand> bands = CountBands(area, bandSize);

  QWidget* painted = Source.Form ? PaintedWidget(Source.Form) : nullptr;
  // A scroll area's content widget holds the whole content at its own coordinates; a window
  // that scrolls by moving its controls shows content point c at c - ScrollOrigin, and
  // paints what lies beyond its edges just the same when asked for it.
  const QPoint shift = painted == Source.Form ? Source.ScrollOrigin : QPoint();
  const QColor background = Source.Form ? Source.Form->palette().color(Source.Form->backgroundRole()) : QColor(Qt::white);

  // The dialog is modal to the application, so the window cannot be used while it prints.
  // The window itself stays enabled: a disabled window would print in its greyed colours.
  TAbortDialog* dialog = nullptr;
  if (Options.ShowProgress) dialog = CreateAbortDialog(Source.Form ? Source.Form->window() : nullptr, PrintingCaption(0, 1));
  // Cancel pressed in the dialog, or the caller's callback said stop.
  auto goOn = [&](int done) {
    if (dialog) {
      SetAbortDialogCaption(dialog, PrintingCaption(done, int(bands.size())));
      if (AbortDialogCancelled(dialog)) return false;
    }
    return !Progress || Progress(done, int(bands.size()));
  };

  DC.save();
  DC.setClipRect(clip);
  DC.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // A few strip bitmaps of the widest band serve every band, in turn: while the drawer
  // puts one on the page, the next is painted.
  int widest = 0, tallest = 0;
  for (const TBand& b : bands) {
    widest = std::max(widest, b.Rect.width());
    tallest = std::max(tallest, b.Rect.height());
  }
  std::vector<std::vector<QRect>> stripsOf(bands.size());
  int slotRows = 0;
  for (size_t i = 0; i < bands.size(); ++i) {
    stripsOf[i] = CountStrips(bands[i].Rect, area.bottom(), tallest);
    for (const QRect& strip : stripsOf[i]) slotRows = std::max(slotRows, strip.height());
  }
  BandLease lease(bands.empty() ? QSize() : QSize(widest, slotRows * kStripSlots));
  const QImage& memory = lease.Memory();
  StripDrawer drawer(DC, DC.device() && DC.device()->devType() == QInternal::Printer);
  int64_t handed = 0;  // strips handed to the drawer
  for (const TBand& b : bands) {
    if (!goOn(b.Number)) {
      result.Ok = false;
      result.Cancelled = true;
      result.Problem = QStringLiteral("Printing was cancelled.");
      break;
    }
    if (memory.isNull()) {
      result.Ok = false;
      result.Problem = QStringLiteral("There was not enough memory to print the page.");
      break;
    }
    for (const QRect& strip : stripsOf[size_t(b.Number)]) {
      const int slot = int(handed % kStripSlots);
      drawer.WaitUntilDrawn(handed - kStripSlots + 1);
      // A view, not a copy, into a slot the drawer is done with; it goes before the memory
      // does, and no painter keeps a picture once it is drawn.
      QImage view(lease.Bits() + int64_t(slot) * slotRows * memory.bytesPerLine(), strip.width(), strip.height(),
                  memory.bytesPerLine(), QImage::Format_RGB32);
      view.fill(background);
      {
        QPainter p(&view);
        if (painted)
          painted->render(&p, QPoint(0, 0), QRegion(strip.translated(-shift)),
                          QWidget::DrawWindowBackground | QWidget::DrawChildren);
        else
          p.drawImage(QPoint(0, 0), Source.Picture, strip);
      }
      drawer.Post(view, DestRectOf(strip, dest, full));
      ++handed;
    }
    if (!drawer.Problem().isEmpty()) break;
    ++result.Bands;
  }
  // The strips handed over are drawn before the painter goes back to the caller, also
  // after a Cancel.
  if (const QString problem = drawer.Finish(); !problem.isEmpty()) {
    result.Ok = false;
    result.Cancelled = false;
    result.Problem = problem;
  }
  DC.restore();
  if (result.Ok && !goOn(int(bands.size()))) {
    result.Ok = false;
    result.Cancelled = true;
    result.Problem = QStringLiteral("Printing was cancelled.");
  }
  FreeAbortDialog(dialog);
  return result;
}

namespace {

TPrintResult PrintOnDevice(const TPrintSource& Source, QPainter& DC, int Left, int Top, int Width, int Height,
                           bool ShowProgress) {
  TPrinterMetrics metrics;
  if (!GetPrinterMetrics(DC.device(), metrics)) {
    TPrintResult failed;
    failed.Ok = false;
    failed.Problem = QStringLiteral("The printer could not be opened; nothing was printed.");
    return failed;
  }
  QSize screen(1024, 768);
  if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->size();
  return PrintFormImageEx(Source, DC, metrics, Left, Top, Width, Height, TFormPrintOptions{16, ShowProgress ? 1 : 0, 0, 1},
                          screen);
}

}  // namespace

TPrintResult PrintFormImage(QWidget* Form, QPainter& DC, int Left, int Top, int Width, int Height,
                            bool ShowProgress) {
  return PrintOnDevice(SourceOf(Form), DC, Left, Top, Width, Height, ShowProgress);
}

TPrintResult PrintClientImage(const QImage& Picture, QPainter& DC, int Left, int Top, int Width, int Height) {
  TPrintSource source;
  source.FullSize = Picture.size();
  source.Picture = Picture;
  return PrintOnDevice(source, DC, Left, Top, Width, Height, false);
}

}  // namespace velmora
