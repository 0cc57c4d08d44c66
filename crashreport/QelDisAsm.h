#pragma once
// Reads x86-64 machine code without turning it into text: the instruction parser measures
// one instruction and says whether and where it transfers control; the function parser
// (below) follows a function through its jumps. The stack walker uses both to check return
// addresses and to link call levels, so neither may trust the bytes it is given.
#include <cstddef>
#include <cstdint>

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
  std::uint8_t Rex = 0;  // 0 when none
  Flow Kind = Flow::None;
  bool Relative = false;  // the target is a displacement in the code
  bool Indirect = false;  // the target lies in a register or in memory
  std::uint64_t Target = 0;  // the destination when Relative
  std::uint64_t TargetOperand = 0;  // address of the displacement in the code, 0 when none
  std::uint8_t TargetSize = 0;
  bool Enlargeable = false;  // a relative target that a longer displacement could replace
  bool RipRelative = false;  // a memory operand relative to the next instruction
  std::uint64_t MemTarget = 0;  // its address
  std::uint64_t MemDispOperand = 0;  // address of a memory displacement in the code, 0 when none
  std::uint8_t MemDispSize = 0;
  bool IsEndbr64 = false;

  bool Jmp() const { return Kind != Flow::None; }
  bool IsCall() const { return Kind == Flow::Call; }
  // The code does not run on to Next.
  bool EndsFlow() const { return Kind == Flow::Jump || Kind == Flow::Return || Kind == Flow::Trap; }
};

// Decodes the instruction at code[0 .. size) that lies at `address`. Reads no byte at or past
// code + size: an instruction cut off by the end of the buffer is invalid.
Instruction ParseInstruction(const std::uint8_t* code, std::size_t size, std::uint64_t address);

}  // namespace velmora::qel
