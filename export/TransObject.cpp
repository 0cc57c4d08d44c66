#include "export/TransObject.h"

#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "export/AviWriter_2.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/Resample.h"
#include "foundations/Transitions.h"
#include "platform/Clock.h"
#include "platform/Rounding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define VELMORA_FADE_SSE2 1
#else
#define VELMORA_FADE_SSE2 0
#endif
#if VELMORA_FADE_SSE2 && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELMORA_FADE_AVX2 1
#else
#define VELMORA_FADE_AVX2 0
#endif

namespace velmora {

namespace {

// Copies the part of rectangle (x, y, w, h) that lies inside both 24-bit bitmaps.
void CopyRect(const TBitmap& from, TBitmap& to, int x, int y, int w, int h) {
  const int l = std::max(x, 0), t = std::max(y, 0);
  const int r = std::min({x + w, from.Width(), to.Width()}), b = std::min({y + h, from.Height(), to.Height()});
  if (r <= l || b <= t) return;
  for (int row = t; row < b; ++row)
    std::memcpy(to.ScanLine(row) + size_t(l) * 3, from.ScanLine(row) + size_t(l) * 3, size_t(r - l) * 3);
}

void CopyAll(const TBitmap& from, TBitmap& to) { CopyRect(from, to, 0, 0, from.Width(), from.Height()); }

TBitmap* Copy24(const TBitmap& b) {
  auto* c = new TBitmap(b);
  c->SetPixelFormat(pf24bit);
  return c;
}

#if VELMORA_FADE_SSE2
// Sixteen bytes of ta[a] + tb[b], each table row being (j x M) >> 16 for its multiplier.
size_t FadeSSE2(const uint8_t* a, const uint8_t* b, uint8_t* d, size_t bytes, uint16_t ma, uint16_t mb, bool opaque) {
  const __m128i va16 = _mm_set1_epi16(short(ma)), vb16 = _mm_set1_epi16(short(mb));
  const __m128i zero = _mm_setzero_si128();
  const __m128i fill = opaque ? _mm_set1_epi32(int(0xFF000000u)) : zero;
  size_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i lo = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(va, zero), va16),
                                     _mm_mulhi_epu16(_mm_unpacklo_epi8(vb, zero), vb16));
    const __m128i hi = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(va, zero), va16),
                                     _mm_mulhi_epu16(_mm_unpackhi_epi8(vb, zero), vb16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_packus_epi16(lo, hi), fill));
  }
  return i;
}
#endif

#if VELMORA_FADE_AVX2
__attribute__((target("avx2"))) size_t FadeAVX2(const uint8_t* a, const uint8_t* b, uint8_t* d, size_t bytes,
                                                uint16_t ma, uint16_t mb, bool opaque) {
  const __m256i va16 = _mm256_set1_epi16(short(ma)), vb16 = _mm256_set1_epi16(short(mb));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i fill = opaque ? _mm256_set1_epi32(int(0xFF000000u)) : zero;
  size_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    const __m256i lo = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(va, zero), va16),
                                        _mm256_mulhi_epu16(_mm256_unpacklo_epi8(vb, zero), vb16));
    const __m256i hi = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(va, zero), va16),
                                        _mm256_mulhi_epu16(_mm256_unpackhi_epi8(vb, zero), vb16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_or_si256(_mm256_packus_epi16(lo, hi), fill));
  }
  return i;
}
#endif

std::array<uint16_t, 256> MakeFadeMultipliers() {
  const TBlendTable& T = BlendTable();
  std::array<uint16_t, 256> m{};
  for (int w = 1; w < 255; ++w) {
    // The table's row is j x (w / 255 as a double), truncated: a 16-bit fraction near that
    // quotient truncates the same for every byte; the first that does is taken.
    const int near = int(std::floor(w / 255.0 * 65536.0));
    for (int c = std::max(0, near - 2); c <= std::min(65535, near + 2) && m[size_t(w)] == 0; ++c) {
      bool same = true;
      for (int j = 0; j < 256 && same; ++j) same = ((j * c) >> 16) == T[w][j];
      if (same) m[size_t(w)] = uint16_t(c);
    }
  }
  return m;
}

}  // namespace

