#include "foundations/ExifOrientation.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace velmora {

namespace {

// The camera segment of a JPEG is at most 64 KiB and comes right after the start marker
// (sometimes after a JFIF segment): the first bytes of the file hold it.
constexpr qsizetype kHeadBytes = 128 * 1024;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr uint16_t kLongType = 4;
// The tags that lead to a camera's thumbnail and the picture size it wrote.
constexpr uint16_t kExifDirectoryTag = 0x8769;
constexpr uint16_t kPixelXTag = 0xA002, kPixelYTag = 0xA003;
constexpr uint16_t kThumbOffsetTag = 0x0201, kThumbLengthTag = 0x0202;

// A TIFF structure (byte order mark, 42, directory offsets) within Data; every read is
// checked against its end.
class TiffView {
 public:
  explicit TiffView(QByteArrayView Data) : data_(Data) {}

  // The byte order and the first directory's offset; false when Data is no TIFF header.
  bool Header(uint32_t& FirstDirectory) {
    if (data_.size() < 8) return false;
    if (data_[0] == 'I' && data_[1] == 'I') little_ = true;
    else if (data_[0] == 'M' && data_[1] == 'M') little_ = false;
    else return false;
    uint16_t magic = 0;
    return U16(2, magic) && magic == 42 && U32(4, FirstDirectory);
  }

  enum class Lookup { Outside, Absent, Found };
  // Tag's entry in the directory at Offset: where it stands, its type and its count of
  // values. Outside when the directory (up to the entry) does not lie within Data.
  Lookup Entry(qint64 Offset, uint16_t Tag, qint64& At, uint16_t& Type, uint32_t& Count) const {
    uint16_t count = 0;
    if (!U16(Offset, count)) return Lookup::Outside;
    for (qint64 i = 0; i < count; ++i) {
      const qint64 entry = Offset + 2 + 12 * i;
      uint16_t tag = 0;
      if (!U16(entry, tag) || !U16(entry + 2, Type) || !U32(entry + 4, Count)) return Lookup::Outside;
      if (tag != Tag) continue;
      At = entry;
      return Lookup::Found;
    }
    return Lookup::Absent;
  }

  // The orientation in the directory at Offset: 1..8, 0 when absent or out of range, -1
  // when the directory does not lie within Data.
  int Orientation(qint64 Offset) const {
    qint64 at = 0;
    uint16_t type = 0, value = 0;
    uint32_t values = 0;
    const Lookup found = Entry(Offset, kOrientationTag, at, type, values);
    if (found == Lookup::Outside) return -1;
    if (found == Lookup::Absent || type != kShortType || values != 1 || !U16(at + 8, value)) return 0;
    return value >= 1 && value <= 8 ? value : 0;
  }

  // The value of Tag (a single SHORT or LONG) in the directory at Offset; false when the
  // directory holds none or does not lie within Data.
  bool Value(qint64 Offset, uint16_t Tag, uint32_t& Value) const {
    qint64 at = 0;
    uint16_t type = 0;
    uint32_t values = 0;
    if (Entry(Offset, Tag, at, type, values) != Lookup::Found || values != 1) return false;
    if (type == kShortType) {
      uint16_t v = 0;
      if (!U16(at + 8, v)) return false;
      Value = v;
      return true;
    }
    return type == kLongType && U32(at + 8, Value);
  }

  // The offset of the directory after the one at Offset (0: none).
  bool Next(qint64 Offset, uint32_t& Next) const {
    uint16_t count = 0;
    return U16(Offset, count) && U32(Offset + 2 + 12 * qint64(count), Next);
  }

  bool Little() const { return little_; }

 private:
  bool U16(qint64 At, uint16_t& Value) const {
    if (At < 0 || At + 2 > data_.size()) return false;
    const auto b0 = uint8_t(data_[At]), b1 = uint8_t(data_[At + 1]);
    Value = little_ ? uint16_t(b0 | b1 << 8) : uint16_t(b0 << 8 | b1);
    return true;
  }
  bool U32(qint64 At, uint32_t& Value) const {
    uint16_t a = 0, b = 0;
    if (!U16(At, a) || !U16(At + 2, b)) return false;
    Value = little_ ? uint32_t(a) | uint32_t(b) << 16 : uint32_t(a) << 16 | uint32_t(b);
    return true;
  }

