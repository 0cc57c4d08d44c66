#include "foundations/Resample.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QPainter>
#include <QSysInfo>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Exception.h"
#include "platform/Prefault.h"
#include "platform/Rounding.h"

namespace velmora {

namespace {

constexpr double Pi = 3.14159265358979323846;

// A 24-bit bitmap of the given size, white.
TBitmap New24(int width, int height) { return TBitmap(std::max(width, 0), std::max(height, 0), pf24bit); }

// The source as a 24-bit bitmap sharing its pixels: the routines read from it while they
// write the target, which may be the same object (writing detaches the target).
TBitmap Shared24(TBitmap* source) {
  source->SetPixelFormat(pf24bit);
  return TBitmap(*source);
}

uchar* Bits(TBitmap& b) { return b.Image().bits(); }
const uchar* Bits(const TBitmap& b) { return b.Image().constBits(); }

inline uchar ClampByte(int v) { return uchar(v < 0 ? 0 : (v > 255 ? 255 : v)); }

class BitmapLock {
 public:
  explicit BitmapLock(TBitmap& bitmap) : bitmap_(bitmap) { bitmap_.Lock(); }
  ~BitmapLock() { bitmap_.Unlock(); }
  BitmapLock(const BitmapLock&) = delete;
  BitmapLock& operator=(const BitmapLock&) = delete;

 private:
  TBitmap& bitmap_;
};

}  // namespace

// ---- kernels ----------------------------------------------------------------------------

float BoxFilter(float x) { return (x > -0.5f && x <= 0.5f) ? 1.0f : 0.0f; }

float TriangleFilter(float x) {
  float a = std::fabs(x);
  return a < 1.0f ? 1.0f - a : 0.0f;
}

float HermiteFilter(float x) {
  double a = std::fabs(x);
  return a < 1.0 ? float((2.0 * a - 3.0) * a * a + 1.0) : 0.0f;
}

float BellFilter(float x) {
  double a = std::fabs(x);
  if (a < 0.5) return float(0.75 - a * a);
  if (a < 1.5) return float(0.5 * (a - 1.5) * (a - 1.5));
  return 0.0f;
}

float SplineFilter(float x) {
  double a = std::fabs(x);
  if (a < 1.0) return float(0.5 * a * a * a - a * a + 2.0 / 3.0);
  if (a < 2.0) {
    double t = 2.0 - a;
    return float(t * t * t / 6.0);
  }
  return 0.0f;
}

namespace {
float SinC(float x) {
  if (x == 0.0f) return 1.0f;
  float v = float(double(x) * Pi);
  return float(std::sin(double(v)) / double(v));
}
}  // namespace

float Lanczos3Filter(float x) {
  float a = std::fabs(x);
  if (a >= 3.0f) return 0.0f;
  return float(double(SinC(a)) * double(SinC(float(double(a) / 3.0))));
}

float MitchellFilter(float x) {
  double a = std::fabs(x);
  if (a < 1.0) return float((7.0 * a * a * a - 12.0 * a * a + 16.0 / 3.0) / 6.0);
  if (a < 2.0) return float((-7.0 / 3.0 * a * a * a + 12.0 * a * a - 20.0 * a + 32.0 / 3.0) / 6.0);
  return 0.0f;
}

const TResampleFilterInfo& ResampleFilterInfo(TResampleFilter filter) {
  static const TResampleFilterInfo table[ResampleFilterCount] = {
      {BoxFilter, 0.5f},    {TriangleFilter, 1.0f}, {HermiteFilter, 1.0f},  {BellFilter, 1.5f},
      {SplineFilter, 2.0f}, {Lanczos3Filter, 3.0f}, {MitchellFilter, 2.0f},
  };
  int i = int(filter);
  Assert(i >= 0 && i < ResampleFilterCount, "Unknown resample filter");
  return table[i];
}

// ---- box-filter shrink --------------------------------------------------------------------

namespace {

struct Spans {
  std::vector<int> start, count;
  int maxCount = 1;
};

// Target position i covers source positions [start, start + count): the 16.16 position
// of its edge is i x round(ratio x 65536). Products are 64-bit so sizes over 65536 pixels
// do not wrap; the clipping at the end only guards against a ratio rounded upwards.
Spans BoxSpans(int sourceSize, int targetSize, float ratio) {
  Spans s;
  s.start.resize(size_t(targetSize));
  s.count.resize(size_t(targetSize));
  const uint64_t step = uint64_t(Round64(double(ratio) * 65536.0));
  for (int i = 0; i < targetSize; ++i) {
    int64_t a = int64_t((uint64_t(i) * step) >> 16);
    int64_t b = int64_t((uint64_t(i + 1) * step) >> 16);
    a = std::min<int64_t>(a, sourceSize - 1);
    b = std::clamp<int64_t>(b, a + 1, sourceSize);
    s.start[size_t(i)] = int(a);
    s.count[size_t(i)] = int(b - a);
    s.maxCount = std::max(s.maxCount, int(b - a));
  }
  return s;
}

// The 16.16 reciprocal of the box area round(single(1 / sx) / sy x 65536) loses its
// precision for very large boxes (it reaches 0 above 131072 pixels, which made such
// shrinks black); beyond 1024 pixels per box the reciprocal carries 32 fraction bits.
constexpr int PreciseBoxArea = 1024;

// Sums[i] += Bytes[i] for i below N: the bulk of a box shrink's rows.
inline void AddBytes(const uchar* Bytes, uint32_t* Sums, size_t N) {
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time, widened to four lanes of four sums.
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= N; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + i));
    const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
    __m128i* s = reinterpret_cast<__m128i*>(Sums + i);
    _mm_storeu_si128(s, _mm_add_epi32(_mm_loadu_si128(s), _mm_unpacklo_epi16(lo, zero)));
    _mm_storeu_si128(s + 1, _mm_add_epi32(_mm_loadu_si128(s + 1), _mm_unpackhi_epi16(lo, zero)));
    _mm_storeu_si128(s + 2, _mm_add_epi32(_mm_loadu_si128(s + 2), _mm_unpacklo_epi16(hi, zero)));
    _mm_storeu_si128(s + 3, _mm_add_epi32(_mm_loadu_si128(s + 3), _mm_unpackhi_epi16(hi, zero)));
  }
