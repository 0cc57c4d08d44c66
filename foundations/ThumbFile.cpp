#include "foundations/ThumbFile.h"

#include "foundations/Jpeg_IO.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QDir>
#include <QTemporaryFile>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <utility>
#include <sys/file.h>
#include <unistd.h>

namespace velmora {

std::mutex ThumbFileLock;

namespace {

constexpr quint32 Magic = 0x6751AFFE;
constexpr qint64 FileHeaderSize = 24;
constexpr qint64 RecordHeaderSize = 60;
constexpr qint32 InfoHeaderSize = 40;
constexpr qint64 JtfRecordHeaderSize = 16;
constexpr int JpegQuality = 80;
// Asking for at least the largest record height makes the decoder never reduce a thumbnail.
constexpr int JpegWantedHeight = TThumbFile::MaxThumbSide;
// Records that cannot be decoded from a ".jtf" keep their place as a small grey picture.
constexpr int PlaceholderWidth = 32, PlaceholderHeight = 24;
constexpr qint64 CopyChunk = qint64(4) << 20;
// Short records a compaction gathers for one write: few enough bytes to stay in the
// processor's cache from the reads that fill the buffer to the write that empties it (a
// buffer of 4 MB made the copy half as fast again).
constexpr qint64 GatherBytes = qint64(256) << 10;
// A compaction hands what it wrote to the disk every so many bytes, so that the writing
// overlaps the copying instead of all of it waiting for the final sync.
constexpr qint64 WritebackStep = qint64(8) << 20;

using Guard = std::lock_guard<std::mutex>;

qint32 GetI32(const char* p) { return qFromLittleEndian<qint32>(p); }
void PutI32(char* p, qint32 v) { qToLittleEndian(v, p); }
void PutI16(char* p, qint16 v) { qToLittleEndian(v, p); }

qint64 RowStride(int width) { return (qint64(width) * 3 + 3) & ~qint64(3); }

QString SystemError(const QString& name) { return name + ": " + QString::fromLocal8Bit(std::strerror(errno)); }

void SeekTo(QFile& file, qint64 pos, const QString& name) {
  if (!file.seek(pos)) throw EFileError(name + ": " + file.errorString());
}

void ReadExact(QFile& file, char* data, qint64 size, const QString& name) {
  while (size > 0) {
    qint64 n = file.read(data, size);
    if (n < 0) throw EFileError(name + ": " + file.errorString());
    if (n == 0) throw EFileError(name + ": unexpected end of file");
    data += n;
    size -= n;
  }
}

void ReadExactAt(QFile& file, qint64 pos, char* data, qint64 size, const QString& name) {
  while (size > 0) {
    const ssize_t n = ::pread(file.handle(), data, size_t(size), off_t(pos));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EFileError(SystemError(name));
    if (n == 0) throw EFileError(name + ": unexpected end of file");
    data += n;
    pos += n;
    size -= n;
  }
}

void WriteExact(QFile& file, const char* data, qint64 size, const QString& name) {
  while (size > 0) {
    qint64 n = file.write(data, size);
    if (n <= 0) throw EFileError(name + ": " + file.errorString());
    data += n;
    size -= n;
  }
}

void WriteAt(QFile& file, qint64 pos, const QByteArray& bytes, const QString& name) {
  SeekTo(file, pos, name);
  WriteExact(file, bytes.constData(), bytes.size(), name);
}

QByteArray FileHeader(qint32 size, qint32 count, qint32 reserved) {
  QByteArray header(FileHeaderSize, '\0');
  PutI32(header.data(), qint32(Magic));
  PutI32(header.data() + 4, size);
  PutI32(header.data() + 8, count);
  PutI32(header.data() + 12, reserved);
  return header;
}

// The header keeps 32-bit sizes; a store past 4 GiB records the largest it can (never read).
qint32 SizeField(qint64 size) { return qint32(quint32(std::min<qint64>(size, 0xFFFFFFFF))); }

// A record as it goes to the file: header, DIB info header, reserved word, bottom-up rows
// with zeroed padding.
QByteArray BuildRecord(const TBitmap& bitmap, int a, int b, int tag, int jtfIndex) {
  const int w = bitmap.Width(), h = bitmap.Height();
  const qint64 stride = RowStride(w), imageSize = stride * h;
  QByteArray record(RecordHeaderSize + imageSize, '\0');
  char* p = record.data();
  PutI32(p, a);
  PutI32(p + 4, b);
  PutI32(p + 8, tag);
  PutI32(p + 12, jtfIndex);
  PutI32(p + 16, InfoHeaderSize);
  PutI32(p + 20, w);
  PutI32(p + 24, h);
  PutI16(p + 28, 1);
  PutI16(p + 30, 24);
  PutI32(p + 36, qint32(imageSize));
  char* rows = p + RecordHeaderSize;
  for (int y = 0; y < h; ++y)
    std::memcpy(rows + (h - 1 - y) * stride, bitmap.ScanLine(y), size_t(w) * 3);
  return record;
}

}  // namespace

// Width and height from a JPEG's frame header, so that no decoder allocates for a size
// that a damaged or hostile file merely claims.
bool JpegFrameSize(const QByteArray& jpeg, int& width, int& height) {
  const auto* p = reinterpret_cast<const uchar*>(jpeg.constData());
  const qsizetype n = jpeg.size();
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
  qsizetype pos = 2;
  while (pos + 4 <= n) {
    if (p[pos] != 0xFF) return false;
    uchar marker = p[pos + 1];
    if (marker == 0xFF) { ++pos; continue; }  // fill byte
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { pos += 2; continue; }
    qsizetype length = (qsizetype(p[pos + 2]) << 8) | p[pos + 3];
    if (length < 2) return false;
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 7 || pos + 9 > n) return false;
      height = (p[pos + 5] << 8) | p[pos + 6];
      width = (p[pos + 7] << 8) | p[pos + 8];
      return true;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // no frame before the scan
    pos += 2 + length;
  }
  return false;
}

