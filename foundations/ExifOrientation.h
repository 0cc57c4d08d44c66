#pragma once
// The orientation a camera or phone writes into its pictures (the EXIF tag 274 of the
// first image directory): how the stored rows must be turned to show the scene upright.
// A picture added to an album takes it as its first rotation code; the decoders never apply
// it themselves, so that the album's code is the only turn a picture ever gets.
#include <QByteArrayView>
#include <QSize>
#include <QString>
#include <cstdint>

namespace velmora {

// The orientation (1..8) in the bytes at the start of a JPEG file (its APP1 "Exif"
// segment) or of a TIFF file (its first directory, when the bytes reach it); 0 when there
// is none, it is not 1..8, or the bytes end first.
int ExifOrientationOfBytes(QByteArrayView Head);
// The orientation of the file at Path, read from its first bytes (and, for a TIFF whose
// first directory lies further on, from that directory); 0 for a file without one, a file
// that cannot be read, or anything but a regular file.
int ReadExifOrientation(const QString& Path);
// The rotation code that shows a picture of that orientation upright: 1 -> 0, 2 -> 4
// (mirrored), 3 -> 3 (half turn), 4 -> 5 (flipped), 5 -> 7 (transposed: left then flipped),
// 6 -> 1 (right), 7 -> 6 (transversed: right then flipped), 8 -> 2 (left); 0 for anything
// else.
uint8_t RotationForExifOrientation(int Orientation);
// Both steps for a picture file.
uint8_t ExifRotationOf(const QString& Path);

// The thumbnail a camera keeps in a JPEG's camera segment (the JPEG of its second image
// directory), lying whole within Head (the file's first bytes), and the picture size the
// camera wrote beside it (0 x 0 when it wrote none). False when there is none.
struct ExifThumbnail {
  QByteArrayView Jpeg;
  int PictureWidth = 0, PictureHeight = 0;
};
bool FindExifThumbnail(QByteArrayView Head, ExifThumbnail& Thumbnail);
// Whether a camera's thumbnail of size Thumb can stand for a picture whose frame is Frame
// in a thumbnail Rows high (turned a quarter or not): the size the camera recorded is the
// frame's, so no editor changed the picture after it; its shape is the picture's within a
// pixel, so it has no bands; and it has at least the rows the thumbnail covers.
bool ExifThumbnailUsable(QSize Thumb, QSize Recorded, QSize Frame, bool QuarterTurned, int Rows);

}  // namespace velmora