#endif
  for (; i < N; ++i) Sums[i] += Bytes[i];
}

// The spans and area reciprocals of a box shrink of sourceW x sourceH to W x H.
struct BoxPlan {
  Spans cols, rows;
  int ny = 0, shift = 16;
  uint64_t half = 0;
  std::vector<uint64_t> recip;  // recip[sx][sy], sx and sy from 1 to the largest span

  BoxPlan(int sourceW, int sourceH, int W, int H)
      : cols(BoxSpans(sourceW, W, float(sourceW) / float(W))), rows(BoxSpans(sourceH, H, float(sourceH) / float(H))) {
    const bool precise = int64_t(cols.maxCount) * rows.maxCount > PreciseBoxArea;
    shift = precise ? 32 : 16;
    half = (uint64_t(1) << (shift - 1)) - 1;
    const int nx = cols.maxCount + 1;
    ny = rows.maxCount + 1;
    recip.assign(size_t(nx) * size_t(ny), 0);
    for (int sx = 1; sx < nx; ++sx) {
      float inv = 1.0f / float(sx);
      for (int sy = 1; sy < ny; ++sy)
        recip[size_t(sx) * ny + sy] = precise ? uint64_t(Round64(4294967296.0 / (double(sx) * sy)))
                                              : uint64_t(Round64(double(inv) / sy * 65536.0));
    }
  }

  // Length of the buffer Rows sums a box's source rows into: one sum per source byte.
  size_t ColumnSums(int In) const {
    return cols.start.empty() ? 0 : size_t(cols.start.back() + cols.count.back()) * size_t(In);
  }

  // Target rows [y0, y1) from a source whose pixels are In bytes apart (blue, green, red
  // first) into a target whose pixels are Out bytes apart; a fourth target byte is 255.
  // Column holds ColumnSums(In) sums; Rows allocates nothing, so it cannot throw.
  template <int In, int Out>
  void Rows(const uchar* sbits, qsizetype sbpl, uchar* dbits, qsizetype dbpl, int y0, int y1,
            std::vector<uint32_t>& column) const {
    const int W = int(cols.start.size());
    // Copies of the plan's fields: the byte stores below could alias them otherwise.
    const int* const starts = cols.start.data();
    const int* const counts = cols.count.data();
    const size_t stride = size_t(ny);
    const uint64_t rounding = half;
    const int bits = shift;
    // Writes the target row from the sums of each box's source rows, Sums(position)
    // giving the sum over those rows of the source byte at that position; integer sums,
    // so their order is free.
    const auto put = [&](uchar* d, const uint64_t* recipRow, auto Sums) {
      for (int x = 0; x < W; ++x) {
        size_t at = size_t(starts[x]) * In;
        const int count = counts[x];
        uint64_t b = 0, g = 0, r = 0;
        for (int k = count; k > 0; --k, at += In) {
          b += Sums(at);
          g += Sums(at + 1);
          r += Sums(at + 2);
        }
        const uint64_t rc = recipRow[size_t(count) * stride];
        const auto byte = [&](uint64_t sum) {
          const uint64_t v = (sum * rc + rounding) >> bits;
          return uchar(v > 255 ? 255 : v);
        };
        uchar* out = d + size_t(x) * Out;
        out[0] = byte(b);
        out[1] = byte(g);
        out[2] = byte(r);
        if constexpr (Out == 4) out[3] = 255;
      }
    };
    for (int y = y0; y < y1; ++y) {
      const int sy0 = rows.start[size_t(y)], sh = rows.count[size_t(y)];
      uchar* d = dbits + size_t(y) * size_t(dbpl);
      const uint64_t* recipRow = recip.data() + sh;
      const uchar* p0 = sbits + size_t(sy0) * size_t(sbpl);
      // A box of one or two rows reads them straight; more are summed per source byte
      // first (vector code), then the columns of each box.
      if (sh == 1) {
        put(d, recipRow, [p0](size_t i) { return uint32_t(p0[i]); });
      } else if (sh == 2) {
        const uchar* p1 = p0 + sbpl;
        put(d, recipRow, [p0, p1](size_t i) { return uint32_t(p0[i]) + p1[i]; });
      } else {
        std::fill(column.begin(), column.end(), uint32_t(0));
        for (int sy = sy0; sy < sy0 + sh; ++sy)
          AddBytes(sbits + size_t(sy) * size_t(sbpl), column.data(), column.size());
        const uint32_t* sums = column.data();
        put(d, recipRow, [sums](size_t i) { return sums[i]; });
      }
    }
  }
};

void BoxShrink(const TBitmap& src, TBitmap& dst) {
  const BoxPlan plan(src.Width(), src.Height(), dst.Width(), dst.Height());
  std::vector<uint32_t> column(plan.ColumnSums(3));
  plan.Rows<3, 3>(Bits(src), src.BytesPerLine(), Bits(dst), dst.BytesPerLine(), 0, dst.Height(), column);
}

