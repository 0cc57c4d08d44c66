#include "crashreport/QelStrings.h"

#include <algorithm>

namespace velmora::qel {

char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

namespace {

bool MatchesAt(std::string_view sub, std::string_view text, std::size_t at, bool ignoreCase) {
  for (std::size_t i = 0; i < sub.size(); ++i) {
    char a = sub[i], b = text[at + i];
    if (ignoreCase ? LowerChar(a) != LowerChar(b) : a != b) return false;
  }
  return true;
}

}  // namespace

std::ptrdiff_t FindSub(std::string_view sub, std::string_view text, std::ptrdiff_t from, std::ptrdiff_t to,
                       bool ignoreCase) {
  if (sub.empty() || text.empty() || sub.size() > text.size()) return -1;
  const auto last = static_cast<std::ptrdiff_t>(text.size() - sub.size());
  if (from > to) {
    for (std::ptrdiff_t i = std::min(from, last); i >= std::max<std::ptrdiff_t>(to, 0); --i)
      if (MatchesAt(sub, text, static_cast<std::size_t>(i), ignoreCase)) return i;
  } else {
    for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(from, 0); i <= std::min(to, last); ++i)
      if (MatchesAt(sub, text, static_cast<std::size_t>(i), ignoreCase)) return i;
  }
  return -1;
}

std::size_t PosStr(std::string_view sub, std::string_view text, std::size_t from, std::size_t to, bool ignoreCase) {
  if (from == 0 || to == 0) return 0;
  auto found = FindSub(sub, text, static_cast<std::ptrdiff_t>(from) - 1, static_cast<std::ptrdiff_t>(to) - 1, ignoreCase);
  return found < 0 ? 0 : static_cast<std::size_t>(found) + 1;
}

std::size_t PosStr(std::string_view sub, std::string_view text) {
  return PosStr(sub, text, 1, text.size() + 1, false);
}

std::size_t PosText(std::string_view sub, std::string_view text) {
  return PosStr(sub, text, 1, text.size() + 1, true);
}

bool TextBegins(std::string_view sub, std::string_view text) {
  return sub.empty() || (sub.size() <= text.size() && MatchesAt(sub, text, 0, true));
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && MatchesAt(a, b, 0, true); }

CharSet MakeCharSet(std::string_view chars) {
  CharSet set;
  for (char c : chars) set.set(static_cast<unsigned char>(c));
  return set;
}

std::size_t PosCharSet(const CharSet& set, std::string_view text, std::size_t from, std::size_t to) {
  if (from == 0 || to == 0 || text.empty()) return 0;
  if (from > to) {
    for (std::size_t i = std::min(from, text.size()); i >= to; --i)
      if (set.test(static_cast<unsigned char>(text[i - 1]))) return i;
  } else {
    for (std::size_t i = from; i <= std::min(to, text.size()); ++i)
      if (set.test(static_cast<unsigned char>(text[i - 1]))) return i;
  }
  return 0;
}

bool ReplaceAll(std::string& text, std::string_view oldText, std::string_view newText, bool ignoreCase,
                bool rescan) {
  if (oldText.empty()) return false;
  // A rescan into a new text that itself holds the old one would replace forever.
  if (rescan && newText.size() > 1 &&
      FindSub(oldText, newText, 1, static_cast<std::ptrdiff_t>(newText.size()), ignoreCase) >= 0)
    rescan = false;
  bool replaced = false;
  std::ptrdiff_t at = 0;
  while (true) {
    if (at > static_cast<std::ptrdiff_t>(text.size())) break;
    auto found = FindSub(oldText, text, at, static_cast<std::ptrdiff_t>(text.size()), ignoreCase);
    if (found < 0) break;
    text.replace(static_cast<std::size_t>(found), oldText.size(), newText);
    replaced = true;
    at = rescan ? found + 1 : found + static_cast<std::ptrdiff_t>(newText.size());
  }
  return replaced;
}

std::string Pad(std::string text, int minLength, char fill) {
  const std::size_t want = static_cast<std::size_t>(minLength < 0 ? -static_cast<long>(minLength) : minLength);
  if (text.size() >= want) return text;
  const std::size_t missing = want - text.size();
  if (minLength < 0) return text + std::string(missing, fill);
  if (fill >= '0' && fill <= '9' && !text.empty() && text[0] == '-')
    return "-" + std::string(missing, fill) + text.substr(1);
  return std::string(missing, fill) + text;
}

std::string IntToStr(std::int64_t value, int minLength, char fill) {
  // Through the unsigned magnitude, so the lowest 64-bit value has its digits too.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  return Pad(value < 0 ? "-" + digits : digits, minLength, fill);
}

std::string Hex(std::uint64_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  if (value == 0) return "0";
  std::string out;
  for (; value != 0; value >>= 4) out.insert(out.begin(), kDigits[value & 15]);
  return out;
}

std::string HexQel(std::uint64_t value, int minLength, char fill) {
  const bool hexFill = (fill >= '0' && fill <= '9') || (fill >= 'A' && fill <= 'F') || (fill >= 'a' && fill <= 'f');
  if (hexFill) return "$" + Pad(Hex(value), minLength, fill);
  const int whole = minLength < 0 ? minLength - 1 : minLength + 1;
  return Pad("$" + Hex(value), minLength == 0 ? 0 : whole, fill);
}

std::int64_t StrToNum(bool hexadecimal, std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  std::uint64_t result = 0;
  const std::uint64_t base = hexadecimal ? 16 : 10;
  for (char c : text) result = result * base + static_cast<std::uint64_t>(DigitValue(c));
  return static_cast<std::int64_t>(negative ? 0 - result : result);
}

std::string SizeText(std::int64_t bytes) {
  const std::uint64_t magnitude =
      bytes < 0 ? 0 - static_cast<std::uint64_t>(bytes) : static_cast<std::uint64_t>(bytes);
  if (magnitude < 1024) return std::to_string(magnitude) + " Bytes";
  std::uint64_t unit = 1024;
  const char* suffix = " KB";
  if (magnitude >= (std::uint64_t{1} << 30)) {
    unit = std::uint64_t{1} << 30;
    suffix = " GB";
  } else if (magnitude >= (std::uint64_t{1} << 20)) {
    unit = std::uint64_t{1} << 20;
    suffix = " MB";
  }
  // Wide arithmetic: the hundredths of a size near the top of the range overflow 64 bits.
  auto hundredths = static_cast<std::uint64_t>(static_cast<unsigned __int128>(magnitude) * 100 / unit);
  std::string digits = std::to_string(hundredths);
  digits.insert(digits.size() - 2, ",");
  return digits + suffix;
}

}  // namespace velmora::qel
