#include "foundations/PictureFormats.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "foundations/Jpeg_IO.h"
#include "platform/MediaModule.h"
#include "platform/RegularFile.h"

namespace velmora {
namespace {

using R = PictureReader;

// The order is part of the suite's files (editor extensions are kept by position), so new
// formats go at the end. Qt's TGA reader refuses Targa files without the 2.0 footer, which
// most are, so Targa goes to GraphicsMagick; GraphicsMagick has no PSD coder, so PSD has a
// reader of its own (the merged image only).
const std::vector<PictureFormat>& Table() {
  static const std::vector<PictureFormat> table = {
      {"jpg", "JPEG image", R::Jpeg, nullptr},
      {"jpeg", "JPEG image", R::Jpeg, nullptr},
      {"jpe", "JPEG image", R::Jpeg, nullptr},
      {"bmp", "Windows bitmap", R::Qt, "bmp"},
      {"dib", "Windows bitmap", R::Qt, "bmp"},
      {"gif", "CompuServe GIF image", R::Qt, "gif"},
      {"png", "Portable Network Graphics", R::Qt, "png"},
      {"pbm", "Portable bitmap", R::Qt, "pbm"},
      {"pgm", "Portable greymap", R::Qt, "pgm"},
      {"ppm", "Portable pixmap", R::Qt, "ppm"},
      {"xpm", "X Window pixmap", R::Qt, "xpm"},
      {"tif", "TIFF image", R::Qt, "tiff"},
      {"tiff", "TIFF image", R::Qt, "tiff"},
      {"tga", "Truevision Targa image", R::Magick, "TGA"},
      {"pcx", "ZSoft Paintbrush image", R::Magick, "PCX"},
      {"psd", "Photoshop image", R::Psd, nullptr},
      {"sgi", "SGI image", R::Magick, "SGI"},
      {"rgb", "SGI image", R::Magick, "SGI"},
      {"rgba", "SGI image", R::Magick, "SGI"},
      {"bw", "SGI image", R::Magick, "SGI"},
      {"rla", "Wavefront RLA image", R::Magick, "RLA"},
      {"pcd", "Kodak Photo CD image", R::Magick, "PCD"},
      {"cut", "Dr. Halo image", R::Magick, "CUT"},
      {"webp", "WebP image", R::Qt, "webp"},
  };
  return table;
}

[[noreturn]] void Fail(const QString& path, const QString& reason) {
  throw EPictureError(QStringLiteral("Cannot read picture %1: %2").arg(path, reason));
}

void CheckSize(const QString& path, qint64 width, qint64 height) {
  if (width <= 0 || height <= 0) Fail(path, QStringLiteral("the picture has no pixels"));
  if (!WithinPictureLimits(width, height))
    Fail(path, QStringLiteral("the picture is too large (%1 x %2 pixels)").arg(width).arg(height));
}

// --- JPEG ------------------------------------------------------------------------------

void ReadJpeg(const QString& path, TBitmap& out, int& width, int& height, int wantedHeight) {
  TBitmap bitmap(1, 1, pf24bit);
  qint64 size = 0;
  width = height = 0;
  const bool ok = LoadJpegFile(&bitmap, path, false, wantedHeight > 0 ? wantedHeight : INT_MAX, width, height, size);
  if (width > 0 && height > 0) CheckSize(path, width, height);
  if (!ok) Fail(path, QStringLiteral("not a readable JPEG picture"));
  out = bitmap;
}

// --- Qt's readers ----------------------------------------------------------------------

void ReadWithQt(const QString& path, const char* codec, TBitmap& out, int& width, int& height) {
  static std::once_flag once;
  // Qt's own cap (256 MiB of 32-bit pixels by default) would refuse pictures our limit
  // allows; the size check below is the guard that counts.
  std::call_once(once, [] { QImageReader::setAllocationLimit(1536); });
  QFile file;
  OpenPictureFile(file, path);
  QImageReader reader(&file, codec);
  reader.setAutoDetectImageFormat(false);
  // A camera's orientation becomes the album's rotation code when the picture is added;
  // turning the pixels here as well would turn the picture twice.
  reader.setAutoTransform(false);
  const QSize announced = reader.size();
  if (announced.isValid()) CheckSize(path, announced.width(), announced.height());
  QImage image;
  if (!reader.read(&image)) Fail(path, reader.errorString());
  CheckSize(path, image.width(), image.height());
  // Alpha is dropped: a 24-bit bitmap keeps the colour channels as stored, also under
  // fully transparent pixels (blending would turn them black).
  if (image.hasAlphaChannel()) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    image.reinterpretAsFormat(QImage::Format_RGB32);
  }
  image = image.convertToFormat(QImage::Format_BGR888);
  if (image.isNull()) Fail(path, QStringLiteral("out of memory"));
  width = image.width();
  height = image.height();
  out = TBitmap(image);
}

// --- GraphicsMagick --------------------------------------------------------------------
// In the media module, loaded at the first picture that needs it.

void ReadWithMagick(const QString& path, const char* coder, TBitmap& out, int& width, int& height) {
  const MediaModuleLoad& media = Media();
  if (media.Module == nullptr) Fail(path, media.Problem);
  const QByteArray bytes = ReadPictureFile(path);
  QString reason;
  QImage image = media.Module->ReadMagick(bytes, coder, kMaxPictureSide, kMaxPictureBytes / 3,
                                          [&](int64_t w, int64_t h) { CheckSize(path, w, h); }, reason);
  if (image.isNull()) Fail(path, reason);
  width = image.width();
  height = image.height();
  out = TBitmap(std::move(image));
}

// --- Photoshop -------------------------------------------------------------------------
// The merged image that Photoshop stores after the layers: 1-bit bitmap, 8- or 16-bit
// grey, duotone (shown grey), indexed, RGB or CMYK, raw or PackBits; PSB as well.

class PsdInput {
 public:
  explicit PsdInput(const QString& path) : path_(path) { OpenPictureFile(file_, path); }
  QByteArray Read(qint64 count) {
    if (count < 0 || count > file_.size() - file_.pos()) Fail(path_, QStringLiteral("the file is truncated"));
    QByteArray bytes = file_.read(count);
    if (bytes.size() != count) Fail(path_, QStringLiteral("the file is truncated"));
    return bytes;
  }
  quint64 Number(int bytes) {
    const QByteArray raw = Read(bytes);
    quint64 value = 0;
    for (char c : raw) value = (value << 8) | uchar(c);
    return value;
  }
  void Skip(quint64 count) {
    if (count > quint64(file_.size() - file_.pos())) Fail(path_, QStringLiteral("the file is truncated"));
    file_.seek(file_.pos() + qint64(count));
  }
  [[noreturn]] void Damaged(const char* reason) { Fail(path_, QString::fromLatin1(reason)); }