void CopyCentred(const TBitmap& source, TBitmap& target) {
  const QImage src = source.Image().convertToFormat(QImage::Format_BGR888);
  const int dx = (target.Width() - src.width()) / 2, dy = (target.Height() - src.height()) / 2;
  const int x0 = std::max(0, dx), x1 = std::min(target.Width(), dx + src.width());
  const int y0 = std::max(0, dy), y1 = std::min(target.Height(), dy + src.height());
  if (x1 <= x0) return;
  for (int y = y0; y < y1; ++y)
    std::memcpy(target.ScanLine(y) + size_t(x0) * 3, src.constScanLine(y - dy) + size_t(x0 - dx) * 3,
                size_t(x1 - x0) * 3);
}

}  // namespace

void BoxDownsample(TBitmap* Source, TBitmap* Target, int Width, int Height) {
  Assert(Source != nullptr && Target != nullptr, "Source and Destination Bitmaps must have been created");
  Assert(Width >= 1 && Height >= 1, "Destination must have positive width and height");
  if (Width < Source->Width() && Height < Source->Height()) {
    const TBitmap src = Shared24(Source);
    TBitmap temp = New24(Width, Height);
    BoxShrink(src, temp);
    const float rY = float(src.Height()) / float(Height);
    if (Width > 2 && Height > 2 && rY > 1.5f) {
      Sharpen(&temp, Target, float(1.0 + std::min(0.4, std::max(0.0, double(rY) - 1.0) * 0.3)));
      return;
    }
    *Target = temp;
  } else {
    const TBitmap src(*Source);  // keeps its format; the copy survives Source == Target
    TBitmap out = New24(Width, Height);
    CopyCentred(src, out);
    *Target = out;
  }
  Target->Changed();
}

// ---- sharpening -------------------------------------------------------------------------

namespace detail {

void FivePointSharpen(TBitmap* Source, TBitmap* Target, float Alpha, bool centreInNeighbourSum) {
  Assert(Source != nullptr && Target != nullptr, "Source or target bitmap is nil");
  Assert(Source->Width() >= 3 && Source->Height() >= 3, "Bitmap must be at least 3x3");
  Assert(Alpha > 1.0f && Alpha < 6.0f, "Alpha must be >1 and <6");

  const float b = float((double(Alpha) - 1.0) / 5.0);
  const int B = Round(double(b) * 65536.0);
  const int A = Round(double(Alpha) * 65536.0) - (centreInNeighbourSum ? 0 : B);
  // Both products depend on one byte or one byte sum only, so they are tabled once.
  int centre[256];
  for (int c = 0; c < 256; ++c) centre[c] = (c * A + 32767) >> 16;
  int neighbours[5 * 255 + 1];
  for (int s = 0; s <= 5 * 255; ++s) neighbours[s] = (B * s + 32767) >> 16;

  const TBitmap src = Shared24(Source);
  const int W = src.Width(), H = src.Height(), bpl = src.BytesPerLine();
  TBitmap out = New24(W, H);
  const uchar* sbits = Bits(src);
  uchar* dbits = Bits(out);
  std::memcpy(dbits, sbits, size_t(bpl));
  std::memcpy(dbits + size_t(H - 1) * bpl, sbits + size_t(H - 1) * bpl, size_t(bpl));
  const int self = centreInNeighbourSum ? 1 : 0;
  for (int y = 1; y < H - 1; ++y) {
    const uchar* p = sbits + size_t(y) * bpl;
    const uchar* n = p - bpl;
    const uchar* s = p + bpl;
    uchar* d = dbits + size_t(y) * bpl;
    std::memcpy(d, p, 3);
    std::memcpy(d + (W - 1) * 3, p + (W - 1) * 3, 3);
    for (int i = 3; i < (W - 1) * 3; ++i) {
      const int sum = n[i] + s[i] + p[i - 3] + p[i + 3] + self * p[i];
      d[i] = ClampByte(centre[p[i]] - neighbours[sum]);
    }
  }
  *Target = out;
  Target->Changed();
}

}  // namespace detail

void Sharpen(TBitmap* Source, TBitmap* Target, float Alpha) { detail::FivePointSharpen(Source, Target, Alpha, false); }

// ---- two-pass filter resampler ------------------------------------------------------------