  QByteArrayView data_;
  bool little_ = true;
};

int TiffOrientation(QByteArrayView Tiff) {
  TiffView view(Tiff);
  uint32_t first = 0;
  if (!view.Header(first)) return 0;
  return std::max(view.Orientation(first), 0);
}

// The TIFF structure of a JPEG's camera segment ("Exif" APP1) within Head; empty when
// there is none before the picture data.
QByteArrayView ExifTiff(QByteArrayView Head) {
  qsizetype at = 2;
  while (at + 4 <= Head.size()) {
    if (uint8_t(Head[at]) != 0xFF) return {};  // not a marker: the segments are damaged
    const uint8_t marker = uint8_t(Head[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // Markers without a length.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += 2;
      continue;
    }
    // The picture data starts, or the file ends: the camera segment comes before both.
    if (marker == 0xDA || marker == 0xD9) return {};
    const qsizetype length = qsizetype(uint8_t(Head[at + 2])) << 8 | uint8_t(Head[at + 3]);
    if (length < 2) return {};
    if (marker == 0xE1) {
      const QByteArrayView segment = Head.sliced(at + 4, std::min(length - 2, Head.size() - at - 4));
      if (segment.size() >= 6 && segment.first(6) == QByteArrayView("Exif\0\0", 6)) return segment.sliced(6);
    }
    at += 2 + length;
  }
  return {};
}

int JpegOrientation(QByteArrayView Head) { return TiffOrientation(ExifTiff(Head)); }

bool IsTiffHeader(QByteArrayView Head) {
  return Head.size() >= 4 && ((Head.first(4) == QByteArrayView("II*\0", 4)) || Head.first(4) == QByteArrayView("MM\0*", 4));
}

}  // namespace

int ExifOrientationOfBytes(QByteArrayView Head) {
  if (Head.size() >= 2 && uint8_t(Head[0]) == 0xFF && uint8_t(Head[1]) == 0xD8) return JpegOrientation(Head);
  if (IsTiffHeader(Head)) return TiffOrientation(Head);
  return 0;
}

int ReadExifOrientation(const QString& Path) {
  // O_NONBLOCK: a FIFO named like a picture must not hold the caller until a writer comes.
  const int fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  std::vector<char> head(size_t(std::min<qint64>(st.st_size, kHeadBytes)));
  const ssize_t n = head.empty() ? 0 : ::pread(fd, head.data(), head.size(), 0);
  if (n <= 0) return 0;
  const QByteArrayView bytes(head.data(), qsizetype(n));
  if (!IsTiffHeader(bytes)) return ExifOrientationOfBytes(bytes);

  // A TIFF may keep its first directory anywhere, often after the pixels: it is read where
  // it lies, never more than its entry count allows.
  TiffView view(bytes);
  uint32_t first = 0;
  if (!view.Header(first)) return 0;
  const int inHead = view.Orientation(first);
  if (inHead >= 0) return inHead;
  if (qint64(first) + 2 > qint64(st.st_size)) return 0;
  unsigned char countBytes[2];
  if (::pread(fd, countBytes, 2, off_t(first)) != 2) return 0;
  const uint16_t count = view.Little() ? uint16_t(countBytes[0] | countBytes[1] << 8)
                                       : uint16_t(countBytes[0] << 8 | countBytes[1]);
  const qint64 length = std::min<qint64>(2 + 12 * qint64(count), qint64(st.st_size) - first);
  // The directory is read behind a copy of the header, so that offsets keep their meaning
  // within one view.
  std::vector<char> directory(8 + size_t(length));
  std::copy(head.begin(), head.begin() + 8, directory.begin());
  if (::pread(fd, directory.data() + 8, size_t(length), off_t(first)) != ssize_t(length)) return 0;
  TiffView moved(QByteArrayView(directory.data(), qsizetype(directory.size())));
  uint32_t ignored = 0;
  if (!moved.Header(ignored)) return 0;
  return std::max(moved.Orientation(8), 0);
}

bool FindExifThumbnail(QByteArrayView Head, ExifThumbnail& Thumbnail) {
  Thumbnail = {};
  if (Head.size() < 2 || uint8_t(Head[0]) != 0xFF || uint8_t(Head[1]) != 0xD8) return false;
  const QByteArrayView tiff = ExifTiff(Head);
  TiffView view(tiff);
  uint32_t first = 0, second = 0, offset = 0, length = 0;
  if (!view.Header(first) || !view.Next(first, second) || second == 0) return false;
  if (!view.Value(second, kThumbOffsetTag, offset) || !view.Value(second, kThumbLengthTag, length)) return false;
  if (length < 4 || qint64(offset) + qint64(length) > tiff.size()) return false;
  const QByteArrayView jpeg = tiff.sliced(offset, length);
  if (uint8_t(jpeg[0]) != 0xFF || uint8_t(jpeg[1]) != 0xD8) return false;
  Thumbnail.Jpeg = jpeg;
  uint32_t exif = 0, width = 0, height = 0;
  if (view.Value(first, kExifDirectoryTag, exif) && view.Value(exif, kPixelXTag, width) &&
      view.Value(exif, kPixelYTag, height) && width <= 65535 && height <= 65535) {
    Thumbnail.PictureWidth = int(width);
    Thumbnail.PictureHeight = int(height);
  }
  return true;
}

bool ExifThumbnailUsable(QSize Thumb, QSize Recorded, QSize Frame, bool QuarterTurned, int Rows) {
  if (Thumb.isEmpty() || Frame.isEmpty() || Rows <= 0) return false;
  // An editor that changed the picture and kept the camera's segment leaves the camera's
  // size beside a frame of another size; a camera that wrote no size is not taken on trust.
  if (Recorded != Frame) return false;
  // Within a pixel of the thumbnail, the picture's shape: a thumbnail with bands above and
  // below (a wide picture in the camera's 4:3 thumbnail) is not the picture.
  const qint64 skew = qint64(Thumb.width()) * Frame.height() - qint64(Thumb.height()) * Frame.width();
  if (std::abs(skew) > std::max(Frame.width(), Frame.height())) return false;
  // Never drawn from fewer pixels than it covers.
  return (QuarterTurned ? Thumb.width() : Thumb.height()) >= Rows;
}

uint8_t RotationForExifOrientation(int Orientation) {
  // Index: the orientation; value: the code whose turn undoes it.
  static constexpr uint8_t kCodes[9] = {0, 0, 4, 3, 5, 7, 1, 6, 2};
  return Orientation >= 1 && Orientation <= 8 ? kCodes[Orientation] : 0;
}

uint8_t ExifRotationOf(const QString& Path) { return RotationForExifOrientation(ReadExifOrientation(Path)); }

}  // namespace velmora
