#include "crashreport/QelStrings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace velmora::qel;

namespace {

// A number written with a minimum length and a fill character.
template <typename T>
struct FormatCase {
  const char* name;
  T value;
  int minLength;
  char fill;
  const char* expected;
};

TEST(QelStrings, HexForms) {
  const FormatCase<std::uint64_t> cases[] = {
      {"zero", 0, 1, '0', "$0"},
      {"no padding needed", 0x1A4, 1, '0', "$1A4"},
      {"padded with zeros after the dollar", 0x400000, 8, '0', "$00400000"},
      {"blank fill pads the whole, dollar included", 0x1A4, 6, ' ', "   $1A4"},
      {"negative length pads on the right", 0x1A4, -6, ' ', "$1A4   "},
      {"hex digit fill on the right", 0x1A4, -6, '0', "$1A4000"},
      {"64-bit value keeps the low part's zeros", 0x100000000ull, 1, '0', "$100000000"},
      {"highest value", std::numeric_limits<std::uint64_t>::max(), 1, '0', "$FFFFFFFFFFFFFFFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexQel(c.value, c.minLength, c.fill), c.expected) << c.name;
  EXPECT_EQ(Hex(0), "0");
  EXPECT_EQ(Hex(0xABCDEF), "ABCDEF");
}

TEST(QelStrings, NumberToText) {
  const FormatCase<std::int64_t> cases[] = {
      {"minus stays in front of zero padding", -5, 3, '0', "-05"},
      {"blank padding goes before the minus", -5, 3, ' ', " -5"},
      {"right padding", 42, -5, '*', "42***"},
      {"longer than the minimum", 123456, 3, '0', "123456"},
      {"lowest 64-bit value", std::numeric_limits<std::int64_t>::min(), 0, ' ', "-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(IntToStr(c.value, c.minLength, c.fill), c.expected) << c.name;
}

struct SizeCase {
  const char* name;
  std::int64_t bytes;
  const char* expected;
};

TEST(QelStrings, SizeText) {
  const SizeCase cases[] = {
      {"just below a kilobyte", 1023, "1023 Bytes"},
      {"one kilobyte", 1024, "1,00 KB"},
      {"one and a half kilobytes", 1536, "1,50 KB"},
      {"hundredths are truncated", 1024 + 10, "1,00 KB"},
      {"one megabyte", 1 << 20, "1,00 MB"},
      {"five gigabytes", 5ll << 30, "5,00 GB"},
      {"the sign is dropped", -2048, "2,00 KB"},
      {"near the top of the range does not overflow", std::numeric_limits<std::int64_t>::max(),
       "8589934591,99 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes), c.expected) << c.name;
}

TEST(QelStrings, TextToNumber) {
  EXPECT_EQ(StrToNum(true, "1A4"), 0x1A4);
  EXPECT_EQ(StrToNum(true, "-ff"), -255);
  EXPECT_EQ(StrToNum(false, "1x2"), 102) << "unknown characters count as 0";
  EXPECT_EQ(StrToNum(false, ""), 0);
}

struct FindCase {
  const char* name;
  const char* sub;
  const char* text;
  std::ptrdiff_t from, to;
  bool ignoreCase;
  std::ptrdiff_t expected;
};

TEST(QelStrings, FindSub) {
  const FindCase cases[] = {
      {"forwards finds the first", "ab", "xxabxxab", 0, 100, false, 2},
      {"backwards finds the last", "ab", "xxabxxab", 100, 0, false, 6},
      {"backwards stops at to", "ab", "xxabxxab", 5, 3, false, -1},
      {"forwards stops at to", "ab", "xxabxxab", 3, 5, false, -1},
      {"case is kept", "AB", "xxab", 0, 10, false, -1},
      {"case ignored", "AB", "xxab", 0, 10, true, 2},
      {"empty sub", "", "abc", 0, 10, false, -1},
      {"empty text", "a", "", 0, 10, false, -1},
      {"sub longer than text", "abcd", "abc", 0, 10, false, -1},
      {"match at the very end", "c", "abc", 0, 2, false, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(FindSub(c.sub, c.text, c.from, c.to, c.ignoreCase), c.expected) << c.name;
}

TEST(QelStrings, PositionWrappers) {
  EXPECT_EQ(PosStr("lo", "Hello"), 4u);
  EXPECT_EQ(PosStr("LO", "Hello"), 0u);
  EXPECT_EQ(PosText("LO", "Hello"), 4u);
  EXPECT_EQ(PosStr("l", "Hello", 0, 5, false), 0u) << "a 0 position finds nothing";
  EXPECT_EQ(PosStr("l", "Hello", 5, 1, false), 4u) << "backwards";
  EXPECT_TRUE(TextBegins("", "abc"));
  EXPECT_TRUE(TextBegins("AB", "abc"));
  EXPECT_FALSE(TextBegins("abcd", "abc"));
  EXPECT_TRUE(SameText("Duzev.EXE", "duzev.exe"));
  EXPECT_FALSE(SameText("abc", "abcd"));
  // Only ASCII letters fold: the two bytes of an upper-case and a lower-case accented
  // letter stay different, and no lead byte is taken for another.
  EXPECT_FALSE(SameText("\xC3\x89", "\xC3\xA9"));
}

TEST(QelStrings, CharSetSearch) {
  CharSet separators = MakeCharSet("/\\");
  EXPECT_EQ(PosCharSet(separators, "a/b\\c", 1, 5), 2u);
  EXPECT_EQ(PosCharSet(separators, "a/b\\c", 5, 1), 4u);
  EXPECT_EQ(PosCharSet(separators, "abc", 1, 3), 0u);
  EXPECT_EQ(PosCharSet(separators, "a/b", 0, 3), 0u);
}

struct ReplaceCase {
  const char* name;
  const char* text;
  const char* oldText;
  const char* newText;
  bool ignoreCase, rescan;
  const char* expected;
  bool changed;
};

TEST(QelStrings, ReplaceAll) {
  const ReplaceCase cases[] = {
      {"every occurrence", "a-b-c", "-", "+", false, false, "a+b+c", true},
      {"upper-case placeholder in a file name", "C:/%APPNAME%.txt", "%appname%", "Duzev", true, false,
       "C:/Duzev.txt", true},
      {"case kept means no match", "%APPNAME%", "%appname%", "Duzev", false, false, "%APPNAME%", false},
      {"inserted text is not searched again", "aa", "a", "aa", false, false, "aaaa", true},
      {"without rescan the inserted text is skipped", "abb", "ab", "xa", false, false, "xab", true},
      {"rescan looks again one character after the start", "abb", "ab", "xa", false, true, "xxa", true},
      {"a rescan into a new text that holds the old one ends", "ab", "ab", "aab", false, true, "aab", true},
      {"empty old text changes nothing", "abc", "", "x", false, false, "abc", false},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(ReplaceAll(text, c.oldText, c.newText, c.ignoreCase, c.rescan), c.changed) << c.name;
    EXPECT_EQ(text, c.expected) << c.name;
  }
}

}  // namespace
