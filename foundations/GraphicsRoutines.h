#pragma once
// Stateless bitmap and drawing routines shared across the suite: resizing and sharpening
// front doors, the quarter turns and mirrors that make up the picture orientations,
// colour shades, a BMP reader that keeps every n-th pixel of large files, word-wrapped
// text, tiling, stretched drawing and outlining rectangles on the screen.
//
// Routines that produce a bitmap convert source and target to 24 bits and size the target
// themselves; source and target may be the same bitmap. The pixel routines run in any
// thread. The canvas routines draw with the QPainter they are given, in its thread;
// DrawScreenRects and DrawIconStretched(QIcon) belong to the GUI thread.
#include <QList>
#include <QRect>
#include <QStringList>

#include "foundations/Resample.h"
#include "platform/Bitmap.h"
#include "platform/Colors.h"
#include "platform/Exception.h"

class QFontMetrics;
class QIcon;
class QIODevice;
class QPainter;

namespace velmora {

// A picture file that cannot be decoded.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// ---- resizing and sharpening ----------------------------------------------------------------

// Box-filter shrink (BoxDownsample) when the target is smaller in both directions, else
// the triangle filter at its default radius; either way the whole target is painted.
void ResizeBitmap(int Width, int Height, TBitmap* Source, TBitmap* Target);
// Five-point sharpen (see Sharpen) rounding Alpha x c - b x (c + n + s + w + e).
void SharpenBitmap(TBitmap* Source, TBitmap* Target, float Alpha);

// ---- orientation primitives ---------------------------------------------------------------

// Quarter turn counter-clockwise: target pixel (y, W - 1 - x) = source pixel (x, y).
void RotateBitmapLeft(TBitmap* Source, TBitmap* Target);
// Quarter turn clockwise: target pixel (H - 1 - y, x) = source pixel (x, y).
void RotateBitmapRight(TBitmap* Source, TBitmap* Target);
// Left-right mirror.
void MirrorBitmap(TBitmap* Source, TBitmap* Target);
// Top-bottom flip.
void FlipBitmap(TBitmap* Source, TBitmap* Target);

// ---- colours (0x00BBGGRR; system colours are resolved first) -------------------------------

// Mean of all pixels; the bitmap becomes 24-bit. Black for an empty or missing bitmap.
TColor AverageColor(TBitmap* Bitmap);
// Every channel halved when R + G + B > 382, else doubled and capped at 255.
TColor ContrastColor(TColor Colour);
// Every channel min(c div 6 x 7 + 8, 255).
TColor LighterColor(TColor Colour);
// Every channel max(c div 7 x 6 - 8, 0).
TColor DarkerColor(TColor Colour);

// ---- BMP reading ----------------------------------------------------------------------------

// The pixel step LoadBitmapSubsampled keeps for a file Height rows high: 16, 8, 4 or 2,
// or 1 for a whole load.
int SubsampleStep(int Height, int WantedHeight);

// Reads a BMP file from Stream's current position into Bitmap (24-bit). Uncompressed 8,
// 24 and 32-bit files stored bottom-up keep only every n-th pixel of every n-th row (n
// from SubsampleStep); all other files are read whole by Qt's BMP reader. Width and
// Height are the file's own size; SizeBytes is what the stream holds from its position.
// False when Bitmap or Stream is missing; EInvalidGraphic "Bitmap is invalid" for a
// stream that is not a readable BMP file, including sizes that the data cannot hold.
bool LoadBitmapSubsampled(TBitmap* Bitmap, QIODevice* Stream, int WantedHeight, qint64& SizeBytes, int& Height,
                          int& Width);
bool LoadBitmapFileSubsampled(TBitmap* Bitmap, QIODevice* Stream, int WantedHeight);

// ---- canvas routines ------------------------------------------------------------------------

// The lines DrawWrappedText writes: each line is the longest run of whole words that fits
// Width (a blank-free piece that does not fit gives its first character, written even when
// it is wider than Width); a CR LF ends a line.
QStringList WrappedTextLines(const QFontMetrics& Metrics, int Width, const QString& Text);
// Writes Text word-wrapped with its top-left corner at (X, Y), each line the height of
// "Gryngst" plus 2 pixels below the one before.
void DrawWrappedText(QPainter& Canvas, int X, int Y, int Width, const QString& Text);

// Tiles the top-left TileWidth x TileHeight of Bitmap from (StartX, StartY) until Right and
// Bottom; a negative start (the scroll offset) moves the pattern with the scrolling.
void TileBitmap(TBitmap* Bitmap, QPainter& Canvas, int TileWidth, int TileHeight, int Right, int Bottom, int StartX,
                int StartY);
// SourceRect of Bitmap stretched into DestRect. Halftone: an area-averaging smooth scale
// (Qt's smooth image scaling, which averages when shrinking); otherwise nearest-pixel.
void StretchDrawBitmap(QPainter& Canvas, const QRect& DestRect, TBitmap* Bitmap, const QRect& SourceRect,
                       bool Halftone);
// The whole bitmap stretched into Rect as an image, which every paint device (printers
// and PDF files included) accepts; the painter's render hints apply.
void DrawBitmapDIB(QPainter& Canvas, const QRect& Rect, TBitmap* Bitmap);
// The icon's pixmap for Width x Height, stretched into (X, Y, Width, Height); a null icon
// draws nothing.
void DrawIconStretched(QPainter& Canvas, const QIcon& Icon, int X, int Y, int Width, int Height);
// An icon as an image. Its alpha channel is the mask: transparent pixels leave the canvas
// as it is. A one-bit image of even height is a monochrome icon whose upper half is the AND
// mask and lower half the XOR image (bit 1 = white), combined with the canvas by raster
// operations (raster paint devices only). A null image draws nothing.
void DrawIconStretched(QPainter& Canvas, const QImage& Icon, int X, int Y, int Width, int Height);

// Outlines the rectangles (screen coordinates) in Colour on a click-through overlay above
// all windows. Like drawing with XOR, outlining the same rectangle in the same colour a
// second time removes it. A missing list draws nothing. GUI thread only.
void DrawScreenRects(const QList<QRect>* List, TColor Colour);

}  // namespace velmora