namespace detail {

const std::array<uint16_t, 256>& FadeMultipliers() {
  static const std::array<uint16_t, 256> m = MakeFadeMultipliers();
  return m;
}

void FadeRow(BlendCode Code, const uint8_t* a, const uint8_t* b, uint8_t* d, size_t bytes, int Weight, bool Opaque) {
  if (Weight >= 255 || Weight <= 0) {
    std::memcpy(d, Weight >= 255 ? a : b, bytes);
    if (Opaque)
      for (size_t i = 3; i < bytes; i += 4) d[i] = 255;
    return;
  }
  const TBlendTable& T = BlendTable();
  const uint16_t ma = FadeMultipliers()[size_t(Weight)], mb = FadeMultipliers()[size_t(255 - Weight)];
  size_t done = 0;
  // A weight without a multiplier (none is known) keeps to the table.
  if (ma != 0 && mb != 0) {
#if VELMORA_FADE_AVX2
    if (Code == BlendCode::AVX2) done = FadeAVX2(a, b, d, bytes, ma, mb, Opaque);
#endif
#if VELMORA_FADE_SSE2
    if (Code != BlendCode::Plain) done += FadeSSE2(a + done, b + done, d + done, bytes - done, ma, mb, Opaque);
#endif
  }
  const uint8_t* ta = T[Weight];
  const uint8_t* tb = T[255 - Weight];
  for (size_t i = done; i < bytes; ++i) d[i] = uint8_t(ta[a[i]] + tb[b[i]]);
  if (Opaque)
    for (size_t i = done + 3; i < bytes; i += 4) d[i] = 255;
}

void FadeBitmaps(BlendCode Code, TBitmap* A, TBitmap* B, TBitmap* Dest, int Weight, int AX, int BX, int AY, int BY,
                 int Width, int Height) {
  const TPixelFormat f = Dest->PixelFormat();
  if ((f != pf24bit && f != pf32bit) || A->PixelFormat() != f || B->PixelFormat() != f) {
    BlendBitmaps(A, B, Dest, std::clamp(Weight, 0, 255), AX, BX, AY, BY, Width, Height);
    return;
  }
  Assert(AX >= 0 && AY >= 0 && BX >= 0 && BY >= 0 && AX + Width <= A->Width() && AY + Height <= A->Height() &&
             BX + Width <= B->Width() && BY + Height <= B->Height() && Width <= Dest->Width() &&
             Height <= Dest->Height(),
         "Blend window outside the bitmap");
  if (Width <= 0 || Height <= 0) return;
  const size_t px = f == pf32bit ? 4 : 3;
  const TBitmap& a = *A;
  const TBitmap& b = *B;
  for (int y = 0; y < Height; ++y)
    FadeRow(Code, a.ScanLine(AY + y) + size_t(AX) * px, b.ScanLine(BY + y) + size_t(BX) * px, Dest->ScanLine(y),
            size_t(Width) * px, std::clamp(Weight, 0, 255), px == 4);
}

}  // namespace detail

TTransObject::TTransObject() = default;
TTransObject::~TTransObject() = default;

void TTransObject::SetTime(int Milliseconds) {
  if (Milliseconds <= 0) throw ETransError("Transition time must be positive");
  time_ = Milliseconds;
  invTime_ = 1.0 / Milliseconds;
}

