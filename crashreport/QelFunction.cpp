// The function parser and the code readers of QelDisAsm.h.
#include "crashreport/QelDisAsm.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace velmora::qel {

std::size_t BufferReader::Read(std::uint64_t address, void* buffer, std::size_t size) const {
  if (address < base_ || address - base_ >= size_) return 0;
  const std::size_t offset = static_cast<std::size_t>(address - base_);
  const std::size_t n = std::min(size, size_ - offset);
  std::memcpy(buffer, data_ + offset, n);
  return n;
}

std::size_t ProcessReader::Read(std::uint64_t address, void* buffer, std::size_t size) const {
  if (size == 0) return 0;
  struct iovec local {buffer, size};
  struct iovec remote {reinterpret_cast<void*>(address), size};
  ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
  if (n > 0) return static_cast<std::size_t>(n);
  // A read across the end of a mapping fails whole; the part before the page end may
  // still be readable.
  const std::uint64_t pageEnd = (address | 4095) + 1;
  if (pageEnd - address < size) return Read(address, buffer, static_cast<std::size_t>(pageEnd - address));
  return 0;
}

bool TFunctionInfo::Contains(std::uint64_t address) const {
  for (const auto& area : CodeAreas)
    if (address >= area.Start && address < area.End) return true;
  return false;
}

const FarCall* TFunctionInfo::CallReturningTo(std::uint64_t address) const {
  for (const auto& call : FarCalls)
    if (call.Call && call.NextCode == address) return &call;
  return nullptr;
}

bool TFunctionInfo::MakesCallReturningTo(std::uint64_t address) const {
  if (CallReturningTo(address)) return true;
  for (const auto& call : UnknownTargets)
    if (call.Call && call.NextCode == address) return true;
  return false;
}

namespace {

constexpr std::size_t kMaxLength = 15;
// A switch larger than this is not trusted to be a jump table.
constexpr std::uint64_t kMaxTableEntries = 4096;
// The hook of a later part overwrites this many bytes at a function's start.
constexpr std::uint64_t kHookBytes = 6;

Instruction Decode(const CodeReader& reader, std::uint64_t address, std::uint64_t end) {
  std::array<std::uint8_t, kMaxLength> bytes{};
  std::size_t want = kMaxLength;
  if (end > address && end - address < want) want = static_cast<std::size_t>(end - address);
  const std::size_t got = reader.Read(address, bytes.data(), want);
  return ParseInstruction(bytes.data(), got, address);
}

std::optional<std::uint64_t> ReadPointer(const CodeReader& reader, std::uint64_t address) {
  std::uint64_t value = 0;
  if (reader.Read(address, &value, sizeof value) != sizeof value) return std::nullopt;
  return value;
}

std::optional<std::int32_t> ReadInt32(const CodeReader& reader, std::uint64_t address) {
  std::int32_t value = 0;
  if (reader.Read(address, &value, sizeof value) != sizeof value) return std::nullopt;
  return value;
}

// The destination behind a thunk: a jump or a jump through a pointer slot (a PLT entry),
// possibly after an endbr64.
std::uint64_t FollowThunk(const CodeReader& reader, std::uint64_t target) {
  Instruction in = Decode(reader, target, 0);
  if (in.IsValid && in.IsEndbr64) in = Decode(reader, in.Next, 0);
  if (!in.IsValid || in.Kind != Flow::Jump) return target;
  if (in.Relative) return in.Target;
  if (in.RipRelative) {
    if (auto pointer = ReadPointer(reader, in.MemTarget)) return *pointer;
  }
  return target;
}

int RegOf(const Instruction& in) { return ((in.Rex >> 2) & 1) << 3 | ((in.ModRm >> 3) & 7); }
int RmOf(const Instruction& in) { return (in.Rex & 1) << 3 | (in.ModRm & 7); }
int SibBaseOf(const Instruction& in) { return (in.Rex & 1) << 3 | (in.Sib & 7); }
int SibScaleOf(const Instruction& in) { return 1 << (in.Sib >> 6); }
bool IsRegisterForm(const Instruction& in) { return in.HasModRm && (in.ModRm >> 6) == 3; }

// What the parse of one area remembers of the instructions before, to recognise GCC's
// jump tables: the bound from "cmp $n, reg; ja", table addresses loaded by a rip-relative
// lea, and "movslq (base,index,4), dst; add base, dst" leading to "jmp *dst".
struct TableTracker {
  std::uint64_t entries = 0;
  std::array<std::uint64_t, 16> leaAddress{};
  std::array<std::uint64_t, 16> loadedFrom{};  // dst of movslq: the table it came from
  std::array<std::uint64_t, 16> tableTarget{};  // dst after the add: the table it points into

