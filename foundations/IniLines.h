#pragma once
// The splitting of an ini text into lines, for readers that keep a few lines of a large
// file: the test of each line inlined into the loop over them, since a large album's head
// is read line by line before its first page and a call through a function object per
// line cost more than the splitting itself.

#include <QByteArray>
#include <QByteArrayView>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "foundations/FastInifile.h"

namespace velmora {

// The lines of the text from p to end that are neither empty nor comments, split as the
// ini splits them: Header(name, length) for a section header, else Key(line, keyEnd,
// lineEnd) with keyEnd at the "=" or, without one, at the line's end.
template <class OnHeader, class OnKey>
inline void ForEachIniLine(const char* p, const char* const end, OnHeader&& Header, OnKey&& Key) {
  auto line = [&](const char* start, const char* keyEnd, const char* lineEnd) __attribute__((always_inline)) {
    const size_t length = size_t(lineEnd - start);
    if (length == 0 || *start == ';') return;
    if (*start == '[' && lineEnd[-1] == ']' && length >= 2)
      Header(start + 1, length - 2);
    else
      Key(start, keyEnd, lineEnd);
  };
  // CR, LF and CR LF end a line; the empty line inside CR LF is skipped like any other.
  const char* start = p;
  const char* keyEnd = nullptr;  // the current line's first "=", once seen
  const char* q = p;
#ifdef __SSE2__
  // The line ends and "=" signs of 64 bytes at a time, as bits: an album's lines are a
  // few dozen bytes, and looking for each line's end and "=" apart cost two branches the
  // processor could not foresee on every line, most of the time a large album took to read.
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), equals = _mm_set1_epi8('=');
  for (; end - q >= 64; q += 64) {
    uint64_t lfs = 0, crs = 0, signs = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
      const auto at = [&](__m128i m) { return uint64_t(unsigned(_mm_movemask_epi8(m))) << (16 * k); };
      lfs |= at(_mm_cmpeq_epi8(v, lf));
      crs |= at(_mm_cmpeq_epi8(v, cr));
      signs |= at(_mm_cmpeq_epi8(v, equals));
    }
    // A CR LF within the 64 bytes ends its line once: the LF would only end an empty line,
    // which is skipped anyway, and the suite writes every line so (one at a block's edge
    // still ends an empty line).
    const uint64_t crlf = crs & (lfs >> 1);
    for (uint64_t ends = (lfs | crs) & ~(crlf << 1); ends; ends &= ends - 1) {
      const int i = std::countr_zero(ends);
      const uint64_t before = signs & ((uint64_t(1) << i) - 1);
      if (!keyEnd && before) keyEnd = q + std::countr_zero(before);
      line(start, keyEnd ? keyEnd : q + i, q + i);
      start = q + i + 1 + ((crlf >> i) & 1);
      keyEnd = nullptr;
      signs &= ~before;
    }
    if (!keyEnd && signs) keyEnd = q + std::countr_zero(signs);
  }
#endif
  for (; q < end; ++q) {
    if (*q == '\n' || *q == '\r') {
      line(start, keyEnd ? keyEnd : q, q);
      start = q + 1;
      keyEnd = nullptr;
    } else if (*q == '=' && !keyEnd) {
      keyEnd = q;
    }
  }
  if (start < end) line(start, keyEnd ? keyEnd : end, end);
}

// The name of the section a reader of runs of lines is in, for a test that asks about
// each line with its section's name.
class TIniSectionName {
 public:
  // Enters the section named at name: a copy, since the next run may lie where this one
  // lay, made while the last one lives: as in a whole text, a section's name never lies
  // where the name before it lay, which tells the test that the header is another.
  void Enter(const char* name, size_t length) {
    QByteArray copy(name, qsizetype(length));
    current_ = 1 - current_;
    names_[current_] = std::move(copy);
  }
  const QByteArray& Current() const { return names_[current_]; }

 private:
  QByteArray names_[2];
  int current_ = 0;
};

// Gathers the section headers of a text and the key lines Keep accepts, each ended by LF,
// from one or more runs of whole lines in file order.
template <class Keep>
class TIniKeptLines final : public TIniLineRuns {
 public:
  explicit TIniKeptLines(Keep K) : keep_(K) {}
  void Add(const char* p, const char* const end) override {
    ForEachIniLine(
        p, end,
        [&](const char* name, size_t length) {
          section_.Enter(name, length);
          inSection_ = true;
          kept_.append(name - 1, qsizetype(length) + 2).append('\n');
        },
        [&](const char* line, const char* keyEnd, const char* lineEnd) {
          if (inSection_ && keep_(section_.Current(), QByteArrayView(line, keyEnd - line)))
            kept_.append(line, lineEnd - line).append('\n');
        });
  }
  QByteArray Take() override { return std::move(kept_); }

 private:
  Keep keep_;
  QByteArray kept_;
  TIniSectionName section_;
  bool inSection_ = false;  // lines before the first section header are lost
};

}  // namespace velmora
