#include "FastInifile.h"

#include <QFile>
#include <cerrno>
#include <QHashFunctions>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "foundations/IniLines.h"
#include "platform/FormatSettings.h"
#include "platform/IniText.h"
#include "platform/Prefault.h"
#include "platform/RegularFile.h"

namespace velmora {

namespace {

// Larger files are no ini file of ours; refusing them turns an allocation failure into
// a readable error.
constexpr qint64 kMaxFileSize = qint64(256) << 20;

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

bool HasLineBreakOrNul(QStringView s) {
  for (QChar c : s)
    if (c == u'\r' || c == u'\n' || c == u'\0') return true;
  return false;
}

// Names in messages with their control characters made visible.
QString Shown(QStringView s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s) {
    if (c == u'\r') out += QLatin1String("\\r");
    else if (c == u'\n') out += QLatin1String("\\n");
    else if (c == u'\0') out += QLatin1String("\\0");
    else out += c;
  }
  return out;
}

int HexDigit(QChar c) {
  char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

}  // namespace

bool IniTextToInt(QStringView Text, int& Value) {
  qsizetype i = 0;
  const qsizetype n = Text.size();
  while (i < n && IsBlank(Text[i])) ++i;
  bool negative = false;
  if (i < n && (Text[i] == u'-' || Text[i] == u'+')) negative = Text[i++] == u'-';
  bool hex = false;
  if (i < n && Text[i] == u'$') {
    hex = true;
    ++i;
  } else if (i + 1 < n && Text[i] == u'0' && (Text[i + 1] == u'x' || Text[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  if (i == n) return false;
  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    int d = hex ? HexDigit(Text[i]) : (Text[i] >= u'0' && Text[i] <= u'9' ? Text[i].unicode() - u'0' : -1);
    if (d < 0) return false;
    magnitude = magnitude * (hex ? 16 : 10) + uint64_t(d);
    if (magnitude > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    // Hex is a bit pattern: "$FFFFFFFF" is -1, the way colours are stored.
    uint32_t bits = uint32_t(magnitude);
    Value = int32_t(negative ? 0u - bits : bits);
    return true;
  }
  if (negative ? magnitude > 0x80000000ull : magnitude > 0x7FFFFFFFull) return false;
  Value = negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
  return true;
}

QString IniFloatToText(double Value, QChar Separator) {
  if (std::isnan(Value)) return QStringLiteral("NAN");
  if (std::isinf(Value)) return Value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::general, 15);
  QString out;
  out.reserve(end - buf);
  for (const char* p = buf; p < end; ++p) {
    if (*p == '.') {
      out += Separator;
    } else if (*p == 'e') {
      // "1e-05" becomes "1E-5", "1.5e+20" becomes "1.5E20".
      out += u'E';
      ++p;
      if (*p == '-') out += u'-';
      if (*p == '-' || *p == '+') ++p;
      while (p + 1 < end && *p == '0') ++p;
      for (; p < end; ++p) out += QLatin1Char(*p);
      break;
    } else {
      out += QLatin1Char(*p);
    }
  }
  return out;
}

namespace {

// Fifteen significant digits of a finite Value with 1E-7 <= |Value| < 1E15, rounded to
// nearest with ties to even as the general formatting above rounds: Value is M x 2^E
// with M below 2^53 and E below 0 in this range, so M x 10^(14 - X) (at most 10^21) fits
// in 128 bits and is shifted right exactly. Gives Digits (10^14 <= Digits < 10^15) and the
// decimal exponent X of the rounded value.
void FifteenDigits(double Value, uint64_t& Digits, int& X) {
  const uint64_t bits = std::bit_cast<uint64_t>(std::fabs(Value));
  const int biased = int(bits >> 52);
  const uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
  const int shift = 1075 - biased;  // Value = m / 2^shift, shift > 0 here
  static constexpr auto kPowers = [] {
    std::array<unsigned __int128, 23> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
  }();
  constexpr uint64_t kLow = 100000000000000ull, kHigh = 1000000000000000ull;
  // floor(log2 x x log10 2) is X or one less; the loop below settles it.
  X = std::clamp(((biased - 1023) * 78913) >> 18, -8, 14);
  for (;;) {
    const unsigned __int128 n = m * kPowers[size_t(14 - X)];
    uint64_t q = uint64_t(n >> shift);
    if (q >= kHigh) {
      ++X;
      continue;
    }
    if (q < kLow) {
      --X;
      continue;
    }
    const unsigned __int128 rest = n & ((((unsigned __int128)(1)) << shift) - 1);
    const unsigned __int128 half = (unsigned __int128)(1) << (shift - 1);
    if (rest > half || (rest == half && (q & 1))) ++q;
    if (q == kHigh) {
      q = kLow;
      ++X;
    }
    Digits = q;
    return;
  }
}

}  // namespace

char* IniFloatToChars(char* Out, double Value, QChar Separator) {
  char* p = Out;
  const double magnitude = std::fabs(Value);
  if (magnitude == 0) {
    if (std::signbit(Value)) *p++ = '-';
    *p++ = '0';
    return p;
  }
  if (!(magnitude >= 1e-7 && magnitude < 1e15)) {
    const QByteArray text = IniFloatToText(Value, Separator).toUtf8();
    const size_t n = std::min<size_t>(size_t(text.size()), kIniFloatChars);
    std::memcpy(p, text.constData(), n);
    return p + n;
  }
  uint64_t q = 0;
  int x = 0;
  FifteenDigits(Value, q, x);
  int n = 15;  // significant digits once the trailing zeros are gone
  while (n > 1 && q % 10 == 0) {
    q /= 10;
    --n;
  }
  char sep[4];
  size_t sepLength = 0;
  if (Separator.unicode() < 0x80) {
    sep[sepLength++] = char(Separator.unicode());
  } else {
    const QByteArray utf8 = QString(Separator).toUtf8();
    for (char c : utf8.first(std::min<qsizetype>(utf8.size(), 4))) sep[sepLength++] = c;
  }
  // The digits go straight to their places, last first.
  auto digits = [&](char* end, int count) {
    for (int i = 0; i < count; ++i) {
      *--end = char('0' + q % 10);
      q /= 10;
    }
  };
  auto putSep = [&] {
    std::memcpy(p, sep, sepLength);
    p += sepLength;
  };
  if (Value < 0) *p++ = '-';
  if (x < -4 || x >= 15) {
    // "1.5E-5": the general form below 1E-4, and where rounding reached 1E15.
    if (n > 1) {
      char* const first = p;
      p += 1 + sepLength + size_t(n - 1);
      digits(p, n - 1);
      *first = char('0' + q);
      std::memcpy(first + 1, sep, sepLength);
    } else {
      *p++ = char('0' + q);
    }
    *p++ = 'E';
    if (x < 0) *p++ = '-';
    p = std::to_chars(p, p + 4, x < 0 ? -x : x).ptr;
  } else if (x < 0) {
    *p++ = '0';
    putSep();
    for (int i = -1; i > x; --i) *p++ = '0';
    p += n;
    digits(p, n);
  } else if (n > x + 1) {
    char* const whole = p;
    p += x + 1 + int(sepLength) + (n - x - 1);
    digits(p, n - x - 1);
    std::memcpy(whole + x + 1, sep, sepLength);
    digits(whole + x + 1, x + 1);
  } else {
    p += n;
    digits(p, n);
    for (int i = n; i < x + 1; ++i) *p++ = '0';
  }
  return p;
}

bool IniTextToFloat(QStringView Text, QChar Separator, double& Value) {
  qsizetype b = 0, e = Text.size();
  while (b < e && IsBlank(Text[b])) ++b;
  while (e > b && IsBlank(Text[e - 1])) --e;
  if (b == e) return false;
  std::string ascii;
  ascii.reserve(size_t(e - b));
  for (qsizetype i = b; i < e; ++i) {
    QChar c = Text[i];
    if (c == Separator) ascii += '.';
    else if (c == u'.' || c.unicode() > 127) return false;  // the other separator, or no number
    else ascii += char(c.unicode());
  }
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  if (*first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+') ++first;
  double result;
  auto [ptr, ec] = std::from_chars(first, last, result, std::chars_format::general);
  // Infinity and NaN are refused: no setting is meant to hold them, and they would reach
  // integer conversions and layout arithmetic downstream.
  if (ec != std::errc() || ptr != last || !std::isfinite(result)) return false;
  Value = result;
  return true;
}


// ---- looking a key up in the text

namespace {
// The name as bytes when it is plain ASCII without line breaks or NUL; false otherwise.
bool PlainAsciiName(QStringView Name, QByteArray& Out) {
  Out.resize(Name.size());
  for (qsizetype i = 0; i < Name.size(); ++i) {
    const char16_t c = Name[i].unicode();
    if (c >= 0x80 || c == u'\r' || c == u'\n' || c == u'\0') return false;
    Out[i] = char(c);
  }
  return true;
}

bool LineBreak(char c) { return c == '\r' || c == '\n'; }
}  // namespace

bool FindIniValueExactly(QByteArrayView Bytes, QStringView Section, QStringView Key, bool& Found, QByteArray& Value) {
  QByteArray key, section;
  // A key beginning "[" may stand on a header line, one beginning ";" on a comment, and one
  // holding "=" is never a whole key: those are left to the parse.
  if (Key.isEmpty() || !PlainAsciiName(Key, key) || !PlainAsciiName(Section, section) || key[0] == '[' ||
      key[0] == ';' || key.contains('='))
    return false;
  const char* const data = Bytes.data();
  qsizetype size = Bytes.size();
  Found = false;
  Value.clear();
  if (size == 0) return true;
  // A leading mark is read as UTF-8's or as three characters of the first line, by the
  // whole text's encoding; every other non-ASCII byte is read as something that is neither
  // a line break nor any byte of a plain ASCII name, whichever the encoding.
  if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) return false;
  // A NUL ends the text. It is looked for only as far as the lines searched: a lookup near
  // the start of a large index does not read the whole of it.
  const char* end = data + size;
  const char* noNul = data;  // [data, noNul) holds none
  auto endsBefore = [&](const char* upTo) {
    if (upTo <= noNul) return false;
    if (const void* nul = std::memchr(noNul, 0, size_t(upTo - noNul))) {
      end = static_cast<const char*>(nul);
      return true;
    }
    noNul = upTo;
    return false;
  };
  const size_t length = size_t(key.size());
  for (const char* from = data; from < end;) {
    const auto* p = static_cast<const char*>(memmem(from, size_t(end - from), key.constData(), length));
    if (!p) break;
    from = p + 1;
    const char* after = p + length;
    const char* lineEnd = after;
    while (lineEnd < end && !LineBreak(*lineEnd)) ++lineEnd;
    if (endsBefore(lineEnd) && after > end) break;  // the text ends within the key
    if ((p != data && !LineBreak(p[-1])) || (after != end && *after != '=' && !LineBreak(*after))) continue;
    // The header the line stands under: the last line before it that starts "[" and ends "]".
    const char* header = nullptr;
    const char* headerEnd = nullptr;
    for (const char* r = p; r > data;) {
      r = static_cast<const char*>(memrchr(data, '[', size_t(r - data)));
      if (!r) break;
      if (r != data && !LineBreak(r[-1])) continue;
      const char* e = r;
      while (e < end && !LineBreak(*e)) ++e;
      if (e - r >= 2 && e[-1] == ']') {
        header = r + 1;
        headerEnd = e - 1;
        break;
      }
    }
    if (!header || headerEnd - header != section.size() ||
        std::memcmp(header, section.constData(), size_t(section.size())) != 0)
      continue;
    Found = true;
    Value.clear();
    if (after != end && *after == '=') {
      const char* v = after + 1;
      const char* e = v;
      while (e < end && !LineBreak(*e)) ++e;
      Value = QByteArray(v, e - v);
    }
    return true;
  }
  return true;
}

// ---- bytes: scanning, folding, hashing

namespace {

static_assert(std::endian::native == std::endian::little, "the word scans read bytes in memory order");

constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;
// A key slot whose key was deleted: probes go on past it, and a new key may take it.
constexpr uint32_t kRemovedSlot = 0xFFFFFFFEu;
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

inline uint64_t Load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The 1 to 7 bytes at p as the low bytes of a word, without a call to memcpy: the
// overlapping loads put equal bytes on equal bits.
inline uint64_t LoadTail(const char* p, size_t n) {
  if (n >= 4) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    return lo | (uint64_t(hi) << ((n - 4) * 8));
  }
  return uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[n / 2])) << (8 * (n / 2)) |
         uint64_t(uint8_t(p[n - 1])) << (8 * (n - 1));
}

// Upper-cases the ASCII letters among eight bytes; every other byte, UTF-8 sequences
// included, stays as it is.
inline uint64_t FoldAscii(uint64_t w) {
  const uint64_t low7 = w & ~kHighs;
  const uint64_t atLeastA = low7 + (0x80 - 'a') * kOnes;
  const uint64_t pastZ = low7 + (0x80 - 'z' - 1) * kOnes;
  const uint64_t lower = atLeastA & ~pastZ & ~w & kHighs;
  return w ^ (lower >> 2);
}

// The high and low halves of the full product folded together: every input bit reaches
// every output bit, which linear probing needs, since names like "File1" and "File2"
// differ in one byte.
inline uint64_t FoldedMultiply(uint64_t a, uint64_t b) {
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return uint64_t(p) ^ uint64_t(p >> 64);
}

// Seeded per process: names come from files anyone can hand us, and a file made to pile
// its keys onto one slot would otherwise make loading quadratic.
[[gnu::always_inline]] inline uint32_t HashBytes(const char* p, size_t n, bool Fold, uint64_t Seed) {
  constexpr uint64_t k0 = 0xA0761D6478BD642Full, k1 = 0xE7037ED1A0B428DBull;
  uint64_t h = Seed ^ (uint64_t(n) * k0);
  for (; n >= 8; p += 8, n -= 8) h = FoldedMultiply(h ^ (Fold ? FoldAscii(Load8(p)) : Load8(p)), k1);
  if (n) h = FoldedMultiply(h ^ (Fold ? FoldAscii(LoadTail(p, n)) : LoadTail(p, n)), k1);
  return uint32_t(FoldedMultiply(h ^ k0, k1 ^ Seed));
}

[[gnu::always_inline]] inline bool SameBytes(const char* a, const char* b, size_t n, bool Fold) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    const uint64_t wa = Load8(a), wb = Load8(b);
    if (wa != wb && (!Fold || FoldAscii(wa) != FoldAscii(wb))) return false;
  }
  if (n) {
    const uint64_t wa = LoadTail(a, n), wb = LoadTail(b, n);
    if (wa != wb && (!Fold || FoldAscii(wa) != FoldAscii(wb))) return false;
  }
  return true;
}

