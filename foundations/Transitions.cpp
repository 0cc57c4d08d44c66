#include "foundations/Transitions.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundations/GraphicsRoutines.h"
#include "foundations/Resample.h"
#include "platform/Exception.h"
#include "platform/Prefault.h"
#include "platform/Rounding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define VELMORA_SSE2 1
#else
#define VELMORA_SSE2 0
#endif
#if VELMORA_SSE2 && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELMORA_AVX2 1
#else
#define VELMORA_AVX2 0
#endif

namespace velmora {

TTransitionStepEvent TransitionStepHook;

bool UseMMX = VELMORA_SSE2 != 0;
// Constant-initialised, so code running before main already finds the right forms.
TBlendProc BlendProc = VELMORA_SSE2 ? BlendBitmapsMMX : BlendBitmaps;
TMaskBlendProc MaskBlendProc = VELMORA_SSE2 ? MaskBlendBitmapsMMX : MaskBlendBitmaps;

void TransitionCanvas::Flush(const QRegion& Area) {
  if (stop_ || !flush_) return;
  const QRegion visible = Area.intersected(target_->rect());
  if (!visible.isEmpty()) flush_(visible);
}

// ---- tables -----------------------------------------------------------------------------

namespace {

alignas(64) TBlendTable blendTable;
std::once_flag blendOnce;
std::unique_ptr<uint8_t[]> spotMasks;
std::once_flag masksOnce;

void FillBlendTable() {
  for (int i = 0; i < 256; ++i) {
    // d = m x 2^(e - 53) exactly, m a 53-bit integer; j x m fits in 61 bits, so the shift
    // truncates the exact product.
    int e = 0;
    const double mant = std::frexp(double(i) / 255.0, &e);
    const uint64_t m = uint64_t(std::ldexp(mant, 53));
    const int shift = 53 - e;
    for (int j = 0; j < 256; ++j) blendTable[i][j] = i == 0 ? 0 : uint8_t((uint64_t(j) * m) >> shift);
  }
}

void FillSpotMasks() {
  // Every byte is written below; mapped in one call, the 3.3 MB cost a third of their page
  // faults one by one.
  const size_t size = size_t(SpotMaskLevels) * SpotMaskLevelSize;
  spotMasks = std::make_unique_for_overwrite<uint8_t[]>(size);
  PrefaultLarge(spotMasks.get(), size);
  double fourth[SpotMaskMaxDistance + 1];
  for (int r = 0; r <= SpotMaskMaxDistance; ++r) {
    const double q = r / 150.0;
    fourth[r] = (q * q) * (q * q);
  }
  const double inner = 1.0 / 150.0;
  for (int level = 0; level < SpotMaskLevels; ++level) {
    const double t = level / 287.0;
    const double s = inner + (std::sqrt(2.0) - inner) * (t * t);
    const double b = -std::log(0.4 + 0.6 * t) / (s * s);
    // exp(-b (x + y)) = exp(-b x) exp(-b y): one exp per distance instead of per entry.
    // The products give the same bytes as the exps of the sums over the whole table (a test
    // holds it), at a sixth of the time the start-up thread runs beside the main window.
    double fall[SpotMaskMaxDistance + 1];
    for (int r = 0; r <= SpotMaskMaxDistance; ++r) fall[r] = std::exp(-b * fourth[r]);
    uint8_t* out = spotMasks.get() + size_t(level) * SpotMaskLevelSize;
    for (int r = 0; r <= SpotMaskMaxDistance; ++r)
      for (int c = 0; c <= r; ++c) *out++ = uint8_t(RoundSmall(255.0 * fall[r] * fall[c]));
  }
}

}  // namespace

void BuildBlendTable() { std::call_once(blendOnce, FillBlendTable); }
void BuildSpotMasks() { std::call_once(masksOnce, FillSpotMasks); }
void BuildTransitionTables() {
  BuildBlendTable();
  BuildSpotMasks();
}

const TBlendTable& BlendTable() {
  BuildBlendTable();
  return blendTable;
}

const uint8_t* SpotMaskLevel(int Level) {
  Assert(Level >= 0 && Level < SpotMaskLevels, "Spot mask level out of range");
  BuildSpotMasks();
  return spotMasks.get() + size_t(Level) * SpotMaskLevelSize;
}

uint8_t SpotMask(int Level, int Distance1, int Distance2) {
  Assert(Distance1 >= 0 && Distance1 <= SpotMaskMaxDistance && Distance2 >= 0 && Distance2 <= SpotMaskMaxDistance,
         "Spot mask distance out of range");
  const int hi = std::max(Distance1, Distance2), lo = std::min(Distance1, Distance2);
  return SpotMaskLevel(Level)[hi * (hi + 1) / 2 + lo];
}

// ---- blends -----------------------------------------------------------------------------

namespace {

void CheckWindow(const TBitmap& b, int x, int y, int width, int height) {
  Assert(x >= 0 && y >= 0 && x + width <= b.Width() && y + height <= b.Height(), "Blend window outside the bitmap");
}

// The bitmaps of a blend in the pixel format the form works on; reads go through const
// references so that a bitmap sharing its pixels with another is not copied.
bool PrepareBlend(TBitmap* A, TBitmap* B, TBitmap* Dest, TPixelFormat format, int Weight, int AX, int BX, int AY,
                  int BY, int Width, int Height) {
  Assert(A != nullptr && B != nullptr && Dest != nullptr, "Blend bitmaps must have been created");
  Assert(Weight >= 0 && Weight <= 255, "Blend weight out of range");
  A->SetPixelFormat(format);
  B->SetPixelFormat(format);
  Dest->SetPixelFormat(format);
  if (Width <= 0 || Height <= 0) return false;
  CheckWindow(*A, AX, AY, Width, Height);
  CheckWindow(*B, BX, BY, Width, Height);
  Assert(Dest->Width() >= Width && Dest->Height() >= Height, "Blend target smaller than the window");
  return true;
}

// The shift forms rest on (w a + (256 - w) b) div 256 = b + floor(w (a - b) / 256): the
// vector code takes the high half of (2 (a - b)) x (128 w), one signed 16-bit multiply per
// channel instead of two, with the same bytes as the plain loops. Every variant forces
// the unused fourth byte of each pixel to 255.

void ShiftBlendPlain(const uint8_t* a, const uint8_t* b, uint8_t* d, size_t from, size_t bytes, int w) {
  const int wb = 256 - w;
  for (size_t i = from; i < bytes; i += 4) {
    d[i] = uint8_t((w * a[i] + wb * b[i]) >> 8);
    d[i + 1] = uint8_t((w * a[i + 1] + wb * b[i + 1]) >> 8);
    d[i + 2] = uint8_t((w * a[i + 2] + wb * b[i + 2]) >> 8);
    d[i + 3] = 255;
  }
}

void ShiftMaskPlain(const uint8_t* o, const uint8_t* n, const uint8_t* m, uint8_t* d, int from, int pixels) {
  for (int x = from; x < pixels; ++x) {
    const int w = m[x], wo = 256 - w;
    const uint8_t* po = o + 4 * x;
    const uint8_t* pn = n + 4 * x;
    uint8_t* pd = d + 4 * x;
    pd[0] = uint8_t((w * pn[0] + wo * po[0]) >> 8);
    pd[1] = uint8_t((w * pn[1] + wo * po[1]) >> 8);
    pd[2] = uint8_t((w * pn[2] + wo * po[2]) >> 8);
    pd[3] = 255;
  }
}

#if VELMORA_SSE2
// b + floor(w (a - b) / 256) on 16-bit lanes holding bytes; w7 = 128 w.
inline __m128i TowardsSSE2(__m128i a, __m128i b, __m128i w7) {
  return _mm_add_epi16(b, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(a, b), 1), w7));
}