void TTransObject::Init(TBitmap* ASource, TBitmap* ATarget) {
  if (ASource->Width() != ATarget->Width() || ASource->Height() != ATarget->Height())
    throw ETransError("Source and Target must have same dimensions.");
  {
    std::lock_guard<TBitmap> lock(*ASource);
    Source.reset(Copy24(*ASource));
  }
  {
    std::lock_guard<TBitmap> lock(*ATarget);
    Target.reset(Copy24(*ATarget));
  }
  Work = std::make_unique<TBitmap>(ASource->Width(), ASource->Height(), pf24bit);
}

void TTransObject::Done() {
  Source.reset();
  Target.reset();
  Work.reset();
}

void TTransObject::RenderToWriter(TAviWriter_2& Writer, TBitmap* ASource, TBitmap* ATarget, int FrameWidth,
                                  int FrameHeight) {
  Init(ASource, ATarget);
  try {
    for (int t = 0; t < time_ && !Writer.Aborted; t += Writer.FrameTime) {
      // Gives the GUI thread its turn between frames. A fixed pause here would cost a
      // second of export time for every hundred transition frames; the export thread
      // runs at a lower priority, so a zero-length sleep (a yield) is enough.
      DefaultSleeper().Sleep(0);
      if (DrawsWholeFrame() && !Work->Image().isDetached()) {
        // The writer still holds the last frame: draw into a buffer nobody holds instead of
        // having the pixels copied away from under it.
        auto free = std::find_if(spare_.begin(), spare_.end(), [](TBitmap& b) { return b.Image().isDetached(); });
        if (free == spare_.end()) {
          spare_.emplace_back(Work->Width(), Work->Height(), Work->PixelFormat());
          free = spare_.end() - 1;
        }
        std::swap(*Work, *free);
      }
      Render(t);
      TBitmap frame;
      // Resampling to the picture's own size gives the same pixels; skip the work.
      if (Work->Width() == FrameWidth && Work->Height() == FrameHeight) {
        // Shared, not copied: the writer takes 24- and 32-bit frames.
        frame = *Work;
      } else {
        ResizeBitmap(FrameWidth, FrameHeight, Work.get(), &frame);
      }
      Writer.AddFrame(&frame);
    }
  } catch (...) {
    spare_.clear();
    Done();
    throw;
  }
  spare_.clear();
  Done();
}

void TNoneObject::Render(int) { CopyAll(*Target, *Work); }

void TTopBottomObject::Render(int t) {
  CopyAll(*Source, *Work);
  CopyRect(*Target, *Work, 0, 0, W(), Round(H() * P(t)));
}

void TBottomTopObject::Render(int t) {
  CopyAll(*Source, *Work);
  const int y = Round(H() * (1 - P(t)));
  CopyRect(*Target, *Work, 0, y, W(), H() - y);
}

void TRightLeftObject::Render(int t) {
  CopyAll(*Source, *Work);
  const int x = Round(W() * (1 - P(t)));
  CopyRect(*Target, *Work, x, 0, W() - x, H());
}

void TLeftRightObject::Render(int t) {
  CopyAll(*Source, *Work);
  CopyRect(*Target, *Work, 0, 0, Round(W() * P(t)), H());
}

void TFadeObject::Init(TBitmap* ASource, TBitmap* ATarget) {
  TTransObject::Init(ASource, ATarget);
  if (UseMMX) {
    Source->SetPixelFormat(pf32bit);
    Target->SetPixelFormat(pf32bit);
    Work->SetPixelFormat(pf32bit);
  }
}

void TFadeObject::Render(int t) {
  const int w = Round(255 * InvTime() * std::max(Time() - t, 0));
  // The table blend's values, in vector code.
  detail::FadeBitmaps(detail::BestBlendCode(), Source.get(), Target.get(), Work.get(), w, 0, 0, 0, 0, W(), H());
}

// One frame of the random pieces: the whole Target in the last 100 ms, else pieces that
// draw above the threshold; Work keeps what earlier frames copied.
static void RandomPiecesFrame(TTransObject& o, int t, bool blocks, double threshold) {
  if (t > o.Time() - 100) CopyAll(*o.Target, *o.Work);
  else detail::CopyRandomPieces(DefaultRng(), *o.Work, *o.Target, blocks, threshold);
}

