#pragma once
// Reads x86-64 machine code without turning it into text: the instruction parser measures
// one instruction and says whether and where it transfers control; the function parser
// (below) follows a function through its jumps. The stack walker uses both to check return
// addresses and to link call levels, so neither may trust the bytes it is given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::qel {

enum class Flow : std::uint8_t {
  None,       // runs on to the next instruction
  Call,       // call, direct or through a register or memory
  Jump,       // unconditional jump
  CondJump,   // conditional jump, loop, jrcxz, xbegin: may run on
  Return,     // ret, ret imm16, far return, iret
  Interrupt,  // int n, int1, syscall-like traps that come back
  Trap,       // int3, ud2, hlt: the code does not go on here
};

struct Instruction {
  bool IsValid = false;
  std::uint64_t Address = 0;
  std::uint64_t Next = 0;  // address of the next instruction
  std::uint8_t Length = 0;
  // Opcode map: 0 one-byte, 1 0F, 2 0F38, 3 0F3A (VEX/EVEX maps likewise, 5 and 6 EVEX),
  // 8-10 XOP, 15 3DNow! (Opcode then is the suffix byte).
  std::uint8_t Map = 0;
  std::uint8_t Opcode = 0;
  bool HasModRm = false;
  std::uint8_t ModRm = 0;
  bool HasSib = false;
  std::uint8_t Sib = 0;
  std::uint8_t Rex = 0;  // 0 when none
  Flow Kind = Flow::None;
  bool Relative = false;  // the target is a displacement in the code
  bool Indirect = false;  // the target lies in a register or in memory
  std::uint64_t Target = 0;  // the destination when Relative
  std::uint8_t TargetSize = 0;  // size of the target's displacement or address operand, 0 when none
  std::uint8_t TargetOffset = 0;  // where in the instruction that operand stands
  bool Enlargeable = false;  // a relative target that a longer displacement could replace
  bool RipRelative = false;  // a memory operand relative to the next instruction
  std::uint64_t MemTarget = 0;  // its address
  std::uint8_t MemDispSize = 0;  // size of a memory displacement, 0 when none
  std::uint8_t MemDispOffset = 0;
  bool IsEndbr64 = false;
  // Offsets rather than addresses keep the record small: it is filled for every
  // instruction of a whole code section, and a large one costs a block clear each time.

  // Address of the target's operand in the code, 0 when none.
  std::uint64_t TargetOperand() const { return TargetSize ? Address + TargetOffset : 0; }
  // Address of the memory displacement in the code, 0 when none.
  std::uint64_t MemDispOperand() const { return MemDispSize ? Address + MemDispOffset : 0; }

  bool Jmp() const { return Kind != Flow::None; }
  bool IsCall() const { return Kind == Flow::Call; }
  // The code does not run on to Next.
  bool EndsFlow() const { return Kind == Flow::Jump || Kind == Flow::Return || Kind == Flow::Trap; }
};

// Decodes the instruction at code[0 .. size) that lies at `address`. Reads no byte at or past
// code + size: an instruction cut off by the end of the buffer is invalid.
Instruction ParseInstruction(const std::uint8_t* code, std::size_t size, std::uint64_t address);

// Where the function parser takes its bytes from. Read returns how many of the wanted bytes
// it could read from `address` on (fewer at the end of readable memory, 0 when none);
// it never faults, so a reader can be pointed at any address.
class CodeReader {
 public:
  virtual ~CodeReader() = default;
  virtual std::size_t Read(std::uint64_t address, void* buffer, std::size_t size) const = 0;
};

// Bytes held in memory that stand at `base`: a code section read from a file, or a test's.
class BufferReader : public CodeReader {
 public:
  BufferReader(std::uint64_t base, const std::uint8_t* data, std::size_t size) : base_(base), data_(data), size_(size) {}
  std::size_t Read(std::uint64_t address, void* buffer, std::size_t size) const override;

 private:
  std::uint64_t base_;
  const std::uint8_t* data_;
  std::size_t size_;
};

// The memory of this process, read through process_vm_readv: an unmapped or unreadable
// address gives 0 bytes instead of a fault, which matters when the process is already
// broken.
class ProcessReader : public CodeReader {
 public:
  std::size_t Read(std::uint64_t address, void* buffer, std::size_t size) const override;
};

struct CodeArea {
  std::uint64_t Start = 0;
  std::uint64_t End = 0;  // 0 while the area is still open
};

// A call, or a jump whose target lies outside the function.
struct FarCall {
  bool Call = false;
  std::uint64_t CodeAddr = 0;  // the instruction
  std::uint64_t NextCode = 0;  // the return address of a call
  std::uint64_t Target = 0;    // after following a jump thunk or a pointer slot; 0 when unknown
  bool Relative = false;
  std::uint64_t TargetOperand = 0;
};

// A transfer whose target lies in a register or in memory that could not be read.
struct UnknownTarget {
  bool Call = false;
  std::uint64_t CodeAddr = 0;
  std::uint64_t NextCode = 0;
};

enum : std::uint32_t {
  kErrJumpIntoStart = 0x770000,
  kErrInvalidCode = 0x770002,
  kErrTooShort = 0x770004,
  kErrNotInCodeArea = 0x770005,
  kErrNotInterceptable = 0x770006,
};

struct TFunctionInfo {
  bool IsValid = false;
  std::uint64_t EntryPoint = 0;
  std::uint64_t CodeBegin = 0;
  std::uint64_t CodeLen = 0;
  std::uint64_t LastErrorAddr = 0;
  std::uint32_t LastErrorNo = 0;
  std::string LastErrorStr;
  std::vector<CodeArea> CodeAreas;  // sorted, touching areas joined
  std::vector<FarCall> FarCalls;
  std::vector<UnknownTarget> UnknownTargets;
  bool Interceptable = true;
  std::uint64_t InterceptErrorAddr = 0;
  std::uint32_t InterceptErrorNo = 0;
  std::string InterceptErrorStr;

  bool Contains(std::uint64_t address) const;
  // The call whose return address is `address`, or nullptr.
  const FarCall* CallReturningTo(std::uint64_t address) const;
  // Whether any call of the function returns to `address`: one with a known target, or
  // one through a register or memory.
  bool MakesCallReturningTo(std::uint64_t address) const;
};

// Follows the function at `entry` through every jump that stays within [rangeBegin,
// rangeEnd): the function's own extent when a symbol gives it, else the code of its
// module. Jumps leaving the range are recorded as far calls (tail calls).
TFunctionInfo ParseFunction(const CodeReader& reader, std::uint64_t entry, std::uint64_t rangeBegin,
                           std::uint64_t rangeEnd);

}  // namespace velmora::qel