size_t ShiftBlendSSE2(const uint8_t* a, const uint8_t* b, uint8_t* d, size_t bytes, int w) {
  const __m128i w7 = _mm_set1_epi16(short(w << 7));
  const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(int(0xFF000000u));
  size_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i lo = TowardsSSE2(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero), w7);
    const __m128i hi = TowardsSSE2(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero), w7);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
  }
  return i;
}

// Four mask bytes, each spread over its pixel's four bytes.
inline __m128i SpreadMaskSSE2(const uint8_t* m) {
  int32_t four;
  std::memcpy(&four, m, 4);
  const __m128i mm = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), _mm_cvtsi32_si128(four));
  return _mm_unpacklo_epi16(mm, mm);
}

int ShiftMaskSSE2(const uint8_t* o, const uint8_t* n, const uint8_t* m, uint8_t* d, int pixels) {
  const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(int(0xFF000000u));
  int x = 0;
  for (; x + 4 <= pixels; x += 4) {
    const __m128i mm = SpreadMaskSSE2(m + x);
    const __m128i mlo = _mm_slli_epi16(_mm_unpacklo_epi8(mm, zero), 7);
    const __m128i mhi = _mm_slli_epi16(_mm_unpackhi_epi8(mm, zero), 7);
    const __m128i vo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + 4 * x));
    const __m128i vn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n + 4 * x));
    const __m128i lo = TowardsSSE2(_mm_unpacklo_epi8(vn, zero), _mm_unpacklo_epi8(vo, zero), mlo);
    const __m128i hi = TowardsSSE2(_mm_unpackhi_epi8(vn, zero), _mm_unpackhi_epi8(vo, zero), mhi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
  }
  return x;
}
#endif

#if VELMORA_AVX2
#define VELMORA_TARGET_AVX2 __attribute__((target("avx2")))

VELMORA_TARGET_AVX2 inline __m256i TowardsAVX2(__m256i a, __m256i b, __m256i w7) {
  return _mm256_add_epi16(b, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(a, b), 1), w7));
}

VELMORA_TARGET_AVX2 size_t ShiftBlendAVX2(const uint8_t* a, const uint8_t* b, uint8_t* d, size_t bytes, int w) {
  const __m256i w7 = _mm256_set1_epi16(short(w << 7));
  const __m256i zero = _mm256_setzero_si256(), opaque = _mm256_set1_epi32(int(0xFF000000u));
  size_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    const __m256i lo = TowardsAVX2(_mm256_unpacklo_epi8(va, zero), _mm256_unpacklo_epi8(vb, zero), w7);
    const __m256i hi = TowardsAVX2(_mm256_unpackhi_epi8(va, zero), _mm256_unpackhi_epi8(vb, zero), w7);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque));
  }
  return i;
}

VELMORA_TARGET_AVX2 int ShiftMaskAVX2(const uint8_t* o, const uint8_t* n, const uint8_t* m, uint8_t* d, int pixels) {
  const __m256i zero = _mm256_setzero_si256(), opaque = _mm256_set1_epi32(int(0xFF000000u));
  int x = 0;
  for (; x + 8 <= pixels; x += 8) {
    // The unpacks work within 128-bit halves: pixels 0-3 in the low half, 4-7 in the high.
    const __m256i mm = _mm256_set_m128i(SpreadMaskSSE2(m + x + 4), SpreadMaskSSE2(m + x));
    const __m256i mlo = _mm256_slli_epi16(_mm256_unpacklo_epi8(mm, zero), 7);
    const __m256i mhi = _mm256_slli_epi16(_mm256_unpackhi_epi8(mm, zero), 7);
    const __m256i vo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + 4 * x));
    const __m256i vn = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n + 4 * x));
    const __m256i lo = TowardsAVX2(_mm256_unpacklo_epi8(vn, zero), _mm256_unpacklo_epi8(vo, zero), mlo);
    const __m256i hi = TowardsAVX2(_mm256_unpackhi_epi8(vn, zero), _mm256_unpackhi_epi8(vo, zero), mhi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque));
  }
  return x;
}
#endif

// One row of the shift form: d = (w a + (256 - w) b) div 256 per byte. Bytes is a
// multiple of 4.
void ShiftBlendRow(const uint8_t* a, const uint8_t* b, uint8_t* d, size_t bytes, int w, detail::BlendCode code) {
  size_t done = 0;
#if VELMORA_AVX2
  if (code == detail::BlendCode::AVX2) done = ShiftBlendAVX2(a, b, d, bytes, w);
#endif
#if VELMORA_SSE2
  if (code != detail::BlendCode::Plain) done += ShiftBlendSSE2(a + done, b + done, d + done, bytes - done, w);
#endif
  ShiftBlendPlain(a, b, d, done, bytes, w);
}

// One row of the shift mask form: d = (m n + (256 - m) o) div 256 with one m per pixel.
void ShiftMaskRow(const uint8_t* o, const uint8_t* n, const uint8_t* m, uint8_t* d, int pixels,
                  detail::BlendCode code) {
  int done = 0;
#if VELMORA_AVX2
  if (code == detail::BlendCode::AVX2) done = ShiftMaskAVX2(o, n, m, d, pixels);
#endif
#if VELMORA_SSE2
  if (code != detail::BlendCode::Plain)
    done += ShiftMaskSSE2(o + 4 * done, n + 4 * done, m + done, d + 4 * done, pixels - done);
#endif
  ShiftMaskPlain(o, n, m, d, done, pixels);
}

void ShiftBlend(TBitmap* A, TBitmap* B, TBitmap* Dest, int Weight, int AX, int BX, int AY, int BY, int Width,
                int Height, detail::BlendCode code) {
  if (!PrepareBlend(A, B, Dest, pf32bit, Weight, AX, BX, AY, BY, Width, Height)) return;
  const TBitmap& a = *A;
  const TBitmap& b = *B;
  for (int y = 0; y < Height; ++y)
    ShiftBlendRow(a.ScanLine(AY + y) + size_t(AX) * 4, b.ScanLine(BY + y) + size_t(BX) * 4, Dest->ScanLine(y),
                  size_t(Width) * 4, Weight, code);
}

