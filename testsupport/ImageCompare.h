#pragma once
// Comparing two pictures in a test, with a failure message that names the first pixel that
// differs (and both colours) instead of a bare "false".
#include <gtest/gtest.h>

#include <QImage>

#include "platform/Bitmap.h"
#include "platform/Colors.h"

namespace velmora::test {

// The same size and the same colour at every pixel, whatever the formats the two are held
// in (alpha is compared too).
::testing::AssertionResult SamePicture(const QImage& a, const QImage& b);
// For bitmaps the pixel format counts as well: a 24-bit bitmap never equals a 32-bit one.
::testing::AssertionResult SameBitmap(const TBitmap& a, const TBitmap& b);
// The same size and no colour channel (alpha included) further apart than Tolerance.
::testing::AssertionResult PicturesWithin(const QImage& a, const QImage& b, int Tolerance);

// The colour at (x, y) without its alpha, and a TColor (system colours resolved) the same
// way, for checking single pixels of what a control painted.
QRgb RgbAt(const QImage& image, int x, int y);
QRgb RgbOf(TColor c);

}  // namespace velmora::test
