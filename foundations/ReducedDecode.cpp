#include "foundations/ReducedDecode.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <chrono>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

#include "foundations/Jpeg_IO.h"

namespace velmora {

namespace {

// What every thumbnail worker together may hold in whole decodes: room for a few camera
// pictures, while a giant one waits for the others and then runs alone. One decode of a
// JPEG whose header claims 60000 x 60000 (169 MB at 1/8) fits, a second waits: the CD's
// and the web album's workers stay well under 400 MB whatever the pictures claim.
constexpr qint64 kSharedBudgetBytes = qint64(256) << 20;
// A TIFF strip taking more than this is not read row by row: the whole picture goes
// through the budget instead.
constexpr qint64 kMaxStripBytes = qint64(64) << 20;

[[noreturn]] void Fail(const QString& path, const QString& reason) {
  throw EPictureError(QStringLiteral("Cannot read picture %1: %2").arg(path, reason));
}

[[noreturn]] void Stop(const QString& path) {
  throw EDecodeCancelled(QStringLiteral("Reading %1 was given up").arg(path));
}

void CheckSize(const QString& path, qint64 width, qint64 height) {
  if (width <= 0 || height <= 0) Fail(path, QStringLiteral("the picture has no pixels"));
  if (!WithinPictureLimits(width, height))
    Fail(path, QStringLiteral("the picture is too large (%1 x %2 pixels)").arg(width).arg(height));
}

// Averages blocks of Step x Step source pixels as the rows come in, holding one output
// row of sums. Source columns and rows past the last whole block are dropped, as the
// JPEG reductions drop them; a picture narrower than a block keeps one column.
class BoxReducer {
 public:
  BoxReducer(int Width, int Height, int Step)
      : step_(Step),
        outWidth_(std::max(1, Width / Step)),
        outHeight_(std::max(1, Height / Step)),
        span_(std::min(Width, outWidth_ * Step)),
        rowSpan_(std::min(Height, outHeight_ * Step)),
        sums_(size_t(outWidth_) * 3),
        columns_(size_t(outWidth_)),
        out_(outWidth_, outHeight_, pf24bit) {
    if (out_.Empty()) throw EPictureError(QStringLiteral("out of memory"));
    for (int x = 0; x < span_; ++x) ++columns_[size_t(x / step_)];
  }
  bool Done() const { return row_ >= rowSpan_; }
  // One source row of blue-green-red bytes.
  void AddRow(const uchar* Bgr) {
    if (Done()) return;
    for (int x = 0; x < span_; ++x) {
      quint32* sum = &sums_[size_t(x / step_) * 3];
      sum[0] += Bgr[3 * x];
      sum[1] += Bgr[3 * x + 1];
      sum[2] += Bgr[3 * x + 2];
    }
    ++row_;
    ++rowsInBlock_;
    if (rowsInBlock_ == step_ || row_ == rowSpan_) Emit();
  }
  TBitmap& Result() { return out_; }

 private:
  void Emit() {
    uchar* line = out_.ScanLine(std::min(outRow_, outHeight_ - 1));
    for (int x = 0; x < outWidth_; ++x) {
      const quint32 n = quint32(columns_[size_t(x)]) * quint32(rowsInBlock_);
      for (int c = 0; c < 3; ++c) {
        quint32& sum = sums_[size_t(x) * 3 + size_t(c)];
        line[3 * x + c] = uchar((sum + n / 2) / std::max<quint32>(n, 1));
        sum = 0;
      }
    }
    ++outRow_;
    rowsInBlock_ = 0;
  }