// Mask values of one frame, one row of W bytes per distinct row distance, made when a row
// of that distance first comes up. Rows at equal distance above and below the spot share
// their masks, so a frame makes at most 151 rows instead of one per pixel row.
class MaskRows {
 public:
  MaskRows(int Level, std::span<const uint8_t> Columns, int Width)
      : level_(SpotMaskLevel(Level)), columns_(Columns.data()), width_(Width) {
    rows_.resize(size_t(SpotMaskMaxDistance + 1) * size_t(Width));
    made_.fill(false);
  }
  const uint8_t* Row(int Distance) {
    uint8_t* row = rows_.data() + size_t(Distance) * size_t(width_);
    if (!made_[size_t(Distance)]) {
      // The triangle's row is the larger distance, its column the smaller.
      for (int x = 0; x < width_; ++x) {
        const int c = columns_[x];
        row[x] = c <= Distance ? level_[Distance * (Distance + 1) / 2 + c] : level_[c * (c + 1) / 2 + Distance];
      }
      made_[size_t(Distance)] = true;
    }
    return row;
  }

 private:
  const uint8_t* level_;
  const uint8_t* columns_;
  int width_;
  std::vector<uint8_t> rows_;
  std::array<bool, SpotMaskMaxDistance + 1> made_;
};

// Common checks of the mask forms; false when there is nothing to blend.
bool PrepareMaskBlend(TBitmap* Old, TBitmap* New, TBitmap* Dest, TPixelFormat format, int Level,
                      std::span<const uint8_t> Columns, std::span<const uint8_t> Rows) {
  Assert(Old != nullptr && New != nullptr && Dest != nullptr, "Blend bitmaps must have been created");
  Assert(Level >= 0 && Level < SpotMaskLevels, "Spot mask level out of range");
  Old->SetPixelFormat(format);
  New->SetPixelFormat(format);
  // Sized before the format is set: sizing a blank bitmap gives it the 24-bit form.
  if (Dest->Width() != Old->Width() || Dest->Height() != Old->Height()) Dest->SetSize(Old->Width(), Old->Height());
  Dest->SetPixelFormat(format);
  if (Old->Empty()) return false;
  Assert(New->Width() == Old->Width() && New->Height() == Old->Height(), "Spot blend bitmaps differ in size");
  Assert(Columns.size() >= size_t(Old->Width()) && Rows.size() >= size_t(Old->Height()),
         "Spot blend distances missing");
  const auto tooFar = [](uint8_t d) { return d > SpotMaskMaxDistance; };
  Assert(std::none_of(Columns.begin(), Columns.begin() + Old->Width(), tooFar) &&
             std::none_of(Rows.begin(), Rows.begin() + Old->Height(), tooFar),
         "Spot mask distance out of range");
  return true;
}

void ShiftMaskBlend(TBitmap* Old, TBitmap* New, TBitmap* Dest, int Level, std::span<const uint8_t> Columns,
                    std::span<const uint8_t> Rows, detail::BlendCode code) {
  if (!PrepareMaskBlend(Old, New, Dest, pf32bit, Level, Columns, Rows)) return;
  const TBitmap& o = *Old;
  const TBitmap& n = *New;
  const int W = o.Width();
  MaskRows masks(Level, Columns, W);
  for (int y = 0; y < o.Height(); ++y)
    ShiftMaskRow(o.ScanLine(y), n.ScanLine(y), masks.Row(Rows[size_t(y)]), Dest->ScanLine(y), W, code);
}

}  // namespace

void BlendBitmaps(TBitmap* A, TBitmap* B, TBitmap* Dest, int Weight, int AX, int BX, int AY, int BY, int Width,
                  int Height) {
  if (!PrepareBlend(A, B, Dest, pf24bit, Weight, AX, BX, AY, BY, Width, Height)) return;
  const TBlendTable& T = BlendTable();
  const uint8_t* ta = T[Weight];
  const uint8_t* tb = T[255 - Weight];
  const TBitmap& a = *A;
  const TBitmap& b = *B;
  const size_t bytes = size_t(Width) * 3;
  for (int y = 0; y < Height; ++y) {
    const uint8_t* pa = a.ScanLine(AY + y) + size_t(AX) * 3;
    const uint8_t* pb = b.ScanLine(BY + y) + size_t(BX) * 3;
    uint8_t* d = Dest->ScanLine(y);
    for (size_t i = 0; i < bytes; ++i) d[i] = uint8_t(ta[pa[i]] + tb[pb[i]]);
  }
}

void MaskBlendBitmaps(TBitmap* Old, TBitmap* New, TBitmap* Dest, int Level, std::span<const uint8_t> ColumnDistances,
                      std::span<const uint8_t> RowDistances) {
  if (!PrepareMaskBlend(Old, New, Dest, pf24bit, Level, ColumnDistances, RowDistances)) return;
  const TBlendTable& T = BlendTable();
  const TBitmap& o = *Old;
  const TBitmap& n = *New;
  const int W = o.Width();
  MaskRows masks(Level, ColumnDistances, W);
  for (int y = 0; y < o.Height(); ++y) {
    const uint8_t* m = masks.Row(RowDistances[size_t(y)]);
    const uint8_t* po = o.ScanLine(y);
    const uint8_t* pn = n.ScanLine(y);
    uint8_t* d = Dest->ScanLine(y);
    for (int x = 0; x < W; ++x, po += 3, pn += 3, d += 3) {
      const int w = m[x];
      if (w == 0) {
        std::memcpy(d, po, 3);
      } else if (w == 255) {
        std::memcpy(d, pn, 3);
      } else {
        const uint8_t* to = T[255 - w];
        const uint8_t* tn = T[w];
        d[0] = uint8_t(to[po[0]] + tn[pn[0]]);
        d[1] = uint8_t(to[po[1]] + tn[pn[1]]);
        d[2] = uint8_t(to[po[2]] + tn[pn[2]]);
      }
    }
  }
}

void BlendBitmapsMMX(TBitmap* A, TBitmap* B, TBitmap* Dest, int Weight, int AX, int BX, int AY, int BY, int Width,
                     int Height) {
  ShiftBlend(A, B, Dest, Weight, AX, BX, AY, BY, Width, Height, detail::BestBlendCode());
}

void MaskBlendBitmapsMMX(TBitmap* Old, TBitmap* New, TBitmap* Dest, int Level,
                         std::span<const uint8_t> ColumnDistances, std::span<const uint8_t> RowDistances) {
  ShiftMaskBlend(Old, New, Dest, Level, ColumnDistances, RowDistances, detail::BestBlendCode());
}