namespace {

// A file written beside a target and renamed over it when complete, so that the target is
// either the old file or the whole new one. Its name is the target's with TempMarker and
// random characters appended, so that leftovers of a killed process can be told apart. Work goes through Handle(), an unbuffered
// handle that already holds the exclusive lock a read/write store keeps on its file; after
// Commit() that handle is the target's.
class Replacement {
 public:
  explicit Replacement(const QString& target)
      : target_(target), temp_(target + TThumbFile::TempMarker + "XXXXXX") {
    if (!temp_.open()) throw EFileError(temp_.fileTemplate() + ": " + temp_.errorString());
    handle_ = std::make_unique<QFile>(temp_.fileName());
    if (!handle_->open(QIODevice::ReadWrite | QIODevice::Unbuffered))
      throw EFileError(temp_.fileName() + ": " + handle_->errorString());
    if (::flock(handle_->handle(), LOCK_EX | LOCK_NB) != 0) throw EFileError(SystemError(temp_.fileName()));
  }

  QFile& Handle() { return *handle_; }
  // Lets the handle stand in as a store's file for a while; it must be back before Commit.
  std::unique_ptr<QFile>& Owner() { return handle_; }
  QString Name() const { return temp_.fileName(); }

  std::unique_ptr<QFile> Commit() {
    if (::fdatasync(handle_->handle()) != 0) throw EFileError(SystemError(temp_.fileName()));
    QFileInfo old(target_);
    QFile::Permissions permissions = old.exists() ? old.permissions()
        : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
    handle_->setPermissions(permissions);
    if (::rename(QFile::encodeName(temp_.fileName()).constData(), QFile::encodeName(target_).constData()) != 0)
      throw EFileError(SystemError(target_));
    temp_.setAutoRemove(false);
    return std::move(handle_);
  }