// The number part of key slots for a file of this many entries, with room to grow: at
// least 16 bits, and what is left over (11 bits at a million keys) carries hash bits.
uint32_t NumberMaskFor(size_t Entries) {
  const uint64_t need = uint64_t(Entries) + Entries / 2 + 3;
  const int bits = std::clamp(int(std::bit_width(need)), 16, 32);
  return uint32_t((uint64_t(1) << bits) - 1);
}

#ifdef __SSE2__
// Eight UTF-16 characters as eight bytes, when they are all ASCII.
[[gnu::always_inline]] inline bool NarrowAscii8(const char16_t* u, uint64_t& Bytes) {
  const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(chars, _mm_set1_epi16(int16_t(0xFF80))),
                                        _mm_setzero_si128())) != 0xFFFF)
    return false;
  Bytes = uint64_t(_mm_cvtsi128_si64(_mm_packus_epi16(chars, chars)));
  return true;
}
#endif

// Whether the UTF-16 name is the n UTF-8 bytes at p, for names all ASCII; false for
// any other, which the caller then looks up the long way. The readers' hints are checked
// this way, so a hit never converts the name.
[[gnu::always_inline]] inline bool SameAsciiName(QStringView Name, const char* p, size_t n, bool Fold) {
  if (size_t(Name.size()) != n) return false;
  const char16_t* u = Name.utf16();
  size_t i = 0;
#ifdef __SSE2__
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    if (!NarrowAscii8(u + i, w)) return false;
    const uint64_t b = Load8(p + i);
    if (w != b && (!Fold || FoldAscii(w) != FoldAscii(b))) return false;
  }