  void Forget(int reg) {
    leaAddress[static_cast<std::size_t>(reg)] = 0;
    loadedFrom[static_cast<std::size_t>(reg)] = 0;
    tableTarget[static_cast<std::size_t>(reg)] = 0;
  }

  void See(const Instruction& in) {
    const bool w = (in.Rex & 8) != 0;
    if (in.Map == 0 && in.Opcode == 0x8D && in.RipRelative) {
      const int reg = RegOf(in);
      Forget(reg);
      leaAddress[static_cast<std::size_t>(reg)] = in.MemTarget;
    } else if (in.Map == 0 && in.Opcode == 0x63 && w && in.HasSib && (in.ModRm >> 6) == 0 && (in.Sib & 7) != 5 &&
               SibScaleOf(in) == 4) {
      const std::uint64_t table = leaAddress[static_cast<std::size_t>(SibBaseOf(in))];
      const int dst = RegOf(in);
      Forget(dst);
      loadedFrom[static_cast<std::size_t>(dst)] = table;
    } else if (in.Map == 0 && (in.Opcode == 0x01 || in.Opcode == 0x03) && w && IsRegisterForm(in)) {
      const int dst = in.Opcode == 0x01 ? RmOf(in) : RegOf(in);
      const int src = in.Opcode == 0x01 ? RegOf(in) : RmOf(in);
      const std::uint64_t table = loadedFrom[static_cast<std::size_t>(dst)];
      const bool match = table != 0 && leaAddress[static_cast<std::size_t>(src)] == table;
      Forget(dst);
      if (match) tableTarget[static_cast<std::size_t>(dst)] = table;
    } else if (in.HasModRm && IsRegisterForm(in) && in.Map == 0 && (in.Opcode == 0x89 || in.Opcode == 0x8B)) {
      // mov between registers: the destination no longer holds what was tracked.
      Forget(in.Opcode == 0x89 ? RmOf(in) : RegOf(in));
    }
  }
};

class FunctionParser {
 public:
  FunctionParser(const CodeReader& reader, std::uint64_t entry, std::uint64_t begin, std::uint64_t end)
      : reader_(reader), begin_(begin), end_(end) {
    info_.EntryPoint = entry;
  }

  TFunctionInfo Run() {
    const std::uint64_t entry = info_.EntryPoint;
    if (entry < begin_ || entry >= end_) {
      SetError(entry, kErrNotInCodeArea, "The function is not in a valid code area.");
      return std::move(info_);
    }
    std::uint8_t probe = 0;
    if (reader_.Read(entry, &probe, 1) != 1) return std::move(info_);  // not readable: empty and invalid
    areas_.push_back({entry, 0});
    bool valid = true;
    std::vector<std::uint64_t> triedGaps;
    while (true) {
      auto open = std::find_if(areas_.begin(), areas_.end(), [](const CodeArea& a) { return a.End == 0; });
      if (open != areas_.end()) {
        if (!ParseArea(static_cast<std::size_t>(open - areas_.begin()))) {
          valid = false;
          break;
        }
        continue;
      }
      if (!unknownJumps_) break;
      // An unknown jump target (a table not recognised) may lead into code after a gap:
      // try the first address the areas leave out, when it lies close before their end.
      auto gap = FirstGap();
      if (!gap || std::find(triedGaps.begin(), triedGaps.end(), *gap) != triedGaps.end()) break;
      triedGaps.push_back(*gap);
      const std::size_t before = areas_.size();
      const TFunctionInfo saved = info_;
      const auto savedAreas = areas_;
      areas_.push_back({*gap, 0});
      if (!ParseArea(before)) {
        // Not code after all: drop what it added.
        info_ = saved;
        areas_ = savedAreas;
        break;
      }
    }
    Finish(valid);
    return std::move(info_);
  }