namespace {

// Contributors of every target position, in one flat list: entries first[i] .. first[i+1]-1.
struct Contributors {
  std::vector<int> first;
  std::vector<int> index;   // source position (column or row)
  std::vector<int> weight;  // 16.16, summing to about 65536 per target position
};

Contributors BuildContributors(TFilterFunction kernel, float radius, int sourceSize, int targetSize, float scale) {
  Contributors list;
  list.first.reserve(size_t(targetSize) + 1);
  const int64_t step = Round64(65536.0 / double(scale));
  const bool enlarge = scale >= 1.0f;
  const int64_t h = enlarge ? Round64(double(radius) * 65536.0) : Round64(double(step) * double(radius));
  std::vector<float> raw;
  for (int i = 0; i < targetSize; ++i) {
    list.first.push_back(int(list.index.size()));
    const int64_t c = int64_t(i) * step;
    const int64_t left = c > h ? (c - h) >> 16 : -((h - c + 65535) >> 16);
    const int64_t right = (c + h + 65535) >> 16;
    raw.clear();
    float sum = 0.0f;
    for (int64_t j = left; j <= right; ++j) {
      const float x = enlarge ? float(double(c) / 65536.0 - double(j)) : float(double(i) - double(j) * double(scale));
      const float w = kernel(x);
      if (w == 0.0f) continue;
      // Mirrored at the edges; a kernel wider than a tiny source would still reach past
      // the mirror, so the position is finally clamped into the source.
      int64_t k = j < 0 ? -j : (j >= sourceSize ? 2 * int64_t(sourceSize) - 1 - j : j);
      k = std::clamp<int64_t>(k, 0, sourceSize - 1);
      list.index.push_back(int(k));
      raw.push_back(w);
      sum += w;
    }
    if (sum == 0.0f) {
      list.index.resize(size_t(list.first.back()));
      continue;
    }
    for (float w : raw) list.weight.push_back(Round(double(w) * 65536.0 / double(sum)));
  }
  list.first.push_back(int(list.index.size()));
  return list;
}

// The contributors of a small stretch, kept for the next stretch of the same sizes on the
// same thread: a list of thumbnails made one after another otherwise evaluates the kernel
// (two sines a tap for Lanczos) as often as it sums pixels. Large lists are made each time,
// the passes dwarfing them, so the few kept stay small.
std::shared_ptr<const Contributors> SharedContributors(TFilterFunction kernel, float radius, int sourceSize,
                                                       int targetSize, float scale) {
  struct Kept {
    TFilterFunction kernel = nullptr;
    float radius = 0, scale = 0;
    int sourceSize = 0, targetSize = 0;
    std::shared_ptr<const Contributors> list;
  };
  constexpr size_t kKept = 4, kMaxKeptEntries = 16384;
  thread_local Kept kept[kKept];
  thread_local size_t nextSlot = 0;
  for (const Kept& k : kept)
    if (k.list && k.kernel == kernel && k.radius == radius && k.scale == scale && k.sourceSize == sourceSize &&
        k.targetSize == targetSize)
      return k.list;
  auto list = std::make_shared<const Contributors>(BuildContributors(kernel, radius, sourceSize, targetSize, scale));
  if (list->index.size() <= kMaxKeptEntries) {
    kept[nextSlot] = {kernel, radius, scale, sourceSize, targetSize, list};
    nextSlot = (nextSlot + 1) % kKept;
  }
  return list;
}

// Accumulators are clamped to 0 .. 254.5 + 1/65536 so that ringing of the kernels with
// negative lobes and rounding of long lists never leave the byte range; for the other
// kernels and short lists the clamp never bites.
inline uchar FromAccumulator(int acc) {
  constexpr int Top = 16678913;
  acc = acc < 0 ? 0 : (acc > Top ? Top : acc);
  return uchar((acc + 32767) >> 16);
}

constexpr int Block = 32;

// out[i] = the weighted sum of rows[k][i] over the count rows, for i below length (a whole
// number of blocks). Fixed-size blocks become vector code; AVX2 multiplies 32-bit lanes
// natively, where plain x86-64 must emulate it, so that variant is chosen at load time.
// Sanitizer runtimes are not ready when the loader runs an ifunc resolver, and coverage
// instrumentation in a resolver calls through relocations not yet done: those builds
// (VELMORA_NO_LOAD_TIME_DISPATCH, or a compiler that says it sanitizes) take the portable
// variant only.
#if defined(VELMORA_NO_LOAD_TIME_DISPATCH) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define VELMORA_CLONES_AVX2
#else
#define VELMORA_CLONES_AVX2 __attribute__((target_clones("avx2", "default")))
#endif
// The sums are written with vector types: left to the optimiser, the block's 32 lanes were
// unrolled into scalar multiplies, eight times the instructions.
VELMORA_CLONES_AVX2 void WeighRows(const uchar* const* rows, const int* weights,
                                                                 int count, int length, uchar* out) {
  using Lanes = int __attribute__((vector_size(32)));
  using Bytes = uchar __attribute__((vector_size(8)));
  constexpr int kLanes = 8, kGroups = Block / kLanes;
  for (int x0 = 0; x0 < length; x0 += Block) {
    Lanes acc[kGroups] = {};
    for (int k = 0; k < count; ++k) {
      const uchar* q = rows[k] + x0;
      const int w = weights[k];
      for (int g = 0; g < kGroups; ++g) {
        Bytes b;
        std::memcpy(&b, q + g * kLanes, sizeof b);
        acc[g] += __builtin_convertvector(b, Lanes) * w;
      }
    }
    int sums[Block];
    std::memcpy(sums, acc, sizeof sums);
    uchar* __restrict d = out + x0;
    for (int i = 0; i < Block; ++i) d[i] = FromAccumulator(sums[i]);
  }
}

float Scale(int sourceSize, int targetSize) {
  if (sourceSize == 1 || targetSize == 1) return float(targetSize) / float(sourceSize);
  return float(targetSize - 1) / float(sourceSize - 1);
}

}  // namespace

