#include "crashreport/QelFrameRules.h"

#include <string>
#include <vector>

namespace velmora::qel {

namespace {

// Pointer encodings of .eh_frame and .eh_frame_hdr.
constexpr std::uint8_t kOmit = 0xFF;
constexpr std::uint8_t kPcRel = 0x10, kDataRel = 0x30, kIndirect = 0x80;

// Reads a bounded stretch of memory in order; a read past the end or a failed read sets
// `failed`, and every value read after that is 0.
class Cursor {
 public:
  Cursor(const CodeReader& memory, std::uint64_t at, std::uint64_t end) : memory_(&memory), at_(at), end_(end) {}
  std::uint64_t At() const { return at_; }
  std::uint64_t End() const { return end_; }
  bool Failed() const { return failed_; }
  bool AtEnd() const { return failed_ || at_ >= end_; }

  std::uint64_t Fixed(std::size_t size) {
    std::uint64_t value = 0;
    if (failed_ || size > 8 || end_ - at_ < size || at_ > end_ || memory_->Read(at_, &value, size) != size) {
      failed_ = true;
      return 0;
    }
    at_ += size;
    return value;
  }
  std::int64_t Signed(std::size_t size) {
    const std::uint64_t value = Fixed(size);
    const unsigned shift = static_cast<unsigned>(64 - 8 * size);
    return static_cast<std::int64_t>(value << shift) >> shift;
  }
  std::uint64_t Uleb() {
    std::uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
      const std::uint64_t byte = Fixed(1);
      if (failed_) return 0;
      if (shift < 64) value |= (byte & 0x7F) << shift;
      if (!(byte & 0x80)) return value;
      if (shift > 70) {
        failed_ = true;
        return 0;
      }
    }
  }
  std::int64_t Sleb() {
    std::int64_t value = 0;
    unsigned shift = 0;
    std::uint64_t byte = 0;
    do {
      byte = Fixed(1);
      if (failed_) return 0;
      if (shift < 64) value |= static_cast<std::int64_t>((byte & 0x7F) << shift);
      shift += 7;
      if (shift > 70) {
        failed_ = true;
        return 0;
      }
    } while (byte & 0x80);
    if (shift < 64 && (byte & 0x40)) value |= -(std::int64_t{1} << shift);
    return value;
  }
  void Skip(std::uint64_t size) {
    if (failed_ || size > end_ - at_) {
      failed_ = true;
      return;
    }
    at_ += size;
  }
  // A pointer in `encoding`; `dataBase` is the .eh_frame_hdr's address for data-relative ones.
  std::uint64_t Pointer(std::uint8_t encoding, std::uint64_t dataBase = 0) {
    if (encoding == kOmit) return 0;
    const std::uint64_t place = at_;
    std::uint64_t value = 0;
    switch (encoding & 0x0F) {
      case 0x00: value = Fixed(8); break;
      case 0x01: value = Uleb(); break;
      case 0x02: value = Fixed(2); break;
      case 0x03: value = Fixed(4); break;
      case 0x04: value = Fixed(8); break;
      case 0x09: value = static_cast<std::uint64_t>(Sleb()); break;
      case 0x0A: value = static_cast<std::uint64_t>(Signed(2)); break;
      case 0x0B: value = static_cast<std::uint64_t>(Signed(4)); break;
      case 0x0C: value = Fixed(8); break;
      default: failed_ = true; return 0;
    }
    switch (encoding & 0x70) {
      case 0x00: break;
      case kPcRel: value += place; break;
      case kDataRel: value += dataBase; break;
      default: failed_ = true; return 0;  // text- and function-relative: not used on x86-64 Linux
    }
    if (encoding & kIndirect) {
      std::uint64_t target = 0;
      if (memory_->Read(value, &target, 8) != 8) failed_ = true;
      value = target;
    }
    return value;
  }