 private:
  void SetError(std::uint64_t address, std::uint32_t number, const char* text) {
    info_.LastErrorAddr = address;
    info_.LastErrorNo = number;
    info_.LastErrorStr = text;
  }

  void NotInterceptable(std::uint64_t address, std::uint32_t number, const char* text) {
    if (!info_.Interceptable) return;
    info_.Interceptable = false;
    info_.InterceptErrorAddr = address;
    info_.InterceptErrorNo = number;
    info_.InterceptErrorStr = text;
  }

  bool Covered(std::uint64_t address, std::size_t current, std::uint64_t currentPos) const {
    for (std::size_t i = 0; i < areas_.size(); ++i) {
      const auto& a = areas_[i];
      if (i == current) {
        if (address >= a.Start && address < currentPos) return true;
      } else if (a.End == 0 ? address == a.Start : (address >= a.Start && address < a.End)) {
        return true;
      }
    }
    return false;
  }

  bool InStart(std::uint64_t address) const {
    return address >= info_.EntryPoint && address < info_.EntryPoint + kHookBytes;
  }

  // A jump inside the function from `currentPos` (an instruction of area `current`).
  void AddTarget(std::uint64_t target, std::size_t current, std::uint64_t currentPos) {
    if (InStart(target) || InStart(currentPos))
      NotInterceptable(target, kErrJumpIntoStart, "Later there's a jump into the first 6 bytes.");
    if (!Covered(target, current, currentPos)) areas_.push_back({target, 0});
  }

  void AddFarCall(const Instruction& in, bool call, std::uint64_t target) {
    for (const auto& existing : info_.FarCalls)
      if (existing.NextCode == in.Next) return;
    info_.FarCalls.push_back({call, in.Address, in.Next, target, in.Relative, in.TargetOperand()});
  }

  void AddUnknown(const Instruction& in, bool call) {
    info_.UnknownTargets.push_back({call, in.Address, in.Next});
    if (!call) unknownJumps_ = true;
  }

  // A transfer through a rip-relative pointer slot (an import) leads where the slot
  // points; through a register or other memory, nowhere known.
  void AddIndirect(const Instruction& in, bool call) {
    std::optional<std::uint64_t> pointer;
    if (in.RipRelative) pointer = ReadPointer(reader_, in.MemTarget);
    if (pointer) AddFarCall(in, call, *pointer);
    else AddUnknown(in, call);
  }

  bool InRange(std::uint64_t address) const { return address >= begin_ && address < end_; }