  const int step_, outWidth_, outHeight_, span_, rowSpan_;
  std::vector<quint32> sums_;
  std::vector<int> columns_;
  TBitmap out_;
  int row_ = 0, rowsInBlock_ = 0, outRow_ = 0;
};

bool Asked(const std::function<bool()>& Cancelled) { return Cancelled && Cancelled(); }

// --- PNG, row by row -----------------------------------------------------------------
// libpng reports errors by longjmp: the functions it can jump out of hold nothing that
// needs destroying, and everything that does lives in PngRead.

struct PngJob {
  QFile* File = nullptr;
  char Error[200] = {};
  int Width = 0, Height = 0;
  bool Interlaced = false;
};

void PngReadData(png_structp png, png_bytep data, size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (job->File->read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length))
    png_error(png, "the file is truncated");
}

void PngError(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::snprintf(job->Error, sizeof job->Error, "%s", message ? message : "damaged content");
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Reads the header and sets the row transforms to blue-green-red bytes; false on error.
bool PngHeader(png_structp png, png_infop info, PngJob* job) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  job->Width = int(std::min<png_uint_32>(png_get_image_width(png, info), INT_MAX));
  job->Height = int(std::min<png_uint_32>(png_get_image_height(png, info), INT_MAX));
  job->Interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  png_set_expand(png);  // palette and small greys to 8 bits, transparency to alpha
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  // Alpha is dropped as the whole-picture reader drops it: the colours as stored.
  png_set_strip_alpha(png);
  png_set_bgr(png);
  png_read_update_info(png, info);
  return png_get_rowbytes(png, info) == size_t(job->Width) * 3;
}

// 1 done, 0 error, -1 cancelled.
int PngRows(png_structp png, PngJob* job, uchar* row, BoxReducer* reducer, const std::function<bool()>* cancelled) {
  if (setjmp(png_jmpbuf(png))) return 0;
  for (int y = 0; y < job->Height && !reducer->Done(); ++y) {
    if ((y & 15) == 0 && Asked(*cancelled)) return -1;
    png_read_row(png, row, nullptr);
    reducer->AddRow(row);
  }
  return 1;
}

// False when the picture is interlaced (its rows come in seven passes, so it is read
// whole instead); throws for everything else that goes wrong.
bool ReadPngRows(const QString& path, int wantedHeight, TBitmap& out, int& width, int& height,
                 const std::function<bool()>& cancelled) {
  QFile file;
  OpenPictureFile(file, path);
  PngJob job;
  job.File = &file;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, PngError, PngWarning);
  if (!png) Fail(path, QStringLiteral("out of memory"));
  png_infop info = png_create_info_struct(png);
  struct Release {
    png_structp* png;
    png_infop* info;
    ~Release() { png_destroy_read_struct(png, info, nullptr); }
  } release{&png, &info};
  if (!info) Fail(path, QStringLiteral("out of memory"));
  png_set_read_fn(png, &job, PngReadData);
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  if (!PngHeader(png, info, &job)) Fail(path, QString::fromUtf8(job.Error[0] ? job.Error : "not a readable PNG picture"));
  CheckSize(path, job.Width, job.Height);
  if (job.Interlaced) return false;
  BoxReducer reducer(job.Width, job.Height, ReductionStep(job.Height, wantedHeight));
  std::vector<uchar> row(size_t(job.Width) * 3);
  const int result = PngRows(png, &job, row.data(), &reducer, &cancelled);
  if (result < 0) Stop(path);
  if (result == 0) Fail(path, QString::fromUtf8(job.Error));
  width = job.Width;
  height = job.Height;
  out = reducer.Result();
  return true;
}

// --- TIFF, strip by strip ------------------------------------------------------------

int TiffMessage(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* error = static_cast<QString*>(user);
  if (error && error->isEmpty()) {
    char text[200];
    std::vsnprintf(text, sizeof text, format, args);
    *error = QString::fromUtf8(text);
  }
  return 1;  // handled: libtiff prints nothing
}