void TRandomPixObject::Init(TBitmap* ASource, TBitmap* ATarget) {
  TTransObject::Init(ASource, ATarget);
  CopyAll(*Source, *Work);
}

void TRandomPixObject::Render(int t) {
  const double p = P(t);
  RandomPiecesFrame(*this, t, false, 0.99 - 0.5 * p * p);
}

void TRandomBlocksObject::Init(TBitmap* ASource, TBitmap* ATarget) {
  TTransObject::Init(ASource, ATarget);
  CopyAll(*Source, *Work);
}

void TRandomBlocksObject::Render(int t) {
  const double p = P(t);
  RandomPiecesFrame(*this, t, true, 0.998 - 0.4444444444444444 * p * p);
}

void TRectOutObject::Render(int t) {
  CopyAll(*Source, *Work);
  const int w = Round(W() * P(t) * 0.5), h = Round(H() * P(t) * 0.5);
  CopyRect(*Target, *Work, W() / 2 - w, H() / 2 - h, 2 * w, 2 * h);
}

void TRectInObject::Render(int t) {
  CopyAll(*Target, *Work);
  const int w = Round(W() * (1 - P(t)) * 0.5), h = Round(H() * (1 - P(t)) * 0.5);
  CopyRect(*Source, *Work, W() / 2 - w, H() / 2 - h, 2 * w, 2 * h);
}

void TPaintDropObject::Init(TBitmap* ASource, TBitmap* ATarget) {
  TTransObject::Init(ASource, ATarget);
  Rng& rng = DefaultRng();
  CentreX = rng.Random(W());
  CentreY = rng.Random(H());
  Radius = std::sqrt(detail::LargestSquaredCornerDistance(CentreX, CentreY, W(), H()));
  CopyAll(*Source, *Work);
}

void TPaintDropObject::Render(int t) {
  const int r = Round(double(t * Radius * InvTime()));
  if (r <= 0) return;
  const QRegion drop = QRegion(CentreX - r, CentreY - r, 2 * r, 2 * r, QRegion::Ellipse) & QRect(0, 0, W(), H());
  for (const QRect& part : drop) CopyRect(*Target, *Work, part.x(), part.y(), part.width(), part.height());
}

void TSpotFadeObject::Init(TBitmap* ASource, TBitmap* ATarget) {
  TTransObject::Init(ASource, ATarget);
  Rng& rng = DefaultRng();
  CentreX = W() / 4 + rng.Random(2 * (W() / 4) + 1);
  CentreY = H() / 4 + rng.Random(2 * (H() / 4) + 1);
  const double f = 1 / std::sqrt(std::sqrt(detail::LargestSquaredCornerDistance(CentreX, CentreY, W(), H())));
  auto entry = [f](int d) { return uint8_t(std::clamp(Round(std::sqrt(double(std::abs(d))) * f * 120), 0, 120)); };
  RowTable.resize(size_t(H()));
  ColumnTable.resize(size_t(W()));
  for (int y = 0; y < H(); ++y) RowTable[size_t(y)] = entry(y - CentreY);
  for (int x = 0; x < W(); ++x) ColumnTable[size_t(x)] = entry(x - CentreX);
}

void TSpotFadeObject::Render(int t) {
  const int level = std::clamp(Round(287 * InvTime() * t), 0, SpotMaskLevels - 1);
  MaskBlendProc(Source.get(), Target.get(), Work.get(), level, ColumnTable, RowTable);
}