namespace detail {
BlendCode BestBlendCode() {
#if VELMORA_AVX2
  static const BlendCode best = __builtin_cpu_supports("avx2") ? BlendCode::AVX2 : BlendCode::SSE2;
  return best;
#elif VELMORA_SSE2
  return BlendCode::SSE2;
#else
  return BlendCode::Plain;
#endif
}

bool Runs(BlendCode Code) {
  switch (Code) {
    case BlendCode::Plain: return true;
    case BlendCode::SSE2: return VELMORA_SSE2 != 0;
    case BlendCode::AVX2: return BestBlendCode() == BlendCode::AVX2;
  }
  return false;
}

void BlendBitmapsMMXWith(BlendCode Code, TBitmap* A, TBitmap* B, TBitmap* Dest, int Weight, int AX, int BX, int AY,
                         int BY, int Width, int Height) {
  Assert(Runs(Code), "Blend code not available on this processor");
  ShiftBlend(A, B, Dest, Weight, AX, BX, AY, BY, Width, Height, Code);
}

void MaskBlendBitmapsMMXWith(BlendCode Code, TBitmap* Old, TBitmap* New, TBitmap* Dest, int Level,
                             std::span<const uint8_t> ColumnDistances, std::span<const uint8_t> RowDistances) {
  Assert(Runs(Code), "Blend code not available on this processor");
  ShiftMaskBlend(Old, New, Dest, Level, ColumnDistances, RowDistances, Code);
}

TBitmap FitOldPicture(const TBitmap& Old, int W, int H) {
  TBitmap fit(W, H, pf24bit);
  if (Old.Empty() || fit.Empty()) return fit;
  const double aN = double(W) / std::max(1, H);
  const double aO = double(Old.Width()) / Old.Height();
  QRect source(0, 0, W, H);
  if (aO > aN) {
    if (Old.Height() < H) source = QRect(0, 0, std::max(1, Round(aN * Old.Height())), Old.Height());
  } else if (Old.Width() < W) {
    source = QRect(0, 0, Old.Width(), std::max(1, Round(Old.Width() / aN)));
  }
  TBitmap part(Old.Image().copy(source));
  NearestResize(&part, &fit, W, H);
  return fit;
}
}  // namespace detail

// ---- animations -------------------------------------------------------------------------

namespace {

// The threads a frame's work of a full-screen picture is shared among: a few, since the
// frame rate is bound by memory more than by the cores.
int FrameThreads() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)); }

// The width of the screen a zoom fade's enlargement is bounded by: the one given, else
// the primary screen's; 0 without either.
int ZoomScreenWidth(int Given) {
  if (Given > 0) return Given;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
    return QGuiApplication::primaryScreen()->size().width();
  return 0;
}

// The zoom fade's scale for pictures W wide: 1.2 W + 400, no wider than the screen.
float ZoomScale(int W, int ScreenWidth) {
  double room = 1.2 * W + 400;
  if (ScreenWidth > 0) room = std::min(room, double(ScreenWidth));
  return float(room / W);
}

// The filter the zoom fade enlarges with.
constexpr TResampleFilter kZoomFilter = rfTriangle;

// Old's enlargement to Big in the 32-bit form the zoom fade's frames are blended in, on
// Threads threads, into memory mapped in one go; false when Old is in neither form.
bool EnlargeForZoom(const QImage& Old, QSize Big, QImage& Into, int Threads) {
  Into = QImage(Big, QImage::Format_RGB32);
  PrefaultLarge(Into.bits(), size_t(Into.sizeInBytes()));
  return FilterStretchInto(kZoomFilter, Old, Into, Threads);
}

// The areas where A and B (one size and form) differ, as rectangles of whole tiles: runs of
// tiles in a row, lengthened down over the rows below that have a run of the same columns
// (the edges of a frame, or a button two rows of tiles high, are one area each). False,
// once they pass Most pixels.
bool DifferingTiles(const QImage& A, const QImage& B, qint64 Most, std::vector<QRect>& Areas) {
  constexpr int kTile = 32;
  const int W = A.width(), H = A.height(), bytes = A.depth() / 8;
  const int across = (W + kTile - 1) / kTile;
  std::vector<char> differs(static_cast<size_t>(across));
  // The areas reaching down to the row of tiles above, and those reaching this one.
  std::vector<size_t> above, reaching;
  qint64 area = 0;
  for (int y0 = 0; y0 < H; y0 += kTile) {
    const int y1 = std::min(H, y0 + kTile);
    std::fill(differs.begin(), differs.end(), 0);
    for (int y = y0; y < y1; ++y) {
      const uchar* a = A.constScanLine(y);
      const uchar* b = B.constScanLine(y);
      // Most rows are the same: one compare of the row, tile by tile only where it differs.
      if (std::memcmp(a, b, size_t(W) * size_t(bytes)) == 0) continue;
      for (int t = 0; t < across; ++t) {
        if (differs[size_t(t)]) continue;
        const int x0 = t * kTile, x1 = std::min(W, x0 + kTile);
        if (std::memcmp(a + size_t(x0) * bytes, b + size_t(x0) * bytes, size_t(x1 - x0) * bytes) != 0)
          differs[size_t(t)] = 1;
      }
    }
    reaching.clear();
    for (int t = 0; t < across;) {
      if (!differs[size_t(t)]) {
        ++t;
        continue;
      }
      int e = t;
      while (e < across && differs[size_t(e)]) ++e;
      const QRect r(t * kTile, y0, std::min(W, e * kTile) - t * kTile, y1 - y0);
      area += qint64(r.width()) * r.height();
      if (area > Most) return false;
      const auto same = std::find_if(above.begin(), above.end(), [&](size_t i) {
        return Areas[i].left() == r.left() && Areas[i].width() == r.width();
      });
      if (same != above.end()) {
        Areas[*same].setBottom(r.bottom());
        reaching.push_back(*same);
      } else {
        reaching.push_back(Areas.size());
        Areas.push_back(r);
      }
      t = e;
    }
    std::swap(above, reaching);
  }
  return true;
}

// BlendProc of a window of A and B into Dest, the shift form's rows shared among Threads
// threads: the same bytes, at a fraction of the time a zoom fade's frame has.
void BlendWindow(TBitmap& A, TBitmap& B, TBitmap& Dest, int Weight, int AX, int BX, int AY, int BY, int Width,
                 int Height, int Threads) {
  const int bands = SharedBands(Height, Threads);
  if (BlendProc != BlendBitmapsMMX || bands < 2) {
    BlendProc(&A, &B, &Dest, Weight, AX, BX, AY, BY, Width, Height);
    return;
  }
  if (!PrepareBlend(&A, &B, &Dest, pf32bit, Weight, AX, BX, AY, BY, Width, Height)) return;
  // The pixels' addresses are taken here, once: the threads touch no bitmap, whose reads
  // may count detaches.
  const QImage& a = A.Image();
  const QImage& b = B.Image();
  const uint8_t* pa = a.constBits() + size_t(AY) * size_t(a.bytesPerLine()) + size_t(AX) * 4;
  const uint8_t* pb = b.constBits() + size_t(BY) * size_t(b.bytesPerLine()) + size_t(BX) * 4;
  uint8_t* pd = Dest.Image().bits();
  const size_t abpl = size_t(a.bytesPerLine()), bbpl = size_t(b.bytesPerLine()),
               dbpl = size_t(Dest.Image().bytesPerLine());
  const detail::BlendCode code = detail::BestBlendCode();
  RunBands(
      bands,
      [&](int i) {
        const int y1 = int(int64_t(Height) * (i + 1) / bands);
        for (int y = int(int64_t(Height) * i / bands); y < y1; ++y)
          ShiftBlendRow(pa + size_t(y) * abpl, pb + size_t(y) * bbpl, pd + size_t(y) * dbpl, size_t(Width) * 4,
                        Weight, code);
      },
      Threads - 1);
}