int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// False when the file is tiled or its strips are too tall to read one at a time (it is
// then read whole instead); throws for everything else that goes wrong.
bool ReadTiffStrips(const QString& path, int wantedHeight, TBitmap& out, int& width, int& height,
                    const std::function<bool()>& cancelled) {
  QFile file;
  OpenPictureFile(file, path);
  const int fd = ::dup(file.handle());
  if (fd < 0) Fail(path, QStringLiteral("out of file handles"));
  QString error;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffMessage, &error);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxStripBytes);
  // "m": no memory mapping, so a file cut short meanwhile is an error, not a crash.
  TIFF* tiff = TIFFFdOpenExt(fd, QFile::encodeName(path).constData(), "rm", options);
  TIFFOpenOptionsFree(options);
  if (!tiff) {
    ::close(fd);
    Fail(path, error.isEmpty() ? QStringLiteral("not a readable TIFF picture") : error);
  }
  struct Close {
    TIFF* tiff;
    ~Close() { TIFFClose(tiff); }
  } close{tiff};
  uint32_t w = 0, h = 0, rowsPerStrip = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
  CheckSize(path, w, h);
  if (TIFFIsTiled(tiff)) return false;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, h);
  if (qint64(w) * rowsPerStrip * 4 > kMaxStripBytes) return false;
  char why[1024] = {};
  if (!TIFFRGBAImageOK(tiff, why)) Fail(path, QString::fromUtf8(why));
  BoxReducer reducer(int(w), int(h), ReductionStep(int(h), wantedHeight));
  std::vector<uint32_t> strip(size_t(w) * rowsPerStrip);
  std::vector<uchar> row(size_t(w) * 3);
  for (uint32_t top = 0; top < h && !reducer.Done(); top += rowsPerStrip) {
    if (Asked(cancelled)) Stop(path);
    if (!TIFFReadRGBAStrip(tiff, top, strip.data()))
      Fail(path, error.isEmpty() ? QStringLiteral("damaged TIFF strip") : error);
    const uint32_t rows = std::min(rowsPerStrip, h - top);
    // The strip comes upside down: its first row last.
    for (uint32_t r = 0; r < rows; ++r) {
      const uint32_t* pixel = strip.data() + size_t(rows - 1 - r) * w;
      for (uint32_t x = 0; x < w; ++x) {
        row[3 * x] = uchar(TIFFGetB(pixel[x]));
        row[3 * x + 1] = uchar(TIFFGetG(pixel[x]));
        row[3 * x + 2] = uchar(TIFFGetR(pixel[x]));
      }
      reducer.AddRow(row.data());
    }
  }
  width = int(w);
  height = int(h);
  out = reducer.Result();
  return true;
}

// --- whole decodes under the budget ----------------------------------------------------

// What decoding path whole costs at its peak, as far as the header tells: Qt's readers
// hold the picture at 4 bytes a pixel while it is turned into 3; the others are guessed
// from the file's size (their content is mostly raw or lightly packed pixels).
qint64 WholeDecodeCost(const QString& path, const PictureFormat& format, qint64 fileSize) {
  if (format.Reader == PictureReader::Qt) {
    try {
      QFile file;
      OpenPictureFile(file, path);
      QImageReader reader(&file, format.Codec);
      reader.setAutoDetectImageFormat(false);
      const QSize size = reader.size();
      if (size.isValid() && WithinPictureLimits(size.width(), size.height()))
        return qint64(size.width()) * size.height() * 7;
    } catch (const EPictureError&) {
      // The reader itself says what is wrong with the file.
    }
  }
  return std::max<qint64>(fileSize * 4, qint64(16) << 20);
}

void ReadWholeReduced(const QString& path, const PictureFormat& format, int wantedHeight, TBitmap& out, int& width,
                      int& height, qint64& fileSize, const std::function<bool()>& cancelled, DecodeBudget& budget) {
  const qint64 cost = WholeDecodeCost(path, format, QFileInfo(path).size());
  if (!budget.Acquire(cost, cancelled)) Stop(path);
  struct Give {
    DecodeBudget& budget;
    qint64 cost;
    ~Give() { budget.Release(cost); }
  } give{budget, cost};
  TBitmap whole;
  ReadPicture(path, whole, width, height, fileSize);
  whole.SetPixelFormat(pf24bit);
  BoxReducer reducer(whole.Width(), whole.Height(), ReductionStep(whole.Height(), wantedHeight));
  for (int y = 0; y < whole.Height() && !reducer.Done(); ++y) reducer.AddRow(whole.ScanLine(y));
  out = reducer.Result();
}

}  // namespace

bool DecodeBudget::Admits(qint64 Bytes, qint64 InFlight, qint64 Cost) {
  return InFlight == 0 || InFlight + std::max<qint64>(Cost, 0) <= Bytes;
}