 private:
  QString path_;
  QFile file_;
};

// One PackBits row; false when the data do not fill the row exactly.
bool UnpackBits(const QByteArray& packed, uchar* row, qsizetype rowBytes) {
  qsizetype in = 0, out = 0;
  const qsizetype size = packed.size();
  while (in < size && out < rowBytes) {
    const int n = static_cast<signed char>(packed[in++]);
    if (n >= 0) {
      if (in + n + 1 > size || out + n + 1 > rowBytes) return false;
      std::memcpy(row + out, packed.constData() + in, size_t(n + 1));
      in += n + 1;
      out += n + 1;
    } else if (n != -128) {
      if (in >= size || out + 1 - n > rowBytes) return false;
      std::memset(row + out, uchar(packed[in++]), size_t(1 - n));
      out += 1 - n;
    }
  }
  return out == rowBytes;
}

void ReadPsd(const QString& path, TBitmap& out, int& width, int& height) {
  enum { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kDuotone = 8 };
  PsdInput in(path);
  if (in.Read(4) != "8BPS") in.Damaged("not a Photoshop file");
  const int version = int(in.Number(2));
  if (version != 1 && version != 2) in.Damaged("unknown Photoshop file version");
  in.Skip(6);
  const int channels = int(in.Number(2));
  const qint64 h = qint64(in.Number(4)), w = qint64(in.Number(4));
  const int depth = int(in.Number(2));
  const int mode = int(in.Number(2));
  CheckSize(path, w, h);
  int used = 0;
  switch (mode) {
    case kBitmap: used = depth == 1 ? 1 : 0; break;
    case kGrey:
    case kDuotone: used = depth == 8 || depth == 16 ? 1 : 0; break;
    case kIndexed: used = depth == 8 ? 1 : 0; break;
    case kRgb: used = depth == 8 || depth == 16 ? 3 : 0; break;
    case kCmyk: used = depth == 8 || depth == 16 ? 4 : 0; break;
  }
  if (used == 0) in.Damaged("unsupported Photoshop colour mode or depth");
  if (channels < used || channels > 56) in.Damaged("bad Photoshop channel count");

  uchar palette[3][256] = {};
  const quint64 colourData = in.Number(4);
  if (mode == kIndexed) {
    if (colourData < 768) in.Damaged("missing Photoshop palette");
    const QByteArray table = in.Read(768);
    std::memcpy(palette, table.constData(), 768);
    in.Skip(colourData - 768);
  } else {
    in.Skip(colourData);
  }
  in.Skip(in.Number(4));                     // image resources
  in.Skip(in.Number(version == 1 ? 4 : 8));  // layers and masks
  const int compression = int(in.Number(2));
  if (compression != 0 && compression != 1) in.Damaged("unsupported Photoshop compression");

  const qint64 rowBytes = depth == 1 ? (w + 7) / 8 : w * (depth / 8);
  std::vector<quint32> packedSizes;
  if (compression == 1) {
    const int sizeBytes = version == 1 ? 2 : 4;
    const QByteArray table = in.Read(qint64(channels) * h * sizeBytes);
    packedSizes.resize(size_t(channels * h));
    for (size_t i = 0; i < packedSizes.size(); ++i) {
      quint32 v = 0;
      for (int b = 0; b < sizeBytes; ++b) v = (v << 8) | uchar(table[qsizetype(i) * sizeBytes + b]);
      // PackBits never needs more than one extra byte per 128.
      if (v > quint64(rowBytes) + quint64(rowBytes) / 128 + 2) in.Damaged("bad Photoshop row size");
      packedSizes[i] = v;
    }
  }

  TBitmap bitmap(int(w), int(h), pf24bit);
  if (bitmap.Empty()) Fail(path, QStringLiteral("out of memory"));
  std::vector<uchar> row(static_cast<size_t>(rowBytes));
  const int step = depth == 16 ? 2 : 1;  // 16 bits: the high byte, stored first
  for (int c = 0; c < used; ++c) {
    for (int y = 0; y < int(h); ++y) {
      if (compression == 1) {
        if (!UnpackBits(in.Read(packedSizes[size_t(c * h + y)]), row.data(), rowBytes))
          in.Damaged("damaged Photoshop pixel data");
      } else {
        const QByteArray raw = in.Read(rowBytes);
        std::memcpy(row.data(), raw.constData(), size_t(rowBytes));
      }
      uchar* line = bitmap.ScanLine(y);
      for (int x = 0; x < int(w); ++x) {
        uchar* bgr = line + 3 * x;
        if (mode == kBitmap) {
          const uchar v = (row[size_t(x / 8)] & (0x80 >> (x % 8))) ? 0 : 255;  // 1 is black
          bgr[0] = bgr[1] = bgr[2] = v;
          continue;
        }
        const uchar v = row[size_t(x) * step];
        if (mode == kIndexed) {
          bgr[0] = palette[2][v];
          bgr[1] = palette[1][v];
          bgr[2] = palette[0][v];
        } else if (used == 1) {
          bgr[0] = bgr[1] = bgr[2] = v;
        } else if (c < 3) {
          bgr[2 - c] = v;
        } else {
          // CMYK is stored as 255 minus the ink; black scales the other three.
          for (int i = 0; i < 3; ++i) bgr[i] = uchar((bgr[i] * v + 127) / 255);
        }
      }
    }
  }
  width = int(w);
  height = int(h);
  out = bitmap;
}

}  // namespace