struct Box {
  int l = 0, t = 0, r = 0, b = 0;
  QRegion Region() const { return r > l && b > t ? QRegion(l, t, r - l, b - t) : QRegion(); }
};

class Animation {
 public:
  Animation(TransitionCanvas& canvas, int x, int y, bool& aborted, const TransitionServices& services)
      : canvas_(canvas),
        x_(x),
        y_(y),
        aborted_(aborted),
        clock_(services.Time ? *services.Time : DefaultClock()),
        sleeper_(services.Sleep ? *services.Sleep : DefaultSleeper()),
        rng_(services.Random ? *services.Random : DefaultRng()),
        screenWidth_(services.ScreenWidth),
        zoomOld_(services.ZoomOld.get()),
        keepZoomNew_(services.KeepZoomNew.get()),
        zoomNew_(services.ZoomNew.get()) {}

  uint32_t Now() { return clock_.Now(); }
  Rng& Random() { return rng_; }
  void Sleep(uint32_t ms) { sleeper_.Sleep(ms); }
  // The rest of a fixed period, at least 10 ms.
  void SleepUntil(uint32_t frameEnd) { sleeper_.Sleep(uint32_t(std::max<int64_t>(10, ElapsedMs(Now(), frameEnd)))); }
  // The step hook; true when the animation must end.
  bool Hook(bool callHook = true) {
    if (callHook) {
      const TTransitionStepEvent hook = TransitionStepHook;  // the handler may reassign it
      if (hook) hook(nullptr, aborted_);
    }
    if (canvas_.StopRequested()) aborted_ = true;
    return aborted_;
  }
  int ScreenWidth() const { return ZoomScreenWidth(screenWidth_); }
  ZoomFadeOldPicture* ZoomOld() const { return zoomOld_; }
  ZoomFadeEnlargement* KeepZoomNew() const { return keepZoomNew_; }
  ZoomFadeEnlargement* ZoomNew() const { return zoomNew_; }

  // Bitmap at the picture's place, all of it or within Clip (picture coordinates).
  void Draw(const TBitmap& bitmap) { Draw(bitmap, QRegion(0, 0, bitmap.Width(), bitmap.Height())); }
  void Draw(const TBitmap& bitmap, const QRegion& clip) {
    if (clip.isEmpty() || bitmap.Empty() || canvas_.Image().isNull()) return;
    const QRegion area = clip.translated(x_, y_);
    {
      QPainter p(&canvas_.Image());
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.setClipRegion(area);
      p.drawImage(x_, y_, bitmap.Image());
    }
    canvas_.Flush(area);
  }
  // Runs Blend with the canvas itself as its target and shows the picture's place, when
  // the picture of W x H covers the whole canvas and the canvas has the pixel form of
  // Format: a frame is then one pass over its pixels instead of a blend into a bitmap of
  // its own and a copy of that into the canvas. False (nothing done) otherwise. The
  // canvas is back in place before anything is shown, since showing may paint it.
  template <class Blend>
  bool BlendIntoCanvas(int W, int H, TPixelFormat Format, Blend blend) {
    QImage& image = canvas_.Image();
    if (x_ != 0 || y_ != 0 || image.isNull() || image.width() != W || image.height() != H ||
        image.format() != TBitmap::QtFormat(Format))
      return false;
    TBitmap target;
    std::swap(target.Image(), image);
    const auto giveBack = qScopeGuard([&] { std::swap(target.Image(), image); });
    blend(&target);
    return true;
  }
  // Shows the picture's place after BlendIntoCanvas.
  void ShowPicture(int W, int H) { canvas_.Flush(QRegion(x_, y_, W, H)); }

  // SourceRect of Bitmap scaled over the picture's place (W x H).
  void DrawScaledPicture(TBitmap* bitmap, const QRect& source, int W, int H) {
    const QRect dest(x_, y_, W, H);
    if (canvas_.Image().isNull()) return;
    // A shrink is the bulk of a frame's time; straight into the canvas on a few threads
    // it leaves room for the frame rate (the same pixels as the painter route).
    if (!BoxShrinkInto(*bitmap, source, canvas_.Image(), dest, FrameThreads())) {
      QPainter p(&canvas_.Image());
      DrawScaled(p, dest, bitmap, source, true);
    }
    canvas_.Flush(dest);
  }

 private:
  TransitionCanvas& canvas_;
  int x_, y_;
  bool& aborted_;
  Clock& clock_;
  Sleeper& sleeper_;
  Rng& rng_;
  int screenWidth_;
  ZoomFadeOldPicture* zoomOld_;
  ZoomFadeEnlargement* keepZoomNew_;
  ZoomFadeEnlargement* zoomNew_;
};

constexpr uint32_t kPeriod = 50;

void Wipe(Animation& a, const TBitmap& Old, const TBitmap& New, TTransitions kind, int Ms) {
  const int W = New.Width(), H = New.Height();
  const int steps = std::max(Ms / 50, 1);
  a.Draw(Old);
  const bool vertical = kind == trTopBottom || kind == trBottomTop;
  float step = float(double(vertical ? H : W) / steps);
  if (kind == trBottomTop || kind == trRightLeft) step = -step;
  Box box;
  float edge = step;
  switch (kind) {
    case trTopBottom: box = {0, 0, W, std::max(1, Round(step))}; break;
    case trBottomTop: box = {0, H + std::min(-1, Round(step)), W, H}; edge = float(H) + step; break;
    case trLeftRight: box = {0, 0, std::max(1, Round(step)), H}; break;
    default: box = {W + std::min(-1, Round(step)), 0, W, H}; edge = float(W) + step; break;
  }
  Box before;
  for (int i = 0; i < steps; ++i) {
    const uint32_t frameEnd = a.Now() + kPeriod;
    a.Draw(New, box.Region() - before.Region());
    before = box;
    edge += step;
    switch (kind) {
      case trTopBottom: box.b = Round(edge); break;
      case trBottomTop: box.t = Round(edge); break;
      case trLeftRight: box.r = Round(edge); break;
      default: box.l = Round(edge); break;
    }
    if (a.Hook()) return;
    a.SleepUntil(frameEnd);
  }
}

