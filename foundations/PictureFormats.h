#pragma once
// The picture formats the suite reads, in one table with a fixed order: the order of the
// open dialogs' filters and of the editor extensions in Duzev.Ini. Each extension names
// its reader: the JPEG layer, Qt's image readers, GraphicsMagick, or our own PSD reader.
// The reader is chosen by extension alone (ignoring case), never by sniffing the content.
//
// ReadPicture may run in several worker threads at once; it never touches a QPixmap.
#include <QFile>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Exception.h"

namespace velmora {

// A picture that cannot be read: unknown extension ("Unknown file extension"), missing or
// unreadable file, damaged content, or a size over the limits below.
class EPictureError : public Exception {
 public:
  using Exception::Exception;
};

enum class PictureReader { Jpeg, Qt, Magick, Psd };

struct PictureFormat {
  QString Extension;    // lower case, without the dot: "jpg"
  QString Description;  // "JPEG image"
  PictureReader Reader;
  const char* Codec;    // the Qt format or GraphicsMagick coder name; unused for Jpeg and Psd
};

// Pictures over these are refused before their pixels are allocated.
constexpr int kMaxPictureSide = 32767;
constexpr qint64 kMaxPictureBytes = qint64(512) << 20;  // decoded as 24 bits, rows padded
// Files read whole into memory are refused above this size.
constexpr qint64 kMaxEncodedBytes = qint64(1) << 30;

// Whether a picture of width x height stays within the two limits above.
bool WithinPictureLimits(qint64 width, qint64 height);

// Opens path for reading when it is a regular file (symbolic links followed) of at most
// maxBytes. A FIFO, device, socket or folder is refused without blocking, so a pipe named
// "x.jpg" cannot hold a loader for ever and a link to /dev/zero is never read. Throws
// EPictureError naming the file and the reason.
void OpenPictureFile(QFile& file, const QString& path, qint64 maxBytes = kMaxEncodedBytes);
// The whole of such a file.
QByteArray ReadPictureFile(const QString& path, qint64 maxBytes = kMaxEncodedBytes);

// Every format, in the fixed order.
const std::vector<PictureFormat>& PictureFormats();
// The extensions in table order (lower case, without dot).
QStringList PictureExtensions();
// The format for an extension given with or without its dot, in any case; nullptr when
// no reader takes it.
const PictureFormat* FindFormat(const QString& extension);
bool IsPictureFile(const QString& path);

// Reads the picture at path into out as a 24-bit bitmap; width and height are the
// picture's own size, fileSize the file's size in bytes. WantedHeight > 0 lets JPEG
// pictures decode at 1/2, 1/4 or 1/8 as long as they stay at least that high (then out is
// smaller than width x height); other formats always decode whole.
// Throws EPictureError("Unknown file extension") when no reader takes the extension, and
// EPictureError with the file's name and the reason for anything else that fails.
void ReadPicture(const QString& path, TBitmap& out, int& width, int& height, qint64& fileSize,
                 int WantedHeight = 0);

struct PictureFilterOptions {
  bool AllPicturesEntry = true;    // first entry "All pictures" with every extension
  bool SortByDescription = false;  // else table order
  bool ShowExtensions = true;      // "JPEG image (*.jpg;*.jpeg)" rather than "JPEG image"
};
// An open-dialog filter "Description|*.a;*.b|...", one entry per description.
QString PictureFilter(const PictureFilterOptions& options = {});

}  // namespace velmora