#endif
  for (; i < n; ++i) {
    const char16_t c = u[i];
    const auto b = char16_t(uint8_t(p[i]));
    if (c >= 0x80) return false;
    if (c != b && (!Fold || (c | 0x20) != (b | 0x20) || (c | 0x20) < u'a' || (c | 0x20) > u'z')) return false;
  }
  return true;
}

// A table slot for the hash: the first free one on its probe path.
void InsertSlot(std::vector<uint32_t>& Table, uint32_t Hash, uint32_t Number) {
  const size_t mask = Table.size() - 1;
  size_t i = Hash & mask;
  while (Table[i] != kEmptySlot) i = (i + 1) & mask;
  Table[i] = Number;
}

// Doubles the table until Count entries leave it at most half full.
template <class HashOfNumber>
void MakeRoom(std::vector<uint32_t>& Table, size_t Count, HashOfNumber&& HashOf) {
  size_t size = Table.empty() ? 8 : Table.size();
  while (Count * 2 > size) size *= 2;
  if (size == Table.size()) return;
  std::vector<uint32_t> bigger(size, kEmptySlot);
  for (uint32_t n : Table)
    if (n != kEmptySlot) InsertSlot(bigger, HashOf(n), n);
  Table.swap(bigger);
}

// The nominal table sizes follow the rule the files' readers have always had: +1024 up
// to 2048, then +50%, always odd.
uint32_t Grown(uint32_t c) {
  const uint32_t n = c <= 2048 ? c + 1024 : c + c / 2;
  return (n & ~1u) - 1;
}

}  // namespace

// A name to look up, as UTF-8 bytes: ASCII names are narrowed on the stack.
struct THashIniFile::Utf8Key {
  explicit Utf8Key(QStringView s) {
    const char16_t* u = s.utf16();
    const qsizetype n = s.size();
    if (n <= qsizetype(sizeof inline_)) {
      qsizetype i = 0;
#ifdef __SSE2__
      // Eight characters at a time while they are ASCII.
      for (uint64_t w; i + 8 <= n && NarrowAscii8(u + i, w); i += 8) std::memcpy(inline_ + i, &w, 8);
#endif
      for (; i < n && u[i] < 0x80; ++i) inline_[i] = char(u[i]);
      if (i == n) {
        data = inline_;
        size = size_t(n);
        return;
      }
    }
    // No stored name holds an unpaired surrogate; converting one would make it a
    // replacement character and find a name that is not this one.
    if (!s.isValidUtf16()) {
      valid = false;
      return;
    }
    heap_ = s.toUtf8();
    data = heap_.constData();
    size = size_t(heap_.size());
  }
  Utf8Key(const Utf8Key&) = delete;
  Utf8Key& operator=(const Utf8Key&) = delete;

  const char* data = inline_;
  size_t size = 0;
  bool valid = true;

 private:
  char inline_[128];
  QByteArray heap_;
};

// ---- THashIniFile: storage

[[gnu::always_inline]] inline const char* THashIniFile::Data(uint32_t Offset) const {
  return (Offset & kAddedText) ? Added_.constData() + (Offset & ~kAddedText) : File_.constData() + Offset;
}

QString THashIniFile::Text(uint32_t Offset, uint32_t Length) const {
  const char* text = Data(Offset);
#ifdef __SSE2__
  // Short ASCII text, which is nearly every value of an album, is widened in place.
  if (Length <= 64) {
    uint64_t any = 0;
    uint32_t i = 0;
    for (; i + 8 <= Length; i += 8) any |= Load8(text + i);
    if (i < Length) any |= LoadTail(text + i, Length - i);
    if (!(any & kHighs)) {
      QString out(qsizetype(Length), Qt::Uninitialized);
      auto* d = reinterpret_cast<char16_t*>(out.data());
      i = 0;
      for (; i + 8 <= Length; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                         _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + i)),
                                           _mm_setzero_si128()));
      for (; i < Length; ++i) d[i] = char16_t(uint8_t(text[i]));
      return out;
    }
  }
#endif
  // fromUtf8 drops a leading byte-order mark, which inside a file is a character of
  // the name or value.
  if (Length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text, qsizetype(Length)));
  }
  return QString::fromUtf8(text, qsizetype(Length));
}

QString THashIniFile::LineOf(const TIniEntry& Entry) const {
  if (Data(Entry.Key)[Entry.KeyLength] == '=') return Text(Entry.Key, Entry.KeyLength + 1 + Entry.ValueLength);
  return Text(Entry.Key, Entry.KeyLength) + u'=';  // a line read without "="
}

[[gnu::always_inline]] inline uint32_t THashIniFile::HashOf(const char* Key, size_t Length) const {
  return HashBytes(Key, Length, !CaseSensitive_, Seed_);
}

[[gnu::always_inline]] inline bool THashIniFile::SameName(uint32_t Offset, uint32_t Length, uint32_t Hash, const char* Key, size_t KeyLength,
                            uint32_t KeyHash) const {
  return Hash == KeyHash && Length == KeyLength && SameBytes(Data(Offset), Key, KeyLength, !CaseSensitive_);
}

int32_t THashIniFile::FindSection(const char* Name, size_t Length, uint32_t Hash, size_t* Slot) const {
  if (SectionTable_.empty()) return -1;
  const size_t mask = SectionTable_.size() - 1;
  for (size_t i = Hash & mask;; i = (i + 1) & mask) {
    const uint32_t n = SectionTable_[i];
    if (n == kEmptySlot) return -1;
    const TSection& s = Sections_[n];
    if (SameName(s.Name, s.NameLength, s.Hash, Name, Length, Hash)) {
      if (Slot) *Slot = i;
      return int32_t(n);
    }
  }
}

// The hints are only guesses checked before use, kept in relaxed atomics so that readers
// sharing a const object never race.
static uint32_t LoadHint(const uint32_t& Hint) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(Hint)).load(std::memory_order_relaxed);
}

static void StoreHint(const uint32_t& Hint, uint32_t Value) {
  std::atomic_ref<uint32_t>(const_cast<uint32_t&>(Hint)).store(Value, std::memory_order_relaxed);
}

int32_t THashIniFile::FindSection(const QString& Name) const {
  const uint32_t hint = LoadHint(SectionHint_);
  if (hint < Sections_.size()) {
    const TSection& s = Sections_[hint];
    if (!s.Dead && SameAsciiName(Name, Data(s.Name), s.NameLength, !CaseSensitive_)) return int32_t(hint);
  }
  const Utf8Key key(Name);
  if (!key.valid) return -1;
  const int32_t found = FindSection(key.data, key.size, HashOf(key.data, key.size));
  if (found >= 0) StoreHint(SectionHint_, uint32_t(found));
  return found;
}

int32_t THashIniFile::FindKey(const TSection& Section, const char* Key, size_t Length, uint32_t Hash,
                              size_t* Slot) const {
  if (Section.Table.empty()) return -1;
  const size_t mask = Section.Table.size() - 1;
  const uint32_t tag = Hash & ~NumberMask_;
  size_t removed = SIZE_MAX;  // the first removed slot passed, where a new key goes
  for (size_t i = Hash & mask;; i = (i + 1) & mask) {
    const uint32_t v = Section.Table[i];
    if (v == kEmptySlot) {
      if (Slot) *Slot = removed != SIZE_MAX ? removed : i;
      return -1;
    }
    if (v == kRemovedSlot) {
      if (removed == SIZE_MAX) removed = i;
      continue;
    }
    if ((v & ~NumberMask_) != tag) continue;
    const uint32_t n = v & NumberMask_;
    const TIniEntry& e = Entries_[n];
    if (e.KeyLength == kDeadEntry) {  // deleted without its slot being looked up
      if (removed == SIZE_MAX) removed = i;
      continue;
    }
    if (SameName(e.Key, e.KeyLength, e.Hash, Key, Length, Hash)) {
      if (Slot) *Slot = i;
      return int32_t(n);
    }
  }
}

