#include "foundations/Jpeg_IO.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "foundations/PictureFormats.h"
#include "platform/ijl/Ijl.h"

namespace velmora {
namespace {

const char* const kWriteError = "Error writing JPEG to file";
const char* const kFormatError = "Cannot save bitmap as JPEG with specified PixelFormat";
// Markers and tables alone take several hundred bytes, so a small picture's JPEG can be
// larger than its pixels.
const qint64 kHeaderRoom = 4096;

// One layer record for the length of one operation.
class IjlRecord {
 public:
  IjlRecord() { ijlInit(&props_); }
  ~IjlRecord() { ijlFree(&props_); }
  IjlRecord(const IjlRecord&) = delete;
  IjlRecord& operator=(const IjlRecord&) = delete;
  IjlProperties* operator->() { return &props_; }
  IjlProperties* get() { return &props_; }

 private:
  IjlProperties props_;
};

int ChannelCount(const TBitmap& bitmap) {
  switch (bitmap.PixelFormat()) {
    case pf8bit: return 1;
    case pf24bit: return 3;
    default: return 0;
  }
}

void PointAtPixels(IjlProperties* p, uchar* pixels, const TBitmap& bitmap, int channels) {
  p->Pixels = pixels;
  p->PixelWidth = bitmap.Width();
  p->PixelHeight = -bitmap.Height();
  p->RowPadding = bitmap.BytesPerLine() - bitmap.Width() * channels;
  p->PixelChannels = channels;
  p->PixelColor = channels == 3 ? IJL_COLOR_BGR : IJL_COLOR_GREY;
}

// The file form and the stream form choose their reductions with different thresholds.
int Divisor(qint64 ratio, bool fileForm) {
  if (fileForm) return ratio >= 9 ? 8 : ratio >= 5 ? 4 : ratio >= 2 ? 2 : 1;
  return ratio >= 8 ? 8 : ratio >= 4 ? 4 : ratio >= 2 ? 2 : 1;
}

// Both readers decode from memory.
int ReadOperation(int divisor) {
  return divisor == 8   ? IJL_BUFFER_READ_EIGHTH
         : divisor == 4 ? IJL_BUFFER_READ_QUARTER
         : divisor == 2 ? IJL_BUFFER_READ_HALF
                        : IJL_BUFFER_READ_WHOLE;
}

// Second half of both readers: the record holds the JPEG's parameters, read from a buffer.
// fileForm chooses the file reader's reduction thresholds.
bool DecodeAt(TBitmap* bitmap, IjlProperties* p, bool allowFormatChange, int channels, int divisor) {
  if (p->JpegChannels != 1 && p->JpegChannels != 3) return false;
  if (allowFormatChange) channels = p->JpegChannels;
  // A picture narrower than the divisor would decode to nothing: reduce less.
  while (divisor > 1 && (p->JpegWidth / divisor == 0 || p->JpegHeight / divisor == 0)) divisor /= 2;
  const int width = p->JpegWidth / divisor, height = p->JpegHeight / divisor;
  if (width <= 0 || height <= 0 || width > IJL_MAX_SIDE || height > IJL_MAX_SIDE) return false;
  const qint64 rowBytes = (qint64(width) * channels + 3) / 4 * 4;
  if (rowBytes * height > IJL_MAX_BITMAP_BYTES) return false;

  const TPixelFormat format = channels == 3 ? pf24bit : pf8bit;
  if (bitmap->Image().isNull() || bitmap->Width() != width || bitmap->Height() != height ||
      bitmap->PixelFormat() != format)
    bitmap->Assign(TBitmap(width, height, format));
  if (bitmap->Image().isNull()) return false;
  if (format == pf8bit) bitmap->Image().setColorTable(GreyPalette());
  PointAtPixels(p, bitmap->Image().bits(), *bitmap, channels);
  if (ijlRead(p, ReadOperation(divisor)) < 0) return false;
  bitmap->Changed();
  return true;
}

bool DecodeInto(TBitmap* bitmap, IjlProperties* p, bool fileForm, bool allowFormatChange, int channels,
                int wantedHeight) {
  if (wantedHeight <= 0) return false;
  const qint64 ratio = fileForm ? qint64(quint32(p->JpegHeight) / quint32(wantedHeight))
                                : qint64(p->JpegHeight / wantedHeight);
  return DecodeAt(bitmap, p, allowFormatChange, channels, Divisor(ratio, fileForm));
}

// Points the record at Stream and reads its parameters; a failure shows as zero channels
// when decoding.
void ReadStreamParams(IjlRecord& record, const QByteArray& Stream, int& Width, int& Height) {
  // The layer only reads the buffer.
  record->JpegBuffer = reinterpret_cast<unsigned char*>(const_cast<char*>(Stream.constData()));
  record->JpegSize = Stream.size();
  ijlRead(record.get(), IJL_BUFFER_READ_PARAMS);
  Width = record->JpegWidth;
  Height = record->JpegHeight;
}

int WritableChannels(const TBitmap& bitmap) {
  const int channels = ChannelCount(bitmap);
  if (channels == 0) throw EJpegInvalidOperation(kFormatError);
  return channels;
}

void DescribeOutput(IjlProperties* p, const TBitmap& bitmap, int channels, int quality) {
  // The layer only reads the pixels; a shared image must not be copied for that.
  PointAtPixels(p, const_cast<uchar*>(bitmap.Image().constBits()), bitmap, channels);
  p->JpegWidth = bitmap.Width();
  p->JpegHeight = bitmap.Height();
  p->JpegChannels = 3;
  p->JpegColor = IJL_COLOR_YCBCR;
  p->Quality = quality;
}

// A temporary file beside the target that replaces it only on Commit, so a failed write
// never leaves a truncated picture. Created with mode 0666 so the umask applies as for any
// new file; an existing target's permissions are kept.
class TempBeside {
 public:
  explicit TempBeside(const QString& target) : target_(QFile::encodeName(target)) {
    for (int attempt = 0; attempt < 16; ++attempt) {
      name_ = target_ + '.' + QByteArray::number(QRandomGenerator::global()->generate() % 2176782336u, 36) + ".tmp";
      const int fd = ::open(name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        ::close(fd);
        created_ = true;
        break;
      }
      if (errno != EEXIST) break;
    }
    struct stat info;
    if (created_ && ::stat(target_.constData(), &info) == 0 && S_ISREG(info.st_mode))
      ::chmod(name_.constData(), info.st_mode & 07777);
  }
  ~TempBeside() {
    if (created_ && !committed_) ::unlink(name_.constData());
  }
  TempBeside(const TempBeside&) = delete;
  TempBeside& operator=(const TempBeside&) = delete;