namespace {

// Source rows transposed, and target columns written, at a time.
constexpr int kRun = 16;

// The target window a stretch writes: columns X0 .. X1 - 1 and rows Y0 .. Y1 - 1.
struct StretchWindow {
  int X0 = 0, X1 = 0, Y0 = 0, Y1 = 0;
};

// The lowest and one past the highest source position the targets From .. To - 1 read.
std::pair<int, int> SourceSpan(const Contributors& list, int From, int To) {
  int low = std::numeric_limits<int>::max(), high = -1;
  for (int k = list.first[size_t(From)]; k < list.first[size_t(To)]; ++k) {
    low = std::min(low, list.index[size_t(k)]);
    high = std::max(high, list.index[size_t(k)]);
  }
  return high < 0 ? std::pair(0, 0) : std::pair(low, high + 1);
}

// The two passes of FilterStretch from the pixels of a SW x SH source of Bytes (3 or 4) a
// pixel, BGR first, to the window Into of a TW x TH target: Put(y, line) takes target row
// y's window as 3 x (Into.X1 - Into.X0) bytes. Only the source columns and rows the window
// reads are passed over; each of its pixels is the same weighted sum of the same source
// pixels as in the whole target, so a window's bytes are the whole stretch's there.
// The passes' target columns and rows are shared among Threads threads, each with buffers
// of its own; every thread only reads the source and writes its own columns of the
// intermediate image and its own target rows, so the bytes are those of one thread.
template <int Bytes, class PutRow>
void StretchPasses(TFilterFunction Kernel, float Radius, const uchar* Bits, qsizetype Bpl, int SW, int SH, int TW,
                   int TH, const StretchWindow& Into, int Threads, PutRow Put) {
  const auto colList = SharedContributors(Kernel, Radius, SW, TW, Scale(SW, TW));
  const auto rowList = SharedContributors(Kernel, Radius, SH, TH, Scale(SH, TH));
  const Contributors& cols = *colList;
  const Contributors& rows = *rowList;
  const int WW = Into.X1 - Into.X0, WH = Into.Y1 - Into.Y0;
  if (WW <= 0 || WH <= 0) return;
  // The source columns the window's columns weigh, and the source rows its rows weigh.
  const std::pair<int, int> columnSpan = SourceSpan(cols, Into.X0, Into.X1);
  const std::pair<int, int> rowSpan = SourceSpan(rows, Into.Y0, Into.Y1);
  const int C0 = columnSpan.first, CN = columnSpan.second - columnSpan.first;
  const int R0 = rowSpan.first, RN = rowSpan.second - rowSpan.first;
  // Horizontal pass into a WW x RN intermediate image, its rows padded with zeros to whole
  // blocks. The source is transposed first (row j holds source column C0 + j) so that
  // every target column is a weighted sum of whole rows, the vector kernel of the vertical
  // pass; the sums are the same, only their order in memory differs.
  const int n = WW * 3, stride = (n + Block - 1) / Block * Block;
  const int columnLength = (RN * 3 + Block - 1) / Block * Block;
  const auto bandOf = [](int size, int bands, int i) {
    return std::pair(int(int64_t(size) * i / bands), int(int64_t(size) * (i + 1) / bands));
  };
  // Every byte of both is written below, their padding included; their pages are mapped
  // in one go, where faulting them in one by one costs more than the passes.
  const size_t workSize = size_t(stride) * size_t(RN);
  const auto work = std::make_unique_for_overwrite<uchar[]>(workSize);
  PrefaultLarge(work.get(), workSize);
  {
    const size_t columnsSize = size_t(columnLength) * size_t(CN);
    const auto columns = std::make_unique_for_overwrite<uchar[]>(columnsSize);
    PrefaultLarge(columns.get(), columnsSize);
    // Source columns by bands of source columns, each writing whole rows of columns; a few
    // source rows at a time, so that each column gets a run of bytes rather than three.
    const int transposeBands = std::clamp(Threads, 1, std::max(1, CN / 64));
    RunBands(transposeBands, [&](int i) {
      const auto [j0, j1] = bandOf(CN, transposeBands, i);
      for (int y0 = 0; y0 < RN; y0 += kRun) {
        const int y1 = std::min(RN, y0 + kRun);
        for (int j = j0; j < j1; ++j) {
          uchar* d = columns.get() + size_t(j) * columnLength + size_t(y0) * 3;
          const uchar* p = Bits + (R0 + y0) * Bpl + size_t(C0 + j) * Bytes;
          for (int y = y0; y < y1; ++y, d += 3, p += Bpl) std::memcpy(d, p, 3);
        }
      }
      for (int j = j0; j < j1; ++j)
        std::memset(columns.get() + size_t(j) * columnLength + size_t(RN) * 3, 0, size_t(columnLength - RN * 3));
    });
    // Target columns by bands, a few at a time for the same reason.
    const int columnBands = std::clamp(Threads, 1, std::max(1, WW / 64));
    RunBands(columnBands, [&](int i) {
      const auto [x0, x1] = bandOf(WW, columnBands, i);
      std::vector<uchar> made(size_t(columnLength) * kRun);
      std::vector<const uchar*> sources;
      for (int xs = x0; xs < x1; xs += kRun) {
        const int xe = std::min(x1, xs + kRun);
        for (int x = xs; x < xe; ++x) {
          const int first = cols.first[size_t(Into.X0 + x)], last = cols.first[size_t(Into.X0 + x) + 1];
          sources.clear();
          for (int k = first; k < last; ++k)
            sources.push_back(columns.get() + size_t(cols.index[size_t(k)] - C0) * columnLength);
          WeighRows(sources.data(), cols.weight.data() + first, last - first, columnLength,
                    made.data() + size_t(x - xs) * columnLength);
        }
        for (int y = 0; y < RN; ++y) {
          uchar* d = work.get() + size_t(y) * stride + size_t(xs) * 3;
          const uchar* q = made.data() + size_t(y) * 3;
          for (int x = xs; x < xe; ++x, d += 3, q += columnLength) std::memcpy(d, q, 3);
        }
      }
    });
    for (int y = 0; y < RN; ++y) std::memset(work.get() + size_t(y) * stride + n, 0, size_t(stride - n));
  }

  // Vertical pass, one target row at a time.
  const int rowBands = std::clamp(Threads, 1, std::max(1, WH / 16));
  RunBands(rowBands, [&](int i) {
    const auto [y0, y1] = bandOf(WH, rowBands, i);
    std::vector<uchar> line(static_cast<size_t>(stride));
    std::vector<const uchar*> sources;
    for (int y = Into.Y0 + y0; y < Into.Y0 + y1; ++y) {
      const int first = rows.first[size_t(y)], last = rows.first[size_t(y) + 1];
      sources.clear();
      for (int k = first; k < last; ++k) sources.push_back(work.get() + size_t(rows.index[size_t(k)] - R0) * stride);
      WeighRows(sources.data(), rows.weight.data() + first, last - first, stride, line.data());
      Put(y, line.data());
    }
  });
}

}  // namespace

