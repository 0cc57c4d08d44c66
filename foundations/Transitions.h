#pragma once
// Animated changes from one page picture to the next (wipes, fades, random pixels and
// blocks, growing and shrinking rectangles, a paint drop, a soft spot and a zoom), and the
// cross-fade procedures that the on-screen transitions and the video export share.
//
// The animations run in the calling thread, paced by the injected clock and sleeper, and
// draw into a TransitionCanvas: a framebuffer image plus a callback that shows a changed
// area at once (a widget repaints it; a test simply keeps the image).
//
// The blend table and the spot masks are built once, on first use or by an explicit
// BuildTransitionTables() at start-up, and are read-only afterwards, so the blends may run
// in worker threads on bitmaps those threads own.
#include <QImage>
#include <QRegion>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <thread>

#include "foundations/TransitionTypes.h"
#include "platform/Bitmap.h"
#include "platform/Clock.h"

class QObject;

namespace velmora {

// The surface a transition draws on. Image() is painted directly; Flush shows an area of
// it (canvas coordinates) at once.
class TransitionCanvas {
 public:
  using FlushFunction = std::function<void(const QRegion& Area)>;
  explicit TransitionCanvas(QImage& Target, FlushFunction Flush = {}) : target_(&Target), flush_(std::move(Flush)) {}

  QImage& Image() { return *target_; }
  // Shows Area (clipped to the image) unless a stop was requested.
  void Flush(const QRegion& Area);
  // Ends the transition at its next step, as a step hook that sets Abort does, and keeps
  // later frames, the final one included, off the screen: the owner has moved on.
  void RequestStop() { stop_ = true; }
  bool StopRequested() const { return stop_; }

 private:
  QImage* target_;
  FlushFunction flush_;
  bool stop_ = false;
};

// Time, sleep and random numbers for one transition; null members take the process
// defaults. ScreenWidth (0: the primary screen's) bounds the zoom fade's enlargement.
class ZoomFadeOldPicture;

// A zoom fade's enlargement of the picture it faded into, kept after the fade: the next
// page change most often fades from that very page, and its zoom fade then needs only
// the new picture enlarged before its first frame.
struct ZoomFadeEnlargement {
  QImage Picture;  // the picture enlarged (sharing its pixels)
  QImage Big;
};

struct TransitionServices {
  Clock* Time = nullptr;
  Sleeper* Sleep = nullptr;
  Rng* Random = nullptr;
  int ScreenWidth = 0;
  // The zoom fade's enlargement of the old picture, begun before the new one was made;
  // none: the zoom fade makes it.
  std::shared_ptr<ZoomFadeOldPicture> ZoomOld;
  // Where the zoom fade leaves its enlargement of the new picture; none: it goes.
  std::shared_ptr<ZoomFadeEnlargement> KeepZoomNew;
  // An enlargement of a picture like the new one, made ahead (the next page painted while
  // the page before stood): the zoom fade mends it into the new picture's where their
  // pixels differ (MendZoomEnlargement) and enlarges the new picture itself only when
  // that does not pay. None: it enlarges it.
  std::shared_ptr<ZoomFadeEnlargement> ZoomNew;
};

// Makes Kept, the zoom fade's enlargement of Kept.Picture to Big, into the enlargement of
// Picture: the parts of it that the pixels where the two pictures differ weigh are
// enlarged again from Picture, on up to Threads threads. The same bytes as Picture
// enlarged afresh. False, and Kept left as it was, when the enlargement is of another
// size or form, the pictures are of other sizes or forms, or they differ in so much that
// enlarging Picture afresh costs less.
bool MendZoomEnlargement(ZoomFadeEnlargement& Kept, const QImage& Picture, QSize Big, int Threads);
// Picture enlarged to Big for the zoom fade, in the 32-bit form its frames are blended in,
// on up to Threads threads; false when Picture is in neither 24- nor 32-bit form.
bool EnlargeForZoomFade(const QImage& Picture, QSize Big, QImage& Into, int Threads);

// The zoom fade's enlargement of an old picture, made on threads of their own from the
// moment the old picture is known: a page change starts it before it composes the new
// page, and its zoom fade then has only the new picture to enlarge before its first
// frame. The threads read only their own copy of the picture's pixels. GUI thread only.
class ZoomFadeOldPicture {
 public:
  // Starts enlarging Old for a zoom fade into a picture of Old's size; ScreenWidth as in
  // TransitionServices.
  ZoomFadeOldPicture(const QImage& Old, int ScreenWidth);
  // The same, taking Kept's enlargement instead when it was made of Old's pixels at the
  // size the fade wants, or mending it where they differ in a little of the picture
  // (MendZoomEnlargement); the enlargement begins afresh only otherwise.
  ZoomFadeOldPicture(const QImage& Old, int ScreenWidth, ZoomFadeEnlargement Kept);
  // Waits for the enlargement under way.
  ~ZoomFadeOldPicture();
  ZoomFadeOldPicture(const ZoomFadeOldPicture&) = delete;
  ZoomFadeOldPicture& operator=(const ZoomFadeOldPicture&) = delete;