void Fade(Animation& a, TBitmap& Old, TBitmap& New, int Ms) {
  if (Ms < 1) return;
  const TPixelFormat format = UseMMX ? pf32bit : pf24bit;
  Old.SetPixelFormat(format);
  New.SetPixelFormat(format);
  const int W = Old.Width(), H = Old.Height();
  TBitmap work;
  const uint32_t start = a.Now();
  const float perMs = float(255.0 / Ms);
  for (;;) {
    const int64_t remaining = int64_t(Ms) - ElapsedMs(start, a.Now());
    if (remaining <= 0) return;
    const int weight = std::clamp(Round(double(perMs) * double(remaining)), 0, 255);
    const auto blend = [&](TBitmap* Dest) { BlendProc(&Old, &New, Dest, weight, 0, 0, 0, 0, W, H); };
    if (a.BlendIntoCanvas(W, H, format, blend)) {
      a.ShowPicture(W, H);
    } else {
      if (work.Empty()) work = Old;
      blend(&work);
      a.Draw(work);
    }
    if (a.Hook()) return;
    a.Sleep(10);
  }
}

}  // namespace

namespace detail {
void CopyRandomPieces(Rng& rng, TBitmap& Old, const TBitmap& New, bool blocks, double threshold) {
  const int W = New.Width(), H = New.Height();
  if (blocks) {
    for (int j = 0; j < H / 3; ++j)
      for (int i = 0; i < W / 3; ++i)
        if (rng.Random() > threshold)
          for (int y = 3 * j; y < 3 * j + 3; ++y) std::memcpy(Old.ScanLine(y) + 9 * i, New.ScanLine(y) + 9 * i, 9);
    return;
  }
  for (int y = 0; y < H; ++y) {
    uint8_t* o = Old.ScanLine(y);
    const uint8_t* n = New.ScanLine(y);
    for (int x = 0; x < W; ++x)
      if (rng.Random() > threshold) std::memcpy(o + 3 * x, n + 3 * x, 3);
  }
}

}  // namespace detail

namespace {

void RandomPieces(Animation& a, TBitmap& Old, TBitmap& New, int Ms, bool blocks) {
  Old.SetPixelFormat(pf24bit);
  New.SetPixelFormat(pf24bit);
  const TBitmap& newPixels = New;
  const double first = blocks ? 0.998 : 0.99;
  const uint32_t start = a.Now();
  detail::CopyRandomPieces(a.Random(), Old, newPixels, blocks, first);
  a.Draw(Old);
  a.Sleep(10);
  int64_t f = ElapsedMs(start, a.Now());
  if (blocks) f = std::max<int64_t>(50, f);
  f = std::max<int64_t>(1, f);
  const int64_t n = Ms / f;
  if (n < 2) return;
  const double spread = (blocks ? 3.0 : 2.0) * double(n) * double(n);
  for (int64_t k = 2; k <= n; ++k) {
    const uint32_t frameEnd = a.Now() + uint32_t(f);
    detail::CopyRandomPieces(a.Random(), Old, newPixels, blocks, first - double(k) * double(k) / spread);
    a.Draw(Old);
    if (a.Hook()) return;
    a.SleepUntil(frameEnd);
  }
}

void Rectangles(Animation& a, const TBitmap& Old, const TBitmap& New, bool outward, int Ms) {
  const int W = New.Width(), H = New.Height();
  const int steps = std::max(Ms / 50, 1);
  const double dx = W * 0.5 / steps, dy = H * 0.5 / steps;
  const auto inset = [&](double x, double y) {
    const int rx = Round(x), ry = Round(y);
    return Box{rx, ry, W - rx, H - ry};
  };
  a.Draw(Old);
  Box inner, outer;
  double ix, iy;
  if (outward) {
    const int cx = Round(W / 2.0), cy = Round(H / 2.0);
    inner = {cx, cy, cx, cy};
    ix = W / 2.0 - dx;
    iy = H / 2.0 - dy;
    outer = inset(ix, iy);
  } else {
    outer = {0, 0, W, H};
    ix = dx;
    iy = dy;
    inner = inset(ix, iy);
  }
  a.Sleep(10);
  for (int k = 2; k <= steps; ++k) {
    const uint32_t frameEnd = a.Now() + kPeriod;
    a.Draw(New, outer.Region() - inner.Region());
    if (outward) {
      inner = outer;
      ix -= dx;
      iy -= dy;
      outer = inset(ix, iy);
    } else {
      outer = inner;
      ix += dx;
      iy += dy;
      inner = inset(ix, iy);
    }
    if (a.Hook()) return;
    a.SleepUntil(frameEnd);
  }
}

}  // namespace

namespace detail {
double LargestSquaredCornerDistance(double cx, double cy, int W, int H) {
  const double ex = std::max(cx * cx, (W - cx) * (W - cx)), ey = std::max(cy * cy, (H - cy) * (H - cy));
  return ex + ey;
}
}  // namespace detail

