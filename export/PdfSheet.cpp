#include "export/PdfSheet.h"

#include <QDateTime>
#include <QIODevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QRegion>
#include <QSaveFile>
#include <QTransform>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/Compressors.h"

namespace velmora {

namespace {

// The quality Qt's own PDF printer gives pictures: a printed page looks the same whichever
// writes it.
constexpr int kJpegQuality = 94;

// A PDF number: fixed point, no exponent, no trailing zeros, never "-0".
QByteArray Num(double Value) {
  if (!std::isfinite(Value) || std::abs(Value) < 0.0005) return "0";
  QByteArray text = QByteArray::number(Value, 'f', 3);
  while (text.endsWith('0')) text.chop(1);
  if (text.endsWith('.')) text.chop(1);
  return text;
}

// A text string of the document's information, as UTF-16 in hex: nothing in it needs escaping.
QByteArray TextString(const QString& Text) {
  QByteArray hex = "<FEFF";
  for (const QChar c : Text) hex += QByteArray::number(c.unicode() + 0x10000, 16).mid(1).toUpper();
  return hex + ">";
}

// Counts what is written, for the cross-reference table's offsets.
class PdfOut {
 public:
  explicit PdfOut(QIODevice& Out) : out_(Out) {}
  void Put(const QByteArray& Bytes) {
    if (ok_ && out_.write(Bytes) != Bytes.size()) ok_ = false;
    at_ += Bytes.size();
  }
  // Starts object Number (1-based), noting where it begins.
  void Open(int Number) {
    if (size_t(Number) > offsets_.size()) offsets_.resize(size_t(Number), 0);
    offsets_[size_t(Number) - 1] = at_;
    Put(QByteArray::number(Number) + " 0 obj\n");
  }
  void Close() { Put("endobj\n"); }
  qint64 At() const { return at_; }
  const std::vector<qint64>& Offsets() const { return offsets_; }
  bool Ok() const { return ok_; }