 private:
  const CodeReader* memory_;
  std::uint64_t at_, end_;
  bool failed_ = false;
};

// The fixed size of a pointer encoding's value for the table's binary search; 0 when the
// size varies.
std::size_t EncodedSize(std::uint8_t encoding) {
  switch (encoding & 0x0F) {
    case 0x02: case 0x0A: return 2;
    case 0x03: case 0x0B: return 4;
    case 0x00: case 0x04: case 0x0C: return 8;
    default: return 0;
  }
}

// A record's extent: its length field, 0xFFFFFFFF for the 64-bit form. Empty at the end
// marker or for a length beyond reason.
bool RecordExtent(Cursor& in, std::uint64_t& end) {
  std::uint64_t length = in.Fixed(4);
  if (length == 0xFFFFFFFF) length = in.Fixed(8);
  if (in.Failed() || length == 0 || length > (1u << 24)) return false;
  end = in.At() + length;
  return true;
}

struct Cie {
  std::uint64_t CodeAlign = 1;
  std::int64_t DataAlign = 1;
  std::uint8_t FdeEncoding = 0;
  bool HasAugmentationData = false;
  std::uint64_t Instructions = 0, End = 0;
};

std::optional<Cie> ReadCie(const CodeReader& memory, std::uint64_t at) {
  Cursor in(memory, at, at + 16);
  std::uint64_t end = 0;
  if (!RecordExtent(in, end)) return std::nullopt;
  in = Cursor(memory, in.At(), end);
  if (in.Fixed(4) != 0) return std::nullopt;  // the CIE id
  const std::uint64_t version = in.Fixed(1);
  if (version != 1 && version != 3) return std::nullopt;
  std::string augmentation;
  for (std::uint64_t c; (c = in.Fixed(1)) != 0 && !in.Failed() && augmentation.size() < 16;)
    augmentation += static_cast<char>(c);
  if (in.Failed() || augmentation.find("eh") != std::string::npos) return std::nullopt;
  Cie cie;
  cie.CodeAlign = in.Uleb();
  cie.DataAlign = in.Sleb();
  if (version == 1) in.Fixed(1);
  else in.Uleb();  // the return address column
  if (!augmentation.empty() && augmentation[0] == 'z') {
    cie.HasAugmentationData = true;
    const std::uint64_t length = in.Uleb();
    const std::uint64_t dataEnd = in.At() + length;
    for (std::size_t k = 1; k < augmentation.size() && !in.Failed(); ++k) {
      switch (augmentation[k]) {
        case 'R': cie.FdeEncoding = static_cast<std::uint8_t>(in.Fixed(1)); break;
        case 'L': in.Fixed(1); break;
        case 'P': {  // the personality routine: skipped, never followed
          const auto encoding = static_cast<std::uint8_t>(in.Fixed(1) & ~std::uint64_t{kIndirect});
          in.Pointer(encoding);
          break;
        }
        case 'S': case 'B': break;
        default: k = augmentation.size(); break;  // unknown: the length skips the rest
      }
    }
    if (dataEnd < in.At()) return std::nullopt;
    in.Skip(dataEnd - in.At());
  } else if (!augmentation.empty()) {
    return std::nullopt;  // data that cannot be skipped without knowing its form
  }
  if (in.Failed() || cie.CodeAlign == 0) return std::nullopt;
  cie.Instructions = in.At();
  cie.End = end;
  return cie;
}

// Runs the call frame instructions of [in) up to `pc`; false for anything not understood.
// `loc` is the address the rules stand at so far.
bool Run(Cursor in, const Cie& cie, std::uint64_t pc, std::uint64_t& loc, CfaRule& rule,
         std::vector<CfaRule>& saved, const CfaRule& initial) {
  // The rules of rbp, the one register besides the stack pointer a frame is measured from.
  auto savedAt = [&](std::uint64_t reg, std::int64_t offset) {
    if (reg != static_cast<std::uint64_t>(kDwarfRbp)) return;
    rule.Rbp = SavedRbp::AtCfa;
    rule.RbpOffset = offset;
  };
  auto set = [&](std::uint64_t reg, SavedRbp how) {
    if (reg == static_cast<std::uint64_t>(kDwarfRbp)) rule.Rbp = how;
  };
  auto restore = [&](std::uint64_t reg) {
    if (reg != static_cast<std::uint64_t>(kDwarfRbp)) return;
    rule.Rbp = initial.Rbp;
    rule.RbpOffset = initial.RbpOffset;
  };
  while (!in.AtEnd()) {
    const std::uint64_t op = in.Fixed(1);
    std::uint64_t advance = 0;
    switch (op >> 6) {
      case 1: advance = (op & 0x3F) * cie.CodeAlign; break;
      case 2: savedAt(op & 0x3F, static_cast<std::int64_t>(in.Uleb()) * cie.DataAlign); continue;
      case 3: restore(op & 0x3F); continue;
      default: break;
    }
    if (op >> 6 == 0) {
      switch (op) {
        case 0x00: break;  // nop
        case 0x01: loc = in.Pointer(cie.FdeEncoding); if (loc > pc) return true; break;
        case 0x02: advance = in.Fixed(1) * cie.CodeAlign; break;
        case 0x03: advance = in.Fixed(2) * cie.CodeAlign; break;
        case 0x04: advance = in.Fixed(4) * cie.CodeAlign; break;
        case 0x05: {
          const std::uint64_t reg = in.Uleb();
          savedAt(reg, static_cast<std::int64_t>(in.Uleb()) * cie.DataAlign);
          break;
        }
        case 0x06: restore(in.Uleb()); break;
        case 0x07: set(in.Uleb(), SavedRbp::Unknown); break;
        case 0x08: set(in.Uleb(), SavedRbp::Unchanged); break;
        case 0x09: set(in.Uleb(), SavedRbp::Unknown); in.Uleb(); break;
        case 0x0A:
          if (saved.size() > 64) return false;
          saved.push_back(rule);
          break;
        case 0x0B:
          if (saved.empty()) return false;
          rule = saved.back();
          saved.pop_back();
          break;
        case 0x0C: rule.Register = static_cast<int>(in.Uleb()); rule.Offset = static_cast<std::int64_t>(in.Uleb()); break;
        case 0x0D: rule.Register = static_cast<int>(in.Uleb()); break;
        case 0x0E: rule.Offset = static_cast<std::int64_t>(in.Uleb()); break;
        case 0x0F: {  // the CFA as an expression: no plain rule from here on
          in.Skip(in.Uleb());
          rule.Register = -1;
          break;
        }
        case 0x10: case 0x16: set(in.Uleb(), SavedRbp::Unknown); in.Skip(in.Uleb()); break;
        case 0x11: {
          const std::uint64_t reg = in.Uleb();
          savedAt(reg, in.Sleb() * cie.DataAlign);
          break;
        }
        case 0x15: set(in.Uleb(), SavedRbp::Unknown); in.Sleb(); break;
        case 0x12: rule.Register = static_cast<int>(in.Uleb()); rule.Offset = in.Sleb() * cie.DataAlign; break;
        case 0x13: rule.Offset = in.Sleb() * cie.DataAlign; break;
        case 0x14: set(in.Uleb(), SavedRbp::Unknown); in.Uleb(); break;
        case 0x2E: in.Uleb(); break;  // the size of the arguments pushed: no change of the CFA
        case 0x2F: {
          const std::uint64_t reg = in.Uleb();
          savedAt(reg, -static_cast<std::int64_t>(in.Uleb()) * cie.DataAlign);
          break;
        }
        default: return false;
      }
    }
    if (advance != 0) {
      if (loc + advance > pc) return !in.Failed();
      loc += advance;
    }
  }
  return !in.Failed();
}

}  // namespace

