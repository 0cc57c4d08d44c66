#pragma once
// The one set of rounding helpers. Round takes halves to even (the album files and
// layouts were made that way); never use std::round or qRound for stored values.
#include <cmath>
#include <cstdint>
#include <climits>

namespace velmora {

inline int Round(double x) { return static_cast<int>(std::nearbyint(x)); }
inline int64_t Round64(double x) { return static_cast<int64_t>(std::nearbyint(x)); }
inline int Trunc(double x) { return static_cast<int>(x); }
inline int Ceil(double x) { return static_cast<int>(std::ceil(x)); }
inline int Floor(double x) { return static_cast<int>(std::floor(x)); }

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