const TIniEntry* THashIniFile::FindEntry(const QString& Section, const QString& Ident) const {
  const int32_t section = FindSection(Section);
  if (section < 0) return nullptr;
  const TSection& s = Sections_[size_t(section)];
  if (!s.Listed) {
    const uint32_t next = LoadHint(s.Hint) + 1;
    if (next >= s.First && next < s.End) {
      const TIniEntry& e = Entries_[next];
      if (e.KeyLength != kDeadEntry && SameAsciiName(Ident, Data(e.Key), e.KeyLength, !CaseSensitive_)) {
        StoreHint(s.Hint, next);
        // A reader in file order comes back for the lines ahead.
        __builtin_prefetch(Data(e.Key) + 512);
        if (next + 32 < s.End) __builtin_prefetch(&Entries_[next + 32]);
        return &e;
      }
    }
  }
  const Utf8Key key(Ident);
  if (!key.valid) return nullptr;
  const int32_t entry = FindKey(s, key.data, key.size, HashOf(key.data, key.size));
  if (entry < 0) return nullptr;
  if (!s.Listed) StoreHint(s.Hint, uint32_t(entry));
  return &Entries_[uint32_t(entry)];
}

template <class F>
void THashIniFile::ForEachKey(const TSection& Section, F&& Visit) const {
  if (Section.Listed) {
    for (uint32_t n : Section.Order)
      if (Entries_[n].KeyLength != kDeadEntry) Visit(n);
  } else {
    for (uint32_t n = Section.First; n < Section.End; ++n)
      if (Entries_[n].KeyLength != kDeadEntry) Visit(n);
  }
}

uint32_t THashIniFile::StoreText(const char* Text, size_t Length) {
  const size_t offset = size_t(Added_.size());
  if (offset + Length >= kAddedText) throw EIniFormat(QStringLiteral("The ini file %1 grew past 2 GB.").arg(FileName_));
  Added_.append(Text, qsizetype(Length));
  return uint32_t(offset) | kAddedText;
}

uint32_t THashIniFile::AppendSection(uint32_t Name, uint32_t Length, uint32_t Hash) {
  if (LiveSections_ >= SectionCapacity_) SectionCapacity_ = Grown(SectionCapacity_);
  MakeRoom(SectionTable_, LiveSections_ + 1, [&](uint32_t n) { return Sections_[n].Hash; });
  const auto number = uint32_t(Sections_.size());
  TSection& s = Sections_.emplace_back();
  s.Name = Name;
  s.NameLength = Length;
  s.Hash = Hash;
  s.First = s.End = uint32_t(Entries_.size());
  InsertSlot(SectionTable_, Hash, number);
  ++LiveSections_;
  return number;
}

void THashIniFile::RebuildTable(TSection& Section, size_t Count) {
  size_t size = 8;
  while (Count * 2 > size) size *= 2;
  {
    std::vector<uint32_t> table;
    table.reserve(size);
    PrefaultLarge(table.data(), size * sizeof(uint32_t));
    table.assign(size, kEmptySlot);
    table.swap(Section.Table);
  }
  Section.Removed = 0;
  uint32_t* const table = Section.Table.data();
  const size_t mask = size - 1;
  const uint32_t tagMask = ~NumberMask_;
  // In file order, which reads the entries front to back.
  const uint32_t candidates = Section.Listed ? uint32_t(Section.Order.size()) : Section.End - Section.First;
  auto numberAt = [&](uint32_t i) { return Section.Listed ? Section.Order[i] : Section.First + i; };
  for (uint32_t i = 0; i < candidates; ++i) {
    // The slot of a key further ahead is fetched while this one goes in. The probe
    // itself compares hash bits in the slots and fetches another entry only when they
    // match, which is almost only for a repeated key.
    constexpr uint32_t kAhead = 32;
    if (i + kAhead < candidates) __builtin_prefetch(table + (Entries_[numberAt(i + kAhead)].Hash & mask));
    const uint32_t n = numberAt(i);
    TIniEntry& e = Entries_[n];
    if (e.KeyLength == kDeadEntry) continue;
    const uint32_t tag = e.Hash & tagMask;
    size_t slot = e.Hash & mask;
    bool repeated = false;
    for (uint32_t other; (other = table[slot]) != kEmptySlot; slot = (slot + 1) & mask) {
      if ((other & tagMask) != tag) continue;
      const TIniEntry& o = Entries_[other & NumberMask_];
      if (SameName(o.Key, o.KeyLength, o.Hash, Data(e.Key), e.KeyLength, e.Hash)) {
        repeated = true;
        break;
      }
    }
    if (repeated) {
      // A repeated key of a file is dropped: the first value stands. (Keys written
      // through the object are never repeated.)
      e.KeyLength = kDeadEntry;
      ++DeadEntries_;
      --Section.Count;
    } else {
      table[slot] = n | tag;
    }
  }
}

void THashIniFile::MakeRoomForKey(TSection& Section) {
  if ((size_t(Section.Count) + Section.Removed + 1) * 2 <= Section.Table.size()) return;
  // Rebuilt at most a third full: the table doubles when keys are added, and keys deleted
  // and written again leave enough room that the next rebuild is far off.
  RebuildTable(Section, (size_t(Section.Count) + 1) * 3 / 2);
}

void THashIniFile::MakeRoomForEntry() {
  const size_t next = Entries_.size();
  if (next + 2 <= NumberMask_) return;
  if (NumberMask_ == 0xFFFFFFFFu) throw EIniFormat(QStringLiteral("The ini file %1 has too many keys.").arg(FileName_));
  NumberMask_ = NumberMaskFor(next * 2);
  for (TSection& section : Sections_)
    if (!section.Dead && !section.Table.empty()) RebuildTable(section, std::max<size_t>(section.Count, section.Table.size() / 2));
}

void THashIniFile::AddToOrder(TSection& Section, uint32_t Number) {
  ++Section.Count;
  if (!Section.Listed) {
    if (Section.Count == 1) {
      Section.First = Number;  // what the run held was deleted
      Section.End = Number + 1;
      return;
    }
    if (Section.End == Number) {
      Section.End = Number + 1;
      return;
    }
    // The section's keys no longer lie in one run.
    for (uint32_t n = Section.First; n < Section.End; ++n)
      if (Entries_[n].KeyLength != kDeadEntry) Section.Order.push_back(n);
    Section.Listed = true;
  }
  Section.Order.push_back(Number);
}

void THashIniFile::AppendKey(TSection& Section, const TIniEntry& Entry, size_t Slot) {
  if (Section.Count >= Section.Capacity) Section.Capacity = Grown(Section.Capacity);
  const uint32_t number = Entries_.size();
  Entries_.push_back(Entry);
  if (Section.Table[Slot] != kEmptySlot) --Section.Removed;  // a removed slot taken again
  Section.Table[Slot] = SlotOf(Entry.Hash, number);
  AddToOrder(Section, number);
}

// A deleted key's slot is marked removed rather than closed up: closing up would fetch
// the entry of every key after it to learn where that key belongs, a cache miss each in
// a large section. A slot followed by an empty one ends no probe path and becomes empty,
// with the removed slots before it.
void THashIniFile::RemoveKeySlot(TSection& Section, size_t Slot) {
  std::vector<uint32_t>& table = Section.Table;
  const size_t mask = table.size() - 1;
  if (table[(Slot + 1) & mask] != kEmptySlot) {
    table[Slot] = kRemovedSlot;
    ++Section.Removed;
    return;
  }
  table[Slot] = kEmptySlot;
  for (size_t i = (Slot - 1) & mask; table[i] == kRemovedSlot; i = (i - 1) & mask) {
    table[i] = kEmptySlot;
    --Section.Removed;
  }
}