  // Returns false when invalid code ends the parse.
  bool ParseArea(std::size_t index) {
    const std::uint64_t start = areas_[index].Start;
    std::uint64_t pos = start;
    TableTracker tables;
    std::optional<std::int64_t> compared;  // the immediate of a "cmp $n, reg" just before
    while (true) {
      if (!InRange(pos)) break;
      if (pos != start && Covered(pos, index, start)) break;  // runs on into known code
      Instruction in = Decode(reader_, pos, end_);
      if (!in.IsValid) {
        SetError(pos, kErrInvalidCode, "Invalid code!");
        areas_[index].End = pos > start ? pos : start + 1;
        return false;
      }

      std::optional<std::int64_t> compareHere;
      // "cmp $n, reg" with a sign-extended byte (83 /7), a word (81 /7), against a byte
      // register (80 /7), or the short forms against al (3C) and eax (3D): a switch over a
      // small enumeration compares the index's low byte alone.
      const bool compareWithModRm =
          (in.Opcode == 0x83 || in.Opcode == 0x81 || in.Opcode == 0x80) && IsRegisterForm(in) && ((in.ModRm >> 3) & 7) == 7;
      if (in.Map == 0 && (compareWithModRm || in.Opcode == 0x3C || in.Opcode == 0x3D)) {
        // The immediate is the instruction's last 1 or 4 bytes; a byte compared with a byte
        // register counts unsigned, as the jump after it does.
        const std::size_t size = in.Opcode == 0x81 || in.Opcode == 0x3D ? 4 : 1;
        const bool byteRegister = in.Opcode == 0x80 || in.Opcode == 0x3C;
        std::int64_t value = 0;
        std::uint8_t raw[4] = {};
        if (reader_.Read(in.Next - size, raw, size) == size)
          value = size == 1 ? (byteRegister ? raw[0] : static_cast<std::int8_t>(raw[0]))
                            : static_cast<std::int32_t>(raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<std::uint32_t>(raw[3]) << 24);
        compareHere = value;
      }
      tables.See(in);

      bool endsArea = false;
      switch (in.Kind) {
        case Flow::Call:
          if (in.Relative) {
            AddFarCall(in, true, FollowThunk(reader_, in.Target));
          } else {
            AddIndirect(in, true);
          }
          break;
        case Flow::CondJump:
        case Flow::Jump:
          endsArea = in.Kind == Flow::Jump;
          if (in.Kind == Flow::CondJump && compared && in.Map <= 1) {
            // ja/jg: the index runs up to the bound; jae/jge: below it.
            const std::uint8_t cc = in.Opcode & 0x0F;
            if ((in.Map == 0 && in.Opcode >= 0x70 && in.Opcode <= 0x7F) ||
                (in.Map == 1 && in.Opcode >= 0x80 && in.Opcode <= 0x8F)) {
              if ((cc == 0x7 || cc == 0xF) && *compared >= 0) tables.entries = static_cast<std::uint64_t>(*compared) + 1;
              if ((cc == 0x3 || cc == 0xD) && *compared > 0) tables.entries = static_cast<std::uint64_t>(*compared);
            }
          }
          if (in.Relative) {
            if (InRange(in.Target)) AddTarget(in.Target, index, pos);
            else AddFarCall(in, false, FollowThunk(reader_, in.Target));
          } else if (!FollowTable(in, tables, index, pos)) {
            AddIndirect(in, false);
          }
          break;
        case Flow::Return:
        case Flow::Trap:
          endsArea = true;
          break;
        case Flow::Interrupt:
        case Flow::None:
          break;
      }
      compared = compareHere;
      pos = in.Next;
      if (endsArea) break;
    }
    Close(index, pos);
    return true;
  }

  // A jump through a recognised table: every entry becomes an area.
  bool FollowTable(const Instruction& in, TableTracker& tables, std::size_t index, std::uint64_t pos) {
    if (in.Kind != Flow::Jump || tables.entries == 0 || tables.entries > kMaxTableEntries || in.Map != 0) return false;
    const std::uint64_t count = tables.entries;
    if (IsRegisterForm(in)) {
      // jmp *reg after "movslq (table,index,4), reg; add table, reg": entries are offsets
      // from the table's start.
      const std::uint64_t table = tables.tableTarget[static_cast<std::size_t>(RmOf(in))];
      if (table == 0) return false;
      for (std::uint64_t i = 0; i < count; ++i) {
        auto offset = ReadInt32(reader_, table + 4 * i);
        if (!offset) break;
        const std::uint64_t target = table + static_cast<std::uint64_t>(static_cast<std::int64_t>(*offset));
        if (InRange(target)) AddTarget(target, index, pos);
      }
      tables.entries = 0;
      return true;
    }
    if (in.HasSib && (in.ModRm >> 6) == 0 && (in.Sib & 7) == 5 && SibScaleOf(in) == 8 && in.MemDispOperand() != 0) {
      // jmp *table(,index,8) in code that is not position independent: absolute entries.
      auto disp = ReadInt32(reader_, in.MemDispOperand());
      if (!disp) return false;
      const auto table = static_cast<std::uint64_t>(static_cast<std::int64_t>(*disp));
      for (std::uint64_t i = 0; i < count; ++i) {
        auto target = ReadPointer(reader_, table + 8 * i);
        if (!target) break;
        if (InRange(*target)) AddTarget(*target, index, pos);
      }
      tables.entries = 0;
      return true;
    }
    return false;
  }