void FilterStretch(TFilterFunction Kernel, TBitmap* Source, TBitmap* Target, float Radius) {
  Assert(Source != nullptr && Target != nullptr, "Source and Destination Bitmaps must have been created");
  Assert(Kernel != nullptr, "Unknown resample filter");
  const int SW = Source->Width(), SH = Source->Height(), TW = Target->Width(), TH = Target->Height();
  if (SW == 0 || SH == 0 || TW == 0 || TH == 0) return;
  const TBitmap src = Shared24(Source);
  Target->SetPixelFormat(pf24bit);
  const int tbpl = Target->BytesPerLine();
  uchar* tbits = Bits(*Target);
  StretchPasses<3>(Kernel, Radius, src.Image().constBits(), src.Image().bytesPerLine(), SW, SH, TW, TH,
                   StretchWindow{0, TW, 0, TH}, 1,
                   [&](int y, const uchar* line) { std::memcpy(tbits + size_t(y) * tbpl, line, size_t(TW) * 3); });
  Target->Changed();
}

namespace {

bool StretchFormsFit(const QImage& Source, const QImage& Target) {
  return (Source.format() == QImage::Format_RGB32 || Source.format() == QImage::Format_BGR888) &&
         Target.format() == QImage::Format_RGB32 && QSysInfo::ByteOrder == QSysInfo::LittleEndian &&
         !Source.isNull() && !Target.isNull();
}

void StretchWindowInto(TResampleFilter Filter, const QImage& Source, QImage& Target, const StretchWindow& Into,
                       int Threads) {
  const TResampleFilterInfo& info = ResampleFilterInfo(Filter);
  const qsizetype tbpl = Target.bytesPerLine();
  uchar* tbits = Target.bits();
  const int WW = Into.X1 - Into.X0;
  // Each BGR triple gains the opaque fourth byte of the 32-bit form.
  const auto put = [&](int y, const uchar* line) {
    uchar* d = tbits + y * tbpl + size_t(Into.X0) * 4;
    for (int x = 0; x < WW; ++x, d += 4, line += 3) {
      d[0] = line[0];
      d[1] = line[1];
      d[2] = line[2];
      d[3] = 255;
    }
  };
  if (Source.format() == QImage::Format_RGB32)
    StretchPasses<4>(info.Filter, info.Radius, Source.constBits(), Source.bytesPerLine(), Source.width(),
                     Source.height(), Target.width(), Target.height(), Into, Threads, put);
  else
    StretchPasses<3>(info.Filter, info.Radius, Source.constBits(), Source.bytesPerLine(), Source.width(),
                     Source.height(), Target.width(), Target.height(), Into, Threads, put);
}

// The targets of a stretch from Size source positions to Targets whose contributors
// include one of From .. To - 1: one span, since the contributors move on with the target.
std::pair<int, int> TargetSpan(TResampleFilter Filter, int Size, int Targets, int From, int To) {
  const TResampleFilterInfo& info = ResampleFilterInfo(Filter);
  const Contributors list = BuildContributors(info.Filter, info.Radius, Size, Targets, Scale(Size, Targets));
  int low = Targets, high = -1;
  for (int i = 0; i < Targets; ++i)
    for (int k = list.first[size_t(i)]; k < list.first[size_t(i) + 1]; ++k)
      if (list.index[size_t(k)] >= From && list.index[size_t(k)] < To) {
        low = std::min(low, i);
        high = std::max(high, i);
        break;
      }
  return high < 0 ? std::pair(0, 0) : std::pair(low, high + 1);
}

}  // namespace

bool FilterStretchInto(TResampleFilter Filter, const QImage& Source, QImage& Target, int Threads) {
  if (!StretchFormsFit(Source, Target)) return false;
  StretchWindowInto(Filter, Source, Target, StretchWindow{0, Target.width(), 0, Target.height()}, Threads);
  return true;
}

bool FilterStretchAreaInto(TResampleFilter Filter, const QImage& Source, QImage& Target, const QRect& Area,
                           int Threads) {
  if (!StretchFormsFit(Source, Target)) return false;
  const QRect area = Area & Target.rect();
  if (area.isEmpty()) return true;
  StretchWindowInto(Filter, Source, Target, StretchWindow{area.left(), area.right() + 1, area.top(), area.bottom() + 1},
                    Threads);
  return true;
}

QRect FilterStretchReach(TResampleFilter Filter, QSize SourceSize, QSize TargetSize, const QRect& SourceArea) {
  const QRect area = SourceArea & QRect(QPoint(0, 0), SourceSize);
  if (area.isEmpty() || TargetSize.isEmpty()) return {};
  const auto [x0, x1] = TargetSpan(Filter, SourceSize.width(), TargetSize.width(), area.left(), area.right() + 1);
  const auto [y0, y1] = TargetSpan(Filter, SourceSize.height(), TargetSize.height(), area.top(), area.bottom() + 1);
  return x1 > x0 && y1 > y0 ? QRect(x0, y0, x1 - x0, y1 - y0) : QRect();
}

void FilterStretch(TResampleFilter Filter, TBitmap* Source, TBitmap* Target, float Radius) {
  const TResampleFilterInfo& info = ResampleFilterInfo(Filter);
  FilterStretch(info.Filter, Source, Target, Radius == 0.0f ? info.Radius : Radius);
}

void ResampleBitmap(int Width, int Height, TResampleFilter Filter, float Radius, TBitmap* Source, TBitmap* Target) {
  Assert(Source != nullptr && Target != nullptr, "Source and Destination Bitmaps must have been created");
  TBitmap src = Shared24(Source);
  *Target = New24(Width, Height);
  FilterStretch(Filter, &src, Target, Radius);
}

void ResampleInPlace(int Width, int Height, TResampleFilter Filter, float Radius, TBitmap* Bitmap) {
  TBitmap temp;
  ResampleBitmap(Width, Height, Filter, Radius, Bitmap, &temp);
  *Bitmap = temp;
  Bitmap->Changed();
}