// Backward-shift removal: the sections after the slot that would no longer be found move
// up, so lookups never meet removed slots.
void THashIniFile::RemoveSectionSlot(size_t Slot) {
  std::vector<uint32_t>& Table = SectionTable_;
  const size_t mask = Table.size() - 1;
  size_t hole = Slot;
  for (size_t j = (Slot + 1) & mask; Table[j] != kEmptySlot; j = (j + 1) & mask) {
    const uint32_t n = Table[j];
    const size_t home = Sections_[n].Hash & mask;
    // The entry stays when its home lies cyclically in (hole, j].
    const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (stays) continue;
    Table[hole] = n;
    hole = j;
  }
  Table[hole] = kEmptySlot;
}

void THashIniFile::CompactWhenWasteful() {
  const size_t deadSections = Sections_.size() - LiveSections_;
  if ((DeadEntries_ > 1024 && DeadEntries_ * 2 > Entries_.size()) ||
      (deadSections > 64 && deadSections * 2 > Sections_.size()) ||
      (AddedWaste_ > 65536 && AddedWaste_ * 2 > size_t(Added_.size())))
    DropDead();
}

// Rebuilds the entries, sections and added text without what was deleted; run when the
// deleted part outweighs the rest, so deleting stays linear overall.
void THashIniFile::DropDead() {
  TIniEntries entries;
  QByteArray added;
  added.reserve(qsizetype(size_t(Added_.size()) - AddedWaste_));
  auto keep = [&](uint32_t Offset, uint32_t Length) {
    if (!(Offset & kAddedText)) return Offset;
    const auto offset = uint32_t(added.size());
    added.append(Data(Offset), qsizetype(Length));
    return offset | kAddedText;
  };
  std::vector<TSection> sections;
  sections.reserve(LiveSections_);
  std::vector<uint32_t> sectionTable(SectionTable_.size(), kEmptySlot);
  for (const TSection& old : Sections_) {
    if (old.Dead) continue;
    TSection& s = sections.emplace_back();
    s.Name = keep(old.Name, old.NameLength);
    s.NameLength = old.NameLength;
    s.Hash = old.Hash;
    s.Count = old.Count;
    s.Capacity = old.Capacity;
    s.First = uint32_t(entries.size());
    ForEachKey(old, [&](uint32_t n) {
      TIniEntry e = Entries_[n];
      // Added text is always a whole line; a line without "=" lies in the file.
      e.Key = keep(e.Key, e.KeyLength + (e.Key & kAddedText ? 1 + e.ValueLength : 0));
      entries.push_back(e);
    });
    s.End = uint32_t(entries.size());
    InsertSlot(sectionTable, s.Hash, uint32_t(sections.size() - 1));
  }
  Entries_.swap(entries);
  Added_.swap(added);
  Sections_.swap(sections);
  SectionTable_.swap(sectionTable);
  for (TSection& section : Sections_) RebuildTable(section, section.Count);
  AddedWaste_ = 0;
  DeadEntries_ = 0;
}

// ---- THashIniFile: reading and writing files

namespace {
EFileError CannotRead(const QString& FileName, const QString& Why) {
  return EFileError(QStringLiteral("Cannot read the file %1: %2").arg(FileName, Why));
}

// Opens File on FileName for reading as an ini file: false when there is no such file.
bool OpenIniFile(QFile& File, const QString& FileName) {
  if (FileName.isEmpty()) return false;
  QFileInfo info(FileName);
  if (!info.exists()) return false;
  // Directories, pipes and devices are no ini files; opening a pipe would also block, so
  // the type is looked at on the opened file, which cannot change under it.
  QString why;
  FdRefusal refused = FdRefusal::None;
  if (OpenRegularFile(File, FileName, kMaxFileSize, why, QIODevice::ReadOnly, &refused)) return true;
  if (refused == FdRefusal::NotRegular) throw CannotRead(FileName, QStringLiteral("it is not a regular file"));
  if (refused == FdRefusal::TooLarge) throw CannotRead(FileName, QStringLiteral("it is larger than 256 MB"));
  throw CannotRead(FileName, why);
}
}  // namespace

namespace {
// The whole of an opened file in a buffer of its size: the bytes are kept for the owner's
// life, and readAll would leave up to half as much again unused behind them.
QByteArray ReadWhole(QFile& File, const QString& FileName) {
  QByteArray bytes(qsizetype(File.size()), Qt::Uninitialized);
  PrefaultLarge(bytes.data(), size_t(bytes.size()));
  qint64 got = 0;
  while (got < bytes.size()) {
    const qint64 n = File.read(bytes.data() + got, bytes.size() - got);
    if (n < 0) throw CannotRead(FileName, File.errorString());
    if (n == 0) break;  // the file shrank meanwhile
    got += n;
  }
  bytes.truncate(qsizetype(got));
  return bytes;
}
}  // namespace

THashIniFile::THashIniFile(const QString& FileName, bool CaseSensitive, TIniLoad Load)
    : FileName_(FileName),
      DecimalSeparator_(DecimalSeparator()),
      CaseSensitive_(CaseSensitive),
      Encoding_(IniEncoding::Utf8),
      Seed_(QHashSeed::globalSeed()) {
  QFile file;
  if (!OpenIniFile(file, FileName)) return;
  QByteArray bytes = ReadWhole(file, FileName);
  if (Load == TIniLoad::EncodingOnly) {
    const char* nul = static_cast<const char*>(std::memchr(bytes.constData(), 0, size_t(bytes.size())));
    Encoding_ = DetectIniEncoding(bytes.constData(), nul ? nul - bytes.constData() : bytes.size());
    return;
  }
  LoadFromBytes(bytes);
}

THashIniFile::THashIniFile(const QString& FileName, const QByteArray& Bytes, bool CaseSensitive)
    : FileName_(FileName),
      DecimalSeparator_(DecimalSeparator()),
      CaseSensitive_(CaseSensitive),
      Encoding_(IniEncoding::Utf8),
      Seed_(QHashSeed::globalSeed()) {
  LoadFromBytes(Bytes);
}

THashIniFile::~THashIniFile() = default;

TIniFileBytes::TIniFileBytes(const QString& FileName, TIniRead When) : name_(FileName) {
  auto file = std::make_unique<QFile>();
  if (!OpenIniFile(*file, FileName)) return;
  exists_ = true;
  file_ = std::move(file);
  if (When == TIniRead::Now) Read();
}

TIniFileBytes::~TIniFileBytes() = default;

void TIniFileBytes::Read() {
  if (!file_) return;
  // Read, not mapped: a mapped file that another program cuts short in place, or that
  // sits on a medium pulled out meanwhile, would end the program with SIGBUS.
  if (!file_->seek(0)) throw CannotRead(name_, file_->errorString());
  bytes_ = ReadWhole(*file_, name_);
  file_.reset();
}

void THashIniFile::LoadFromBytes(const QByteArray& Bytes) { Load(Bytes, nullptr); }

void THashIniFile::LoadFromBytes(const QByteArray& Bytes, const TIniKeepLine& Keep) { Load(Bytes, &Keep); }

namespace {
QByteArray KeptLinesOf(const char* p, const char* const end, const TIniKeepLine& Keep) {
  TIniKeptLines<const TIniKeepLine&> kept(Keep);
  kept.Add(p, end);
  return kept.Take();
}

// How many bytes at the end of a run begin a UTF-8 character that the bytes after the run
// may complete: such a character is checked with them.
qsizetype UnfinishedCharacter(const char* p, qsizetype n) {
  for (qsizetype k = 1; k <= 3 && k <= n; ++k) {
    const auto c = uint8_t(p[n - k]);
    if ((c & 0xC0) == 0x80) continue;
    const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > k ? k : 0;
  }
  return 0;
}
}  // namespace

