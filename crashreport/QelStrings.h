#pragma once
// Text search, replacement and the number formats every line of a bug report uses.
// Texts are UTF-8; comparisons that ignore case fold only the ASCII letters, since folding
// single bytes of a multi-byte character would make different characters compare equal.
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::qel {

char LowerChar(char c);
// The value of a hexadecimal or decimal digit, 0 for every other character.
int DigitValue(char c);

// 0-based position of sub in text, or -1. Runs backwards from min(from, last possible start)
// down to `to` when from > to, else forwards from `from` up to min(to, last possible start).
// An empty sub or text gives -1.
std::ptrdiff_t FindSub(std::string_view sub, std::string_view text, std::ptrdiff_t from, std::ptrdiff_t to,
                       bool ignoreCase);

// 1-based wrappers over the whole text: 0 when not found.
std::size_t PosStr(std::string_view sub, std::string_view text);
std::size_t PosText(std::string_view sub, std::string_view text);
// 1-based from/to (from > to searches backwards); 0 when not found or when from or to is 0.
std::size_t PosStr(std::string_view sub, std::string_view text, std::size_t from, std::size_t to, bool ignoreCase);
// Case-insensitive; an empty sub always matches.
bool TextBegins(std::string_view sub, std::string_view text);
bool SameText(std::string_view a, std::string_view b);

using CharSet = std::bitset<256>;
CharSet MakeCharSet(std::string_view chars);
// 1-based position of the first character in the set, searching backwards when from > to; 0
// when none (or when from or to is 0).
std::size_t PosCharSet(const CharSet& set, std::string_view text, std::size_t from, std::size_t to);

// Replaces every occurrence of oldText; the search goes on after the inserted text, or with
// rescan one character after where the replacement starts. Returns whether anything changed.
bool ReplaceAll(std::string& text, std::string_view oldText, std::string_view newText, bool ignoreCase,
                bool rescan = false);

// Pads to |minLength| with fill, on the left when minLength > 0, on the right when negative.
// A leading "-" stays in front of left padding made of digits.
std::string Pad(std::string text, int minLength, char fill = ' ');
std::string IntToStr(std::int64_t value, int minLength = 0, char fill = ' ');
// Upper-case digits without leading zeros ("0" for 0).
std::string Hex(std::uint64_t value);
// The reporter's form with "$": "$00400000" for 0x400000 with minimum 8 and fill '0'.
std::string HexQel(std::uint64_t value, int minLength = 1, char fill = '0');
// "-" in front makes the result negative; unknown characters count as 0; no overflow check.
std::int64_t StrToNum(bool hexadecimal, std::string_view text);
// "1023 Bytes", "1,50 KB", "5,00 GB": hundredths, truncated, with a comma.
std::string SizeText(std::int64_t bytes);

}  // namespace velmora::qel
