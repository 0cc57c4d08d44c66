#pragma once
// The stack walker's first step: every value on a thread's stack that could be a return
// address, kept only when the program's code confirms it: it lies in the code of a loaded
// module and a call instruction ends right before it. Frame chains, function fits and the
// report lines build on these candidates.
#include "crashreport/QelDisAsm.h"
#include "crashreport/QelFrameRules.h"
#include "crashreport/QelMapFile.h"
#include "crashreport/QelModules.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::qel {

struct CallSite {
  std::uint64_t CallAddress = 0;    // the call instruction
  std::uint64_t ReturnAddress = 0;  // the instruction after it
  std::uint64_t Target = 0;         // the called address when the call gives it, else 0
};

// The call instruction that ends exactly at `returnAddress`, or none. A direct call (the
// common case) is tried first, then every shorter and longer form up to 15 bytes.
std::optional<CallSite> CallBefore(const CodeReader& code, std::uint64_t returnAddress);

// The modules of the process, listed once and listed again when an address falls in none
// of them (a library loaded since), with their symbol tables and the functions parsed so
// far, so that later walks reuse them.
class ModuleCache {
 public:
  // The module whose code holds the address; -1 when none.
  int FindCode(std::uint64_t address);
  const ModuleInfo& Module(int index) const { return modules_[static_cast<std::size_t>(index)]; }
  // Loaded on first use; empty for a module whose file has none.
  const ElfSymbolTable& Symbols(int index);
  // The function of `index` around the address, parsed within its symbol's extent; nullptr
  // when no symbol with a size holds the address.
  const TFunctionInfo* FunctionAround(const CodeReader& memory, int index, std::uint64_t address);
  // The function that starts at `entry` (a call's target): within its symbol's extent, or,
  // where no symbol starts there, within its module's code; nullptr outside every module.
  const TFunctionInfo* FunctionAt(const CodeReader& memory, std::uint64_t entry);
  // The module's unit, function and line tables (the process keeps them across walks).
  std::shared_ptr<const TMapFile> Tables(int index);

 private:
  std::vector<ModuleInfo> modules_;
  std::vector<std::unique_ptr<ElfSymbolTable>> symbols_;
  std::vector<std::shared_ptr<const TMapFile>> tables_;
  std::map<std::uint64_t, TFunctionInfo> functions_;  // by entry point
  bool listed_ = false;
  bool relisted_ = false;
};

struct StackCandidate {
  std::uint64_t Slot = 0;     // where on the stack the value was found
  std::uint64_t Address = 0;  // the value: a return address
  int ModuleIndex = -1;
  CallSite Call;
  // The slot holds a signal handler's return into the system's signal return code: Address
  // is then the place the signal interrupted, taken from the saved registers above it.
  bool SignalFrame = false;
  std::uint64_t InterruptedStack = 0;  // for a signal frame: the interrupted stack pointer
  std::uint64_t InterruptedFramePointer = 0;  // and frame pointer (rbp)
  // Reached by following the frames from the start address or a signal frame, whose
  // registers are known: a level for sure.
  bool Unwound = false;
};

// Scans the 8-byte slots of [stackPointer, stackEnd) from the outermost down to the
// innermost, as the walker keeps them; signal frames are listed with the place they
// interrupted. Where the module's symbols give the function
// around a value, that function (or code it jumps to) must make a call returning there. The stack is read through `memory`, so a range
// that cannot be read gives no candidates instead of a fault.
std::vector<StackCandidate> CollectReturnAddresses(const CodeReader& memory, std::uint64_t stackPointer,
                                                   std::uint64_t stackEnd, ModuleCache& modules,
                                                   const std::function<void(int)>& progress = {});

// Drops the candidates that lie inside a level's frame. A level's frame ends where the
// module's call frame information puts its caller's return address: the CFA, measured from
// the stack pointer or from the frame pointer, less 8. From the start address (standing at
// `stackPointer`, with `framePointer` when known, else 0) the levels are followed outwards
// as a debugger unwinds them, each caller's frame pointer taken from where the frame saved
// it; whatever lies between two levels so followed is an earlier call's leftover. Where the
// chain breaks off (no rule, a frame pointer not known, no candidate where the frame ends)
// each further level starts a chain of its own, its frame pointer not known: from the inner
// end outwards, so that a leftover never gets to drop a level further out. A signal frame
// starts one from the registers it saved. The levels reached from the start or a signal
// frame are marked Unwound. `startStackPointer`, when not 0, is where the start address
// stands instead of `stackPointer`: an overflowed stack's pointer may stand in the gap below
// the memory walked, and its frame is followed from there.
void DropValuesInsideFrames(const CodeReader& memory, ModuleCache& modules, std::uint64_t startAddress,
                            std::uint64_t stackPointer, std::uint64_t framePointer,
                            std::vector<StackCandidate>& candidates,
                            const std::function<void()>& progress = {}, std::uint64_t startStackPointer = 0);

// Folds repeated stretches of a recursion: `addresses` in scan order (outermost first);
// wherever an item has an earlier twin n live items further out, and the n live items
// before each of the two are alike, the n + 1 items after the outer twin are marked in
// `removed`. Repeats until nothing changes, so a recursion shows once.
void FoldRecursion(const std::vector<std::uint64_t>& addresses, std::vector<bool>& removed);