bool THashIniFile::LoadKeptLines(QIODevice& In, const TIniKeepLine& Keep, qsizetype Piece) {
  TIniKeptLines<const TIniKeepLine&> kept(Keep);
  return LoadKeptLines(In, kept, Piece);
}

TIniRunsEnd ReadIniLineRuns(const std::function<qint64(char*, qint64)>& Read, TIniLineRuns& Lines, bool AtStart,
                            qsizetype Piece) {
  QByteArray buffer(std::max<qsizetype>(Piece, 16), Qt::Uninitialized);
  // The buffer holds [0, held) unfinished line from the last piece, checked as UTF-8 up
  // to checked, then what the next read brings.
  qsizetype held = 0, checked = 0, passed = 0;
  bool bomChecked = !AtStart, ended = false, nulSeen = false;
  while (!ended) {
    if (held == buffer.size()) buffer.resize(buffer.size() * 2);  // a line longer than a piece
    char* const data = buffer.data();
    const qint64 got = Read(data + held, buffer.size() - held);
    qsizetype size = held + qsizetype(got);
    ended = got == 0;
    // A NUL ends the text.
    if (const void* nul = std::memchr(data + held, 0, size_t(got))) {
      size = static_cast<const char*>(nul) - data;
      ended = nulSeen = true;
    }
    if (!bomChecked && (size >= 3 || ended)) {
      bomChecked = true;
      if (passed == 0 && size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) return TIniRunsEnd::NotUtf8;
    }
    const qsizetype check = ended ? size : size - UnfinishedCharacter(data + checked, size - checked);
    if (!IsValidUtf8(data + checked, check - checked)) return TIniRunsEnd::NotUtf8;
    checked = check;
    // Whole lines go on; the last, unless the text ends with it, waits for its end.
    qsizetype whole = size;
    if (!ended) {
      while (whole > 0 && data[whole - 1] != '\n' && data[whole - 1] != '\r') --whole;
    }
    Lines.Add(data, data + whole);
    held = size - whole;
    std::memmove(data, data + whole, size_t(held));
    checked -= whole;
    passed += whole;
  }
  return nulSeen ? TIniRunsEnd::Nul : TIniRunsEnd::End;
}

TIniRunsEnd ReadIniLineRunsAt(int Fd, const QString& FileName, qint64 Begin, qint64 End, TIniLineRuns& Lines,
                              qsizetype Piece) {
  qint64 at = Begin;
  const auto read = [&](char* Data, qint64 Max) -> qint64 {
    const qint64 want = std::min(Max, End - at);
    if (want <= 0) return 0;
    for (;;) {
      const ssize_t got = ::pread(Fd, Data, size_t(want), off_t(at));
      if (got >= 0) {
        at += got;
        return got;
      }
      if (errno != EINTR) throw CannotRead(FileName, QString::fromStdString(std::system_category().message(errno)));
    }
  };
  return ReadIniLineRuns(read, Lines, Begin == 0, Piece);
}

bool THashIniFile::LoadKeptLines(QIODevice& In, TIniLineRuns& Lines, qsizetype Piece) {
  Clear();
  const auto read = [&](char* Data, qint64 Max) {
    const qint64 got = In.read(Data, Max);
    if (got < 0) {
      const auto* file = qobject_cast<const QFile*>(&In);
      throw CannotRead(file ? file->fileName() : FileName_, In.errorString());
    }
    return got;
  };
  if (ReadIniLineRuns(read, Lines, true, Piece) == TIniRunsEnd::NotUtf8) {
    Clear();
    return false;
  }
  LoadKeptText(Lines.Take());
  return true;
}

void THashIniFile::LoadKeptText(QByteArray Text) {
  Clear();
  File_ = std::move(Text);
  Encoding_ = IniEncoding::Utf8;
  if (File_.size() >= qsizetype(kAddedText)) {
    Clear();
    throw EIniFormat(QStringLiteral("The ini text of %1 is larger than 2 GB.").arg(FileName_));
  }
  Parse(0, uint32_t(File_.size()));
}

void THashIniFile::Load(const QByteArray& Bytes, const TIniKeepLine* Keep) {
  Clear();
  const char* data = Bytes.constData();
  qsizetype size = Bytes.size();
  if (const void* nul = std::memchr(data, 0, size_t(size))) size = static_cast<const char*>(nul) - data;
  Encoding_ = DetectIniEncoding(data, size);
  uint32_t begin = 0;
  if (Encoding_ == IniEncoding::Windows1252) {
    File_ = Windows1252ToUtf8(data, size);
    size = File_.size();
    if (Keep) {
      File_ = KeptLinesOf(File_.constData(), File_.constData() + size, *Keep);
      size = File_.size();
    }
  } else if (Keep) {
    const qsizetype bom = Encoding_ == IniEncoding::Utf8WithBom ? 3 : 0;
    File_ = KeptLinesOf(data + bom, data + size, *Keep);
    size = File_.size();
  } else {
    if (Encoding_ == IniEncoding::Utf8WithBom) begin = 3;
    // Bytes that own their buffer are shared, not copied; a view of someone else's
    // memory is.
    // (data_ptr() only reads here.)
    const bool owned = const_cast<QByteArray&>(Bytes).data_ptr().isMutable();
    File_ = owned ? Bytes : QByteArray(data, size);
  }
  if (size >= qsizetype(kAddedText)) {
    Clear();
    throw EIniFormat(QStringLiteral("The ini text of %1 is larger than 2 GB.").arg(FileName_));
  }
  Parse(begin, uint32_t(size));
}

// Two passes: the lines become entries in file order, then each section's table is
// built once at its final size, which drops repeated keys (the first stands) without
// ever rehashing.
void THashIniFile::Parse(uint32_t Begin, uint32_t End) {
  const char* const base = File_.constData();
  int32_t current = -1;  // lines before the first section header are lost
  ForEachIniLine(
      base + Begin, base + End,
      [&](const char* name, size_t length) {
        // A repeated section continues the first block of that name.
        const uint32_t hash = HashOf(name, length);
        const int32_t found = FindSection(name, length, hash);
        current = found >= 0 ? found : int32_t(AppendSection(uint32_t(name - base), uint32_t(length), hash));
      },
      [&](const char* line, const char* keyEnd, const char* lineEnd) {
        if (current < 0) return;
        const auto keyLength = uint32_t(keyEnd - line);
        const auto valueLength = uint32_t(keyEnd < lineEnd ? lineEnd - keyEnd - 1 : 0);
        const uint32_t number = Entries_.size();
        Entries_.push_back(TIniEntry{uint32_t(line - base), keyLength, valueLength, HashOf(line, keyLength)});
        AddToOrder(Sections_[size_t(current)], number);
      });

  NumberMask_ = NumberMaskFor(Entries_.size());
  for (TSection& section : Sections_) {
    RebuildTable(section, section.Count);
    while (section.Count > section.Capacity) section.Capacity = Grown(section.Capacity);
  }
}

void THashIniFile::SetStrings(const QStringList& List) {
  QByteArray text;
  for (const QString& line : List) {
    const qsizetype nul = line.indexOf(QChar(u'\0'));
    text += (nul < 0 ? QStringView(line) : QStringView(line).first(nul)).toUtf8();
    if (nul >= 0) break;  // a NUL ends the text
    text += '\n';
  }
  const IniEncoding encoding = Encoding_;
  LoadFromBytes(text);
  Encoding_ = encoding;  // the file stays what it was
}

void THashIniFile::Clear() {
  Entries_.clear();
  std::vector<TSection>().swap(Sections_);
  std::fill(SectionTable_.begin(), SectionTable_.end(), kEmptySlot);
  File_.clear();
  Added_.clear();
  AddedWaste_ = 0;
  DeadEntries_ = 0;
  LiveSections_ = 0;
  NumberMask_ = NumberMaskFor(0);
}

