#include "IniText.h"

#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace velmora {

namespace {
// 0x80..0x9F of Windows-1252; the five holes keep their C1 code points, so every byte
// has its own character and a file read this way is written back byte for byte.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t Cp1252ToUnicode(uint8_t c) {
  return (c >= 0x80 && c < 0xA0) ? char32_t(kCp1252High[c - 0x80]) : char32_t(c);
}

// The Windows-1252 byte of a code point, or -1.
int UnicodeToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == cp) return 0x80 + i;
  return -1;
}

bool HasBom(const char* data, qsizetype size) {
  return size >= 3 && uint8_t(data[0]) == 0xEF && uint8_t(data[1]) == 0xBB && uint8_t(data[2]) == 0xBF;
}
}  // namespace

bool IsValidUtf8(const char* data, qsizetype size) {
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  qsizetype i = 0;
  while (i < size) {
#ifdef __SSE2__
    // Most of an album file is plain ASCII: sixty-four bytes a step while it is.
    while (i + 64 <= size) {
      const auto* q = reinterpret_cast<const __m128i*>(p + i);
      const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                                       _mm_or_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
      if (_mm_movemask_epi8(any) != 0) break;
      i += 64;
    }
    if (i == size) break;
#endif
    // Plain ASCII runs are checked four words, then a word, at a time.
    if (i + 32 <= size) {
      uint64_t w[4];
      std::memcpy(w, p + i, 32);
      if (!((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull)) {
        i += 32;
        continue;
      }
    }
    if (i + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (!(word & 0x8080808080808080ull)) {
        i += 8;
        continue;
      }
    }
    uint8_t c = p[i];
    if (c < 0x80) { ++i; continue; }
    int extra;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
    else return false;
    if (i + extra >= size) return false;
    for (int k = 1; k <= extra; ++k) {
      uint8_t cc = p[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += extra + 1;
  }
  return true;
}

QString DecodeWindows1252(const char* data, qsizetype size) {
  QString out(size, Qt::Uninitialized);
  QChar* d = out.data();
  for (qsizetype i = 0; i < size; ++i) d[i] = QChar(char16_t(Cp1252ToUnicode(uint8_t(data[i]))));
  return out;
}

IniEncoding DetectIniEncoding(const char* data, qsizetype size) {
  if (HasBom(data, size)) return IsValidUtf8(data + 3, size - 3) ? IniEncoding::Utf8WithBom : IniEncoding::Windows1252;
  return IsValidUtf8(data, size) ? IniEncoding::Utf8 : IniEncoding::Windows1252;
}

QString DecodeIniText(const QByteArray& bytes) {
  const char* data = bytes.constData();
  const qsizetype size = bytes.size();
  switch (DetectIniEncoding(data, size)) {
    case IniEncoding::Utf8WithBom: return QString::fromUtf8(data + 3, size - 3);
    case IniEncoding::Utf8: return QString::fromUtf8(data, size);
    case IniEncoding::Windows1252: break;
  }
  return DecodeWindows1252(data, size);
}

QByteArray EncodeIniText(const QString& text) { return text.toUtf8(); }

QByteArray Windows1252ToUtf8(const char* data, qsizetype size) {
  QByteArray out;
  out.reserve(size + size / 4);
  for (qsizetype i = 0; i < size; ++i) {
    const char32_t cp = Cp1252ToUnicode(uint8_t(data[i]));
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

bool Utf8ToWindows1252(const char* data, qsizetype size, QByteArray& Out) {
  Out.resize(size);  // never longer than the UTF-8
  char* d = Out.data();
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  qsizetype i = 0, n = 0;
  while (i < size) {
    const uint8_t c = p[i];
    char32_t cp;
    if (c < 0x80) {
      cp = c;
      i += 1;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < size) {
      cp = char32_t(c & 0x1F) << 6 | (p[i + 1] & 0x3F);
      i += 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < size) {
      cp = char32_t(c & 0x0F) << 12 | char32_t(p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
      i += 3;
    } else {
      return false;  // four-byte forms lie past every Windows-1252 character
    }
    const int b = UnicodeToCp1252(cp);
    if (b < 0) return false;
    d[n++] = char(b);
  }
  Out.resize(n);
  return true;
}

}  // namespace velmora
