#include "crashreport/QelMapFile.h"

#include "crashreport/QelStrings.h"
#include "platform/VersionQuery.h"

#include <nettle/blowfish.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace velmora::qel {

namespace {

constexpr char kMagic[] = "QELSYMBOLPACK1";
constexpr std::size_t kMagicSize = 14;
constexpr std::size_t kHeaderSize = 22;
constexpr std::uint32_t kFormatVersion = 2;
// Deflate cannot shrink data by more than about 1032 to 1, so a stated plain size beyond
// that is damage; the cap keeps a lying header from asking for gigabytes.
constexpr std::uint64_t kMaxPlainSize = 256u << 20;

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t GetU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The password is never stored whole: a short fixed text held as single characters, joined
// with the payload length in two forms, doubled, and enciphered under itself.
std::vector<std::uint8_t> Password(std::uint32_t payloadLength) {
  std::string fixed;
  fixed += 'q';
  fixed += 'E';
  fixed += '7';
  fixed += 'l';
  fixed += 'V';
  fixed += '#';
  std::string text = fixed + HexQel(payloadLength, 7, '0') + fixed + IntToStr(payloadLength, 8, '0');
  text += text;
  // 56 bytes for any payload below 100,000,000 bytes: Blowfish's longest key. Longer
  // lengths give longer texts; the key takes their first 56 bytes.
  std::vector<std::uint8_t> key(text.begin(), text.end());
  const std::size_t keyLength = std::min<std::size_t>(key.size(), BLOWFISH_MAX_KEY_SIZE);
  blowfish_ctx ctx;
  blowfish_set_key(&ctx, keyLength, key.data());  // a weak key still works; it only says so
  const std::size_t whole = key.size() / BLOWFISH_BLOCK_SIZE * BLOWFISH_BLOCK_SIZE;
  blowfish_encrypt(&ctx, whole, key.data(), key.data());
  key.resize(keyLength);
  return key;
}

void Cipher(std::uint8_t* data, std::size_t size, std::uint32_t payloadLength, bool encrypt) {
  const auto key = Password(payloadLength);
  blowfish_ctx ctx;
  blowfish_set_key(&ctx, key.size(), key.data());
  // Whole blocks only: a trailing partial block stays as it is.
  const std::size_t whole = size / BLOWFISH_BLOCK_SIZE * BLOWFISH_BLOCK_SIZE;
  if (whole == 0) return;
  if (encrypt) blowfish_encrypt(&ctx, whole, data, data);
  else blowfish_decrypt(&ctx, whole, data, data);
}

// A read cursor over a block of bytes; every read says whether the bytes were there.
class Cursor {
 public:
  Cursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t Left() const { return size_ - pos_; }
  bool U32(std::uint32_t& v) {
    if (Left() < 4) return false;
    v = GetU32(data_ + pos_);
    pos_ += 4;
    return true;
  }
  // One signed byte, or -128 and the 32-bit value after it.
  bool Packed(std::int64_t& v) {
    if (Left() < 1) return false;
    const auto b = static_cast<std::int8_t>(data_[pos_++]);
    if (b != -128) {
      v = b;
      return true;
    }
    std::uint32_t w;
    if (!U32(w)) return false;
    v = static_cast<std::int32_t>(w);
    return true;
  }
  // One length byte and that many characters; empty when fewer remain.
  bool String(std::string& s) {
    if (Left() < 1) return false;
    const std::size_t n = data_[pos_++];
    if (Left() < n) {
      s.clear();
      pos_ = size_;
      return true;
    }
    s.assign(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

void PutPacked(std::vector<std::uint8_t>& out, std::int64_t v) {
  if (v > -128 && v < 128) {
    out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(v)));
    return;
  }
  out.push_back(0x80);
  PutU32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
}

void PutString(std::vector<std::uint8_t>& out, const std::string& s) {
  std::size_t n = std::min<std::size_t>(s.size(), 255);
  // Never cut inside a UTF-8 character.
  while (n < s.size() && n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  out.push_back(static_cast<std::uint8_t>(n));
  out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

bool ReadTables(const std::uint8_t* data, std::size_t size, SymbolTables& t, std::string* error) {
  Cursor in(data, size);
  std::uint32_t count = 0;
  // Each list's count is checked against the bytes left at the smallest size an entry can
  // have, before anything is allocated for it.
  if (!in.U32(count)) return Fail(error, "segment count missing");
  if (count > in.Left() / 9) return Fail(error, "more segments than the data can hold");
  t.Segments.resize(count);
  for (auto& s : t.Segments) {
    std::uint32_t start, length;
    if (!in.U32(start) || !in.U32(length) || !in.String(s.UnitName)) return Fail(error, "segments cut short");
    s.Start = start;
    s.Length = length;
  }
  if (!in.U32(count)) return Fail(error, "public count missing");
  if (count > in.Left() / 2) return Fail(error, "more publics than the data can hold");
  t.Publics.resize(count);
  std::int64_t address = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    auto& p = t.Publics[i];
    if (!in.String(p.Name)) return Fail(error, "publics cut short");
    if (i == 0) {
      std::uint32_t first;
      if (!in.U32(first)) return Fail(error, "publics cut short");
      address = first;
    } else {
      std::int64_t delta;
      if (!in.Packed(delta)) return Fail(error, "publics cut short");
      address += delta;
    }
    if (address < 0) return Fail(error, "a public before the code");
    p.Address = static_cast<std::uint64_t>(address);
  }
  if (!in.U32(count)) return Fail(error, "line count missing");
  if (count > in.Left() / 2 + 1) return Fail(error, "more lines than the data can hold");
  t.Lines.resize(count);
  std::int64_t line = 0;
  address = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i == 0) {
      std::uint32_t l, a;
      if (!in.U32(l) || !in.U32(a)) return Fail(error, "lines cut short");
      line = static_cast<std::int32_t>(l);
      address = a;
    } else {
      std::int64_t dl, da;
      if (!in.Packed(dl) || !in.Packed(da)) return Fail(error, "lines cut short");
      line += dl;
      address += da;
    }
    if (address < 0) return Fail(error, "a line before the code");
    t.Lines[i] = {static_cast<int>(std::clamp<std::int64_t>(line, 0, INT32_MAX)), static_cast<std::uint64_t>(address)};
  }
  // The lines' files came later: data without them ends here.
  if (in.Left() == 0) return true;
  if (!in.U32(count)) return Fail(error, "line file count missing");
  if (count > in.Left()) return Fail(error, "more line files than the data can hold");
  t.LineFiles.resize(count);
  for (auto& name : t.LineFiles)
    if (!in.String(name)) return Fail(error, "line files cut short");
  for (auto& l : t.Lines) {
    std::int64_t file = 0;
    if (!in.Packed(file)) return Fail(error, "line files cut short");
    if (file < 0 || file > static_cast<std::int64_t>(t.LineFiles.size())) return Fail(error, "a line of no file");
    l.File = static_cast<int>(file);
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> PackSymbols(const SymbolTables& tables) {
  std::vector<std::uint8_t> plain;
  PutU32(plain, static_cast<std::uint32_t>(tables.Segments.size()));
  for (const auto& s : tables.Segments) {
    PutU32(plain, static_cast<std::uint32_t>(s.Start));
    PutU32(plain, static_cast<std::uint32_t>(s.Length));
    PutString(plain, s.UnitName);
  }
  PutU32(plain, static_cast<std::uint32_t>(tables.Publics.size()));
  for (std::size_t i = 0; i < tables.Publics.size(); ++i) {
    PutString(plain, tables.Publics[i].Name);
    if (i == 0) PutU32(plain, static_cast<std::uint32_t>(tables.Publics[i].Address));
    else PutPacked(plain, static_cast<std::int64_t>(tables.Publics[i].Address - tables.Publics[i - 1].Address));
  }
  PutU32(plain, static_cast<std::uint32_t>(tables.Lines.size()));
  for (std::size_t i = 0; i < tables.Lines.size(); ++i) {
    const auto& l = tables.Lines[i];
    if (i == 0) {
      PutU32(plain, static_cast<std::uint32_t>(l.Line));
      PutU32(plain, static_cast<std::uint32_t>(l.Address));
    } else {
      PutPacked(plain, static_cast<std::int64_t>(l.Line) - tables.Lines[i - 1].Line);
      PutPacked(plain, static_cast<std::int64_t>(l.Address) - static_cast<std::int64_t>(tables.Lines[i - 1].Address));
    }
  }
  PutU32(plain, static_cast<std::uint32_t>(tables.LineFiles.size()));
  for (const auto& name : tables.LineFiles) PutString(plain, name);
  for (const auto& l : tables.Lines) PutPacked(plain, l.File);
  return PackPlain(plain);
}

std::vector<std::uint8_t> PackPlain(const std::vector<std::uint8_t>& plain) {
  std::vector<std::uint8_t> block;
  PutU32(block, static_cast<std::uint32_t>(plain.size()));
  PutU32(block, 0);
  PutU32(block, static_cast<std::uint32_t>(crc32(0L, plain.data(), static_cast<uInt>(plain.size()))));
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  const std::size_t header = block.size();
  block.resize(header + deflateBound(&z, plain.size()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = block.data() + header;
  z.avail_out = static_cast<uInt>(block.size() - header);
  z.next_in = const_cast<std::uint8_t*>(plain.data());
  deflate(&z, Z_FINISH);
  block.resize(header + z.total_out);
  deflateEnd(&z);

  const auto payloadLength = static_cast<std::uint32_t>(block.size());
  Cipher(block.data(), block.size(), payloadLength, true);
  std::vector<std::uint8_t> out(kMagic, kMagic + kMagicSize);
  PutU32(out, payloadLength);
  PutU32(out, kFormatVersion);
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

std::optional<SymbolTables> UnpackSymbols(const std::uint8_t* data, std::size_t size, std::string* error) {
  if (size <= kHeaderSize || std::memcmp(data, kMagic, kMagicSize) != 0) {
    Fail(error, "not packed symbol data");
    return std::nullopt;
  }
  const std::uint32_t payloadLength = GetU32(data + 14);
  if (GetU32(data + 18) != kFormatVersion) {
    Fail(error, "unknown format version");
    return std::nullopt;
  }
  if (payloadLength > size - kHeaderSize) {
    Fail(error, "payload beyond the end of the data");
    return std::nullopt;
  }
  std::vector<std::uint8_t> block(data + kHeaderSize, data + kHeaderSize + payloadLength);
  Cipher(block.data(), block.size(), payloadLength, false);
  if (block.size() < 13) {
    Fail(error, "compressed block too short");
    return std::nullopt;
  }
  const std::uint64_t plainSize = GetU32(block.data());
  const std::uint32_t crc = GetU32(block.data() + 8);
  if (plainSize > kMaxPlainSize || plainSize > (block.size() - 12) * 1040 + 64) {
    Fail(error, "stated size out of proportion to the data");
    return std::nullopt;
  }
  std::vector<std::uint8_t> plain(static_cast<std::size_t>(plainSize));
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) {
    Fail(error, "inflate failed");
    return std::nullopt;
  }
  z.next_in = block.data() + 12;
  z.avail_in = static_cast<uInt>(block.size() - 12);
  z.next_out = plain.data();
  z.avail_out = static_cast<uInt>(plain.size());
  const int result = inflate(&z, Z_FINISH);
  const std::size_t produced = z.total_out;
  inflateEnd(&z);
  if (result != Z_STREAM_END || produced != plain.size()) {
    Fail(error, "inflate failed");
    return std::nullopt;
  }
  if (static_cast<std::uint32_t>(crc32(0L, plain.data(), static_cast<uInt>(plain.size()))) != crc) {
    Fail(error, "checksum mismatch");
    return std::nullopt;
  }
  SymbolTables tables;
  if (!ReadTables(plain.data(), plain.size(), tables, error)) return std::nullopt;
  return tables;
}

void TMapFile::SetBases(const ModuleInfo& module) {
  Module = module.Bias;
  FileName = module.FileName;
  CodeBase = CodeEnd = DataBase = DataEnd = 0;
  for (const auto& r : module.Code) {
    if (CodeBase == 0 || r.Start < CodeBase) CodeBase = r.Start;
    CodeEnd = std::max(CodeEnd, r.End);
  }
  for (const auto& r : module.Data) {
    if (r.Start < CodeEnd) continue;
    if (DataBase == 0 || r.Start < DataBase) DataBase = r.Start;
    DataEnd = std::max(DataEnd, r.End);
  }
}

void TMapFile::Adopt(SymbolTables tables) {
  Segments = std::move(tables.Segments);
  Publics = std::move(tables.Publics);
  Lines = std::move(tables.Lines);
  LineFiles = std::move(tables.LineFiles);
  for (auto& s : Segments) s.Start += CodeBase;
  for (auto& p : Publics) p.Address += CodeBase;
  for (auto& l : Lines) l.Address += CodeBase;
  // Sorted whatever the source wrote: the look-ups search them.
  std::stable_sort(Segments.begin(), Segments.end(), [](const auto& a, const auto& b) { return a.Start < b.Start; });
  std::stable_sort(Publics.begin(), Publics.end(), [](const auto& a, const auto& b) { return a.Address < b.Address; });
  std::stable_sort(Lines.begin(), Lines.end(), [](const auto& a, const auto& b) { return a.Address < b.Address; });
  Valid = true;
}

bool TMapFile::ReadPacked(const std::uint8_t* data, std::size_t size, std::string* error) {
  auto tables = UnpackSymbols(data, size, error);
  if (!tables) return false;
  Adopt(std::move(*tables));
  return true;
}

namespace {

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Hexadecimal digits at s[from, from + n), all present and all digits.
bool HexField(std::string_view s, std::size_t from, std::size_t n, std::uint64_t& value) {
  if (from > s.size() || n > s.size() - from) return false;
  value = 0;
  for (std::size_t i = from; i < from + n; ++i) {
    if (!IsHex(s[i])) return false;
    value = value << 4 | static_cast<std::uint64_t>(DigitValue(s[i]));
  }
  return true;
}

enum class Section { None, Segments, Publics, Lines };

}  // namespace

bool TMapFile::ReadMapText(std::string_view text) {
  SymbolTables found;  // absolute addresses from here on
  std::vector<TMfSegment> segments;
  std::vector<TMfPublic> publics;
  std::vector<MfLine> lines;
  Section section = Section::None;
  bool inEntries = false;

  auto segmentBase = [&](std::uint64_t number, bool& isCode) -> std::optional<std::uint64_t> {
    if (number == 1) {
      isCode = true;
      return CodeBase;
    }
    if (number == 2) {
      isCode = false;
      return DataBase;
    }
    return std::nullopt;
  };

  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string_view line = TrimLeft(raw);

    if (line.find("Detailed map of segments") != std::string_view::npos) {
      section = Section::Segments;
      inEntries = false;
      continue;
    }
    if (line.find("Publics by Value") != std::string_view::npos) {
      section = Section::Publics;
      inEntries = false;
      continue;
    }
    if (auto at = line.find("Line numbers for "); at != std::string_view::npos) {
      const auto open = line.find('(', at);
      if (open != std::string_view::npos && line.find(')', open) != std::string_view::npos) {
        section = Section::Lines;
        inEntries = false;
        continue;
      }
    }
    if (line.empty()) {
      if (inEntries) section = Section::None;  // the end of the section's entries
      inEntries = false;
      continue;
    }
    if (section == Section::None) continue;
    inEntries = true;

    if (section == Section::Segments) {
      // 1-based columns: number 1-4, ':' 5, offset 6-13, blank 14, length 15-22, blank 23, "C=" 24-25.
      if (line.size() <= 72 || line[4] != ':' || line[13] != ' ' || line[22] != ' ' || line[23] != 'C' ||
          line[24] != '=')
        continue;
      std::uint64_t number, offset, length;
      if (!HexField(line, 0, 4, number) || !HexField(line, 5, 8, offset) || !HexField(line, 14, 8, length)) continue;
      bool isCode = true;
      auto base = segmentBase(number, isCode);
      if (!base) continue;
      std::string_view name = Trim(line);
      const auto lastBlank = name.find_last_of(" \t");
      name = lastBlank == std::string_view::npos ? std::string_view() : Trim(name.substr(0, lastBlank));
      const auto mark = name.find_last_of("=\\|");
      if (mark != std::string_view::npos) name = name.substr(mark + 1);
      if (const auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
      segments.push_back({isCode, *base + offset, length, std::string(name)});
    } else if (section == Section::Publics) {
      if (line.size() <= 13 || line[4] != ':') continue;
      std::uint64_t number, offset;
      if (!HexField(line, 0, 4, number) || !HexField(line, 5, 8, offset)) continue;
      bool isCode = true;
      auto base = segmentBase(number, isCode);
      if (!base) continue;
      std::string_view rest = Trim(line);
      std::size_t nameEnd = rest.size();
      if (!rest.empty() && rest.back() == ')') {
        const auto open = rest.rfind('(');
        if (open != std::string_view::npos && open >= 13) nameEnd = open;
      }
      std::string_view name = rest.substr(0, nameEnd);
      name = Trim(name);
      const auto blank = name.find_last_of(" \t");
      if (blank == std::string_view::npos || blank < 12) continue;
      name = name.substr(blank + 1);
      if (name.empty()) continue;
      std::string readable(name);
      ReplaceAll(readable, "::", ".", false);
      publics.push_back({isCode, std::move(readable), *base + offset, 0});
    } else {
      // Groups of: decimal line number, blanks, "0001:" and an 8-digit offset.
      std::size_t from = 0;
      while (true) {
        const auto colon = line.find(':', from);
        if (colon == std::string_view::npos || colon < 5) break;
        std::uint64_t number, offset;
        const bool segmentOk = line[colon - 5] == ' ' && HexField(line, colon - 4, 4, number);
        if (!HexField(line, colon + 1, 8, offset)) break;
        if (segmentOk && number == 1) {
          std::size_t digitsEnd = colon - 5;
          while (digitsEnd > 0 && line[digitsEnd - 1] == ' ') --digitsEnd;
          std::size_t digitsBegin = digitsEnd;
          while (digitsBegin > 0 && line[digitsBegin - 1] >= '0' && line[digitsBegin - 1] <= '9') --digitsBegin;
          if (digitsBegin < digitsEnd && digitsEnd - digitsBegin <= 9) {
            const auto value = StrToNum(false, line.substr(digitsBegin, digitsEnd - digitsBegin));
            lines.push_back({static_cast<int>(value), CodeBase + offset});
          }
        }
        from = colon + 9;
      }
    }
  }

  // Names carry their unit in front; the segment that holds a public says which unit
  // that is, and the unit's own name stands for its start-up code.
  std::stable_sort(segments.begin(), segments.end(), [](const auto& a, const auto& b) { return a.Start < b.Start; });
  Segments = std::move(segments);
  for (auto& p : publics) {
    for (const auto& s : Segments) {
      if (s.IsCode != p.IsCode || p.Address < s.Start || p.Address - s.Start >= s.Length || s.UnitName.empty()) continue;
      if (p.Name == s.UnitName) p.Name = "initialization";
      else if (p.Name.size() > s.UnitName.size() && p.Name.compare(0, s.UnitName.size(), s.UnitName) == 0 &&
               p.Name[s.UnitName.size()] == '.')
        p.Name.erase(0, s.UnitName.size() + 1);
      break;
    }
  }
  std::stable_sort(publics.begin(), publics.end(), [](const auto& a, const auto& b) { return a.Address < b.Address; });
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.Address < b.Address; });
  Publics = std::move(publics);
  Lines = std::move(lines);
  Valid = true;
  return true;
}

const TMfSegment* TMapFile::FindSegment(std::uint64_t address) const {
  if (!Valid) return nullptr;
  auto after = std::upper_bound(Segments.begin(), Segments.end(), address,
                                [](std::uint64_t a, const TMfSegment& s) { return a < s.Start; });
  // Segments may nest or overlap in a damaged file: look back a little for one that holds it.
  for (int back = 0; back < 4 && after != Segments.begin(); ++back) {
    --after;
    if (address - after->Start < after->Length) return &*after;
  }
  return nullptr;
}

const TMfPublic* TMapFile::FindPublic(std::uint64_t address) const {
  if (!Valid) return nullptr;
  auto after = std::upper_bound(Publics.begin(), Publics.end(), address,
                                [](std::uint64_t a, const TMfPublic& p) { return a < p.Address; });
  if (after == Publics.begin()) return nullptr;
  const TMfPublic& p = *(after - 1);
  if (p.Size != 0) return address - p.Address < p.Size ? &p : nullptr;
  std::uint64_t end = after != Publics.end() ? after->Address : ~std::uint64_t{0};
  // A function ends with the code at the latest, whatever data follows it.
  if (p.IsCode && CodeEnd != 0) end = std::min(end, CodeEnd);
  return address < end ? &p : nullptr;
}

const MfLine* TMapFile::FindLineEntry(std::uint64_t address) const {
  if (!Valid) return nullptr;
  auto after = std::upper_bound(Lines.begin(), Lines.end(), address,
                                [](std::uint64_t a, const MfLine& l) { return a < l.Address; });
  if (after == Lines.begin()) return nullptr;
  const MfLine& l = *(after - 1);
  const std::uint64_t end = after != Lines.end() ? after->Address : CodeEnd;
  if (address >= end) return nullptr;
  // A line of another unit (the code between two units) is no answer.
  const TMfSegment* segment = FindSegment(address);
  if (!segment || l.Address < segment->Start || l.Address - segment->Start > segment->Length) return nullptr;
  return &l;
}

int TMapFile::FindLine(std::uint64_t address) const {
  const MfLine* l = FindLineEntry(address);
  return l ? l->Line : 0;
}

std::string TMapFile::FindLineFile(std::uint64_t address) const {
  const MfLine* l = FindLineEntry(address);
  if (!l || l->Line == 0 || l->File <= 0 || static_cast<std::size_t>(l->File) > LineFiles.size()) return {};
  return LineFiles[static_cast<std::size_t>(l->File - 1)];
}

std::string SymbolFileName(const std::string& moduleFile, const char* extension) {
  const auto slash = moduleFile.rfind('/');
  const auto dot = moduleFile.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? moduleFile.substr(0, dot) : moduleFile) + extension;
}

std::vector<std::uint8_t> ReadSymbolSection(const std::string& path) {
  return ReadElfSection(path, kSymbolSection, kMaxPlainSize);
}

namespace {

// A whole small file; empty when it is missing, unreadable or larger than the limit.
std::optional<std::string> ReadWholeFile(const std::string& path, std::uint64_t limit) {
  FileReader file(path);
  if (!file.IsOpen() || file.Size() > limit) return std::nullopt;
  std::string data(static_cast<std::size_t>(file.Size()), '\0');
  if (file.Read(0, data.data(), data.size()) != data.size()) return std::nullopt;
  return data;
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TMapFile TMapFile::ForModule(const ModuleInfo& module) {
  TMapFile map;
  map.SetBases(module);
  map.SymbolFile = BaseName(module.FileName);
  if (module.FileName.empty()) return map;
  if (auto section = ReadSymbolSection(module.FileName); !section.empty())
    if (map.ReadPacked(section.data(), section.size())) {
      map.Source = SymbolSource::Section;
      map.SymbolFile = module.FileName;
      return map;
    }
  const std::string mapName = SymbolFileName(module.FileName, ".map");
  if (auto text = ReadWholeFile(mapName, kMaxPlainSize)) {
    map.ReadMapText(*text);
    map.Source = SymbolSource::MapText;
    map.SymbolFile = mapName;
    return map;
  }
  const std::string packedName = SymbolFileName(module.FileName, ".qel");
  if (auto packed = ReadWholeFile(packedName, kMaxPlainSize))
    if (map.ReadPacked(reinterpret_cast<const std::uint8_t*>(packed->data()), packed->size())) {
      map.Source = SymbolSource::PackedFile;
      map.SymbolFile = packedName;
      return map;
    }
  ElfSymbolTable elf = ElfSymbolTable::Load(module.FileName);
  if (!elf.Symbols().empty()) {
    for (const auto& s : elf.Symbols()) map.Publics.push_back({true, s.Name, module.Bias + s.Address, s.Size});
    map.Valid = true;
    map.Source = SymbolSource::ElfSymbols;
  }
  return map;
}

namespace {

std::int64_t ChangeTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

std::shared_ptr<const TMapFile> MapFileCache::Get(const ModuleInfo& module) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->FileName != module.FileName) continue;
      if (it->ChangeTime == ChangeTime(it->SourcePath) && it->Tables->Module == module.Bias) return it->Tables;
      // The file changed (or was loaded elsewhere): the last entry takes this one's place.
      *it = std::move(entries_.back());
      entries_.pop_back();
      break;
    }
  }
  auto tables = std::make_shared<const TMapFile>(TMapFile::ForModule(module));
  const bool beside = tables->Source == SymbolSource::MapText || tables->Source == SymbolSource::PackedFile;
  const std::string source = beside ? tables->SymbolFile : module.FileName;
  const std::int64_t changed = ChangeTime(source);
  std::lock_guard<std::mutex> lock(mutex_);
  ++loads_;
  if (tables->Valid) entries_.push_back({module.FileName, source, changed, tables});
  return tables;
}

std::size_t MapFileCache::Loads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loads_;
}

std::shared_ptr<const TMapFile> LoadModuleSymbols(std::uint64_t address) {
  static MapFileCache cache;
  if (address == 0) address = reinterpret_cast<std::uint64_t>(&LoadModuleSymbols);
  auto module = ModuleOf(address);
  if (!module) return std::make_shared<const TMapFile>();
  return cache.Get(*module);
}

}  // namespace velmora::qel