void THashIniFile::GetStrings(QStringList& List) const {
  List.reserve(List.size() + qsizetype(Entries_.size() - DeadEntries_ + 2 * LiveSections_));
  for (const TSection& section : Sections_) {
    if (section.Dead) continue;
    List.append(u'[' + Text(section.Name, section.NameLength) + u']');
    ForEachKey(section, [&](uint32_t n) { List.append(LineOf(Entries_[n])); });
    List.append(QString());
  }
}

QByteArray THashIniFile::SaveToBytes() const { return SaveToBytes({}); }

QByteArray THashIniFile::SaveToBytes(std::span<const TIniSectionLines> Extra) const {
  // Which section of the ini each extra block goes to; -1 for a section it lacks.
  std::vector<int32_t> home(Extra.size(), -1);
  const bool bom = Encoding_ == IniEncoding::Utf8WithBom;
  size_t size = bom ? 3 : 0;
  for (size_t x = 0; x < Extra.size(); ++x) {
    if (Extra[x].Lines.isEmpty()) continue;
    home[x] = FindSection(Extra[x].Section);
    size += size_t(Extra[x].Lines.size());
    if (home[x] < 0) size += size_t(Extra[x].Section.toUtf8().size()) + 6;
  }
  for (const TSection& section : Sections_) {
    if (section.Dead) continue;
    size += section.NameLength + 6;
    ForEachKey(section, [&](uint32_t n) { size += Entries_[n].KeyLength + Entries_[n].ValueLength + 3; });
  }
  if (size <= 3) return QByteArray();
  QByteArray out(qsizetype(size), Qt::Uninitialized);
  char* d = out.data();
  auto put = [&](const char* text, size_t length) {
    std::memcpy(d, text, length);
    d += length;
  };
  auto putExtra = [&](int32_t section) {
    for (size_t x = 0; x < Extra.size(); ++x)
      if (home[x] == section && !Extra[x].Lines.isEmpty()) put(Extra[x].Lines.constData(), size_t(Extra[x].Lines.size()));
  };
  if (bom) put("\xEF\xBB\xBF", 3);
  for (size_t s = 0; s < Sections_.size(); ++s) {
    const TSection& section = Sections_[s];
    if (section.Dead) continue;
    put("[", 1);
    put(Data(section.Name), section.NameLength);
    put("]\r\n", 3);
    ForEachKey(section, [&](uint32_t n) {
      const TIniEntry& e = Entries_[n];
      const char* key = Data(e.Key);
      if (key[e.KeyLength] == '=') {
        put(key, e.KeyLength + 1 + e.ValueLength);
      } else {
        put(key, e.KeyLength);
        put("=", 1);
      }
      put("\r\n", 2);
    });
    putExtra(int32_t(s));
    put("\r\n", 2);
  }
  // Sections the ini lacks, in their order; a name given twice is one section, where it
  // first came.
  for (size_t x = 0; x < Extra.size(); ++x) {
    if (home[x] != -1 || Extra[x].Lines.isEmpty()) continue;
    const QByteArray name = Extra[x].Section.toUtf8();
    put("[", 1);
    put(name.constData(), size_t(name.size()));
    put("]\r\n", 3);
    for (size_t y = x; y < Extra.size(); ++y) {
      if (home[y] != -1 || Extra[y].Lines.isEmpty()) continue;
      if (y != x && QString::compare(Extra[y].Section, Extra[x].Section,
                                     CaseSensitive_ ? Qt::CaseSensitive : Qt::CaseInsensitive) != 0)
        continue;
      put(Extra[y].Lines.constData(), size_t(Extra[y].Lines.size()));
      if (y != x) home[y] = -2;
    }
    put("\r\n", 2);
  }
  out.truncate(d - out.constData());
  if (Encoding_ == IniEncoding::Windows1252) {
    // Written back as it was read while every character has its Windows-1252 byte;
    // one that has none makes the whole file UTF-8, which loses nothing. So does text
    // whose Windows-1252 bytes happen to be valid UTF-8, since it would be read back as
    // UTF-8 and change ("\xC3\xA9" is two letters here, one there).
    QByteArray ansi;
    if (Utf8ToWindows1252(out.constData(), out.size(), ansi) && !IsValidUtf8(ansi.constData(), ansi.size()))
      return ansi;
  }
  return out;
}

void THashIniFile::UpdateFile() { UpdateFile({}); }

void THashIniFile::UpdateFile(std::span<const TIniSectionLines> Extra) {
  const QByteArray bytes = SaveToBytes(Extra);
  QSaveFile file(FileName_);
  auto fail = [&] {
    throw EFileError(QStringLiteral("Cannot write the file %1: %2").arg(FileName_, file.errorString()));
  };
  if (!file.open(QIODevice::WriteOnly)) fail();
  if (file.write(bytes) != bytes.size()) fail();
  if (!file.commit()) fail();
}

// ---- THashIniFile: sections and keys

QString THashIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const {
  const TIniEntry* e = FindEntry(Section, Ident);
  return e ? Text(ValueOf(*e), e->ValueLength) : Default;
}

template <class F>
bool THashIniFile::WithValueText(const QString& Section, const QString& Ident, F&& Use) const {
  const TIniEntry* e = FindEntry(Section, Ident);
  if (!e) return false;
  const char* p = Data(ValueOf(*e));
  const uint32_t n = e->ValueLength;
  char16_t wide[64];
  if (n <= 64) {
    uint32_t i = 0;
    for (; i < n && uint8_t(p[i]) < 0x80; ++i) wide[i] = char16_t(uint8_t(p[i]));
    if (i == n) {
      Use(QStringView(wide, qsizetype(n)));
      return true;
    }
  }
  const QString text = Text(ValueOf(*e), n);
  Use(QStringView(text));
  return true;
}

void THashIniFile::CheckWritable(QStringView Section, QStringView Ident, QStringView Value) const {
  auto refuse = [&](const char* why) {
    throw EIniFormat(QStringLiteral("Cannot store the key \"%1\" of section \"%2\" in %3: %4.")
                         .arg(Shown(Ident), Shown(Section), FileName_, QString::fromUtf8(why)));
  };
  if (HasLineBreakOrNul(Section)) refuse("the section name contains a line break or a NUL character");
  if (HasLineBreakOrNul(Ident)) refuse("the key contains a line break or a NUL character");
  if (HasLineBreakOrNul(Value)) refuse("the value contains a line break or a NUL character");
  if (Ident.contains(u'=')) refuse("the key contains \"=\"");
  if (Ident.startsWith(u';')) refuse("a key that begins with \";\" would read as a comment");
  if (Ident.startsWith(u'[') && Value.endsWith(u']'))
    refuse("a key that begins with \"[\" and a value that ends with \"]\" would read as a section");
  if (!Section.isValidUtf16() || !Ident.isValidUtf16() || !Value.isValidUtf16())
    refuse("the text contains an unpaired surrogate");
}

void THashIniFile::Put(const QString& Section, const QString& Ident, const QString& Value) {
  const Utf8Key name(Section), key(Ident), value(Value);
  const uint32_t sectionHash = HashOf(name.data, name.size);
  int32_t section = FindSection(name.data, name.size, sectionHash);
  if (section < 0) section = int32_t(AppendSection(StoreText(name.data, name.size), uint32_t(name.size), sectionHash));
  MakeRoomForEntry();
  TSection& s = Sections_[size_t(section)];
  const uint32_t keyHash = HashOf(key.data, key.size);
  MakeRoomForKey(s);
  size_t slot = 0;
  const int32_t found = FindKey(s, key.data, key.size, keyHash, &slot);
  if (found >= 0) {
    TIniEntry& e = Entries_[uint32_t(found)];
    if (e.ValueLength == value.size &&
        (value.size == 0 || std::memcmp(Data(ValueOf(e)), value.data, value.size) == 0))
      return;
    // A new line with the key as first written and the new value.
    const QByteArray name(Data(e.Key), qsizetype(e.KeyLength));
    if (e.Key & kAddedText) AddedWaste_ += e.KeyLength + 1 + e.ValueLength;
    e.Key = StoreText(name.constData(), size_t(name.size()));
    StoreText("=", 1);
    StoreText(value.data, value.size);
    e.ValueLength = uint32_t(value.size);
    CompactWhenWasteful();
    return;
  }
  // Key, "=" and value in one piece, like a line of the file.
  const uint32_t line = StoreText(key.data, key.size);
  StoreText("=", 1);
  StoreText(value.data, value.size);
  AppendKey(s, TIniEntry{line, uint32_t(key.size), uint32_t(value.size), keyHash}, slot);
}

void THashIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value) {
  CheckWritable(Section, Ident, Value);
  Put(Section, Ident, Value);
}

void THashIniFile::ReplaceKey(const QString& Section, const QString& Ident, const QString* Value) {
  if (Value) CheckWritable(Section, Ident, *Value);
  DeleteKey(Section, Ident);
  if (Value) Put(Section, Ident, *Value);
}

int THashIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const {
  int result = Default;
  WithValueText(Section, Ident, [&](QStringView text) {
    if (!IniTextToInt(text, result)) result = Default;
  });
  return result;
}

void THashIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value) {
  WriteString(Section, Ident, QString::number(Value));
}

bool THashIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void THashIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value) {
  WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

double THashIniFile::ReadFloat(const QString& Section, const QString& Ident, double Default) const {
  double result = Default;
  WithValueText(Section, Ident, [&](QStringView text) {
    if (!IniTextToFloat(text, DecimalSeparator_, result)) result = Default;
  });
  return result;
}

void THashIniFile::WriteFloat(const QString& Section, const QString& Ident, double Value) {
  WriteString(Section, Ident, IniFloatToText(Value, DecimalSeparator_));
}

bool THashIniFile::SectionExists(const QString& Section) const { return FindSection(Section) >= 0; }

bool THashIniFile::ValueExists(const QString& Section, const QString& Ident) const {
  return FindEntry(Section, Ident) != nullptr;
}

void THashIniFile::ReadSection(const QString& Section, QStringList& Strings) const {
  const int32_t n = FindSection(Section);
  if (n < 0) return;
  const TSection& section = Sections_[size_t(n)];
  Strings.clear();
  Strings.reserve(qsizetype(section.Count));
  ForEachKey(section, [&](uint32_t e) { Strings.append(Text(Entries_[e].Key, Entries_[e].KeyLength)); });
}

int THashIniFile::CountKeysWithPrefix(const QString& Section, QLatin1StringView Prefix) const {
  const int32_t n = FindSection(Section);
  if (n < 0) return 0;
  const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  const size_t length = size_t(Prefix.size());
  int count = 0;
  ForEachKey(Sections_[size_t(n)], [&](uint32_t e) {
    const TIniEntry& entry = Entries_[e];
    if (entry.KeyLength < length) return;
    const char* key = Data(entry.Key);
    for (size_t i = 0; i < length; ++i)
      if (fold(key[i]) != fold(Prefix[qsizetype(i)].toLatin1())) return;
    ++count;
  });
  return count;
}

void THashIniFile::ReadSections(QStringList& Strings) const {
  Strings.clear();
  Strings.reserve(qsizetype(LiveSections_));
  for (const TSection& section : Sections_)
    if (!section.Dead) Strings.append(Text(section.Name, section.NameLength));
}

void THashIniFile::ReadSectionValues(const QString& Section, QStringList& Strings) const {
  const int32_t n = FindSection(Section);
  if (n < 0) return;
  const TSection& section = Sections_[size_t(n)];
  Strings.clear();
  Strings.reserve(qsizetype(section.Count));
  ForEachKey(section, [&](uint32_t e) { Strings.append(LineOf(Entries_[e])); });
}

void THashIniFile::ReadValues(const QString& Section, QStringList& Strings) const {
  const int32_t n = FindSection(Section);
  if (n < 0) return;
  const TSection& section = Sections_[size_t(n)];
  Strings.clear();
  Strings.reserve(qsizetype(section.Count));
  ForEachKey(section, [&](uint32_t e) { Strings.append(Text(ValueOf(Entries_[e]), Entries_[e].ValueLength)); });
}

void THashIniFile::EraseSection(const QString& Section) {
  const Utf8Key name(Section);
  if (!name.valid) return;
  size_t slot = 0;
  const int32_t n = FindSection(name.data, name.size, HashOf(name.data, name.size), &slot);
  if (n < 0) return;
  RemoveSectionSlot(slot);
  TSection& section = Sections_[size_t(n)];
  ForEachKey(section, [&](uint32_t e) {
    TIniEntry& entry = Entries_[e];
    if (entry.Key & kAddedText) AddedWaste_ += entry.KeyLength + 1 + entry.ValueLength;
    entry.KeyLength = kDeadEntry;
  });
  if (section.Name & kAddedText) AddedWaste_ += section.NameLength;
  DeadEntries_ += section.Count;
  section.Count = 0;
  section.Dead = true;
  std::vector<uint32_t>().swap(section.Order);
  std::vector<uint32_t>().swap(section.Table);
  section.Removed = 0;
  --LiveSections_;
  CompactWhenWasteful();
}

void THashIniFile::DeleteKey(const QString& Section, const QString& Ident) {
  const int32_t n = FindSection(Section);
  if (n < 0) return;
  TSection& section = Sections_[size_t(n)];
  int32_t found = -1;
  if (!section.Listed) {
    // Deleting in file order, the key is the one after the last found and its slot
    // need not be looked up: it stays, pointing to the deleted entry, and counts as
    // removed.
    const uint32_t next = LoadHint(section.Hint) + 1;
    if (next >= section.First && next < section.End) {
      const TIniEntry& e = Entries_[next];
      if (e.KeyLength != kDeadEntry && SameAsciiName(Ident, Data(e.Key), e.KeyLength, !CaseSensitive_)) {
        found = int32_t(next);
        ++section.Removed;
        StoreHint(section.Hint, next);
      }
    }
  }
  if (found < 0) {
    const Utf8Key key(Ident);
    if (!key.valid) return;
    size_t slot = 0;
    found = FindKey(section, key.data, key.size, HashOf(key.data, key.size), &slot);
    if (found < 0) return;
    RemoveKeySlot(section, slot);
    if (!section.Listed) StoreHint(section.Hint, uint32_t(found));
  }
  TIniEntry& entry = Entries_[uint32_t(found)];
  if (entry.Key & kAddedText) AddedWaste_ += entry.KeyLength + 1 + entry.ValueLength;
  entry.KeyLength = kDeadEntry;
  --section.Count;
  ++DeadEntries_;
  CompactWhenWasteful();
}

void THashIniFile::WriteStringDef(const QString& Section, const QString& Ident, const QString& Value,
                                  const QString& Default) {
  ReplaceKey(Section, Ident, Value != Default ? &Value : nullptr);
}

void THashIniFile::WriteIntegerDef(const QString& Section, const QString& Ident, int Value, int Default) {
  const QString text = QString::number(Value);
  ReplaceKey(Section, Ident, Value != Default ? &text : nullptr);
}

void THashIniFile::WriteBoolDef(const QString& Section, const QString& Ident, bool Value, bool Default) {
  const QString text = Value ? QStringLiteral("1") : QStringLiteral("0");
  ReplaceKey(Section, Ident, Value != Default ? &text : nullptr);
}

void THashIniFile::WriteFloatDef(const QString& Section, const QString& Ident, float Value, float Default) {
  // The single is widened first, so 0.45f is stored as 0.449999988079071.
  const QString text = IniFloatToText(double(Value), DecimalSeparator_);
  ReplaceKey(Section, Ident, Value != Default ? &text : nullptr);
}

uint32_t THashIniFile::SectionTableCapacity() const { return SectionCapacity_; }

uint32_t THashIniFile::KeyTableCapacity(const QString& Section) const {
  const int32_t n = FindSection(Section);
  return n < 0 ? 0 : Sections_[size_t(n)].Capacity;
}

}  // namespace velmora