bool WithinPictureLimits(qint64 width, qint64 height) {
  if (width <= 0 || height <= 0) return true;
  const qint64 rowBytes = (width * 3 + 3) / 4 * 4;
  return width <= kMaxPictureSide && height <= kMaxPictureSide && rowBytes * height <= kMaxPictureBytes;
}

void OpenPictureFile(QFile& file, const QString& path, qint64 maxBytes) {
  QString refusal;
  if (!OpenRegularFile(file, path, maxBytes, refusal)) Fail(path, refusal);
}

QByteArray ReadPictureFile(const QString& path, qint64 maxBytes) {
  QFile file;
  OpenPictureFile(file, path, maxBytes);
  const qint64 size = file.size();
  QByteArray bytes = file.read(size);
  if (bytes.size() != size) Fail(path, QStringLiteral("the file could not be read whole"));
  return bytes;
}

const std::vector<PictureFormat>& PictureFormats() { return Table(); }

QStringList PictureExtensions() {
  QStringList list;
  for (const PictureFormat& f : Table()) list << f.Extension;
  return list;
}

const PictureFormat* FindFormat(const QString& extension) {
  const QString ext = (extension.startsWith('.') ? extension.mid(1) : extension).toLower();
  for (const PictureFormat& f : Table())
    if (f.Extension == ext) return &f;
  return nullptr;
}

