#include "crashreport/QelDisAsm.h"

#include <array>

namespace velmora::qel {

namespace {

// What follows an opcode byte.
enum : std::uint8_t {
  kModRm = 1,
  kImm8 = 2,
  kImm16 = 4,
  kImmZ = 8,    // 16 bits after 0x66, else 32
  kImmV = 16,   // 64 bits with REX.W, 16 after 0x66, else 32 (mov reg, imm)
  kMoffs = 32,  // an absolute address: 64 bits, 32 after 0x67
  kBad = 64,    // not an instruction in 64-bit code
  kSpecial = 128,
};

using Table = std::array<std::uint8_t, 256>;

constexpr void Set(Table& t, int from, int to, std::uint8_t flags) {
  for (int i = from; i <= to; ++i) t[static_cast<std::size_t>(i)] = flags;
}

constexpr Table MakeOneByteTable() {
  Table t{};
  // The eight arithmetic groups: r/m forms, then al/eax with an immediate.
  for (int row = 0; row < 0x40; row += 8) {
    Set(t, row, row + 3, kModRm);
    t[static_cast<std::size_t>(row + 4)] = kImm8;
    t[static_cast<std::size_t>(row + 5)] = kImmZ;
  }
  // Pushes and pops of segment registers, BCD adjustments: gone in 64-bit code.
  for (int op : {0x06, 0x07, 0x0E, 0x16, 0x17, 0x1E, 0x1F, 0x27, 0x2F, 0x37, 0x3F}) t[static_cast<std::size_t>(op)] = kBad;
  t[0x0F] = kSpecial;
  for (int op : {0x26, 0x2E, 0x36, 0x3E}) t[static_cast<std::size_t>(op)] = kSpecial;  // prefixes, never reached
  Set(t, 0x40, 0x5F, 0);
  t[0x60] = kBad;
  t[0x61] = kBad;
  t[0x62] = kSpecial;  // EVEX
  t[0x63] = kModRm;
  Set(t, 0x64, 0x67, kSpecial);
  t[0x68] = kImmZ;
  t[0x69] = kModRm | kImmZ;
  t[0x6A] = kImm8;
  t[0x6B] = kModRm | kImm8;
  Set(t, 0x6C, 0x6F, 0);
  Set(t, 0x70, 0x7F, kImm8);
  t[0x80] = kModRm | kImm8;
  t[0x81] = kModRm | kImmZ;
  t[0x82] = kBad;
  t[0x83] = kModRm | kImm8;
  Set(t, 0x84, 0x8E, kModRm);
  t[0x8F] = kSpecial;  // pop r/m, or XOP
  Set(t, 0x90, 0x9F, 0);
  t[0x9A] = kBad;
  Set(t, 0xA0, 0xA3, kMoffs);
  Set(t, 0xA4, 0xAF, 0);
  t[0xA8] = kImm8;
  t[0xA9] = kImmZ;
  Set(t, 0xB0, 0xB7, kImm8);
  Set(t, 0xB8, 0xBF, kImmV);
  t[0xC0] = kModRm | kImm8;
  t[0xC1] = kModRm | kImm8;
  t[0xC2] = kImm16;
  t[0xC3] = 0;
  t[0xC4] = kSpecial;  // VEX, three bytes
  t[0xC5] = kSpecial;  // VEX, two bytes
  t[0xC6] = kModRm | kImm8;
  t[0xC7] = kModRm | kImmZ;
  t[0xC8] = kImm16 | kImm8;
  t[0xC9] = 0;
  t[0xCA] = kImm16;
  t[0xCB] = 0;
  t[0xCC] = 0;
  t[0xCD] = kImm8;
  t[0xCE] = kBad;
  t[0xCF] = 0;
  Set(t, 0xD0, 0xD3, kModRm);
  Set(t, 0xD4, 0xD6, kBad);
  t[0xD7] = 0;
  Set(t, 0xD8, 0xDF, kModRm);
  Set(t, 0xE0, 0xE7, kImm8);
  t[0xE8] = kImmZ;
  t[0xE9] = kImmZ;
  t[0xEA] = kBad;
  t[0xEB] = kImm8;
  Set(t, 0xEC, 0xEF, 0);
  t[0xF0] = kSpecial;
  t[0xF1] = 0;
  t[0xF2] = kSpecial;
  t[0xF3] = kSpecial;
  t[0xF4] = 0;
  t[0xF5] = 0;
  t[0xF6] = kModRm | kSpecial;  // test takes an immediate, the rest of the group none
  t[0xF7] = kModRm | kSpecial;
  Set(t, 0xF8, 0xFD, 0);
  t[0xFE] = kModRm;
  t[0xFF] = kModRm;
  return t;
}

constexpr Table MakeTwoByteTable() {
  Table t{};
  Set(t, 0x00, 0xFF, kModRm);
  Set(t, 0x00, 0x03, kModRm);
  t[0x04] = kBad;
  Set(t, 0x05, 0x09, 0);  // syscall, clts, sysret, invd, wbinvd
  t[0x0A] = kBad;
  t[0x0B] = 0;  // ud2
  t[0x0C] = kBad;
  t[0x0E] = 0;  // femms
  t[0x0F] = kSpecial;  // 3DNow!: the operation is a suffix byte
  Set(t, 0x24, 0x27, kBad);
  Set(t, 0x30, 0x37, 0);  // wrmsr, rdtsc, rdmsr, rdpmc, sysenter, sysexit, getsec
  t[0x36] = kBad;
  t[0x38] = kSpecial;
  t[0x39] = kBad;
  t[0x3A] = kSpecial;
  Set(t, 0x3B, 0x3F, kBad);
  Set(t, 0x70, 0x73, kModRm | kImm8);
  t[0x77] = 0;  // emms
  t[0x7A] = kBad;
  t[0x7B] = kBad;
  Set(t, 0x80, 0x8F, kImmZ);  // jcc rel32
  Set(t, 0xA0, 0xA2, 0);
  t[0xA4] = kModRm | kImm8;
  t[0xA6] = kBad;
  t[0xA7] = kBad;
  Set(t, 0xA8, 0xAA, 0);
  t[0xAC] = kModRm | kImm8;
  t[0xBA] = kModRm | kImm8;
  t[0xC2] = kModRm | kImm8;
  Set(t, 0xC4, 0xC6, kModRm | kImm8);
  Set(t, 0xC8, 0xCF, 0);  // bswap
  return t;
}

constexpr Table kOneByte = MakeOneByteTable();
constexpr Table kTwoByte = MakeTwoByteTable();

// 1 for a legacy prefix, 2 for a REX byte.
constexpr Table MakePrefixTable() {
  Table t{};
  for (int op : {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x66, 0x67, 0xF0, 0xF2, 0xF3}) t[static_cast<std::size_t>(op)] = 1;
  Set(t, 0x40, 0x4F, 2);
  return t;
}

constexpr Table kPrefix = MakePrefixTable();

// The opcodes that may transfer control (or mark endbr64): 1 in the one-byte map, 2 in
// the 0F map. Most instructions are none of them and skip the closer look with one test.
constexpr Table MakeTransferTable() {
  Table t{};
  Set(t, 0x70, 0x7F, 1);
  Set(t, 0xE0, 0xE3, 1);
  for (int op : {0xE8, 0xE9, 0xEB, 0xC2, 0xC3, 0xCA, 0xCB, 0xCF, 0xCC, 0xF4, 0xCD, 0xF1, 0xC7, 0xFF})
    t[static_cast<std::size_t>(op)] |= 1;
  Set(t, 0x80, 0x8F, 2);
  for (int op : {0x0B, 0xB9, 0xFF, 0x05, 0x34, 0x07, 0x1E}) t[static_cast<std::size_t>(op)] |= 2;
  return t;
}

constexpr Table kTransfer = MakeTransferTable();

// Opcodes of the VEX, EVEX and XOP maps that carry an 8-bit immediate.
bool VexHasImm8(std::uint8_t map, std::uint8_t op) {
  if (map == 3 || map == 8) return true;
  if (map == 1) return (op >= 0x70 && op <= 0x73) || op == 0xC2 || (op >= 0xC4 && op <= 0xC6);
  return false;
}

std::int64_t SignedLittle(const std::uint8_t* p, int size) {
  std::uint64_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = (v << 8) | p[i];
  if (size < 8) {
    const std::uint64_t sign = std::uint64_t{1} << (size * 8 - 1);
    v = (v ^ sign) - sign;
  }
  return static_cast<std::int64_t>(v);
}

constexpr std::size_t kMaxLength = 15;

}  // namespace

Instruction ParseInstruction(const std::uint8_t* code, std::size_t size, std::uint64_t address) {
  Instruction in;
  in.Address = address;
  // No instruction is longer than 15 bytes, so nothing past that is ever looked at.
  const std::size_t limit = size < kMaxLength ? size : kMaxLength;
  std::size_t pos = 0;
  bool opsize = false, adsize = false, repz = false, repnz = false;
  std::uint8_t rex = 0;

  while (pos < limit && kPrefix[code[pos]] != 0) {
    const std::uint8_t b = code[pos++];
    if (kPrefix[b] == 2) {
      rex = b;
      continue;
    }
    rex = 0;  // a REX byte counts only right before the opcode
    if (b == 0x66) opsize = true;
    if (b == 0x67) adsize = true;
    if (b == 0xF3) repz = true;
    if (b == 0xF2) repnz = true;
  }
  if (pos >= limit) return in;
  in.Rex = rex;
  const bool rexW = (rex & 0x08) != 0;

  std::uint8_t op = code[pos++];
  std::uint8_t map = 0;
  std::uint8_t flags = 0;
  bool vexW = false;
  std::size_t immSize = 0;
  bool threeDNow = false;
  bool vex = false;  // VEX, EVEX or XOP: the maps share numbers but hold no branches

  auto immZ = [&] { return (opsize && !rexW) ? std::size_t{2} : std::size_t{4}; };

  if (op == 0xC4 || op == 0xC5 || op == 0x62 || (op == 0x8F && pos < limit && (code[pos] & 0x1F) >= 8)) {
    // VEX, EVEX or XOP: the prefix bytes name the map, then opcode and ModRM follow.
    vex = true;
    const std::uint8_t escape = op;
    std::size_t extra = op == 0xC5 ? 1 : op == 0x62 ? 3 : 2;
    if (pos + extra >= limit) return in;
    if (op == 0xC5) {
      map = 1;
    } else if (op == 0x62) {
      map = code[pos] & 0x07;
      if (map == 0 || map == 4 || map == 7 || (code[pos + 1] & 0x04) == 0) return in;
      vexW = (code[pos + 1] & 0x80) != 0;
    } else if (op == 0xC4) {
      map = code[pos] & 0x1F;
      if (map < 1 || map > 3) return in;
      vexW = (code[pos + 1] & 0x80) != 0;
    } else {
      map = code[pos] & 0x1F;
      if (map < 8 || map > 10) return in;
      vexW = (code[pos + 1] & 0x80) != 0;
    }
    (void)vexW;
    pos += extra;
    op = code[pos++];
    // vzeroupper and vzeroall are the only VEX forms without a ModRM byte.
    flags = (op == 0x77 && map == 1 && escape != 0x62 && escape != 0x8F) ? 0 : kModRm;
    immSize = map == 10 ? 4 : VexHasImm8(map, op) ? 1 : 0;
  } else if (op == 0x0F) {
    if (pos >= limit) return in;
    op = code[pos++];
    map = 1;
    if (op == 0x38 || op == 0x3A) {
      if (pos >= limit) return in;
      map = op == 0x38 ? 2 : 3;
      op = code[pos++];
      flags = kModRm;
      immSize = map == 3 ? 1 : 0;
    } else if (op == 0x0F) {
      threeDNow = true;
      flags = kModRm;
      immSize = 1;
    } else {
      flags = kTwoByte[op];
      if (flags & kBad) return in;
      if (flags & kImm8) immSize = 1;
      if (flags & kImmZ) immSize = immZ();
    }
  } else {
    flags = kOneByte[op];
    if (flags & kBad) return in;
    if (op == 0x8F) flags = kModRm;
    if (flags & kImm8) immSize += 1;
    if (flags & kImm16) immSize += 2;
    if (flags & kImmZ) immSize += immZ();
    if (flags & kImmV) immSize = rexW ? 8 : opsize ? 2 : 4;
    if (flags & kMoffs) immSize = adsize ? 4 : 8;
  }
  in.Map = map;
  in.Opcode = op;

  std::size_t dispSize = 0;
  std::size_t dispAt = 0;
  if (flags & kModRm) {
    if (pos >= limit) return in;
    const std::uint8_t modrm = code[pos++];
    in.HasModRm = true;
    in.ModRm = modrm;
    const std::uint8_t mod = modrm >> 6, rm = modrm & 7;
    if (mod != 3) {
      if (rm == 4) {
        if (pos >= limit) return in;
        const std::uint8_t sib = code[pos++];
        in.HasSib = true;
        in.Sib = sib;
        if (mod == 0 && (sib & 7) == 5) dispSize = 4;
      } else if (mod == 0 && rm == 5) {
        dispSize = 4;
        in.RipRelative = true;
      }
      if (mod == 1) dispSize = 1;
      if (mod == 2) dispSize = 4;
    }
    dispAt = pos;
    pos += dispSize;
    if (map == 0 && (op == 0xF6 || op == 0xF7) && ((modrm >> 3) & 7) <= 1) immSize = op == 0xF6 ? 1 : immZ();
  }
  pos += immSize;
  if (pos > limit) return in;

  if (threeDNow) {
    in.Map = 15;
    in.Opcode = code[pos - 1];
  }
  in.IsValid = true;
  in.Length = static_cast<std::uint8_t>(pos);
  in.Next = address + pos;
  if (dispSize != 0) {
    in.MemDispOffset = static_cast<std::uint8_t>(dispAt);
    in.MemDispSize = static_cast<std::uint8_t>(dispSize);
  }
  if (in.RipRelative) in.MemTarget = in.Next + static_cast<std::uint64_t>(SignedLittle(code + dispAt, 4));

  // A relative target: its displacement is the instruction's last bytes.
  auto relative = [&](Flow kind, std::size_t bytes, bool enlargeable) {
    in.Kind = kind;
    in.Relative = true;
    in.Enlargeable = enlargeable;
    in.TargetSize = static_cast<std::uint8_t>(bytes);
    in.TargetOffset = static_cast<std::uint8_t>(pos - bytes);
    in.Target = in.Next + static_cast<std::uint64_t>(SignedLittle(code + pos - bytes, static_cast<int>(bytes)));
  };
  const std::uint8_t reg = (in.ModRm >> 3) & 7;
  if (vex || map > 1 || (kTransfer[op] & (map + 1)) == 0) {
  } else if (map == 0) {
    if (op >= 0x70 && op <= 0x7F) relative(Flow::CondJump, 1, true);
    else if (op >= 0xE0 && op <= 0xE3) relative(Flow::CondJump, 1, false);
    else if (op == 0xE8) relative(Flow::Call, immSize, true);
    else if (op == 0xE9) relative(Flow::Jump, immSize, true);
    else if (op == 0xEB) relative(Flow::Jump, 1, true);
    else if (op == 0xC2 || op == 0xC3 || op == 0xCA || op == 0xCB || op == 0xCF) in.Kind = Flow::Return;
    else if (op == 0xCC || op == 0xF4) in.Kind = Flow::Trap;
    else if (op == 0xCD || op == 0xF1) in.Kind = Flow::Interrupt;
    else if (op == 0xC7 && in.ModRm == 0xF8) relative(Flow::CondJump, immSize, false);  // xbegin
    else if (op == 0xFF && reg >= 2 && reg <= 5) {
      in.Kind = reg <= 3 ? Flow::Call : Flow::Jump;
      in.Indirect = true;
      if (in.MemDispSize != 0) {
        in.TargetOffset = in.MemDispOffset;
        in.TargetSize = in.MemDispSize;
      }
    }
  } else if (map == 1) {
    if (op >= 0x80 && op <= 0x8F) relative(Flow::CondJump, immSize, true);
    else if (op == 0x0B || op == 0xB9 || op == 0xFF) in.Kind = Flow::Trap;  // ud2, ud1, ud0
    else if (op == 0x05 || op == 0x34) in.Kind = Flow::Interrupt;          // syscall, sysenter
    else if (op == 0x07) in.Kind = Flow::Return;                           // sysret
    else if (op == 0x1E && in.ModRm == 0xFA && repz && !repnz && !opsize) in.IsEndbr64 = true;
  }
  return in;
}

}  // namespace velmora::qel