 private:
  QString target_;
  QTemporaryFile temp_;
  std::unique_ptr<QFile> handle_;
};

// The rename replaces the file a link points to, not the link.
QString ResolvedPath(const QString& path) {
  QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? path : canonical;
}

struct JtfRecord {
  qint64 Offset = 0;  // of the JPEG bytes
  qint32 A = 0, B = 0, Tag = 0;
  qint64 Length = 0;
};

// Walks a ".jtf" file's record headers. Returns false when the file is not one (magic,
// count, a record running past the end); with `prefix` the walk just stops at the first
// damaged record and returns what it found before.
bool WalkJtf(QFile& file, std::vector<JtfRecord>& records, bool prefix) {
  records.clear();
  const qint64 total = file.size();
  char header[FileHeaderSize];
  if (total < FileHeaderSize || !file.seek(0) || file.read(header, FileHeaderSize) != FileHeaderSize) return false;
  if (quint32(GetI32(header)) != Magic) return false;
  const qint64 count = GetI32(header + 8);
  if (count < 0) return false;
  records.reserve(size_t(std::min(count, (total - FileHeaderSize) / JtfRecordHeaderSize)));
  qint64 pos = FileHeaderSize;
  for (qint64 k = 0; k < count; ++k) {
    char head[JtfRecordHeaderSize];
    if (total - pos < JtfRecordHeaderSize || !file.seek(pos) || file.read(head, JtfRecordHeaderSize) != JtfRecordHeaderSize)
      return prefix;
    JtfRecord r;
    r.A = GetI32(head);
    r.B = GetI32(head + 4);
    r.Tag = GetI32(head + 8);
    r.Length = GetI32(head + 12);
    r.Offset = pos + JtfRecordHeaderSize;
    if (r.Length < 0 || r.Length > total - r.Offset) return prefix;
    records.push_back(r);
    pos = r.Offset + r.Length;
  }
  return true;
}

// A record as AppendRecord takes it: checked, made 24-bit and laid out.
QByteArray CheckedRecord(TBitmap* bitmap, int a, int b, int tag, int jtfIndex) {
  if (!bitmap) throw Exception("AddThumb: Bitmap must be created.");
  // An empty or oversized record would end the walk when the store is next opened and
  // take every later record with it.
  if (bitmap->Empty()) throw Exception("AddThumb: Bitmap must not be empty.");
  if (bitmap->Width() > TThumbFile::MaxThumbSide || bitmap->Height() > TThumbFile::MaxThumbSide)
    throw Exception(QString("AddThumb: Bitmap must not be larger than %1 x %1 pixels.").arg(TThumbFile::MaxThumbSide));
  bitmap->SetPixelFormat(pf24bit);
  return BuildRecord(*bitmap, a, b, tag, jtfIndex);
}

// A ".jtf" record's JPEG into a 24-bit bitmap at full size; false when it cannot be one.
bool DecodeThumb(const QByteArray& jpeg, TBitmap& bitmap) {
  int width = 0, height = 0;
  if (!JpegFrameSize(jpeg, width, height)) return false;
  if (width <= 0 || width > TThumbFile::MaxThumbSide || height <= 0 || height > TThumbFile::MaxThumbSide) return false;
  try {
    if (!LoadJpegStream(&bitmap, &jpeg, JpegWantedHeight)) return false;
  } catch (const Exception&) {
    return false;
  }
  return bitmap.PixelFormat() == pf24bit && !bitmap.Empty() && bitmap.Width() <= TThumbFile::MaxThumbSide &&
         bitmap.Height() <= TThumbFile::MaxThumbSide;
}

QByteArray JtfRecordBytes(qint32 a, qint32 b, qint32 tag, const QByteArray& jpeg) {
  QByteArray out(JtfRecordHeaderSize, '\0');
  PutI32(out.data(), a);
  PutI32(out.data() + 4, b);
  PutI32(out.data() + 8, tag);
  PutI32(out.data() + 12, qint32(jpeg.size()));
  return out + jpeg;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Opening and closing

TThumbFile::TThumbFile(const QString& FileName, bool ReadOnly) : fileName_(FileName), readOnly_(ReadOnly) {
  Open();
}

bool TThumbFile::HeldForWriting(const QString& FileName) {
  QFile file;
  QString why;
  if (!OpenRegularFile(file, FileName, std::numeric_limits<qint64>::max(), why, QIODevice::ReadOnly)) return false;
  if (::flock(file.handle(), LOCK_EX | LOCK_NB) == 0) {
    ::flock(file.handle(), LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

void TThumbFile::Open() {
  Guard guard(ThumbFileLock);
  const bool exists = QFile::exists(fileName_);
  if (readOnly_ && !exists) throw Exception("File does not exist");
  file_ = std::make_unique<QFile>();
  QIODevice::OpenMode mode = (readOnly_ ? QIODevice::ReadOnly : QIODevice::ReadWrite) | QIODevice::Unbuffered;
  QString why;
  FdRefusal refused = FdRefusal::None;
  // A FIFO in the store's place would hold the opener in open() for ever, a device or a
  // folder is no store either: to a reader the store is missing, a writer cannot make it.
  if (!OpenRegularFile(*file_, fileName_, std::numeric_limits<qint64>::max(), why, mode, &refused)) {
    if (readOnly_ && refused == FdRefusal::NotRegular) throw Exception("File does not exist");
    throw EFileError(fileName_ + ": " + why);
  }
  // Read-only objects take no lock, so they coexist with the one read/write object.
  if (!readOnly_ && ::flock(file_->handle(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) throw Exception(fileName_ + " is already open for writing by another thumb store");
    throw EFileError(SystemError(fileName_));
  }
  if (!readOnly_) RemoveLeftovers();
  if (!exists && file_->size() == 0) WriteAt(*file_, 0, FileHeader(qint32(FileHeaderSize), 0, 0), fileName_);

  const qint64 fileSize = file_->size();
  char header[FileHeaderSize];
  if (fileSize < FileHeaderSize) throw Exception(fileName_ + " is not a valid thumb file");
  SeekTo(*file_, 0, fileName_);
  ReadExact(*file_, header, FileHeaderSize, fileName_);
  if (quint32(GetI32(header)) != Magic) throw Exception(fileName_ + " is not a valid thumb file");
  StartWalk(fileSize, GetI32(header + 8));
  diskSizeField_ = GetI32(header + 4);
  diskCount_ = GetI32(header + 8);
  WalkLocked(OpenedRecords);
}

// Only the holder of the write lock gets here, so no other process is still writing these.
void TThumbFile::RemoveLeftovers() const {
  const QFileInfo store(ResolvedPath(fileName_));
  QDir folder = store.absoluteDir();
  const QString base = store.completeBaseName();
  const QStringList patterns = {base + ".tfl" + TempMarker + "*", base + ".jtf" + TempMarker + "*",
                                store.fileName() + TempMarker + "*"};
  const QDir::Filters filter = QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive;
  for (const QFileInfo& leftover : folder.entryInfoList(patterns, filter))
    if (!leftover.isSymLink()) QFile::remove(leftover.absoluteFilePath());
}

bool TThumbFile::ParseRecordHeader(const char* Bytes, RecordHeader& Header) {
  Header.A = GetI32(Bytes);
  Header.B = GetI32(Bytes + 4);
  Header.Tag = GetI32(Bytes + 8);
  Header.JtfIndex = GetI32(Bytes + 12);
  const qint32 infoSize = GetI32(Bytes + 16);
  const qint32 width = GetI32(Bytes + 20), height = GetI32(Bytes + 24);
  const quint16 bits = qFromLittleEndian<quint16>(Bytes + 30);
  const quint32 imageSize = qFromLittleEndian<quint32>(Bytes + 36);
  if (infoSize != InfoHeaderSize || bits != 24) return false;
  if (width <= 0 || width > MaxThumbSide || height <= 0 || height > MaxThumbSide) return false;
  if (imageSize != RowStride(width) * height) return false;
  Header.Width = width;
  Header.Height = height;
  Header.ImageSize = imageSize;
  return true;
}

void TThumbFile::StartWalk(qint64 FileSize, qint64 HeaderCount) {
  ResetRecords();
  walk_.Limit = std::max<qint64>(0, std::min(HeaderCount, (FileSize - FileHeaderSize) / RecordHeaderSize));
  walk_.FileSize = FileSize;
  walk_.Next = FileHeaderSize;
  walk_.Done = walk_.Limit == 0;
  walk_.Trimmed = false;
  if (walk_.Done) EndWalkLocked();
}

void TThumbFile::WalkLocked(qint64 Records) {
  // Room for every record is taken once a walk goes past the first few: opening a large
  // store for a page's thumbnails then maps none, and a walk through it all copies none.
  constexpr qint64 kReserveAfter = 256;
  if (!walk_.Done && Records > kReserveAfter && offsets_.capacity() < size_t(walk_.Limit)) {
    offsets_.reserve(size_t(walk_.Limit));
    sizes_.reserve(size_t(walk_.Limit));
    tags_.reserve(size_t(walk_.Limit));
    diskTags_.reserve(size_t(walk_.Limit));
    shapes_.reserve(size_t(walk_.Limit));
  }
  char bytes[RecordHeaderSize];
  while (!walk_.Done && count_ < Records) {
    const qint64 pos = walk_.Next;
    RecordHeader header;
    // One positioned read a record; the first bad or cut record ends the store.
    bool whole = qint64(count_) < walk_.Limit && walk_.FileSize - pos >= RecordHeaderSize;
    if (whole) {
      ReadExactAt(*file_, pos, bytes, RecordHeaderSize, fileName_);
      whole = ParseRecordHeader(bytes, header) && walk_.FileSize - pos >= RecordHeaderSize + header.ImageSize;
    }
    if (!whole) {
      walk_.Done = true;
      EndWalkLocked();
      return;
    }
    const qint64 size = RecordHeaderSize + header.ImageSize;
    offsets_.push_back(pos);
    sizes_.push_back(size);
    tags_.push_back(header.Tag);
    diskTags_.push_back(header.Tag);
    shapes_.push_back({header.A, header.B, header.Width, header.Height});
    ++count_;
    walk_.Next = pos + size;
  }
}

// Records past the header's count were appended before a crash; new records must not land
// behind them, or the next open would take an orphan for the record the index names.
// A cut that fails is tried again before the next record is added, which fails with it.
void TThumbFile::EndWalkLocked() {
  const qint64 end = count_ > 0 ? offsets_.back() + sizes_.back() : FileHeaderSize;
  if (!readOnly_ && walk_.FileSize > end && !file_->resize(end))
    throw EFileError(fileName_ + ": " + file_->errorString());
  walk_.Trimmed = true;
}

void TThumbFile::ResetRecords() {
  walk_ = Walk();
  count_ = 0;
  offsets_.clear();
  sizes_.clear();
  tags_.clear();
  shapes_.clear();
  ForgetDiskState();
}

void TThumbFile::ForgetDiskState() {
  diskTags_.clear();
  diskSizeField_ = -1;
  diskCount_ = -1;
}

TThumbFile::~TThumbFile() {
  WaitForOldFile();
  if (!file_) return;
  if (!readOnly_) {
    try {
      Guard guard(ThumbFileLock);
      WriteHeaderAndTagsLocked();
    } catch (const Exception&) {
      // Nothing to report to from a destructor; the records themselves are on disk.
    }
  }
  file_->close();
}

// Writes only what differs from the file: a store opened and closed without a change is
// not written at all, and one whose few tags changed costs a few small writes.
void TThumbFile::WriteHeaderAndTagsLocked() {
  const qint32 sizeField = SizeField(file_->size());
  // Records are added only to a walked store: one not walked to its end is as long as its
  // header says, and only tags of the records read so far can have changed.
  if (walk_.Done && (sizeField != diskSizeField_ || count_ != diskCount_)) {
    QByteArray head(12, '\0');
    PutI32(head.data(), qint32(Magic));
    PutI32(head.data() + 4, sizeField);
    PutI32(head.data() + 8, count_);
    WriteAt(*file_, 0, head, fileName_);
    diskSizeField_ = sizeField;
    diskCount_ = count_;
  }
  QByteArray tag(4, '\0');
  for (int i = 0; i < count_; ++i) {
    const size_t k = size_t(i);
    if (k < diskTags_.size() && diskTags_[k] == tags_[k]) continue;
    PutI32(tag.data(), tags_[k]);
    WriteAt(*file_, offsets_[k] + 8, tag, fileName_);
  }
  diskTags_ = tags_;
}

// ---------------------------------------------------------------------------------------
// Records

int TThumbFile::AppendRecord(TBitmap* Bitmap, int A, int B, int Tag, int JtfIndex) {
  if (readOnly_) return -1;
  const QByteArray record = CheckedRecord(Bitmap, A, B, Tag, JtfIndex);
  Guard guard(ThumbFileLock);
  return AppendRecordLocked(record, Tag);
}

int TThumbFile::AppendRecordLocked(const QByteArray& record, int Tag) {
  FinishWalkLocked();
  if (!walk_.Trimmed) EndWalkLocked();
  const qint64 pos = file_->size();
  try {
    WriteAt(*file_, pos, record, fileName_);
  } catch (const Exception&) {
    file_->resize(pos);  // a torn record would hide every later one
    throw;
  }
  offsets_.push_back(pos);
  sizes_.push_back(record.size());
  tags_.push_back(Tag);
  RecordHeader header;
  if (shapes_.size() + 1 == tags_.size() && ParseRecordHeader(record.constData(), header))
    shapes_.push_back({header.A, header.B, header.Width, header.Height});
  else
    shapes_.clear();  // unknown from here on: asked of the file
  return count_++;
}

int TThumbFile::AddThumbWithInfo(TBitmap* Bitmap, int A, int B, int Tag) {
  return AppendRecord(Bitmap, A, B, Tag, -1);
}

int TThumbFile::AddThumb(TBitmap* Bitmap) { return AddThumbWithInfo(Bitmap, 0, 0, 0); }

void TThumbFile::CheckIndex(int Index) {
  if (Index >= count_) WalkLocked(qint64(Index) + 1);
  if (Index < 0 || Index >= count_) throw Exception("Thumb index out of bounds");
}

TThumbFile::RecordHeader TThumbFile::ReadRecordHeaderLocked(int Index) {
  CheckIndex(Index);
  char bytes[RecordHeaderSize];
  SeekTo(*file_, offsets_[size_t(Index)], fileName_);
  ReadExact(*file_, bytes, RecordHeaderSize, fileName_);
  RecordHeader header;
  if (!ParseRecordHeader(bytes, header) || RecordHeaderSize + header.ImageSize != sizes_[size_t(Index)])
    throw Exception(fileName_ + " is not a valid thumb file");
  return header;
}

// The record's pixels read straight into an image of the right layout (rows of BGR888 are
// padded to 4 bytes like the file's), then turned top-down in place.
QImage TThumbFile::ReadPixelsLocked(int Index, RecordHeader& Header) {
  Header = ReadRecordHeaderLocked(Index);
  QImage image(Header.Width, Header.Height, QImage::Format_BGR888);
  if (image.isNull() || image.sizeInBytes() != Header.ImageSize)
    throw Exception(fileName_ + ": not enough memory for a thumbnail");
  ReadExact(*file_, reinterpret_cast<char*>(image.bits()), Header.ImageSize, fileName_);
  image.mirror(false, true);
  return image;
}

void TThumbFile::GetThumb(TBitmap* Bitmap, int Index) {
  int a, b, tag;
  GetThumbWithInfo(Bitmap, Index, a, b, tag);
}

void TThumbFile::GetThumbWithInfo(TBitmap* Bitmap, int Index, int& A, int& B, int& Tag) {
  if (!Bitmap) throw Exception("GetThumb: Bitmap must have been created.");
  RecordHeader header;
  {
    Guard guard(ThumbFileLock);
    Bitmap->Image() = ReadPixelsLocked(Index, header);
    Tag = tags_[size_t(Index)];
  }
  A = header.A;
  B = header.B;
  Bitmap->Changed();
}

void TThumbFile::DrawThumb(QPainter& Canvas, int Index, const QRect& Rect) {
  RecordHeader header;
  QImage image;
  {
    Guard guard(ThumbFileLock);
    image = ReadPixelsLocked(Index, header);
  }
  Canvas.save();
  Canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
  Canvas.drawImage(Rect, image);
  Canvas.restore();
}

void TThumbFile::GetThumbInfo(int Index, int& A, int& B) {
  Guard guard(ThumbFileLock);
  RecordHeader header = ReadRecordHeaderLocked(Index);
  A = header.A;
  B = header.B;
}

QRect TThumbFile::GetThumbRect(int Index) {
  Guard guard(ThumbFileLock);
  RecordHeader header = ReadRecordHeaderLocked(Index);
  return QRect(0, 0, header.Width, header.Height);
}

qint64 TThumbFile::GetRecordSize(int Index) {
  Guard guard(ThumbFileLock);
  CheckIndex(Index);
  return sizes_[size_t(Index)];
}

int TThumbFile::GetTag(int Index) {
  Guard guard(ThumbFileLock);
  CheckIndex(Index);
  return tags_[size_t(Index)];
}

void TThumbFile::GetTagsAndSizes(std::vector<int>& Tags, std::vector<qint64>& Sizes) {
  Guard guard(ThumbFileLock);
  FinishWalkLocked();
  Tags.assign(tags_.begin(), tags_.begin() + count_);
  Sizes.assign(sizes_.begin(), sizes_.begin() + count_);
}

bool TThumbFile::WalkToEnd(const std::atomic<bool>* Stop) {
  // About 2 ms of reading a step at most: painting waits no longer than that for the lock.
  constexpr qint64 step = 512;
  for (;;) {
    if (Stop && Stop->load(std::memory_order_relaxed)) return false;
    Guard guard(ThumbFileLock);
    if (walk_.Done) return true;
    WalkLocked(qint64(count_) + step);
  }
}

void TThumbFile::ChangeTags(
    const std::function<void(std::vector<int>& Tags, const std::vector<qint64>& Sizes, qint64 FileSize)>& Change) {
  if (readOnly_) return;
  Guard guard(ThumbFileLock);
  FinishWalkLocked();
  std::vector<int> tags(tags_.begin(), tags_.begin() + count_);
  const std::vector<qint64> sizes(sizes_.begin(), sizes_.begin() + count_);
  Change(tags, sizes, file_->size());
  // Only the tags: a Change that added or lost some is a fault of the caller.
  if (tags.size() != size_t(count_)) throw Exception("ChangeTags: the number of tags changed");
  std::copy(tags.begin(), tags.end(), tags_.begin());
}

void TThumbFile::SetTag(int Index, int Value) {
  if (readOnly_) return;
  Guard guard(ThumbFileLock);
  CheckIndex(Index);
  tags_[size_t(Index)] = Value;
}

qint64 TThumbFile::GetFileSize() {
  Guard guard(ThumbFileLock);
  if (file_ && file_->isOpen()) FinishWalkLocked();
  return file_ && file_->isOpen() ? file_->size() : 0;
}

int TThumbFile::Count() {
  Guard guard(ThumbFileLock);
  FinishWalkLocked();
  return count_;
}

TThumbFile::RecordInfo TThumbFile::GetRecordInfo(int Index) {
  Guard guard(ThumbFileLock);
  CheckIndex(Index);
  RecordInfo info;
  info.Tag = tags_[size_t(Index)];
  // Records never change but for their tags: what the walk or the append saw still holds.
  if (shapes_.size() == size_t(count_)) {
    const RecordShape& shape = shapes_[size_t(Index)];
    info.Width = shape.Width;
    info.Height = shape.Height;
    info.A = shape.A;
    info.B = shape.B;
    return info;
  }
  const RecordHeader header = ReadRecordHeaderLocked(Index);
  info.Width = header.Width;
  info.Height = header.Height;
  info.A = header.A;
  info.B = header.B;
  return info;
}

// Only the header: a record's tag as appended is in the record itself, and a later change
// of a tag (a cache age) may be lost with a killed process without harm.
void TThumbFile::Flush() {
  if (readOnly_) return;
  Guard guard(ThumbFileLock);
  // Nothing was added to a store not walked to its end: its header already holds.
  if (!file_ || !file_->isOpen() || !walk_.Done) return;
  const qint32 sizeField = SizeField(file_->size());
  // The header already says this: nothing to write or to wait for.
  if (sizeField == diskSizeField_ && count_ == diskCount_) return;
  QByteArray head(8, '\0');
  PutI32(head.data(), sizeField);
  PutI32(head.data() + 4, count_);
  WriteAt(*file_, 4, head, fileName_);
  if (::fdatasync(file_->handle()) != 0) throw EFileError(SystemError(fileName_));
  diskSizeField_ = sizeField;
  diskCount_ = count_;
}

// ---------------------------------------------------------------------------------------
// Compaction

struct TThumbFile::CompactState {
  std::unique_ptr<Replacement> Temp;
  qint64 TempSize = FileHeaderSize;
  int Next = 0;  // first store record not yet in the temporary file
  std::vector<qint64> NewOffsets, NewSizes;
};

// Copies the records appended since the last look, header and pixels, to the end of the
// temporary file.
void TThumbFile::CatchUpLocked(CompactState& State) {
  if (State.Next >= count_) return;
  QFile& temp = State.Temp->Handle();
  const QString tempName = State.Temp->Name();
  QByteArray buffer;
  for (; State.Next < count_; ++State.Next) {
    const size_t i = size_t(State.Next);
    buffer.resize(sizes_[i]);
    SeekTo(*file_, offsets_[i], fileName_);
    ReadExact(*file_, buffer.data(), buffer.size(), fileName_);
    WriteAt(temp, State.TempSize, buffer, tempName);
    IndexMap.push_back(State.Next);
    State.NewOffsets.push_back(State.TempSize);
    State.NewSizes.push_back(sizes_[i]);
    State.TempSize += sizes_[i];
  }
  QByteArray head(8, '\0');
  PutI32(head.data(), SizeField(State.TempSize));
  PutI32(head.data() + 4, qint32(IndexMap.size()));
  WriteAt(temp, 4, head, tempName);
}

void TThumbFile::ReleaseOldFile(std::unique_ptr<QFile> Old) {
  // The old file is no longer in the folder: closing its last handle frees its pages and
  // blocks, which takes about as long as copying the kept records did. A worker closes a
  // copy of the handle; the one closed here is not the last.
  const int handle = ::dup(Old->handle());
  Old.reset();  // its lock stays with the copy until that closes
  if (handle < 0) return;
  WaitForOldFile();
  released_ = std::async(std::launch::async, [handle] { ::close(handle); });
}

void TThumbFile::WaitForOldFile() {
  if (released_.valid()) released_.get();
}

void TThumbFile::Compact(int Tag) {
  if (readOnly_) return;
  WaitForOldFile();
  auto fire = [](const std::function<void()>& event) { if (event) event(); };
  IndexMap.clear();
  CompactState state;
  std::vector<qint64> oldOffsets;
  try {
    // Scan: the lock is left between records so that painting and loader threads go on.
    {
      Guard guard(ThumbFileLock);
      FinishWalkLocked();
      state.Next = count_;
    }
    for (int i = 0; i < state.Next; ++i) {
      qint64 offset, size;
      {
        Guard guard(ThumbFileLock);
        if (tags_[size_t(i)] == Tag) continue;
        offset = offsets_[size_t(i)];
        size = sizes_[size_t(i)];
      }
      IndexMap.push_back(i);
      oldOffsets.push_back(offset);
      state.NewOffsets.push_back(state.TempSize);
      state.NewSizes.push_back(size);
      state.TempSize += size;
      fire(OnProgress);
    }

    fire(OnScanned);

    // Copy: runs of records that lie back to back in the old file go in big blocks, by
    // the kernel where it can (no trip through this process's memory); many small runs
    // are gathered into one write.
    state.Temp = std::make_unique<Replacement>(ResolvedPath(fileName_));
    QFile& temp = state.Temp->Handle();
    const QString tempName = state.Temp->Name();
    WriteAt(temp, 0, FileHeader(SizeField(state.TempSize), qint32(IndexMap.size()), 0), tempName);
    QByteArray buffer;
    qint64 used = 0;
    qint64 written = FileHeaderSize;  // where the next byte of the temporary file goes
    qint64 handedOver = 0;  // bytes of the temporary file handed to the disk
    auto writeBack = [&] {
      if (written - handedOver < WritebackStep) return;
      // Only a start: failures show in the sync before the swap.
      ::sync_file_range(temp.handle(), handedOver, written - handedOver, SYNC_FILE_RANGE_WRITE);
      handedOver = written;
    };
    auto flush = [&] {
      WriteAt(temp, written, QByteArray::fromRawData(buffer.constData(), used), tempName);
      written += used;
      used = 0;
      writeBack();
    };
    // Runs this long or longer go by the kernel; shorter ones are gathered in the buffer.
    constexpr qint64 kernelRun = 64 * 1024;
    bool kernelCopies = true;
    for (size_t j = 0; j < IndexMap.size();) {
      size_t last = j;
      while (last + 1 < IndexMap.size() && IndexMap[last + 1] == IndexMap[last] + 1) ++last;
      qint64 from = oldOffsets[j];
      qint64 bytes = oldOffsets[last] + state.NewSizes[last] - from;
      if (kernelCopies && bytes >= kernelRun) {
        flush();
        while (bytes > 0) {
          ssize_t n;
          {
            Guard guard(ThumbFileLock);
            loff_t in = from, out = written;
            n = ::copy_file_range(file_->handle(), &in, temp.handle(), &out, size_t(std::min(bytes, CopyChunk)), 0);
          }
          if (n > 0) {
            from += n;
            written += n;
            bytes -= n;
            writeBack();
            continue;
          }
          // Across file systems, or on one that cannot: the rest goes through the buffer.
          if (n == 0 || errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
            kernelCopies = false;
            break;
          }
          if (errno == EINTR) continue;
          throw EFileError(SystemError(tempName));
        }
      }
      if (bytes > 0 && buffer.isEmpty()) buffer.resize(std::min(GatherBytes, std::max<qint64>(state.TempSize, 1)));
      while (bytes > 0) {
        if (used == buffer.size()) flush();
        const qint64 n = std::min(bytes, buffer.size() - used);
        {
          Guard guard(ThumbFileLock);
          ReadExactAt(*file_, from, buffer.data() + used, n, fileName_);
        }
        used += n;
        from += n;
        bytes -= n;
      }
      fire(OnProgress);
      j = last + 1;
    }
    flush();
    fire(OnCopied);

    {
      Guard guard(ThumbFileLock);
      CatchUpLocked(state);
    }
    fire(OnProgress);
    fire(OnBeforeSwap);
    struct Hourglass {
      const std::function<void(bool)>& hook;
      explicit Hourglass(const std::function<void(bool)>& h) : hook(h) { if (hook) hook(true); }
      ~Hourglass() { if (hook) hook(false); }
    } hourglass(OnHourglass);
    fire(OnProgress);

    Guard guard(ThumbFileLock);
    // Records appended while the events ran would otherwise be lost with the old file.
    CatchUpLocked(state);
    std::unique_ptr<QFile> old = std::exchange(file_, state.Temp->Commit());
    ReleaseOldFile(std::move(old));
    ForgetDiskState();
    count_ = int(IndexMap.size());
    offsets_ = std::move(state.NewOffsets);
    sizes_ = std::move(state.NewSizes);
    std::vector<int> tags(IndexMap.size());
    std::vector<RecordShape> shapes;
    const bool shapesKnown = shapes_.size() == tags_.size();
    if (shapesKnown) shapes.resize(IndexMap.size());
    for (size_t j = 0; j < IndexMap.size(); ++j) {
      tags[j] = tags_[size_t(IndexMap[j])];
      if (shapesKnown) shapes[j] = shapes_[size_t(IndexMap[j])];
    }
    tags_ = std::move(tags);
    shapes_ = std::move(shapes);
    fire(OnAfterSwap);
  } catch (...) {
    // The old store is still open and whole; its record numbers still hold.
    IndexMap.clear();
    throw;
  }
}

// ---------------------------------------------------------------------------------------
// Packing and unpacking

void TThumbFile::SaveCompressed(const QString& JtfName) {
  std::vector<JtfRecord> old;
  QFile oldFile;
  QString why;
  if (OpenRegularFile(oldFile, JtfName, std::numeric_limits<qint64>::max(), why)) WalkJtf(oldFile, old, true);

  Replacement out(ResolvedPath(JtfName));
  QFile& file = out.Handle();
  const int n = Count();
  QByteArray pending = FileHeader(0, n, 1);
  qint64 pos = 0;
  auto flush = [&] {
    WriteAt(file, pos, pending, out.Name());
    pos += pending.size();
    pending.clear();
  };
  for (int i = 0; i < n; ++i) {
    RecordHeader header;
    TBitmap bitmap;
    int tag;
    {
      Guard guard(ThumbFileLock);
      header = ReadRecordHeaderLocked(i);
      tag = tags_[size_t(i)];
    }
    const qint64 k = header.JtfIndex;
    // An old record is only taken when it is plainly the same thumbnail: record numbers of
    // the old file need not match this store's any more.
    if (k >= 0 && k < qint64(old.size()) && old[size_t(k)].A == header.A && old[size_t(k)].B == header.B) {
      QByteArray jpeg(old[size_t(k)].Length, Qt::Uninitialized);
      SeekTo(oldFile, old[size_t(k)].Offset, JtfName);
      ReadExact(oldFile, jpeg.data(), jpeg.size(), JtfName);
      pending += JtfRecordBytes(header.A, header.B, tag, jpeg);
    } else {
      GetThumb(&bitmap, i);
      QByteArray jpeg;
      if (!SaveJpegStream(&bitmap, &jpeg, JpegQuality))
        throw Exception(QString("%1: thumbnail %2 could not be compressed").arg(JtfName).arg(i));
      pending += JtfRecordBytes(header.A, header.B, tag, jpeg);
    }
    if (pending.size() >= CopyChunk) flush();
  }
  flush();
  oldFile.close();
  out.Commit();
}

void TThumbFile::LoadCompressed(const QString& JtfName) {
  Assert(!readOnly_, "LoadCompressed: the thumb store is read-only");
  Guard guard(ThumbFileLock);
  // What is put back on failure is the whole old store.
  FinishWalkLocked();
  QFile jtf;
  QString why;
  if (!OpenRegularFile(jtf, JtfName, std::numeric_limits<qint64>::max(), why)) throw EFileError(JtfName + ": " + why);
  // The whole file is checked before anything of the store goes, so that a damaged cache
  // costs the cache and nothing else.
  std::vector<JtfRecord> records;
  if (!WalkJtf(jtf, records, false)) throw Exception(JtfName + " is not a valid thumb file");
  QByteArray header(FileHeaderSize, '\0');
  SeekTo(jtf, 0, JtfName);
  ReadExact(jtf, header.data(), FileHeaderSize, JtfName);

  // The new content is built in a file of its own and swapped in whole; until then the
  // old file and tables stay, and they are put back if anything fails.
  Replacement temp(ResolvedPath(fileName_));
  WriteAt(temp.Handle(), 0, header, temp.Name());
  std::vector<qint64> oldOffsets = std::move(offsets_), oldSizes = std::move(sizes_);
  std::vector<int> oldTags = std::move(tags_);
  std::vector<RecordShape> oldShapes = std::move(shapes_);
  const int oldCount = count_;
  ResetRecords();
  std::swap(file_, temp.Owner());  // appends now go to the new file
  bool swappedBack = false;
  try {
    QByteArray jpeg;
    for (size_t k = 0; k < records.size(); ++k) {
      const JtfRecord& r = records[k];
      jpeg.resize(r.Length);
      SeekTo(jtf, r.Offset, JtfName);
      ReadExact(jtf, jpeg.data(), jpeg.size(), JtfName);
      TBitmap bitmap(1, 1, pf24bit);
      int tag = r.Tag, jtfIndex = int(k);
      if (!DecodeThumb(jpeg, bitmap)) {
        // Keeps the record numbers of the file; tag 0 lets the next compaction drop it.
        bitmap = TBitmap(PlaceholderWidth, PlaceholderHeight, pf24bit);
        bitmap.Fill(0x808080);
        tag = 0;
        jtfIndex = -1;
      }
      AppendRecordLocked(CheckedRecord(&bitmap, r.A, r.B, tag, jtfIndex), tag);
    }
    std::swap(file_, temp.Owner());
    swappedBack = true;
    file_ = temp.Commit();
    ForgetDiskState();
  } catch (...) {
    if (!swappedBack) std::swap(file_, temp.Owner());
    offsets_ = std::move(oldOffsets);
    sizes_ = std::move(oldSizes);
    tags_ = std::move(oldTags);
    shapes_ = std::move(oldShapes);
    count_ = oldCount;
    throw;
  }
}

}  // namespace velmora
