#pragma once
// Where a function's frame ends, as the compiler stated it in the module's call frame
// information (.eh_frame, found through the loaded .eh_frame_hdr and its sorted table): the
// canonical frame address (CFA) at a code address is a register plus an offset, and the
// function's return address lies right below it. The data is read from the process's own
// memory through a CodeReader and may be damaged: every length, offset and count is
// checked, and anything not understood gives no rule rather than a wrong one.
#include "crashreport/QelDisAsm.h"

#include <cstdint>
#include <optional>

namespace velmora::qel {

// DWARF's numbers of the x86-64 registers a frame is measured from.
inline constexpr int kDwarfRbp = 6;
inline constexpr int kDwarfRsp = 7;

// Where the caller's frame pointer (rbp) is to be found at a place.
enum class SavedRbp {
  Unchanged,  // still in rbp: the function has not touched it (or has restored it)
  AtCfa,      // saved on the stack at CFA + RbpOffset
  Unknown,    // kept in another register or given by an expression
};

struct CfaRule {
  int Register = -1;        // DWARF register number
  std::int64_t Offset = 0;  // CFA = Register + Offset
  SavedRbp Rbp = SavedRbp::Unchanged;
  std::int64_t RbpOffset = 0;
};

// The rules in force at `pc` (the address of an instruction, not a return address: for a
// caller's level ask at the call instruction, e.g. its return address - 1). `ehFrameHdr`
// is the loaded address of the module's .eh_frame_hdr. None when the module states no rule
// there, or states the CFA as an expression.
std::optional<CfaRule> CfaRuleAt(const CodeReader& memory, std::uint64_t ehFrameHdr, std::uint64_t pc);

}  // namespace velmora::qel
