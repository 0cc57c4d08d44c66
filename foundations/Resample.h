#pragma once
// Resampling of 24-bit bitmaps: a fixed-point box-filter shrink with automatic sharpening,
// a two-pass filter resampler with seven kernels, integer decimation, nearest-pixel and
// smoothing resizes, and a drawing helper that picks among them.
//
// Every routine converts the bitmaps it works on to 24 bits (the caller's source too) and
// sizes its target itself. All inner loops are integer 16.16 fixed point, rounded by adding
// 32767 and shifting right by 16, so results are the same on every machine and thread.
// Source and target may be the same bitmap. No routine keeps state; all are usable from
// worker threads except DrawScaled, whose painter belongs to the caller's thread.
#include <QImage>
#include <QRect>
#include <functional>

#include "platform/Bitmap.h"

class QPainter;

namespace velmora {

enum TResampleFilter : int {
  rfBox = 0,
  rfTriangle = 1,
  rfHermite = 2,
  rfBell = 3,
  rfSpline = 4,
  rfLanczos3 = 5,
  rfMitchell = 6,
};
constexpr int ResampleFilterCount = 7;

using TFilterFunction = float (*)(float);

float BoxFilter(float x);
float TriangleFilter(float x);
float HermiteFilter(float x);
float BellFilter(float x);
float SplineFilter(float x);
float Lanczos3Filter(float x);
float MitchellFilter(float x);

struct TResampleFilterInfo {
  TFilterFunction Filter;
  float Radius;  // default half-width
};
const TResampleFilterInfo& ResampleFilterInfo(TResampleFilter filter);

// Box-filter shrink to Width x Height when the target is smaller in both directions
// (sharpened when the height ratio exceeds 1.5); otherwise an unscaled copy of the source
// centred in a white Width x Height target.
void BoxDownsample(TBitmap* Source, TBitmap* Target, int Width, int Height);
// Five-point sharpen, centre weight Alpha - b, each neighbour -b, b = (Alpha - 1) / 5.
void Sharpen(TBitmap* Source, TBitmap* Target, float Alpha);

// Target becomes 24-bit Width x Height and receives Source through FilterStretch;
// Radius 0 takes the filter's default radius.
void ResampleBitmap(int Width, int Height, TResampleFilter Filter, float Radius, TBitmap* Source, TBitmap* Target);
void ResampleInPlace(int Width, int Height, TResampleFilter Filter, float Radius, TBitmap* Bitmap);
// The two-pass resampler; Target keeps the size it has. Nothing happens when either
// bitmap has a zero dimension.
void FilterStretch(TFilterFunction Kernel, TBitmap* Source, TBitmap* Target, float Radius);
// The same with a filter index; Radius 0 takes the filter's default radius.
void FilterStretch(TResampleFilter Filter, TBitmap* Source, TBitmap* Target, float Radius = 0);

// The pixels FilterStretch gives a 24-bit target of Target's size from Source (24 or 32
// bits), written into the 32-bit Target, which must be made already, with its rows and
// columns shared among up to Threads threads; Source is only read. False, and nothing
// written, for other formats.
bool FilterStretchInto(TResampleFilter Filter, const QImage& Source, QImage& Target, int Threads);
// The pixels FilterStretchInto writes into Area of Target (clipped to it), written there
// alone, the rest of Target left as it is: the same bytes, from only the part of Source
// they weigh. False, and nothing written, where FilterStretchInto would write nothing.
bool FilterStretchAreaInto(TResampleFilter Filter, const QImage& Source, QImage& Target, const QRect& Area,
                           int Threads);
// The part of a TargetSize target of FilterStretch from a SourceSize source whose pixels
// weigh a pixel of SourceArea: where a change there changes the stretch (empty: nowhere).
QRect FilterStretchReach(TResampleFilter Filter, QSize SourceSize, QSize TargetSize, const QRect& SourceArea);
// Keeps every Step-th pixel of every Step-th row.
void DecimateBitmap(TBitmap* Source, TBitmap* Target, int Step);
// Decimation by the largest step that keeps both sizes more than 200 pixels above the
// target, then BoxDownsample.
void FastShrink(TBitmap* Source, TBitmap* Target, int Width, int Height);
void FastShrinkRect(TBitmap* Source, TBitmap* Target, const QRect& SourceRect, int Width, int Height);
// The step FastShrinkRect decimates by for a W x H rectangle.
int FastShrinkStep(int W, int H, int Width, int Height);
void NearestResize(TBitmap* Source, TBitmap* Target, int Width, int Height);
// Point sampling with five-point smoothing; sources under 3 pixels in either direction
// are resized nearest-pixel instead.
void QuickSmoothResize(int Width, int Height, TBitmap* Source, TBitmap* Target);

// The box shrink of SourceRect of Source (24 or 32 bits) written straight into DestRect of
// the 32-bit Target, its rows shared among up to Threads threads: the pixels DrawScaled
// (high quality) draws for a shrink that neither decimates nor sharpens, without the
// intermediate copies. False, and nothing written, for any other shrink, format or
// rectangle not inside its image. Source is locked while it is read.
bool BoxShrinkInto(TBitmap& Source, const QRect& SourceRect, QImage& Target, const QRect& DestRect, int Threads);
// Runs Band(0) .. Band(Bands - 1), shared between the calling thread and up to Helpers
// threads of the shared pool (Bands - 1 when negative) as they come, and returns when all
// have ended (with the first exception a band threw, if any). Each band must write only
// memory of its own.
void RunBands(int Bands, const std::function<void(int Band)>& Band, int Helpers = -1);
// The bands Rows rows of a frame's work are cut into for Threads threads: several a
// thread, of 16 rows at least. A helper the scheduler stops in the middle of a band holds
// the frame up for the rest of that band only; small bands keep that short on a busy
// machine, where a quarter of the frame held up the whole of it.
int SharedBands(int Rows, int Threads);
// Draws SourceRect of Bitmap scaled into DestRect: shrinking in both directions goes
// through FastShrink (HighQuality) or NearestResize, everything else is a nearest-pixel
// stretch by the painter. Bitmap is locked while it is read.
void DrawScaled(QPainter& Canvas, const QRect& DestRect, TBitmap* Bitmap, const QRect& SourceRect, bool HighQuality);

namespace detail {
// The kernel shared by Sharpen and SharpenBitmap. The centre weight is Alpha - b either
// way; with centreInNeighbourSum it is applied as Alpha x c - b x (c + n + s + w + e),
// which rounds differently by at most one step.
void FivePointSharpen(TBitmap* Source, TBitmap* Target, float Alpha, bool centreInNeighbourSum);
}  // namespace detail

}  // namespace velmora