  // Hands the enlargement over into Into when it was made of Old's very pixels at Big's
  // size, waiting for it if need be; false (Into untouched) otherwise, or when the
  // enlargement could not be made in this form. Rethrows what the enlargement threw.
  bool Take(const QImage& Old, QSize Big, QImage& Into);
  // A zoom fade has taken it.
  bool Taken() const { return taken_ && !failed_; }

 private:
  QImage old_;
  QImage big_;
  ZoomFadeEnlargement kept_;
  bool made_ = false;
  bool taken_ = false;
  std::exception_ptr failed_;
  std::thread thread_;
};

// The size a zoom fade enlarges a W x H picture to on a screen ScreenWidth wide (0: no
// bound).
QSize ZoomFadeSize(int W, int H, int ScreenWidth);

// Called with Sender nil after the frames of every animation; setting Abort ends the
// animation at once. Assigned by the main window only while a windowed slide show runs.
// GUI thread only.
using TTransitionStepEvent = std::function<void(QObject* Sender, bool& Abort)>;
extern TTransitionStepEvent TransitionStepHook;

// Plays Kind from Old to New on Canvas with New's top-left corner at (X, Y), over Ms
// milliseconds, and leaves New fully drawn there (also after an abort). Old's pixels and
// the pixel formats of both bitmaps may change; trNone draws nothing and leaves Aborted.
void PlayTransition(TBitmap* Old, TBitmap* New, TTransitions Kind, int Ms, TransitionCanvas& Canvas, int X, int Y,
                    bool& Aborted, const TransitionServices& Services = {});

// ---- cross-fades ------------------------------------------------------------------------

// Dest(x, y) = blend of A(AX + x, AY + y) and B(BX + x, BY + y) with A's weight Weight
// (0-255), for x < Width, y < Height. Dest must be at least Width x Height and both
// windows must lie inside their bitmaps.
using TBlendProc = void (*)(TBitmap* A, TBitmap* B, TBitmap* Dest, int Weight, int AX, int BX, int AY, int BY,
                            int Width, int Height);
// Dest (given Old's size) = blend of Old and New by the spot mask of Level (0-287) at
// (RowDistances[y], ColumnDistances[x]); one distance (0-150) per column and per row.
using TMaskBlendProc = void (*)(TBitmap* Old, TBitmap* New, TBitmap* Dest, int Level,
                                std::span<const uint8_t> ColumnDistances, std::span<const uint8_t> RowDistances);

// True where the 32-bit blends have vector code (every x86-64 processor); chooses the
// blend forms and the working pixel format of the fades.
extern bool UseMMX;
// BlendBitmapsMMX / MaskBlendBitmapsMMX with UseMMX, else the table forms.
extern TBlendProc BlendProc;
extern TMaskBlendProc MaskBlendProc;

// Table forms on 24-bit pixels: per channel T[Weight][a] + T[255 - Weight][b]; the mask
// form keeps Old where the mask is 0, New where it is 255, else T[255 - m][old] + T[m][new].
void BlendBitmaps(TBitmap* A, TBitmap* B, TBitmap* Dest, int Weight, int AX, int BX, int AY, int BY, int Width,
                  int Height);
void MaskBlendBitmaps(TBitmap* Old, TBitmap* New, TBitmap* Dest, int Level, std::span<const uint8_t> ColumnDistances,
                      std::span<const uint8_t> RowDistances);
// Shift forms on 32-bit pixels: per channel (w x a + (256 - w) x b) div 256 with w the
// weight (mask value m for the spot form, New taking the m part), so weight 255 is not
// exactly A. The unused fourth byte stays 255.
void BlendBitmapsMMX(TBitmap* A, TBitmap* B, TBitmap* Dest, int Weight, int AX, int BX, int AY, int BY, int Width,
                     int Height);
void MaskBlendBitmapsMMX(TBitmap* Old, TBitmap* New, TBitmap* Dest, int Level, std::span<const uint8_t> ColumnDistances,
                         std::span<const uint8_t> RowDistances);

// ---- tables -----------------------------------------------------------------------------

constexpr int SpotMaskLevels = 288;
constexpr int SpotMaskMaxDistance = 150;
// Bytes of one level: rows 0..150, row r holding r + 1 columns.
constexpr int SpotMaskLevelSize = (SpotMaskMaxDistance + 1) * (SpotMaskMaxDistance + 2) / 2;

using TBlendTable = uint8_t[256][256];
// T[i][j] = trunc(j x d) with d the double nearest to i / 255, the product taken exactly.
const TBlendTable& BlendTable();
// The mask value of Level for two distances, in either order.
uint8_t SpotMask(int Level, int Distance1, int Distance2);
// Level's triangle: row r (the larger distance) starts at r (r + 1) / 2.
const uint8_t* SpotMaskLevel(int Level);

// Each builds its table once; later calls, and readers arriving meanwhile, wait for it.
void BuildBlendTable();
void BuildSpotMasks();
void BuildTransitionTables();

namespace detail {
// The old picture fitted to W x H when its size differs from the new one: a smaller old
// picture is cut from its top-left corner to the new aspect and enlarged, a larger one is
// cut at its top-left to the new size; an empty one gives a blank 24-bit bitmap.
TBitmap FitOldPicture(const TBitmap& Old, int W, int H);
// The code the shift forms run: plain loops, SSE2 (every x86-64 processor), or AVX2 where
// the processor has it. Every variant gives the same bytes.
enum class BlendCode { Plain, SSE2, AVX2 };
BlendCode BestBlendCode();
// Copies pixels (or 3 x 3 blocks) of New into Old where a draw exceeds threshold, one draw
// per piece, rows from the top, each row from the left; 24-bit bitmaps of one size.
void CopyRandomPieces(Rng& rng, TBitmap& Old, const TBitmap& New, bool blocks, double threshold);
// The largest of the squared distances from (cx, cy) to the corners of a W x H picture.
double LargestSquaredCornerDistance(double cx, double cy, int W, int H);
bool Runs(BlendCode Code);
void BlendBitmapsMMXWith(BlendCode Code, TBitmap* A, TBitmap* B, TBitmap* Dest, int Weight, int AX, int BX, int AY,
                         int BY, int Width, int Height);
void MaskBlendBitmapsMMXWith(BlendCode Code, TBitmap* Old, TBitmap* New, TBitmap* Dest, int Level,
                             std::span<const uint8_t> ColumnDistances, std::span<const uint8_t> RowDistances);
}  // namespace detail

}  // namespace velmora