  void Close(std::size_t index, std::uint64_t end) {
    const std::uint64_t start = areas_[index].Start;
    areas_[index].End = end > start ? end : start + 1;
    // Open areas this one covers are parsed already.
    std::vector<CodeArea> kept;
    for (std::size_t i = 0; i < areas_.size(); ++i) {
      const auto& a = areas_[i];
      if (i != index && a.End == 0 && a.Start >= start && a.Start < end) continue;
      kept.push_back(a);
    }
    areas_ = std::move(kept);
  }

  std::optional<std::uint64_t> FirstGap() const {
    std::vector<CodeArea> sorted = areas_;
    std::sort(sorted.begin(), sorted.end(), [](const CodeArea& a, const CodeArea& b) { return a.Start < b.Start; });
    std::uint64_t reach = sorted.front().End, highest = 0;
    for (const auto& a : sorted) highest = std::max(highest, a.End);
    for (const auto& a : sorted) {
      if (a.Start > reach) break;
      reach = std::max(reach, a.End);
    }
    if (reach >= highest || reach + 1023 < highest || !InRange(reach)) return std::nullopt;
    return reach;
  }

  void Finish(bool valid) {
    std::sort(areas_.begin(), areas_.end(), [](const CodeArea& a, const CodeArea& b) { return a.Start < b.Start; });
    std::vector<CodeArea> joined;
    for (const auto& a : areas_) {
      if (a.End == 0) continue;
      if (!joined.empty() && a.Start <= joined.back().End) joined.back().End = std::max(joined.back().End, a.End);
      else joined.push_back(a);
    }
    info_.CodeAreas = std::move(joined);
    info_.IsValid = valid;
    if (!info_.CodeAreas.empty()) {
      info_.CodeBegin = info_.CodeAreas.front().Start;
      info_.CodeLen = info_.CodeAreas.back().End - info_.CodeBegin;
    }
    if (!info_.Interceptable) return;
    if (info_.CodeLen < kHookBytes) {
      NotInterceptable(info_.EntryPoint, kErrTooShort, "This function is not long enough to be intercepted.");
      return;
    }
    for (std::uint64_t pos = info_.EntryPoint; pos < info_.EntryPoint + kHookBytes - 1;) {
      Instruction in = Decode(reader_, pos, end_);
      if (!in.IsValid) break;
      const bool noTarget = in.Jmp() && !in.Relative;
      const bool shortFixed = in.Relative && in.TargetSize <= 3 && !in.Enlargeable;
      if (noTarget || shortFixed) {
        NotInterceptable(pos, kErrNotInterceptable, "This code is not interceptable due to it's design.");
        return;
      }
      pos = in.Next;
    }
  }

  const CodeReader& reader_;
  std::uint64_t begin_, end_;
  TFunctionInfo info_;
  std::vector<CodeArea> areas_;
  bool unknownJumps_ = false;
};

}  // namespace

TFunctionInfo ParseFunction(const CodeReader& reader, std::uint64_t entry, std::uint64_t rangeBegin,
                           std::uint64_t rangeEnd) {
  return FunctionParser(reader, entry, rangeBegin, rangeEnd).Run();
}

}  // namespace velmora::qel