namespace {
// The admissions the running thread holds. A reader called by an admitted worker takes
// its share at once: the worker's admission already counts the whole picture, and
// waiting while holding it would count its own share against it (and two workers each
// holding one and waiting for more would wait for ever).
thread_local std::vector<const DecodeBudget*> tAdmitted;

bool AdmittedHere(const DecodeBudget* Budget) {
  return std::find(tAdmitted.begin(), tAdmitted.end(), Budget) != tAdmitted.end();
}
}  // namespace

DecodeAdmission::DecodeAdmission(qint64 Cost, const std::function<bool()>& Cancelled, DecodeBudget& Budget)
    : budget_(Budget), cost_(Cost), taken_(Budget.Acquire(Cost, Cancelled)) {
  if (taken_) tAdmitted.push_back(&budget_);
}

DecodeAdmission::~DecodeAdmission() {
  if (!taken_) return;
  tAdmitted.erase(std::find(tAdmitted.begin(), tAdmitted.end(), &budget_));
  budget_.Release(cost_);
}

bool DecodeBudget::Acquire(qint64 Cost, const std::function<bool()>& Cancelled) {
  Cost = std::max<qint64>(Cost, 0);
  std::unique_lock lock(lock_);
  if (AdmittedHere(this)) {
    inFlight_ += Cost;
    return true;
  }
  ++waiting_;
  while (!Admits(bytes_, inFlight_, Cost)) {
    // Cancelled is the caller's: it is asked without our lock held.
    lock.unlock();
    const bool stop = Asked(Cancelled);
    lock.lock();
    if (stop) {
      --waiting_;
      return false;
    }
    if (Admits(bytes_, inFlight_, Cost)) break;
    // Woken by every release; the timeout only looks at Cancelled again.
    freed_.wait_for(lock, std::chrono::milliseconds(50));
  }
  --waiting_;
  inFlight_ += Cost;
  return true;
}

void DecodeBudget::Release(qint64 Cost) {
  {
    std::lock_guard lock(lock_);

    inFlight_ = std::max<qint64>(0, inFlight_ - std::max<qint64>(Cost, 0));
  }
  freed_.notify_all();
}

qint64 DecodeBudget::InFlight() const {
  std::lock_guard lock(lock_);
  return inFlight_;
}

int DecodeBudget::Waiting() const {
  std::lock_guard lock(lock_);
  return waiting_;
}

DecodeBudget& DecodeBudget::Shared() {
  static DecodeBudget budget(kSharedBudgetBytes);
  return budget;
}

int ReductionStep(int Height, int WantedHeight) {
  if (WantedHeight <= 0 || Height <= WantedHeight) return 1;
  return std::max(1, Height / WantedHeight);
}

void ReadPictureReduced(const QString& path, int WantedHeight, TBitmap& out, int& width, int& height,
                        qint64& fileSize, const std::function<bool()>& Cancelled, DecodeBudget& Budget) {
  const PictureFormat* format = FindFormat(QFileInfo(path).suffix());
  if (!format) throw EPictureError(QStringLiteral("Unknown file extension"));
  const QFileInfo info(path);
  if (!info.isFile()) Fail(path, QStringLiteral("the file does not exist"));
  if (Asked(Cancelled)) Stop(path);
  fileSize = info.size();
  width = height = 0;
  const QByteArray codec = format->Codec ? QByteArray(format->Codec) : QByteArray();
  if (format->Reader == PictureReader::Jpeg) {
    // The JPEG layer reduces by itself, to no fewer rows than WantedHeight.
    ReadPicture(path, out, width, height, fileSize, std::max(0, WantedHeight));
    return;
  }
  if (codec == "png" && ReadPngRows(path, WantedHeight, out, width, height, Cancelled)) return;
  if (codec == "tiff" && ReadTiffStrips(path, WantedHeight, out, width, height, Cancelled)) return;
  ReadWholeReduced(path, *format, WantedHeight, out, width, height, fileSize, Cancelled, Budget);
}

}  // namespace velmora