// ---- decimation and nearest-pixel resizes -----------------------------------------------

void DecimateBitmap(TBitmap* Source, TBitmap* Target, int Step) {
  Assert(Source != nullptr && Target != nullptr, "Bitmaps must be assigned");
  Assert(Step > 0, "Step must be positive");
  const TBitmap src = Shared24(Source);
  if (Step == 1) {
    *Target = src;
  } else {
    const int W = (src.Width() - 1) / Step + 1, H = (src.Height() - 1) / Step + 1;
    TBitmap out = src.Empty() ? New24(0, 0) : New24(W, H);
    for (int y = 0; y < out.Height(); ++y) {
      const uchar* p = src.ScanLine(y * Step);
      uchar* d = out.ScanLine(y);
      for (int x = 0; x < W; ++x, d += 3) std::memcpy(d, p + size_t(x) * Step * 3, 3);
    }
    *Target = out;
  }
  Target->SetPixelFormat(pf24bit);
  Target->Changed();
}

int FastShrinkStep(int W, int H, int Width, int Height) {
  int step = 1;
  for (int i = 1; i <= std::max(W, H); ++i) {
    if (!(Width + 200 < (W - 1) / i + 1 && Height + 200 < (H - 1) / i + 1)) break;
    step = i;
  }
  return step;
}

void FastShrinkRect(TBitmap* Source, TBitmap* Target, const QRect& SourceRect, int Width, int Height) {
  Assert(Source != nullptr && Target != nullptr, "Source and Destination Bitmaps must have been created");
  const QRect whole(0, 0, Source->Width(), Source->Height());
  const QRect rect = SourceRect.normalized() & whole;
  TBitmap part;
  TBitmap* work = Source;
  if (rect != whole) {
    part = TBitmap(Source->Image().copy(rect));
    part.SetPixelFormat(pf24bit);
    work = &part;
  }
  const int step = FastShrinkStep(rect.width(), rect.height(), Width, Height);
  if (step == 1) {
    BoxDownsample(work, Target, Width, Height);
    return;
  }
  TBitmap decimated;
  DecimateBitmap(work, &decimated, step);
  BoxDownsample(&decimated, Target, Width, Height);
}

bool BoxShrinkInto(TBitmap& Source, const QRect& SourceRect, QImage& Target, const QRect& DestRect, int Threads) {
  const QImage& src = Source.Image();
  const int W = DestRect.width(), H = DestRect.height();
  const bool fourBytes = src.format() == QImage::Format_RGB32;
  if ((!fourBytes && src.format() != QImage::Format_BGR888) || Target.format() != QImage::Format_RGB32 ||
      QSysInfo::ByteOrder != QSysInfo::LittleEndian)
    return false;
  if (W <= 0 || H <= 0 || !QRect(0, 0, src.width(), src.height()).contains(SourceRect) ||
      !Target.rect().contains(DestRect))
    return false;
  // Only the plain box shrink: no decimation first, no sharpening after.
  if (!(W < SourceRect.width() && H < SourceRect.height()) ||
      FastShrinkStep(SourceRect.width(), SourceRect.height(), W, H) != 1 ||
      (W > 2 && H > 2 && float(SourceRect.height()) / float(H) > 1.5f))
    return false;
  const BoxPlan plan(SourceRect.width(), SourceRect.height(), W, H);
  BitmapLock lock(Source);
  const qsizetype sbpl = src.bytesPerLine(), dbpl = Target.bytesPerLine();
  const uchar* sbits = src.constBits() + SourceRect.y() * sbpl + SourceRect.x() * (fourBytes ? 4 : 3);
  uchar* dbits = Target.bits() + DestRect.y() * dbpl + DestRect.x() * 4;
  // Each band writes its own target rows into the sums of the thread running it, and only
  // reads the source; a thread's sums are kept for its next bands and shrinks.
  const int bands = SharedBands(H, Threads);
  const size_t sums = plan.ColumnSums(fourBytes ? 4 : 3);
  const auto band = [&](int i) {
    // Exactly the plan's length (Rows sums over all of it); its memory stays allocated.
    thread_local std::vector<uint32_t> column;
    column.resize(sums);
    const int y0 = int(int64_t(H) * i / bands), y1 = int(int64_t(H) * (i + 1) / bands);
    if (fourBytes)
      plan.Rows<4, 4>(sbits, sbpl, dbits, dbpl, y0, y1, column);
    else
      plan.Rows<3, 4>(sbits, sbpl, dbits, dbpl, y0, y1, column);
  };
  RunBands(bands, band, Threads - 1);
  return true;
}

int SharedBands(int Rows, int Threads) {
  if (Threads <= 1) return 1;
  return std::clamp(Threads * 8, 1, std::max(1, Rows / 16));
}