namespace {

void PaintDrop(Animation& a, const TBitmap& Old, const TBitmap& New, int Ms) {
  const int W = New.Width(), H = New.Height();
  const int steps = Ms / 50;
  // A picture of 8 pixels or less a side has no room for a random centre there.
  const int cx = W > 8 ? 4 + a.Random().Random(W - 8) : W / 2;
  const int cy = H > 8 ? 4 + a.Random().Random(H - 8) : H / 2;
  a.Draw(Old);
  if (steps <= 0) return;
  const double m = std::sqrt(detail::LargestSquaredCornerDistance(cx, cy, W, H)) / steps;
  const QRegion picture(0, 0, W, H);
  QRegion before;
  for (int k = 1; k <= steps; ++k) {
    const uint32_t frameEnd = a.Now() + kPeriod;
    const int l = Round(cx - k * m), t = Round(cy - k * m), r = Round(cx + k * m), b = Round(cy + k * m);
    const QRegion circle = r > l && b > t ? QRegion(l, t, r - l, b - t, QRegion::Ellipse) : QRegion();
    a.Draw(New, (circle - before) & picture);
    before = circle;
    if (a.Hook()) return;
    a.SleepUntil(frameEnd);
  }
}

void SpotFade(Animation& a, TBitmap& Old, TBitmap& New, int Ms) {
  const int W = New.Width(), H = New.Height();
  const uint32_t start = a.Now();
  TBitmap work;
  const int cx = W / 4 + a.Random().Random(2 * (W / 4) + 1);
  const int cy = H / 4 + a.Random().Random(2 * (H / 4) + 1);
  if (Ms <= 0 || W <= 0 || H <= 0) return;
  const double k = 150.0 / std::sqrt(std::sqrt(detail::LargestSquaredCornerDistance(cx, cy, W, H)));
  const auto distance = [k](int d) {
    return uint8_t(std::min(SpotMaskMaxDistance, Round(std::sqrt(double(std::abs(d))) * k)));
  };
  std::vector<uint8_t> rows(static_cast<size_t>(H)), columns(static_cast<size_t>(W));
  for (int y = 0; y < H; ++y) rows[size_t(y)] = distance(y - cy);
  for (int x = 0; x < W; ++x) columns[size_t(x)] = distance(x - cx);
  const TPixelFormat format = UseMMX ? pf32bit : pf24bit;
  Old.SetPixelFormat(format);
  New.SetPixelFormat(format);
  const auto frame = [&](int level) {
    const auto blend = [&](TBitmap* Dest) { MaskBlendProc(&Old, &New, Dest, level, columns, rows); };
    if (a.BlendIntoCanvas(W, H, format, blend)) {
      a.ShowPicture(W, H);
      return;
    }
    if (work.Empty()) {
      work = TBitmap(W, H, pf24bit);
      work.SetPixelFormat(format);
    }
    blend(&work);
    a.Draw(work);
  };
  frame(0);
  a.Sleep(10);
  int64_t remaining = int64_t(Ms) - ElapsedMs(start, a.Now());
  while (remaining > 0) {
    const uint32_t frameStart = a.Now();
    const int level = std::clamp(Round((1.0 - double(remaining) / Ms) * 287), 0, SpotMaskLevels - 1);
    frame(level);
    if (a.Hook()) return;
    a.Sleep(10);
    remaining -= ElapsedMs(frameStart, a.Now());
  }
}

void ZoomFade(Animation& a, TBitmap& Old, TBitmap& New, int Ms) {
  const int W = New.Width(), H = New.Height();
  // Too small for zoom windows inside the picture: a plain cross-fade instead.
  if (W <= 8 || H <= 8) {
    Fade(a, Old, New, Ms);
    return;
  }
  const uint32_t start = a.Now();
  const float s = ZoomScale(W, a.ScreenWidth());
  const QSize big = ZoomFadeSize(W, H, a.ScreenWidth());
  const int BW = big.width(), BH = big.height();
  TBitmap bigOld, bigNew, work;
  // The new picture's enlargement, once made in the 32-bit form, serves the next change.
  bool keepNew = false;
  const auto keep = qScopeGuard([&] {
    if (keepNew && a.KeepZoomNew()) *a.KeepZoomNew() = {std::as_const(New).Image(), std::move(bigNew.Image())};
  });
  if (UseMMX && !(BW < W && BH < H)) {
    // The enlargements eat the animation's time before its first frame: they are made
    // straight in the 32-bit form the frames are blended in, from the pictures as they
    // are, on a few threads each, into memory mapped in one go. The old one may have been
    // begun before the new picture was made; the new one then has all the threads.
    work.Image() = QImage(BW, BH, QImage::Format_RGB32);
    PrefaultLarge(work.Image().bits(), size_t(work.Image().sizeInBytes()));
    const int threads = FrameThreads();
    const QImage& oldPixels = std::as_const(Old).Image();
    const QImage& newPixels = std::as_const(New).Image();
    bool madeOld = a.ZoomOld() && a.ZoomOld()->Take(oldPixels, big, bigOld.Image());
    // The new picture's enlargement made ahead of a picture like it, mended where they differ.
    bool madeNew = false;
    if (ZoomFadeEnlargement* ahead = a.ZoomNew(); ahead && MendZoomEnlargement(*ahead, newPixels, big, threads)) {
      bigNew.Image() = std::move(ahead->Big);
      *ahead = ZoomFadeEnlargement();
      madeNew = true;
    }
    if (madeNew) {
      if (!madeOld) madeOld = EnlargeForZoom(oldPixels, big, bigOld.Image(), threads);
    } else if (madeOld) {
      madeNew = EnlargeForZoom(newPixels, big, bigNew.Image(), threads);
    } else {
      std::exception_ptr failed;
      std::thread second([&] {
        try {
          madeOld = EnlargeForZoom(oldPixels, big, bigOld.Image(), std::max(1, threads / 2));
        } catch (...) {
          failed = std::current_exception();
        }
      });
      try {
        madeNew = EnlargeForZoom(newPixels, big, bigNew.Image(), std::max(1, threads / 2));
      } catch (...) {
        second.join();
        throw;
      }
      second.join();
      if (failed) std::rethrow_exception(failed);
    }
    // A picture in neither form is enlarged as below.
    if (!madeOld || !madeNew) bigNew = TBitmap();
    keepNew = madeNew && !bigNew.Empty();
  }
  if (bigNew.Empty()) {
    Old.SetPixelFormat(pf24bit);
    New.SetPixelFormat(pf24bit);
    // The two enlargements eat the animation's time: one of them on a second thread,
    // which only reads Old and only writes its own bitmap.
    std::exception_ptr failed;
    std::thread second([&] {
      try {
        ResizeBitmap(BW, BH, &Old, &bigOld);
      } catch (...) {
        failed = std::current_exception();
      }
    });
    try {
      ResizeBitmap(BW, BH, &New, &bigNew);
    } catch (...) {
      second.join();
      throw;
    }
    second.join();
    if (failed) std::rethrow_exception(failed);
    work = TBitmap(BW, BH, pf24bit);
    if (UseMMX) {
      bigOld.SetPixelFormat(pf32bit);
      bigNew.SetPixelFormat(pf32bit);
      work.SetPixelFormat(pf32bit);
    }
  }
  const int w5 = W * 5 / 16 + 2, h5 = H * 5 / 16 + 2;
  Rng& rng = a.Random();
  const int oldX = w5 + rng.Random(W - 2 * w5 + 1);
  const int oldY = h5 + rng.Random(H - 2 * h5 + 1);
  const int newX = w5 + rng.Random(W - 2 * w5 + 1);
  const int newY = h5 + rng.Random(H - 2 * h5 + 1);
  const float OX = float(double(s) * oldX - 0.3125 * BW), OY = float(double(s) * oldY - 0.3125 * BH);
  const float NX = float(double(s) * newX - 0.3125 * BW), NY = float(double(s) * newY - 0.3125 * BH);
  const int64_t left = int64_t(Ms) - ElapsedMs(start, a.Now());
  const int64_t T1 = left * 6 / 9, T2 = left * 3 / 9;
  // A window of w x v at (x, y), kept inside the big pictures against rounding.
  const auto inside = [](int x, int size, int extent) { return std::clamp(x, 0, std::max(0, extent - size)); };

  for (int64_t r = T1; r > 0;) {
    const uint32_t frameStart = a.Now();
    const float t = float(double(r) / double(T1));
    const int weight = std::clamp(Trunc(255 * std::sqrt((3 - double(t) * t) * t / 2)), 0, 255);
    const double h = 2.0 * t * t * (1.5 - t);
    const int w = std::clamp(Round(BW * h + 0.625 * BW * (1 - h)), 1, BW);
    const int v = std::clamp(Round(BH * h + 0.625 * BH * (1 - h)), 1, BH);
    const double e = (double(t) - 1) * (double(t) - 1);
    BlendWindow(bigOld, bigNew, work, weight, inside(Round(e * OX), w, BW), inside(Round(e * NX), w, BW),
                inside(Round(e * OY), v, BH), inside(Round(e * NY), v, BH), w, v, FrameThreads());
    a.DrawScaledPicture(&work, QRect(0, 0, w, v), W, H);
    if (a.Hook(UseMMX)) return;
    a.Sleep(10);
    r -= ElapsedMs(frameStart, a.Now());
  }
  if (T2 <= 0) return;
  for (int64_t r = T2; r > 0;) {
    const uint32_t frameStart = a.Now();
    const double t = float(1 - double(r) / double(T2));
    const double h = 2 * t * t * (1.5 - t), u = 1 - h;
    const int w = std::clamp(Round(h * BW + 0.625 * BW * u), 1, BW);
    const int v = std::clamp(Round(h * BH + 0.625 * BH * u), 1, BH);
    const QRect source(inside(Round(NX * u), w, BW), inside(Round(NY * u), v, BH), w, v);
    a.DrawScaledPicture(&bigNew, source, W, H);
    if (a.Hook()) return;
    a.Sleep(10);
    r -= ElapsedMs(frameStart, a.Now());
  }
}

}  // namespace

