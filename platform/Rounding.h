#pragma once
// The one set of rounding helpers. Round takes halves to even (the album files and
// layouts were made that way); never use std::round or qRound for stored values.
#include <cmath>
#include <cstdint>
#include <climits>
#include <limits>

namespace velmora {

// A value read from a file or typed by the user may be NaN, infinite or far beyond the
// integer range; converting such a value with a plain cast is undefined behaviour. These
// conversions saturate at the ends of the range instead, and NaN gives 0, so a hostile
// number turns into a large but defined one that the callers' clamps then catch.
template <typename Int>
inline Int SaturateToInt(double integral) {
  // Both bounds are powers of two, exactly representable as doubles.
  constexpr double lo = -static_cast<double>(uint64_t(1) << (sizeof(Int) * 8 - 1));
  constexpr double hi = -lo;
  if (std::isnan(integral)) return 0;
  if (integral >= hi) return std::numeric_limits<Int>::max();
  if (integral < lo) return std::numeric_limits<Int>::min();
  return static_cast<Int>(integral);
}

inline int Round(double x) { return SaturateToInt<int>(std::nearbyint(x)); }
// Round for 0 <= x < 2^31 in the default rounding mode, without the library call that Round
// makes per value (half of the time of a table of millions of entries): adding 1.5 x 2^52
// leaves a double no bits below the units, so the addition rounds, halves to even.
inline int RoundSmall(double x) {
  constexpr double kNoFraction = 0x1.8p52;
  return int((x + kNoFraction) - kNoFraction);
}
inline int64_t Round64(double x) { return SaturateToInt<int64_t>(std::nearbyint(x)); }
inline int Trunc(double x) { return SaturateToInt<int>(std::trunc(x)); }
inline int Ceil(double x) { return SaturateToInt<int>(std::ceil(x)); }
inline int Floor(double x) { return SaturateToInt<int>(std::floor(x)); }

// a * b / c with a 64-bit intermediate, rounded to nearest with halves away from zero;
// -1 when c is 0 or the result does not fit in 32 bits (callers test for it).
inline int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t p = int64_t(a) * int64_t(b);
  bool neg = (p < 0) != (c < 0);
  uint64_t up = p < 0 ? uint64_t(-p) : uint64_t(p);
  uint64_t uc = c < 0 ? uint64_t(-int64_t(c)) : uint64_t(c);
  uint64_t q = (up + uc / 2) / uc;
  if (q > uint64_t(INT_MAX)) return -1;
  return neg ? -int(q) : int(q);
}

}  // namespace velmora