void TZoomFadeObject::Init(TBitmap* ASource, TBitmap* ATarget) {
  TTransObject::Init(ASource, ATarget);
  const int w = W(), h = H();
  Rng& rng = DefaultRng();
  const int ax = (w * 5) / 16 + 2, ay = (h * 5) / 16 + 2;
  x1 = rng.Random(w - 2 * ax + 1) + ax;
  y1 = rng.Random(h - 2 * ay + 1) + ay;
  x2 = ax + rng.Random(w - 2 * ax + 1);
  y2 = ay + rng.Random(h - 2 * ay + 1);
  const float s = float((1.2 * w + 400) / w);
  const int BW = Round(w * double(s)), BH = Round(double(s) * h);
  BigSource = std::make_unique<TBitmap>();
  BigTarget = std::make_unique<TBitmap>();
  ResizeBitmap(BW, BH, Source.get(), BigSource.get());
  ResizeBitmap(BW, BH, Target.get(), BigTarget.get());
  ZoomWork = std::make_unique<TBitmap>(BW, BH, pf24bit);
  WinW = BW * 0.625;
  WinH = BH * 0.625;
  X1 = double(s) * x1 - BW * 0.3125;
  Y1 = double(s) * y1 - BH * 0.3125;
  X2 = double(s) * x2 - BW * 0.3125;
  Y2 = double(s) * y2 - BH * 0.3125;
}

void TZoomFadeObject::Done() {
  BigSource.reset();
  BigTarget.reset();
  ZoomWork.reset();
  TTransObject::Done();
}

void TZoomFadeObject::Render(int t) {
  const int BW = BigSource->Width(), BH = BigSource->Height();
  const int c = (Time() * 6) / 9, time3 = (Time() * 3) / 9;
  QPainter painter(&Work->Image());
  const QRect whole(0, 0, W(), H());
  if (t <= c) {
    const double e = c < 1 ? 1 : 1.0 / c;
    const double r = (c - t) * e;
    const int weight = Trunc(std::sqrt((3 - r * r) * (r * 0.5)) * 255);
    const double u = r * r * 2 * (1.5 - r);
    const int width = Round(BW * u + WinW * (1 - u)), height = Round(BH * u + WinH * (1 - u));
    const double v = (r - 1) * (r - 1);
    detail::FadeBitmaps(detail::BestBlendCode(), BigSource.get(), BigTarget.get(), ZoomWork.get(),
                        std::clamp(weight, 0, 255), Round(X1 * v), Round(X2 * v), Round(Y1 * v), Round(Y2 * v), width,
                        height);
    DrawScaled(painter, whole, ZoomWork.get(), QRect(0, 0, width, height), true);
  } else {
    const double d = time3 < 1 ? 1 : 1.0 / time3;
    double g = 1 - (Time() - t) * d;
    g = g * g * 2 * (1.5 - g);
    const QRect rect(Round((1 - g) * X2), Round((1 - g) * Y2), Round(BW * g + (1 - g) * WinW),
                     Round(BH * g + (1 - g) * WinH));
    DrawScaled(painter, whole, BigTarget.get(), rect, true);
  }
}

std::unique_ptr<TTransObject> MakeTransObject(TTransitions Kind) {
  switch (Kind) {
    case trTopBottom: return std::make_unique<TTopBottomObject>();
    case trBottomTop: return std::make_unique<TBottomTopObject>();
    case trRightLeft: return std::make_unique<TRightLeftObject>();
    case trLeftRight: return std::make_unique<TLeftRightObject>();
    case trFade: return std::make_unique<TFadeObject>();
    case trRandomPix: return std::make_unique<TRandomPixObject>();
    case trRandomBlocks: return std::make_unique<TRandomBlocksObject>();
    case trRectOut: return std::make_unique<TRectOutObject>();
    case trRectIn: return std::make_unique<TRectInObject>();
    case trPaintDrop: return std::make_unique<TPaintDropObject>();
    case trSpotFade: return std::make_unique<TSpotFadeObject>();
    case trZoomFade: return std::make_unique<TZoomFadeObject>();
    default: return std::make_unique<TNoneObject>();
  }
}

}  // namespace velmora