bool EnlargeForZoomFade(const QImage& Picture, QSize Big, QImage& Into, int Threads) {
  return EnlargeForZoom(Picture, Big, Into, Threads);
}

bool MendZoomEnlargement(ZoomFadeEnlargement& Kept, const QImage& Picture, QSize Big, int Threads) {
  if (Kept.Big.size() != Big || Kept.Big.format() != QImage::Format_RGB32 || Picture.isNull() ||
      Kept.Picture.size() != Picture.size() || Kept.Picture.format() != Picture.format() ||
      (Picture.format() != QImage::Format_RGB32 && Picture.format() != QImage::Format_BGR888))
    return false;
  if (Kept.Picture.cacheKey() != Picture.cacheKey()) {
    // A mend costs about what enlarging its areas afresh costs, and their reach is wider:
    // past a quarter of the picture the whole is enlarged instead.
    std::vector<QRect> areas;
    if (!DifferingTiles(Kept.Picture, Picture, qint64(Picture.width()) * Picture.height() / 4, areas)) return false;
    for (const QRect& r : areas)
      FilterStretchAreaInto(kZoomFilter, Picture, Kept.Big, FilterStretchReach(kZoomFilter, Picture.size(), Big, r),
                            Threads);
  }
  Kept.Picture = Picture;
  return true;
}

QSize ZoomFadeSize(int W, int H, int ScreenWidth) {
  if (W <= 0 || H <= 0) return {};
  const float s = ZoomScale(W, ScreenWidth);
  return {std::max(1, Round(double(W) * s)), std::max(1, Round(double(s) * H))};
}

ZoomFadeOldPicture::ZoomFadeOldPicture(const QImage& Old, int ScreenWidth)
    : ZoomFadeOldPicture(Old, ScreenWidth, ZoomFadeEnlargement()) {}

ZoomFadeOldPicture::ZoomFadeOldPicture(const QImage& Old, int ScreenWidth, ZoomFadeEnlargement Kept) : old_(Old) {
  const QSize big = ZoomFadeSize(Old.width(), Old.height(), ZoomScreenWidth(ScreenWidth));
  // Nothing to begin for a picture the zoom fade does not enlarge in the 32-bit form.
  if (!UseMMX || big.isEmpty() || Old.width() <= 8 || Old.height() <= 8 ||
      (big.width() < Old.width() && big.height() < Old.height()))
    return;
  // The very pixels give the same enlargement; pixels that differ a little (the page-turn
  // buttons of the page shown since) only need it mended there, on the thread.
  if (Kept.Big.size() == big && Kept.Big.format() == QImage::Format_RGB32 && Kept.Picture.cacheKey() == Old.cacheKey()) {
    big_ = std::move(Kept.Big);
    made_ = true;
    return;
  }
  if (Kept.Big.size() == big) kept_ = std::move(Kept);
  thread_ = std::thread([this, big] {
    try {
      if (!kept_.Big.isNull() && MendZoomEnlargement(kept_, old_, big, FrameThreads())) {
        big_ = std::move(kept_.Big);
        made_ = true;
      } else {
        made_ = EnlargeForZoom(old_, big, big_, FrameThreads());
      }
      kept_ = ZoomFadeEnlargement();
    } catch (...) {
      failed_ = std::current_exception();
    }
  });
}

ZoomFadeOldPicture::~ZoomFadeOldPicture() {
  if (thread_.joinable()) thread_.join();
}

bool ZoomFadeOldPicture::Take(const QImage& Old, QSize Big, QImage& Into) {
  if (thread_.joinable()) thread_.join();
  if (taken_) return false;
  if (failed_) {
    taken_ = true;
    std::rethrow_exception(failed_);
  }
  // The very pixels it was begun with: not a copy made since, nor a fitted picture.
  if (!made_ || Old.cacheKey() != old_.cacheKey() || big_.size() != Big) return false;
  taken_ = true;
  Into = std::move(big_);
  big_ = QImage();
  return true;
}

void PlayTransition(TBitmap* Old, TBitmap* New, TTransitions Kind, int Ms, TransitionCanvas& Canvas, int X, int Y,
                    bool& Aborted, const TransitionServices& Services) {
  Assert(Old != nullptr && New != nullptr, "Transition bitmaps must have been created");
  if (Kind == trNone) return;
  Aborted = false;
  const int W = New->Width(), H = New->Height();
  TBitmap fitted;
  TBitmap* old = Old;
  if (Old->Width() != W || Old->Height() != H) {
    fitted = detail::FitOldPicture(*Old, W, H);
    old = &fitted;
  }
  Animation a(Canvas, X, Y, Aborted, Services);
  switch (Kind) {
    case trTopBottom:
    case trBottomTop:
    case trRightLeft:
    case trLeftRight: Wipe(a, *old, *New, Kind, Ms); break;
    case trFade: Fade(a, *old, *New, Ms); break;
    case trRandomPix: RandomPieces(a, *old, *New, Ms, false); break;
    case trRandomBlocks: RandomPieces(a, *old, *New, Ms, true); break;
    case trRectOut: Rectangles(a, *old, *New, true, Ms); break;
    case trRectIn: Rectangles(a, *old, *New, false, Ms); break;
    case trPaintDrop: PaintDrop(a, *old, *New, Ms); break;
    case trSpotFade: SpotFade(a, *old, *New, Ms); break;
    case trZoomFade: ZoomFade(a, *old, *New, Ms); break;
    default: break;  // an unknown kind from a file: just the new picture
  }
  a.Draw(*New);
}

}  // namespace velmora