// One value of the stack that the walk keeps, in scan order (outermost first).
struct WalkItem {
  std::uint64_t Slot = 0;     // 0 for the start and creation addresses
  std::uint64_t Address = 0;
  int FramePrev = -1;  // the outer item whose frame the saved frame pointer below this one names
  int FrameNext = -1;
  bool Certain = false;  // anchored by a frame chain, or given
  bool Given = false;    // the start address
  bool Removed = false;
};

// Frame chains: each item gets its FrameNext from the others' FramePrev; where several
// name the same item, the one that starts the longest chain stays linked. Only the
// outermost chain is kept, and only when it links at least 3 items; its items become
// Certain. The other chains are unlinked.
void FormFrameChains(std::vector<WalkItem>& items);

// A possible call level between two items: the outer item's call reaches the inner one.
struct CallLink {
  int Outer = -1, Inner = -1;  // item indexes, Outer < Inner
  // The outer call's function holds the inner address and makes the call returning there.
  bool Function = false;
  // For links without function: 1024 when both call sites have source lines, 256 when
  // both modules are known and the outer one has symbols, else -1.
  int Weight = 0;
};

// Between each two neighbouring Certain items, and from the outermost one to the outer
// end, the items in between are removed except those on the best chain of links: a chain
// that joins the two ends wins over one that does not, then links carrying a function
// count most. Where neither end's chain reaches the other, both chains stay, so that a
// break (a signal frame, a call through code no table describes) loses no confirmed level.
void RealizeLinkChains(std::vector<WalkItem>& items, const std::vector<CallLink>& links);

// One line of a finished trace.
struct TraceLine {
  bool Removed = false;
  bool Given = false;  // the start address, shown even without a function name
  std::uint64_t ShownAddress = 0;
  std::string ModuleName;  // "???" when unknown
  std::string UnitName;
  int Line = 0;  // 0 when none
  std::string FunctionName;
  bool Creation = false;  // the place that created the thread: the last line, even past main
  std::uint64_t Address = 0;  // the value the walk found (a return address), 0 when not known
  bool Unwound = false;  // a level the frames were followed to: shown even without a name
};

// The trace text from items in scan order: the items not removed that are given, unwound
// or have a function name, innermost first, an item skipped when it shows the same address as the
// one written just before; address, module, unit and line in columns as wide as their
// widest entry (no line column when no item has a line), then the function. Lines end
// in a line feed, as text files do here.
std::string ComposeTrace(const std::vector<TraceLine>& items);
// The items such a trace shows, innermost first.
std::vector<const TraceLine*> ShownLines(const std::vector<TraceLine>& items);

// The call trace of a thread, one line per call level, innermost first: the stack's
// confirmed return addresses, anchored by frame chains, joined by the calls that link
// them, recursions folded, shown at their call instructions with module, unit, line and
// function, the start address (where the thread stands) first and, when given, the place
// that created the thread last (shown only when it has a function name). Each phase is
// guarded: one that fails gives "Internal error in qelStackTrace." and its name instead of
// the trace.
// A start address, stack pointer or stack end of 0 stands for the caller's return address,
// the walker's own stack position and the calling thread's stack end. `progress` hears the
// walk's progress in permille: 25 after the scan, up to 650 while the calls are linked,
// 1000 when the chains stand. `framePointer`: the thread's rbp at the start address, 0 when
// not known (the levels are then followed from the start only through frames measured
// from the stack pointer). `startStackPointer`: as for DropValuesInsideFrames.
std::string StackTrace(const CodeReader& memory, std::uint64_t startAddress, std::uint64_t stackPointer,
                       std::uint64_t stackEnd, ModuleCache& modules, std::uint64_t creationAddress = 0,
                       const std::function<void(int)>& progress = {}, std::uint64_t framePointer = 0,
                       std::uint64_t startStackPointer = 0);
// The same walk's items in scan order (the creation address first), before they become
// text; a phase that fails throws a QelException naming it.
std::vector<TraceLine> WalkStack(const CodeReader& memory, std::uint64_t startAddress, std::uint64_t stackPointer,
                                 std::uint64_t stackEnd, ModuleCache& modules, std::uint64_t creationAddress = 0,
                                 const std::function<void(int)>& progress = {}, std::uint64_t framePointer = 0,
                                 std::uint64_t startStackPointer = 0);

// The registers a signal interrupted, saved in a signal frame.
struct InterruptedContext {
  std::uint64_t Slot = 0;  // the slot of the frame's return into the signal return code
  std::uint64_t Ip = 0, Sp = 0, Bp = 0;
};
// A thread inside a handler that runs on its alternate signal stack has two stacks: the
// handler's levels lie on the alternate one, the levels it interrupted on the thread's
// own, and the signal frame between them at the alternate stack's outer end. The
// outermost signal frame in [stackPointer, stackEnd) whose interrupted stack pointer lies
// outside that range, if any.
std::optional<InterruptedContext> SignalFrameToOtherStack(const CodeReader& memory, std::uint64_t stackPointer,
                                                          std::uint64_t stackEnd, ModuleCache& modules);

// The lines of a trace the unwinder already followed (the calls that led to a throw):
// `returnAddresses` innermost first, each shown at its call; listed up to and including
// main. In scan order, as WalkStack gives them, the creation address first when given.
std::vector<TraceLine> CallLines(const CodeReader& memory, const std::vector<std::uint64_t>& returnAddresses,
                                 ModuleCache& modules, std::uint64_t creationAddress = 0);

// The outer end of the calling thread's stack, 0 when it cannot be told.
std::uint64_t CurrentStackEnd();

// A symbol name as people read it: C++ names demangled, others as they are.
std::string ReadableName(const std::string& symbol);

}  // namespace velmora::qel