 private:
  QIODevice& out_;
  qint64 at_ = 0;
  std::vector<qint64> offsets_;
  bool ok_ = true;
};

}  // namespace

bool WriteImagePdf(QIODevice& Out, QSizeF PageSize, const std::vector<PdfPicture>& Pictures, const QString& Title,
                   const QString& Creator) {
  const double pageHeight = PageSize.height();
  // Page rectangles in PDF space, where y grows upwards from the page's bottom.
  auto rect = [&](const QRectF& r) {
    return Num(r.left()) + ' ' + Num(pageHeight - r.bottom()) + ' ' + Num(r.width()) + ' ' + Num(r.height());
  };
  constexpr int kCatalog = 1, kPages = 2, kPage = 3, kContents = 4, kInfo = 5, kFirstPicture = 6;

  QByteArray contents, names;
  std::vector<const PdfPicture*> shown;
  for (const PdfPicture& p : Pictures) {
    if (p.Jpeg.isEmpty() || p.Pixels.isEmpty() || p.Place.isEmpty()) continue;
    QByteArray clip;
    bool visible = p.Clip.empty();
    for (const QRectF& c : p.Clip) {
      if (c.isEmpty()) continue;
      visible = visible || c.intersects(p.Place);
      clip += rect(c) + " re\n";
    }
    if (!visible) continue;
    const QByteArray name = "/Im" + QByteArray::number(shown.size());
    contents += "q\n";
    if (!p.Clip.empty()) contents += clip + "W n\n";
    contents += Num(p.Place.width()) + " 0 0 " + Num(p.Place.height()) + ' ' + Num(p.Place.left()) + ' ' +
                Num(pageHeight - p.Place.bottom()) + " cm\n" + name + " Do\nQ\n";
    names += name + ' ' + QByteArray::number(kFirstPicture + int(shown.size())) + " 0 R ";
    shown.push_back(&p);
  }

  PdfOut out(Out);
  // The comment of high bytes marks the file as binary for programs that guess.
  out.Put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  out.Open(kCatalog);
  out.Put("<< /Type /Catalog /Pages 2 0 R >>\n");
  out.Close();
  out.Open(kPages);
  out.Put("<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n");
  out.Close();
  out.Open(kPage);
  out.Put("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(PageSize.width()) + ' ' + Num(pageHeight) +
          "] /Resources << /ProcSet [/PDF /ImageC] /XObject << " + names + ">> >> /Contents 4 0 R >>\n");
  out.Close();
  out.Open(kContents);
  out.Put("<< /Length " + QByteArray::number(contents.size()) + " >>\nstream\n" + contents + "endstream\n");
  out.Close();
  out.Open(kInfo);
  QByteArray info = "<< ";
  if (!Title.isEmpty()) info += "/Title " + TextString(Title) + ' ';
  if (!Creator.isEmpty()) info += "/Creator " + TextString(Creator) + ' ';
  info += "/CreationDate (D:" + QDateTime::currentDateTimeUtc().toString("yyyyMMddHHmmss").toLatin1() + "Z) >>\n";
  out.Put(info);
  out.Close();
  for (size_t i = 0; i < shown.size(); ++i) {
    const PdfPicture& p = *shown[i];
    out.Open(kFirstPicture + int(i));
    out.Put("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(p.Pixels.width()) + " /Height " +
            QByteArray::number(p.Pixels.height()) +
            " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
            QByteArray::number(p.Jpeg.size()) + " >>\nstream\n");
    out.Put(p.Jpeg);
    out.Put("\nendstream\n");
    out.Close();
  }
  const qint64 xref = out.At();
  const int objects = kFirstPicture + int(shown.size());
  QByteArray table = "xref\n0 " + QByteArray::number(objects) + "\n0000000000 65535 f\r\n";
  for (const qint64 offset : out.Offsets()) table += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n\r\n";
  out.Put(table);
  out.Put("trailer\n<< /Size " + QByteArray::number(objects) + " /Root 1 0 R /Info 5 0 R >>\nstartxref\n" +
          QByteArray::number(xref) + "\n%%EOF\n");
  return out.Ok();
}

// ---------------------------------------------------------------- the sheet's painter

namespace {

// Compresses the sheets' pictures. Its threads are made on first use and kept for the next
// print: made for every print, they cost the painting thread most of what compressing on
// them saves.
class CompressionWorkers {
 public:
  static CompressionWorkers& Get() {
    static CompressionWorkers workers;
    return workers;
  }
  ~CompressionWorkers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  void Run(std::function<void()> Task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(Task));
    if (threads_.size() < limit_ && threads_.size() < tasks_.size() + busy_) threads_.emplace_back([this] { Work(); });
    wake_.notify_one();
  }
  // Runs a waiting task on the calling thread; false when none waits.
  bool RunOne() {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return false;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    return true;
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
      // Tasks handed over are done, also when stopping: a sheet waits for each of them.
      if (tasks_.empty()) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      ++busy_;
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
      --busy_;
    }
  }

  std::mutex mutex_;  // guards what follows
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  size_t busy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  // A thread for each task waiting, up to one for every core the painting leaves. Asked
  // once: the count is read from a file.
  const size_t limit_ = std::max(2u, std::thread::hardware_concurrency()) - 1;
};

}  // namespace

class PdfSheetEngine final : public QPaintEngine {
 public:
  // Pictures are placed by this engine, at the painter's scale, so that the painter does not
  // scale them up to the printer's resolution first; it turns anything else into paths,
  // which this engine refuses.
  explicit PdfSheetEngine(PdfSheet& Sheet) : QPaintEngine(PixmapTransform), sheet_(Sheet) {}
  ~PdfSheetEngine() override { WaitForPictures(); }

  Type type() const override { return User; }

  bool begin(QPaintDevice*) override {
    pictures_.clear();
    aborted_ = false;
    clipOn_ = false;
    clip_ = {};
    transform_ = {};
    SetProblem({});
    file_ = std::make_unique<QSaveFile>(sheet_.File());
    if (!file_->open(QIODevice::WriteOnly)) {
      SetProblem(QStringLiteral("\"%1\" cannot be written: %2.").arg(sheet_.File(), file_->errorString()));
      file_.reset();
      return false;
    }
    return true;
  }