std::optional<CfaRule> CfaRuleAt(const CodeReader& memory, std::uint64_t ehFrameHdr, std::uint64_t pc) {
  if (ehFrameHdr == 0) return std::nullopt;
  Cursor head(memory, ehFrameHdr, ehFrameHdr + 4);
  if (head.Fixed(1) != 1) return std::nullopt;  // the version
  const auto frameEncoding = static_cast<std::uint8_t>(head.Fixed(1));
  const auto countEncoding = static_cast<std::uint8_t>(head.Fixed(1));
  const auto tableEncoding = static_cast<std::uint8_t>(head.Fixed(1));
  if (head.Failed() || countEncoding == kOmit || tableEncoding == kOmit) return std::nullopt;
  Cursor fields(memory, ehFrameHdr + 4, ehFrameHdr + 4 + 32);
  fields.Pointer(frameEncoding, ehFrameHdr);
  const std::uint64_t count = fields.Pointer(countEncoding, ehFrameHdr);
  const std::size_t entry = EncodedSize(tableEncoding);
  if (fields.Failed() || entry == 0 || count == 0 || count > (1u << 24)) return std::nullopt;
  // The table: (first address, FDE) pairs sorted by first address; the last one at or
  // below pc.
  const std::uint64_t table = fields.At();
  auto firstAddress = [&](std::uint64_t k, bool& ok) {
    Cursor at(memory, table + 2 * entry * k, table + 2 * entry * (k + 1));
    const std::uint64_t value = at.Pointer(tableEncoding, ehFrameHdr);
    ok = !at.Failed();
    return value;
  };
  std::uint64_t lo = 0, hi = count;
  while (hi - lo > 1) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    bool ok = false;
    const std::uint64_t value = firstAddress(mid, ok);
    if (!ok) return std::nullopt;
    if (value <= pc) lo = mid;
    else hi = mid;
  }
  Cursor pair(memory, table + 2 * entry * lo, table + 2 * entry * (lo + 1));
  const std::uint64_t begin = pair.Pointer(tableEncoding, ehFrameHdr);
  const std::uint64_t fde = pair.Pointer(tableEncoding, ehFrameHdr);
  if (pair.Failed() || begin > pc) return std::nullopt;

  Cursor in(memory, fde, fde + 16);
  std::uint64_t end = 0;
  if (!RecordExtent(in, end)) return std::nullopt;
  in = Cursor(memory, in.At(), end);
  const std::uint64_t ciePointerAt = in.At();
  const std::uint64_t cieOffset = in.Fixed(4);
  if (in.Failed() || cieOffset == 0 || cieOffset > ciePointerAt) return std::nullopt;
  const auto cie = ReadCie(memory, ciePointerAt - cieOffset);
  if (!cie) return std::nullopt;
  const std::uint64_t start = in.Pointer(cie->FdeEncoding);
  const std::uint64_t range = in.Pointer(cie->FdeEncoding & 0x0F);
  if (in.Failed() || pc < start || pc - start >= range) return std::nullopt;
  if (cie->HasAugmentationData) in.Skip(in.Uleb());
  if (in.Failed()) return std::nullopt;

  CfaRule rule;
  std::vector<CfaRule> saved;
  std::uint64_t loc = start;
  // The CIE's instructions set the rule at the function's entry; they hold no advances
  // that matter, but run under the same bound.
  if (!Run(Cursor(memory, cie->Instructions, cie->End), *cie, pc, loc, rule, saved, rule)) return std::nullopt;
  loc = start;
  const CfaRule initial = rule;
  if (!Run(Cursor(memory, in.At(), in.End()), *cie, pc, loc, rule, saved, initial)) return std::nullopt;
  if (rule.Register < 0) return std::nullopt;
  return rule;
}

}  // namespace velmora::qel
