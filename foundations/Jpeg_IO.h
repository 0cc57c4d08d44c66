#pragma once
// JPEG reading at full, half, quarter or eighth size and JPEG writing, over the JPEG layer
// "Ijl15.ell". Readers return false for anything they cannot decode (callers fall back to
// the general picture reader); a false result leaves the bitmap in an unspecified state.
// Every call uses its own layer record, so calls may run in several threads at once.
#include <QByteArray>
#include <QSize>
#include <QString>

#include "platform/Bitmap.h"
#include "platform/Exception.h"

namespace velmora {

// Raised for a bitmap whose pixel format cannot be written as JPEG.
class EJpegInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

// Decodes the file into Bitmap at the largest reduction that keeps the height at or above
// WantedHeight (as the thresholds allow). Width, Height: the JPEG's full size; SizeBytes:
// the file's size. With AllowFormatChange the bitmap takes the JPEG's format (8 or 24
// bits); otherwise it keeps its own, which must be 8 or 24 bits.
bool LoadJpegFile(TBitmap* Bitmap, const QString& FileName, bool AllowFormatChange, int WantedHeight, int& Width,
                  int& Height, qint64& SizeBytes);
// The reduction (1, 2, 4 or 8) LoadJpegFile decodes a JPEG JpegHeight rows high at, for
// WantedHeight; 1 for heights it cannot use.
int JpegFileDivisor(int JpegHeight, int WantedHeight);
// The same for a JPEG held whole in Stream; SizeBytes is the stream's size.
bool LoadJpegStream(TBitmap* Bitmap, const QByteArray* Stream, bool AllowFormatChange, int WantedHeight, int& Width,
                    int& Height, qint64& SizeBytes);
bool LoadJpegStream(TBitmap* Bitmap, const QByteArray* Stream, int WantedHeight);

// The reduction (1, 2, 4 or 8) for a JPEG of Full size drawn at Drawn: the largest whose
// decode, cut to whole pixels as the readers keep it, is still at least as wide and as high
// as Drawn, so that a picture is never drawn from fewer pixels than it covers. 1 for an
// empty Drawn or one larger than Full.
int JpegScaleForDrawing(QSize Full, QSize Drawn);
// Decodes Stream into a 24-bit Bitmap at JpegScaleForDrawing(its size, Drawn); Width,
// Height: the JPEG's full size.
bool LoadJpegStreamForDrawing(TBitmap* Bitmap, const QByteArray* Stream, QSize Drawn, int& Width, int& Height);

// Writes an 8- or 24-bit bitmap as a YCbCr JPEG; the file is replaced only by a complete
// picture. Every failure raises EFileError "Error writing JPEG to file".
bool SaveJpegFile(TBitmap* Bitmap, const QString& FileName, int Quality);
// Replaces Stream's content by the JPEG. Raises EJpegInvalidOperation for a bitmap other
// than 8 or 24 bits; returns false when encoding fails.
bool SaveJpegStream(TBitmap* Bitmap, QByteArray* Stream, int Quality);

}  // namespace velmora