  bool end() override {
    WaitForPictures();
    if (!file_) return false;
    if (aborted_ || !Problem().isEmpty()) {
      file_->cancelWriting();
      file_.reset();
      return false;
    }
    std::vector<PdfPicture> pictures;
    pictures.reserve(pictures_.size());
    for (const auto& job : pictures_) {
      if (!job->error.isEmpty()) {
        SetProblem(QStringLiteral("The page could not be compressed: %1.").arg(job->error));
        file_->cancelWriting();
        file_.reset();
        return false;
      }
      pictures.push_back({std::move(job->jpeg), job->pixels, job->place, job->clip});
    }
    pictures_.clear();
    const bool written = WriteImagePdf(*file_, sheet_.Layout().fullRect(QPageLayout::Point).size(), pictures,
                                       sheet_.Title(), sheet_.Creator()) &&
                         file_->commit();
    if (!written)
      SetProblem(QStringLiteral("\"%1\" cannot be written: %2.").arg(sheet_.File(), file_->errorString()));
    file_.reset();
    return written;
  }

  void updateState(const QPaintEngineState& State) override {
    const DirtyFlags dirty = State.state();
    if (dirty & DirtyTransform) transform_ = State.transform();
    if (dirty & DirtyClipEnabled) clipOn_ = State.isClipEnabled();
    if (dirty & DirtyClipRegion) SetClip(State.clipOperation(), State.clipRegion());
    if (dirty & DirtyClipPath) SetClip(State.clipOperation(), QRegion(State.clipPath().toFillPolygon().toPolygon()));
  }

  void drawImage(const QRectF& Target, const QImage& Image, const QRectF& Source,
                 Qt::ImageConversionFlags = Qt::AutoColor) override {
    if (aborted_ || !Problem().isEmpty()) return;
    const QRect source = Source.toAlignedRect() & Image.rect();
    if (source.isEmpty() || Target.isEmpty()) return;
    if (transform_.type() > QTransform::TxScale) {
      Refuse();
      return;
    }
    auto job = std::make_shared<Job>();
    // Device pixels from the paint rectangle's corner, to points from the page's corner.
    const double k = 72.0 / sheet_.Resolution();
    const QPointF corner = sheet_.Layout().paintRectPixels(sheet_.Resolution()).topLeft();
    auto toPoints = [&](const QRectF& r) { return QRectF((r.topLeft() + corner) * k, r.size() * k); };
    job->place = toPoints(transform_.mapRect(Target));
    if (clipOn_) {
      bool shown = false;
      for (const QRect& r : clip_) {
        job->clip.push_back(toPoints(r));
        shown = shown || job->clip.back().intersects(job->place);
      }
      // Cut away whole: nothing to copy or compress.
      if (!shown) return;
    }
    // The painter's picture may be drawn over as soon as this returns (the printing engine's
    // strips are views into memory it reuses): the job keeps a copy.
    if (Image.hasAlphaChannel()) {
      // Paper is white; a JPEG has no transparency.
      job->strip = QImage(source.size(), QImage::Format_RGB32);
      job->strip.fill(Qt::white);
      QPainter over(&job->strip);
      over.drawImage(QPoint(0, 0), Image, source);
    } else {
      job->strip = Image.copy(source).convertToFormat(QImage::Format_RGB32);
    }
    if (job->strip.isNull()) {
      SetProblem(QStringLiteral("There was not enough memory to print the page."));
      return;
    }
    job->pixels = source.size();
    {
      std::lock_guard lock(mutex_);
      ++pending_;
    }
    pictures_.push_back(job);
    CompressionWorkers::Get().Run([this, job] {
      try {
        job->jpeg = CompressJpeg(job->strip.constBits(), int(job->strip.bytesPerLine()), job->strip.width(),
                                 job->strip.height(), 32, kJpegQuality);
      } catch (const std::exception& e) {
        job->error = QString::fromUtf8(e.what());
      }
      job->strip = QImage();
      std::lock_guard lock(mutex_);
      --pending_;
      done_.notify_all();
    });
  }