void RunBands(int Bands, const std::function<void(int Band)>& Band, int Helpers) {
  if (Bands <= 0) return;
  if (Helpers < 0 || Helpers > Bands - 1) Helpers = Bands - 1;
  if (Bands == 1 || Helpers == 0) {
    for (int i = 0; i < Bands; ++i) Band(i);
    return;
  }
  // The bands are taken in turn by this thread and by helpers of the shared pool, which
  // are asked for and not waited for: on a busy machine a helper may only come when the
  // work is done, and this thread has drawn what nobody else took. A helper that comes late
  // takes nothing and touches only this state, which it keeps alive.
  struct Shared {
    std::atomic<int> next{0};
    int bands = 0;
    const std::function<void(int)>* band = nullptr;  // valid while a band is unfinished
    std::mutex lock;
    std::condition_variable finished;
    int done = 0;
    std::exception_ptr failed;
  };
  const auto shared = std::make_shared<Shared>();
  shared->bands = Bands;
  shared->band = &Band;
  const auto work = [](Shared& s) {
    for (int i; (i = s.next.fetch_add(1)) < s.bands;) {
      std::exception_ptr failed;
      try {
        (*s.band)(i);
      } catch (...) {
        failed = std::current_exception();
      }
      const std::lock_guard guard(s.lock);
      if (failed && !s.failed) s.failed = failed;
      if (++s.done == s.bands) s.finished.notify_all();
    }
  };
  for (int i = 0; i < Helpers; ++i) {
    try {
#ifdef VELMORA_THREAD_SANITIZER
      // The thread sanitizer cannot see the hand-over inside Qt's uninstrumented pool, so
      // there the helpers are threads of their own, late helpers and all.
      std::thread([shared, work] { work(*shared); }).detach();
#else
      QThreadPool::globalInstance()->start([shared, work] { work(*shared); });
#endif
    } catch (...) {
      break;  // no helper to be had: this thread takes the rest
    }
  }
  work(*shared);
  std::unique_lock guard(shared->lock);
  shared->finished.wait(guard, [&] { return shared->done == shared->bands; });
  if (shared->failed) std::rethrow_exception(shared->failed);
}

void FastShrink(TBitmap* Source, TBitmap* Target, int Width, int Height) {
  Assert(Source != nullptr, "Source and Destination Bitmaps must have been created");
  FastShrinkRect(Source, Target, QRect(0, 0, Source->Width(), Source->Height()), Width, Height);
}

namespace {
// Source position of each target position for a 16.16 step; 64-bit, clamped into the
// source in case the rounded step overshoots.
std::vector<int> NearestPositions(int sourceSize, int targetSize) {
  std::vector<int> pos(size_t(std::max(targetSize, 0)));
  const uint64_t step = uint64_t(Round64(double(float(sourceSize) / float(targetSize)) * 65536.0));
  for (int i = 0; i < targetSize; ++i)
    pos[size_t(i)] = int(std::min<uint64_t>((uint64_t(i) * step) >> 16, uint64_t(sourceSize - 1)));
  return pos;
}
}  // namespace

void NearestResize(TBitmap* Source, TBitmap* Target, int Width, int Height) {
  Assert(Source != nullptr && Target != nullptr, "Source and Destination Bitmaps must have been created");
  const TBitmap src = Shared24(Source);
  TBitmap out = New24(Width, Height);
  if (!src.Empty() && !out.Empty()) {
    const std::vector<int> xs = NearestPositions(src.Width(), Width), ys = NearestPositions(src.Height(), Height);
    for (int y = 0; y < Height; ++y) {
      const uchar* p = src.ScanLine(ys[size_t(y)]);
      uchar* d = out.ScanLine(y);
      for (int x = 0; x < Width; ++x, d += 3) std::memcpy(d, p + size_t(xs[size_t(x)]) * 3, 3);
    }
  }
  *Target = out;
  Target->Changed();
}

void QuickSmoothResize(int Width, int Height, TBitmap* Source, TBitmap* Target) {
  Assert(Source != nullptr && Target != nullptr, "Source and Destination Bitmaps must have been created");
  // The five-point sample needs a neighbour on every side.
  if (Source->Width() < 3 || Source->Height() < 3) {
    NearestResize(Source, Target, Width, Height);
    return;
  }
  const TBitmap src = Shared24(Source);
  TBitmap out = New24(Width, Height);
  if (!out.Empty()) {
    const int SW = src.Width(), SH = src.Height(), bpl = src.BytesPerLine();
    const double rX = float(SW) / float(Width), rY = float(SH) / float(Height);
    std::vector<int> xs(static_cast<size_t>(Width));
    for (int x = 0; x < Width; ++x) xs[size_t(x)] = 1 + std::min(SW - 3, Trunc(x * rX));
    for (int y = 0; y < Height; ++y) {
      const uchar* p = src.ScanLine(1 + std::min(SH - 3, Trunc(y * rY)));
      uchar* d = out.ScanLine(y);
      for (int x = 0; x < Width; ++x) {
        const uchar* q = p + size_t(xs[size_t(x)]) * 3;
        for (int c = 0; c < 3; ++c, ++d) {
          // round((n + s + w + e) / 7 + 3c / 7): k / 7 never lies halfway, so this is exact.
          const int k = q[c - bpl] + q[c + bpl] + q[c - 3] + q[c + 3] + 3 * q[c];
          *d = uchar((2 * k + 7) / 14);
        }
      }
    }
  }
  *Target = out;
  Target->Changed();
}

// ---- drawing ------------------------------------------------------------------------------

void DrawScaled(QPainter& Canvas, const QRect& DestRect, TBitmap* Bitmap, const QRect& SourceRect, bool HighQuality) {
  if (Bitmap == nullptr || DestRect.width() <= 0 || DestRect.height() <= 0) return;
  if (DestRect.width() < SourceRect.width() && DestRect.height() < SourceRect.height()) {
    TBitmap part;
    {
      BitmapLock lock(*Bitmap);
      part = TBitmap(Bitmap->Image().copy(SourceRect));
    }
    part.SetPixelFormat(pf24bit);
    TBitmap shrunk;
    if (HighQuality)
      FastShrink(&part, &shrunk, DestRect.width(), DestRect.height());
    else
      NearestResize(&part, &shrunk, DestRect.width(), DestRect.height());
    Canvas.drawImage(DestRect.topLeft(), shrunk.Image());
    return;
  }
  BitmapLock lock(*Bitmap);
  Canvas.save();
  Canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
  Canvas.drawImage(DestRect, Bitmap->Image(), SourceRect);
  Canvas.restore();
}

}  // namespace velmora