  bool Created() const { return created_; }
  const char* Name() const { return name_.constData(); }
  bool Commit() {
    committed_ = ::rename(name_.constData(), target_.constData()) == 0;
    return committed_;
  }

 private:
  QByteArray target_;
  QByteArray name_;
  bool created_ = false;
  bool committed_ = false;
};

bool WriteJpegFile(TBitmap* bitmap, const QString& fileName, int quality) {
  if (!bitmap) return false;
  const int channels = WritableChannels(*bitmap);
  TempBeside temp(fileName);
  if (!temp.Created()) return false;
  IjlRecord record;
  DescribeOutput(record.get(), *bitmap, channels, quality);
  record->JpegFileName = temp.Name();
  return ijlWrite(record.get(), IJL_FILE_WRITE_WHOLE) == IJL_OK && temp.Commit();
}

}  // namespace

int JpegFileDivisor(int JpegHeight, int WantedHeight) {
  if (JpegHeight <= 0 || WantedHeight <= 0) return 1;
  return Divisor(qint64(JpegHeight / WantedHeight), true);
}

bool LoadJpegFile(TBitmap* Bitmap, const QString& FileName, bool AllowFormatChange, int WantedHeight, int& Width,
                  int& Height, qint64& SizeBytes) {
  if (!Bitmap) return false;
  const int channels = ChannelCount(*Bitmap);
  if (channels == 0 && !AllowFormatChange) return false;
  // Read whole by the picture readers' own opener: only a regular file, and no larger than
  // the largest picture we would decode from it.
  QByteArray bytes;
  try {
    bytes = ReadPictureFile(FileName, kMaxPictureBytes);
  } catch (const Exception&) {
    return false;
  }
  IjlRecord record;
  // The layer only reads the buffer.
  record->JpegBuffer = reinterpret_cast<unsigned char*>(bytes.data());
  record->JpegSize = bytes.size();
  ijlRead(record.get(), IJL_BUFFER_READ_PARAMS);  // a failure shows as zero channels below
  Width = record->JpegWidth;
  Height = record->JpegHeight;
  SizeBytes = bytes.size();
  return DecodeInto(Bitmap, record.get(), true, AllowFormatChange, channels, WantedHeight);
}

bool LoadJpegStream(TBitmap* Bitmap, const QByteArray* Stream, bool AllowFormatChange, int WantedHeight, int& Width,
                    int& Height, qint64& SizeBytes) {
  if (!Bitmap || !Stream) return false;
  const int channels = ChannelCount(*Bitmap);
  if (channels == 0 && !AllowFormatChange) {
    Width = 0;
    Height = 0;
    return false;
  }
  IjlRecord record;
  ReadStreamParams(record, *Stream, Width, Height);
  SizeBytes = Stream->size();
  return DecodeInto(Bitmap, record.get(), false, AllowFormatChange, channels, WantedHeight);
}

int JpegScaleForDrawing(QSize Full, QSize Drawn) {
  if (Drawn.width() <= 0 || Drawn.height() <= 0) return 1;
  for (int divisor : {8, 4, 2})
    if (Full.width() / divisor >= Drawn.width() && Full.height() / divisor >= Drawn.height()) return divisor;
  return 1;
}

bool LoadJpegStreamForDrawing(TBitmap* Bitmap, const QByteArray* Stream, QSize Drawn, int& Width, int& Height) {
  if (!Bitmap || !Stream) return false;
  IjlRecord record;
  ReadStreamParams(record, *Stream, Width, Height);
  Bitmap->SetPixelFormat(pf24bit);
  return DecodeAt(Bitmap, record.get(), false, 3, JpegScaleForDrawing(QSize(Width, Height), Drawn));
}

bool LoadJpegStream(TBitmap* Bitmap, const QByteArray* Stream, int WantedHeight) {
  int width = 0, height = 0;
  qint64 size = 0;
  return LoadJpegStream(Bitmap, Stream, false, WantedHeight, width, height, size);
}

bool SaveJpegFile(TBitmap* Bitmap, const QString& FileName, int Quality) {
  bool written = false;
  try {
    written = WriteJpegFile(Bitmap, FileName, Quality);
  } catch (const std::exception&) {
    written = false;
  }
  if (!written) throw EFileError(kWriteError);
  return true;
}

bool SaveJpegStream(TBitmap* Bitmap, QByteArray* Stream, int Quality) {
  if (!Bitmap || !Stream) return false;
  const int channels = WritableChannels(*Bitmap);
  IjlRecord record;
  DescribeOutput(record.get(), *Bitmap, channels, Quality);
  try {
    // Room for the headers first; should the JPEG still not fit, once more at the size
    // the layer reports.
    qint64 capacity = Bitmap->ImageSize() + kHeaderRoom;
    for (int attempt = 0; attempt < 2; ++attempt) {
      Stream->resize(capacity);
      record->JpegBuffer = reinterpret_cast<unsigned char*>(Stream->data());
      record->JpegSize = capacity;
      const int result = ijlWrite(record.get(), IJL_BUFFER_WRITE_WHOLE);
      if (result == IJL_BUFFER_TOO_SMALL) {
        capacity = record->BytesNeeded;
        continue;
      }
      Stream->resize(record->BytesWritten);
      return result == IJL_OK;
    }
  } catch (const std::bad_alloc&) {
  }
  Stream->clear();
  return false;
}

}  // namespace velmora