bool IsPictureFile(const QString& path) { return FindFormat(QFileInfo(path).suffix()) != nullptr; }

void ReadPicture(const QString& path, TBitmap& out, int& width, int& height, qint64& fileSize, int WantedHeight) {
  const PictureFormat* format = FindFormat(QFileInfo(path).suffix());
  if (!format) throw EPictureError(QStringLiteral("Unknown file extension"));
  const QFileInfo info(path);
  if (!info.isFile()) Fail(path, QStringLiteral("the file does not exist"));
  fileSize = info.size();
  switch (format->Reader) {
    case R::Jpeg: ReadJpeg(path, out, width, height, WantedHeight); break;
    case R::Qt: ReadWithQt(path, format->Codec, out, width, height); break;
    case R::Magick: ReadWithMagick(path, format->Codec, out, width, height); break;
    case R::Psd: ReadPsd(path, out, width, height); break;
  }
}

QString PictureFilter(const PictureFilterOptions& options) {
  struct Entry {
    QString description;
    QStringList masks;
  };
  std::vector<Entry> entries;
  QStringList all;
  for (const PictureFormat& f : Table()) {
    const QString mask = "*." + f.Extension;
    all << mask;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.description == f.Description; });
    if (it == entries.end()) entries.push_back({f.Description, {mask}});
    else it->masks << mask;
  }
  if (options.SortByDescription)
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.description.compare(b.description, Qt::CaseInsensitive) < 0; });
  QStringList parts;
  auto add = [&](const QString& description, const QStringList& masks) {
    const QString joined = masks.join(';');
    parts << (options.ShowExtensions ? description + " (" + joined + ")" : description) << joined;
  };
  if (options.AllPicturesEntry) add(QStringLiteral("All pictures"), all);
  for (const Entry& e : entries) add(e.description, e.masks);
  return parts.join('|');
}

}  // namespace velmora