  void drawPixmap(const QRectF& Target, const QPixmap& Pixmap, const QRectF& Source) override {
    drawImage(Target, Pixmap.toImage(), Source);
  }
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { Refuse(); }
  void drawPath(const QPainterPath&) override { Refuse(); }
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override { Refuse(); }
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override { Refuse(); }
  void drawTextItem(const QPointF&, const QTextItem&) override { Refuse(); }

  void Abort() { aborted_ = true; }
  QString Problem() const {
    std::lock_guard lock(mutex_);
    return problem_;
  }

 private:
  struct Job {
    QImage strip;  // dropped once compressed
    QSize pixels;
    QRectF place;
    std::vector<QRectF> clip;
    QByteArray jpeg;
    QString error;
  };

  void SetProblem(const QString& Problem) {
    std::lock_guard lock(mutex_);
    problem_ = Problem;
  }
  void Refuse() {
    if (Problem().isEmpty()) SetProblem(QStringLiteral("Only pictures can be printed to this PDF file."));
  }
  // Logical is in the painter's coordinates as they stand when the clip is set.
  void SetClip(Qt::ClipOperation Operation, const QRegion& Logical) {
    const QRegion region = transform_.map(Logical);
    if (Operation == Qt::NoClip) {
      clipOn_ = false;
      clip_ = {};
    } else if (Operation == Qt::IntersectClip && clipOn_) {
      clip_ &= region;
    } else {
      clip_ = region;
      clipOn_ = true;
    }
  }
  // The painting thread compresses what still waits rather than wait for the workers: on a
  // machine of two cores there is one worker, and the page's last strips queue for it.
  void WaitForPictures() {
    while (CompressionWorkers::Get().RunOne()) {
    }
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
  }

  PdfSheet& sheet_;
  std::unique_ptr<QSaveFile> file_;
  std::vector<std::shared_ptr<Job>> pictures_;  // in drawing order
  bool aborted_ = false;
  QTransform transform_;
  bool clipOn_ = false;
  QRegion clip_;  // device pixels
  mutable std::mutex mutex_;  // guards what follows
  std::condition_variable done_;
  int pending_ = 0;
  QString problem_;
};

PdfSheet::PdfSheet(const QString& File, const QPageLayout& Layout, int Resolution, const QString& Title,
                   const QString& Creator)
    : file_(File),
      layout_(Layout),
      resolution_(std::max(Resolution, 1)),
      title_(Title),
      creator_(Creator),
      engine_(std::make_unique<PdfSheetEngine>(*this)) {}

PdfSheet::~PdfSheet() = default;

QPaintEngine* PdfSheet::paintEngine() const { return engine_.get(); }

void PdfSheet::Abort() { engine_->Abort(); }

QString PdfSheet::Problem() const { return engine_->Problem(); }

int PdfSheet::metric(PaintDeviceMetric Metric) const {
  const QRect paint = layout_.paintRectPixels(resolution_);
  const QRectF paintMm = layout_.paintRect(QPageLayout::Millimeter);
  switch (Metric) {
    case PdmWidth: return paint.width();
    case PdmHeight: return paint.height();
    case PdmWidthMM: return qRound(paintMm.width());
    case PdmHeightMM: return qRound(paintMm.height());
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return resolution_;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    default: return QPaintDevice::metric(Metric);
  }
}

std::unique_ptr<PdfSheet> PdfSheetFor(const QPrinter& Printer) {
  if (Printer.outputFormat() != QPrinter::PdfFormat || Printer.outputFileName().isEmpty()) return nullptr;
  return std::make_unique<PdfSheet>(Printer.outputFileName(), Printer.pageLayout(), Printer.resolution(),
                                    Printer.docName(), Printer.creator());
}

}  // namespace velmora
