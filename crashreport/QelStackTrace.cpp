#include "crashreport/QelStackTrace.h"

#include "crashreport/QelStrings.h"
#include "crashreport/QelTypes.h"

#include <cxxabi.h>
#include <ucontext.h>
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <unordered_map>
#include <cstddef>
#include <cstring>

namespace velmora::qel {

std::optional<CallSite> CallBefore(const CodeReader& code, std::uint64_t returnAddress) {
  constexpr std::size_t kMax = 15;
  if (returnAddress < kMax) return std::nullopt;
  std::array<std::uint8_t, kMax> bytes{};
  // Read what lies before the return address; near the start of readable memory only
  // the part that can be read.
  std::size_t have = 0;
  for (std::size_t want = kMax; want >= 2 && have == 0; --want)
    if (code.Read(returnAddress - want, bytes.data() + (kMax - want), want) == want) have = want;
  if (have == 0) return std::nullopt;
  auto tryLength = [&](std::size_t length) -> std::optional<CallSite> {
    if (length > have) return std::nullopt;
    const std::uint8_t* start = bytes.data() + (kMax - length);
    // The decoder sees exactly `length` bytes, so only an instruction ending at the return
    // address can be valid.
    Instruction in = ParseInstruction(start, length, returnAddress - length);
    if (!in.IsValid || in.Length != length || in.Kind != Flow::Call) return std::nullopt;
    return CallSite{in.Address, returnAddress, in.Relative ? in.Target : 0};
  };
  if (auto direct = tryLength(5)) return direct;
  // Longest first: "41 ff d2" is a call through r10, not the "ff d2" inside it.
  for (std::size_t length = kMax; length >= 2; --length)
    if (length != 5)
      if (auto site = tryLength(length)) return site;
  return std::nullopt;
}

int ModuleCache::FindCode(std::uint64_t address) {
  for (int pass = 0; pass < 2; ++pass) {
    if (!listed_) {
      modules_ = ListModules();
      symbols_.clear();
      symbols_.resize(modules_.size());
      tables_.clear();
      tables_.resize(modules_.size());
      listed_ = true;
    }
    for (std::size_t i = 0; i < modules_.size(); ++i)
      if (modules_[i].ContainsCode(address)) return static_cast<int>(i);
    if (relisted_) return -1;
    relisted_ = true;
    listed_ = false;
  }
  return -1;
}

const ElfSymbolTable& ModuleCache::Symbols(int index) {
  auto& table = symbols_[static_cast<std::size_t>(index)];
  if (!table) table = std::make_unique<ElfSymbolTable>(ElfSymbolTable::Load(Module(index).FileName));
  return *table;
}

const TFunctionInfo* ModuleCache::FunctionAround(const CodeReader& memory, int index, std::uint64_t address) {
  const ModuleInfo& module = Module(index);
  const ElfSymbol* symbol = Symbols(index).FindPublic(address - module.Bias);
  if (!symbol || symbol->Size == 0) return nullptr;
  const std::uint64_t begin = module.Bias + symbol->Address;
  auto found = functions_.find(begin);
  if (found == functions_.end())
    found = functions_.emplace(begin, ParseFunction(memory, begin, begin, begin + symbol->Size)).first;
  return &found->second;
}

const TFunctionInfo* ModuleCache::FunctionAt(const CodeReader& memory, std::uint64_t entry) {
  auto found = functions_.find(entry);
  if (found != functions_.end()) return &found->second;
  const int index = FindCode(entry);
  if (index < 0) return nullptr;
  const ModuleInfo& module = Module(index);
  const ElfSymbol* symbol = Symbols(index).FindPublic(entry - module.Bias);
  std::uint64_t begin = 0, end = 0;
  if (symbol && symbol->Size != 0 && module.Bias + symbol->Address == entry) {
    begin = entry;
    end = entry + symbol->Size;
  } else {
    // No symbol says where it ends: the executable segment that holds it bounds it.
    for (const auto& range : module.Code)
      if (range.Contains(entry)) {
        begin = range.Start;
        end = range.End;
      }
  }
  return &functions_.emplace(entry, ParseFunction(memory, entry, begin, end)).first->second;
}

std::shared_ptr<const TMapFile> ModuleCache::Tables(int index) {
  static MapFileCache cache;  // the process's, shared by every walk
  auto& tables = tables_[static_cast<std::size_t>(index)];
  if (!tables) tables = cache.Get(Module(index));
  return tables;
}

namespace {

// The function around the call (the byte before the return address: a call to a function
// that does not return may be a function's last instruction) must make a call returning
// there, itself or in code it jumps to (a part split off as cold code).
bool ConfirmedByFunction(const CodeReader& memory, ModuleCache& modules, int module, std::uint64_t value) {
  const TFunctionInfo* function = modules.FunctionAround(memory, module, value - 1);
  if (!function) return true;  // no symbol says where the function is: the call form must do
  if (function->MakesCallReturningTo(value)) return true;
  for (const auto& jump : function->FarCalls) {
    if (jump.Call || jump.Target == 0) continue;
    const int target = modules.FindCode(jump.Target);
    if (target < 0) continue;
    const TFunctionInfo* next = modules.FunctionAround(memory, target, jump.Target);
    if (next && next->MakesCallReturningTo(value)) return true;
  }
  return false;
}

// A signal handler returns into the system's signal return code, "mov $15, %rax;
// syscall" (rt_sigreturn); the kernel put that return address at the bottom of the signal
// frame, with the interrupted registers in the ucontext right above it. 0 when the slot
// is no such frame.
std::uint64_t InterruptedBySignal(const CodeReader& memory, std::uint64_t slot, std::uint64_t value,
                                  std::uint64_t* stack = nullptr, std::uint64_t* framePointer = nullptr) {
  static const std::uint8_t kSigReturn[] = {0x48, 0xC7, 0xC0, 0x0F, 0x00, 0x00, 0x00, 0x0F, 0x05};
  std::uint8_t code[sizeof kSigReturn];
  if (memory.Read(value, code, sizeof code) != sizeof code || std::memcmp(code, kSigReturn, sizeof code) != 0) return 0;
  std::uint64_t interrupted = 0;
  const std::uint64_t registers = slot + 8 + offsetof(ucontext_t, uc_mcontext.gregs);
  if (memory.Read(registers + 8 * REG_RIP, &interrupted, 8) != 8) return 0;
  if (stack && memory.Read(registers + 8 * REG_RSP, stack, 8) != 8) *stack = 0;
  if (framePointer && memory.Read(registers + 8 * REG_RBP, framePointer, 8) != 8) *framePointer = 0;
  return interrupted;
}


}  // namespace

std::vector<StackCandidate> CollectReturnAddresses(const CodeReader& memory, std::uint64_t stackPointer,
                                                   std::uint64_t stackEnd, ModuleCache& modules,
                                                   const std::function<void(int)>& progress) {
  std::vector<StackCandidate> out;
  stackPointer &= ~std::uint64_t{7};
  if (stackEnd <= stackPointer) return out;
  // A deep recursion repeats the same few return addresses many thousand times: each value
  // is judged once.
  std::unordered_map<std::uint64_t, std::optional<CallSite>> judged;
  const std::uint64_t total = stackEnd - stackPointer;
  // Read in blocks from the outer end inwards; a block that cannot be read ends the scan,
  // since what lies beyond an unreadable page is no longer this stack.
  constexpr std::size_t kBlock = 8192;
  std::array<std::uint64_t, kBlock / 8> block{};
  std::uint64_t end = stackEnd & ~std::uint64_t{7};
  while (end > stackPointer) {
    const std::uint64_t begin = end - stackPointer > kBlock ? end - kBlock : stackPointer;
    const std::size_t bytes = static_cast<std::size_t>(end - begin);
    if (memory.Read(begin, block.data(), bytes) != bytes) break;
    for (std::size_t i = bytes / 8; i-- > 0;) {
      const std::uint64_t value = block[i];
      if (value < 16) continue;
      const int module = modules.FindCode(value);
      if (module < 0) continue;
      const std::uint64_t slot = begin + 8 * i;
      auto known = judged.find(value);
      if (known == judged.end()) {
        auto site = CallBefore(memory, value);
        if (site && !ConfirmedByFunction(memory, modules, module, value)) site.reset();
        known = judged.emplace(value, site).first;
      }
      const std::optional<CallSite>& call = known->second;
      if (!call) {
        std::uint64_t interruptedStack = 0, interruptedFramePointer = 0;
        if (auto interrupted = InterruptedBySignal(memory, slot, value, &interruptedStack, &interruptedFramePointer)) {
          StackCandidate signal;
          signal.InterruptedStack = interruptedStack;
          signal.InterruptedFramePointer = interruptedFramePointer;
          signal.Slot = slot;
          signal.Address = interrupted;
          signal.ModuleIndex = modules.FindCode(interrupted);
          signal.SignalFrame = true;
          out.push_back(signal);
        }
        continue;
      }
      out.push_back({slot, value, module, *call, false});
    }
    end = begin;
    if (progress) progress(static_cast<int>(25 * ((stackEnd - end) / 8) / (total / 8)));
  }
  return out;
}

void DropValuesInsideFrames(const CodeReader& memory, ModuleCache& modules, std::uint64_t startAddress,
                            std::uint64_t stackPointer, std::uint64_t framePointer,
                            std::vector<StackCandidate>& candidates, const std::function<void()>& progress,
                            std::uint64_t startStackPointer) {
  std::map<std::uint64_t, std::size_t> bySlot;
  // An overflowed stack holds the same few return addresses a hundred thousand times: each
  // place's rules are read from the call frame information once.
  std::unordered_map<std::uint64_t, std::optional<CfaRule>> rules;
  auto ruleAt = [&](int module, std::uint64_t at) -> const std::optional<CfaRule>& {
    auto known = rules.find(at);
    if (known == rules.end()) known = rules.emplace(at, CfaRuleAt(memory, modules.Module(module).EhFrameHdr, at)).first;
    return known->second;
  };
  std::size_t steps = 0;
  auto step = [&] {
    if (progress && (++steps & 4095) == 0) progress();
  };
  for (std::size_t i = 0; i < candidates.size(); ++i) bySlot[candidates[i].Slot] = i;
  std::vector<bool> stale(candidates.size(), false), reached(candidates.size(), false);
  // Follows the levels outwards from one whose place, stack pointer and (when known) frame
  // pointer are known, as long as the call frame information says where each frame ends and
  // a candidate stands there; everything between two such levels is a leftover. `from` is
  // the slot of the level's own return address (for the start, the slot below its stack).
  auto follow = [&](std::uint64_t pc, bool isReturn, std::uint64_t sp, std::optional<std::uint64_t> bp,
                    std::uint64_t from, bool known) {
    for (std::size_t steps = 0; steps <= candidates.size(); ++steps) {
      // At a return address the level stands in its call instruction.
      const std::uint64_t at = isReturn ? pc - 1 : pc;
      const int module = modules.FindCode(at);
      if (module < 0) return;
      step();
      const std::optional<CfaRule>& rule = ruleAt(module, at);
      if (!rule || rule->Offset < 8 || rule->Offset > (std::int64_t{1} << 26)) return;
      std::uint64_t cfa = 0;
      if (rule->Register == kDwarfRsp) cfa = sp + static_cast<std::uint64_t>(rule->Offset);
      else if (rule->Register == kDwarfRbp && bp) cfa = *bp + static_cast<std::uint64_t>(rule->Offset);
      else return;
      const std::uint64_t callerSlot = cfa - 8;
      if (callerSlot <= from) return;
      const auto caller = bySlot.find(callerSlot);
      if (caller == bySlot.end() || stale[caller->second]) return;
      for (auto inside = bySlot.upper_bound(from); inside != caller; ++inside) stale[inside->second] = true;
      // The caller's frame pointer: saved in this frame, or still in the register.
      if (rule->Rbp == SavedRbp::AtCfa) {
        std::uint64_t saved = 0;
        if (memory.Read(cfa + static_cast<std::uint64_t>(rule->RbpOffset), &saved, 8) == 8) bp = saved;
        else bp.reset();
      } else if (rule->Rbp == SavedRbp::Unknown) {
        bp.reset();
      }
      StackCandidate& next = candidates[caller->second];
      if (known) next.Unwound = true;
      if (reached[caller->second] || next.SignalFrame) return;  // followed from there already, or below
      reached[caller->second] = true;
      pc = next.Address;
      isReturn = true;
      sp = cfa;
      from = callerSlot;
    }
  };
  // The start address's level: its frame reaches from the thread's stack pointer up, which
  // may stand below the memory walked (in an overflowed stack's guard).
  const std::uint64_t startSp = startStackPointer ? startStackPointer : stackPointer;
  if (startAddress != 0 && startSp >= 8)
    follow(startAddress, false, startSp, framePointer ? std::optional<std::uint64_t>(framePointer) : std::nullopt,
           startSp - 8, true);
  // Where a chain broke off (a frame measured from a frame pointer not known, code without
  // call frame information), each further level starts one of its own.
  for (auto it = bySlot.begin(); it != bySlot.end(); ++it) {
    const std::size_t i = it->second;
    if (stale[i] || reached[i] || candidates[i].ModuleIndex < 0) continue;
    reached[i] = true;
    const StackCandidate& c = candidates[i];
    if (c.SignalFrame) {
      // The signal frame holds the interrupted registers, not levels.
      if (c.InterruptedStack > c.Slot)
        follow(c.Address, false, c.InterruptedStack,
               c.InterruptedFramePointer ? std::optional<std::uint64_t>(c.InterruptedFramePointer) : std::nullopt,
               c.Slot, true);
      continue;
    }
    // At the call the stack pointer stood right above the pushed return address.
    follow(c.Address, true, c.Slot + 8, std::nullopt, c.Slot, false);
  }
  std::vector<StackCandidate> kept;
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (!stale[i]) kept.push_back(candidates[i]);
  candidates.swap(kept);
}

void FoldRecursion(const std::vector<std::uint64_t>& addresses, std::vector<bool>& removed) {
  removed.resize(addresses.size(), false);
  const int n = static_cast<int>(addresses.size());
  // The live items as a list, so that a long run of removed items (a deep recursion folded
  // so far) is stepped over at once: an overflowed stack holds hundreds of thousands.
  std::vector<int> prev(addresses.size()), next(addresses.size());
  int last = -1;
  for (int k = 0; k < n; ++k) {
    if (removed[k]) continue;
    prev[k] = last;
    if (last >= 0) next[last] = k;
    last = k;
  }
  if (last >= 0) next[last] = -1;
  for (bool changed = true; changed;) {
    changed = false;
    int innermost = last;
    for (int i = innermost; i >= 0 && prev[i] >= 0;) {
      // The nearest outer twin, with `between` live items between the two.
      int j = prev[i];
      std::size_t between = 0;
      while (j >= 0 && addresses[j] != addresses[i]) {
        j = prev[j];
        ++between;
      }
      bool same = j >= 0;
      // The `between` live items before each of the two must be alike.
      for (int a = prev[i], b = j >= 0 ? prev[j] : -1, k = 0; same && static_cast<std::size_t>(k) < between;
           ++k, a = prev[a], b = prev[b]) {
        if (b < 0) {
          same = false;
          break;
        }
        same = addresses[a] == addresses[b];
      }
      if (!same) {
        i = prev[i];
        continue;
      }
      // The inner repeat: everything after the outer twin up to and including item i.
      const int after = next[i];
      for (int k = j + 1; k <= i; ++k) removed[k] = true;
      next[j] = after;
      if (after >= 0) prev[after] = j;
      else last = j;
      changed = true;
      // The outer twin may repeat a still outer one: go on from there.
      i = j;
    }
  }
}

std::vector<const TraceLine*> ShownLines(const std::vector<TraceLine>& items) {
  std::vector<const TraceLine*> shown;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const TraceLine& item = *it;
    if (item.Removed || (!item.Given && !item.Unwound && item.FunctionName.empty())) continue;
    if (!shown.empty() && shown.back()->ShownAddress == item.ShownAddress) continue;
    // A start address that is a return address (a report made from the place a call
    // returns to) stands on the stack too: that slot is the same level, not a second one.
    if (!item.Given && !shown.empty() && shown.back()->Given && item.Address != 0 &&
        shown.back()->Address == item.Address)
      continue;
    shown.push_back(&item);
    // What lies further out is the C library's start of the program.
    if (item.FunctionName == "main") {
      if (!items.empty() && items.front().Creation && !items.front().FunctionName.empty() && &items.front() != &item)
        shown.push_back(&items.front());
      break;
    }
  }
  return shown;
}

std::string ComposeTrace(const std::vector<TraceLine>& items) {
  const std::vector<const TraceLine*> shown = ShownLines(items);
  // Addresses are as wide as the widest one (at least 8 digits), so that the columns
  // after them line up when the program and the libraries lie far apart.
  std::size_t addressWidth = 8, moduleWidth = 0, unitWidth = 0, lineWidth = 0;
  for (const TraceLine* item : shown) {
    addressWidth = std::max(addressWidth, Hex(item->ShownAddress).size());
    moduleWidth = std::max(moduleWidth, item->ModuleName.size());
    unitWidth = std::max(unitWidth, item->UnitName.size());
    if (item->Line != 0) lineWidth = std::max(lineWidth, std::to_string(item->Line).size());
  }
  std::string text;
  for (const TraceLine* item : shown) {
    if (!text.empty()) text += '\n';
    text += HexQel(item->ShownAddress, static_cast<int>(addressWidth), '0') + " ";
    text += Pad(item->ModuleName, -static_cast<int>(moduleWidth + 1));
    text += Pad(item->UnitName, -static_cast<int>(unitWidth + 1));
    if (lineWidth != 0) text += Pad(item->Line ? std::to_string(item->Line) : std::string(), static_cast<int>(lineWidth)) + " ";
    text += item->FunctionName;
  }
  return text;
}

std::uint64_t CurrentStackEnd() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* base = nullptr;
  std::size_t size = 0;
  const int got = pthread_attr_getstack(&attr, &base, &size);
  pthread_attr_destroy(&attr);
  return got == 0 ? reinterpret_cast<std::uint64_t>(base) + size : 0;
}

std::string ReadableName(const std::string& symbol) {
  if (symbol.rfind("_Z", 0) != 0) return symbol;
  int status = 0;
  char* readable = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
  std::string out = status == 0 && readable ? std::string(readable) : symbol;
  std::free(readable);
  return out;
}

void FormFrameChains(std::vector<WalkItem>& items) {
  const int n = static_cast<int>(items.size());
  std::vector<std::vector<int>> children(items.size());
  for (int i = 0; i < n; ++i) {
    items[i].FrameNext = -1;
    const int prev = items[i].FramePrev;
    // A frame pointer can only name a frame further out.
    if (prev >= 0 && prev < i) children[prev].push_back(i);
    else items[i].FramePrev = -1;
  }
  // From the inner end outwards, so that each child's chain length is known.
  std::vector<int> length(items.size(), 1);
  for (int i = n - 1; i >= 0; --i) {
    int best = -1;
    for (int child : children[i])
      if (best < 0 || length[child] > length[best]) best = child;
    for (int child : children[i])
      if (child != best) items[child].FramePrev = -1;
    if (best >= 0) {
      items[i].FrameNext = best;
      length[i] = 1 + length[best];
    }
  }
  bool kept = false;
  for (int i = 0; i < n; ++i) {
    if (items[i].FramePrev >= 0 || items[i].FrameNext < 0) continue;  // not a chain's head
    const bool keep = !kept && length[i] >= 3;
    kept = true;  // only the outermost chain can be kept
    for (int k = i; k >= 0;) {
      const int next = items[k].FrameNext;
      if (keep) {
        items[k].Certain = true;
      } else {
        items[k].FramePrev = items[k].FrameNext = -1;
        items[k].Certain = items[k].Given;
      }
      k = next;
    }
  }
}

namespace {

struct Score {
  bool valid = false;
  std::int64_t sum = 0;
};

constexpr std::int64_t kFunctionLink = 0x1000000;

std::int64_t LinkWeight(const CallLink& link) { return link.Function ? kFunctionLink : link.Weight; }

// Best chains through the live items of [lo, hi], searched inwards from lo (best[k]: the
// best chain lo -> ... -> k) or outwards from hi (best[k]: hi <- ... <- k). Ties keep the
// link found first.
void SearchInwards(const std::vector<WalkItem>& items, const std::vector<std::vector<const CallLink*>>& byInner,
                   const std::vector<bool>& live, int lo, int hi, std::vector<Score>& best, std::vector<int>& parent) {
  best.assign(items.size(), Score{});
  parent.assign(items.size(), -1);
  best[lo] = {true, 0};
  for (int k = lo + 1; k <= hi; ++k) {
    if (!live[k]) continue;
    for (const CallLink* link : byInner[k]) {
      const int o = link->Outer;
      if (o < lo || o >= k || !best[o].valid) continue;
      const std::int64_t score = best[o].sum + LinkWeight(*link);
      if (!best[k].valid || score > best[k].sum) {
        best[k] = {true, score};
        parent[k] = o;
      }
    }
  }
}

void SearchOutwards(const std::vector<WalkItem>& items, const std::vector<std::vector<const CallLink*>>& byOuter,
                    const std::vector<bool>& live, int lo, int hi, std::vector<Score>& best, std::vector<int>& parent) {
  best.assign(items.size(), Score{});
  parent.assign(items.size(), -1);
  best[hi] = {true, 0};
  for (int k = hi - 1; k >= lo; --k) {
    if (!live[k]) continue;
    for (const CallLink* link : byOuter[k]) {
      const int i = link->Inner;
      if (i <= k || i > hi || !best[i].valid) continue;
      const std::int64_t score = best[i].sum + LinkWeight(*link);
      if (!best[k].valid || score > best[k].sum) {
        best[k] = {true, score};
        parent[k] = i;
      }
    }
  }
}

// The end of the best chain among the items strictly between lo and hi; -1 when none.
int BestEnd(const std::vector<Score>& best, int lo, int hi) {
  int end = -1;
  for (int k = lo + 1; k < hi; ++k)
    if (best[k].valid && (end < 0 || best[k].sum > best[end].sum)) end = k;
  return end;
}

}  // namespace

void RealizeLinkChains(std::vector<WalkItem>& items, const std::vector<CallLink>& links) {
  const int n = static_cast<int>(items.size());
  std::vector<std::vector<const CallLink*>> byInner(items.size()), byOuter(items.size());
  for (const auto& link : links) {
    if (link.Outer < 0 || link.Inner >= n || link.Outer >= link.Inner) continue;
    byInner[link.Inner].push_back(&link);
    byOuter[link.Outer].push_back(&link);
  }
  std::vector<int> anchors;
  for (int i = 0; i < n; ++i)
    if (items[i].Certain && !items[i].Removed) anchors.push_back(i);
  if (anchors.empty()) return;
  std::vector<bool> live(items.size());
  for (int i = 0; i < n; ++i) live[i] = !items[i].Removed;
  std::vector<Score> best;
  std::vector<int> parent;
  auto realize = [&](int from, int stop) {
    for (int k = from; k >= 0 && k != stop; k = parent[k]) items[k].Removed = false;
  };
  // Stretches between neighbouring anchors, from the inner end outwards; then from the
  // outermost anchor to the outer end, whose first live item starts the inward search.
  std::vector<std::pair<int, int>> stretches;
  for (std::size_t k = anchors.size(); k-- > 1;) stretches.push_back({anchors[k - 1], anchors[k]});
  int outerEnd = 0;
  while (outerEnd < anchors.front() && !live[outerEnd]) ++outerEnd;
  if (outerEnd < anchors.front()) stretches.push_back({outerEnd, anchors.front()});
  for (auto [lo, hi] : stretches) {
    if (hi - lo < 2 && !(lo == outerEnd && lo < anchors.front())) continue;
    for (int k = lo + 1; k < hi; ++k) items[k].Removed = true;
    SearchInwards(items, byInner, live, lo, hi, best, parent);
    if (best[hi].valid) {
      realize(parent[hi], lo);
      continue;
    }
    // Neither end's chain reaches the other: both stay.
    const int inwardEnd = BestEnd(best, lo, hi);
    if (inwardEnd >= 0) realize(inwardEnd, lo);
    SearchOutwards(items, byOuter, live, lo, hi, best, parent);
    const int outwardEnd = BestEnd(best, lo, hi);
    if (outwardEnd >= 0) realize(outwardEnd, hi);
  }
}

namespace {

struct ItemInfo {
  int Module = -1;
  CallSite Call;
  bool Unwound = false;
};

// Whether `function`, or a function it jumps to (a cold part, a tail call), makes a call
// returning to `address` (or, for the start address, holds it).
bool Reaches(const CodeReader& memory, ModuleCache& modules, const TFunctionInfo* function, std::uint64_t address,
             bool isStart) {
  auto test = [&](const TFunctionInfo* f) {
    return f && (isStart ? f->Contains(address) : f->MakesCallReturningTo(address));
  };
  if (test(function)) return true;
  if (!function) return false;
  for (const auto& jump : function->FarCalls)
    if (!jump.Call && jump.Target != 0 && test(modules.FunctionAt(memory, jump.Target))) return true;
  return false;
}

// Whether the function, or a function it jumps to, ends in a jump through a register or
// memory: a tail call whose callee's frame then stands in its place.
bool JumpsAnywhere(const CodeReader& memory, ModuleCache& modules, const TFunctionInfo* function) {
  auto test = [](const TFunctionInfo* f) {
    return f && std::any_of(f->UnknownTargets.begin(), f->UnknownTargets.end(), [](const UnknownTarget& t) { return !t.Call; });
  };
  if (test(function)) return true;
  for (const auto& jump : function->FarCalls)
    if (!jump.Call && jump.Target != 0 && test(modules.FunctionAt(memory, jump.Target))) return true;
  return false;
}

}  // namespace

namespace {

void Describe(ModuleCache& modules, std::uint64_t shown, int module, TraceLine& line) {
  if (module < 0) {
    line.ModuleName = "???";
    return;
  }
  line.ModuleName = modules.Module(module).Name;
  const auto tables = modules.Tables(module);
  if (const TMfSegment* unit = tables->FindSegment(shown)) line.UnitName = unit->UnitName;
  line.Line = tables->FindLine(shown);
  // A header's inlined code: its line counts in the header, which is named instead.
  if (std::string file = tables->FindLineFile(shown); !file.empty()) line.UnitName = std::move(file);
  if (const TMfPublic* function = tables->FindPublic(shown)) line.FunctionName = ReadableName(function->Name);
}

// What a caller left at 0: `caller` is the return address into it, `own` the stack position
// of the function it called.
void FillDefaults(std::uint64_t& startAddress, std::uint64_t& stackPointer, std::uint64_t& stackEnd,
                  std::uint64_t caller, std::uint64_t own) {
  if (startAddress == 0) startAddress = caller;
  if (stackPointer == 0) stackPointer = own;
  if (stackEnd == 0) stackEnd = CurrentStackEnd();
}

std::uint64_t OwnStackPosition() {
  std::uint64_t sp;
  asm volatile("mov %%rsp, %0" : "=r"(sp));
  return sp;
}

}  // namespace

__attribute__((noinline)) std::vector<TraceLine> WalkStack(const CodeReader& memory, std::uint64_t startAddress,
                                                           std::uint64_t stackPointer, std::uint64_t stackEnd,
                                                           ModuleCache& modules, std::uint64_t creationAddress,
                                                           const std::function<void(int)>& progress,
                                                           std::uint64_t framePointer, std::uint64_t startStackPointer) {
  FillDefaults(startAddress, stackPointer, stackEnd, reinterpret_cast<std::uint64_t>(__builtin_return_address(0)),
               OwnStackPosition());
  auto report = [&](int permille) {
    if (progress) progress(permille);
  };
  const char* phase = "CollectPossibleStackItems";
  try {
    std::vector<WalkItem> items;
    std::vector<ItemInfo> info;
    std::map<std::uint64_t, int> bySlot;
    std::vector<StackCandidate> candidates = CollectReturnAddresses(memory, stackPointer, stackEnd, modules, report);
    DropValuesInsideFrames(memory, modules, startAddress, stackPointer, framePointer, candidates,
                           [&] { report(25); }, startStackPointer);
    for (const auto& c : candidates) {
      WalkItem item;
      item.Slot = c.Slot;
      item.Address = c.Address;
      // The place a signal interrupted is known for sure, as the start address is.
      item.Given = item.Certain = c.SignalFrame;

      // A frame that keeps a frame pointer saves its caller's just below the return
      // address; it points 8 bytes below the caller's own return address slot.
      std::uint64_t saved = 0;
      if (c.Slot >= 8 && memory.Read(c.Slot - 8, &saved, 8) == 8)
        if (auto outer = bySlot.find(saved + 8); outer != bySlot.end()) item.FramePrev = outer->second;
      bySlot[c.Slot] = static_cast<int>(items.size());
      items.push_back(item);
      info.push_back({c.ModuleIndex, c.Call, c.Unwound});
    }
    if (startAddress != 0) {
      WalkItem start;
      start.Address = startAddress;
      start.Given = start.Certain = true;
      items.push_back(start);
      info.push_back({modules.FindCode(startAddress), CallSite{}});
    }

    report(25);

    phase = "FormatEbpFrameChains";
    FormFrameChains(items);
    // A level the frames were followed to from known registers is as sure as the start.
    for (std::size_t i = 0; i < items.size(); ++i)
      if (info[i].Unwound) items[i].Certain = true;

    phase = "RemoveRecursiveStackAreas";
    // A given address is no return address: a stack value that happens to equal it (the
    // start address passed as an argument) is no twin of it, and folding never drops it.
    // Values no code address can have stand for it.
    std::vector<std::uint64_t> addresses;
    for (const auto& item : items)
      addresses.push_back(item.Given ? ~static_cast<std::uint64_t>(addresses.size()) : item.Address);
    std::vector<bool> removed;
    FoldRecursion(addresses, removed);
    for (std::size_t i = 0; i < items.size(); ++i) items[i].Removed = removed[i];

    phase = "InDeepChecks";
    std::vector<CallLink> links;
    const int n = static_cast<int>(items.size());
    auto lineAt = [&](int module, std::uint64_t address) {
      return module >= 0 ? modules.Tables(module)->FindLine(address) : 0;
    };
    for (int i = 0; i < n; ++i) {
      report(25 + 625 * i / n);
      if (items[i].Removed || items[i].Given) continue;
      const std::uint64_t address = items[i].Address;
      const int module = info[i].Module;
      std::uint64_t target = 0;
      if (module >= 0)
        if (const TFunctionInfo* caller = modules.FunctionAround(memory, module, address - 1))
          if (const FarCall* call = caller->CallReturningTo(address)) target = call->Target;
      if (target == 0) target = info[i].Call.Target;
      const TFunctionInfo* called = target ? modules.FunctionAt(memory, target) : nullptr;
      const bool anywhere = !called || JumpsAnywhere(memory, modules, called);
      for (int j = i + 1; j < n; ++j) {
        if (items[j].Removed) continue;
        if (called && Reaches(memory, modules, called, items[j].Address, items[j].Given)) {
          links.push_back({i, j, true, 0});
        } else if (anywhere) {
          // A call through a register or memory could have gone anywhere: a weak link,
          // stronger where both ends have source lines.
          const int inner = info[j].Module;
          int weight = -1;
          const std::uint64_t innerShown = items[j].Given ? items[j].Address : info[j].Call.CallAddress;
          if (inner >= 0 && lineAt(module, info[i].Call.CallAddress) > 0 && lineAt(inner, innerShown) > 0)
            weight = 1024;
          else if (inner >= 0 && module >= 0 && modules.Tables(module)->Valid)
            weight = 256;
          links.push_back({i, j, false, weight});
        }
        if (items[j].Certain) break;  // links reach up to the next anchor
      }
    }

    phase = "RealizeOptimalLinkChains";
    RealizeLinkChains(items, links);
    report(1000);

    phase = "RemoveRecursiveAreas (2)";
    for (std::size_t i = 0; i < items.size(); ++i) removed[i] = items[i].Removed;
    FoldRecursion(addresses, removed);

    phase = "FillFinalOutput";
    std::vector<TraceLine> lines;
    auto describe = [&](std::uint64_t shown, int module, TraceLine& line) { Describe(modules, shown, module, line); };
    if (creationAddress != 0) {
      TraceLine creation;
      creation.Creation = true;
      creation.ShownAddress = creationAddress;
      describe(creationAddress, modules.FindCode(creationAddress), creation);
      lines.push_back(creation);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      TraceLine line;
      line.Removed = removed[i];
      line.Given = items[i].Given;
      line.Unwound = info[i].Unwound;
      line.Address = items[i].Address;
      line.ShownAddress = items[i].Given ? items[i].Address : info[i].Call.CallAddress;
      if (!line.Removed) describe(line.ShownAddress, info[i].Module, line);
      lines.push_back(line);
    }

    return lines;
  } catch (const std::exception&) {
    throw QelException(phase);
  }
}

__attribute__((noinline)) std::string StackTrace(const CodeReader& memory, std::uint64_t startAddress,
                                                 std::uint64_t stackPointer, std::uint64_t stackEnd,
                                                 ModuleCache& modules, std::uint64_t creationAddress,
                                                 const std::function<void(int)>& progress,
                                                 std::uint64_t framePointer, std::uint64_t startStackPointer) {
  FillDefaults(startAddress, stackPointer, stackEnd, reinterpret_cast<std::uint64_t>(__builtin_return_address(0)),
               OwnStackPosition());
  std::string phase;
  try {
    auto lines = WalkStack(memory, startAddress, stackPointer, stackEnd, modules, creationAddress, progress, framePointer,
                           startStackPointer);
    phase = "ComposeResult";
    return ComposeTrace(lines);
  } catch (const QelException& failed) {
    phase = failed.Message();
  } catch (const std::exception&) {
  }
  return "Internal error in qelStackTrace. " + phase;
}

std::optional<InterruptedContext> SignalFrameToOtherStack(const CodeReader& memory, std::uint64_t stackPointer,
                                                          std::uint64_t stackEnd, ModuleCache& modules) {
  stackPointer = (stackPointer + 7) & ~std::uint64_t{7};
  for (std::uint64_t slot = (stackEnd & ~std::uint64_t{7}); slot > stackPointer;) {
    slot -= 8;
    std::uint64_t value = 0;
    if (memory.Read(slot, &value, 8) != 8) break;
    if (value < 16 || modules.FindCode(value) < 0) continue;
    InterruptedContext c;
    c.Slot = slot;
    c.Ip = InterruptedBySignal(memory, slot, value, &c.Sp, &c.Bp);
    if (c.Ip != 0 && c.Sp != 0 && (c.Sp < stackPointer || c.Sp >= stackEnd)) return c;
  }
  return std::nullopt;
}

std::vector<TraceLine> CallLines(const CodeReader& memory, const std::vector<std::uint64_t>& returnAddresses,
                                 ModuleCache& modules, std::uint64_t creationAddress) {
  std::vector<TraceLine> innerFirst;
  for (const std::uint64_t address : returnAddresses) {
    if (address == 0) continue;
    TraceLine line;
    line.Given = true;  // a frame the unwinder followed: shown even without a name
    // A call to a function that does not return (the throw itself) may be the last
    // instruction of its function: the call, not the return address, names the caller.
    const auto call = CallBefore(memory, address);
    line.ShownAddress = call ? call->CallAddress : address - 1;
    Describe(modules, line.ShownAddress, modules.FindCode(line.ShownAddress), line);
    innerFirst.push_back(line);
    if (line.FunctionName == "main") break;  // what lies further out is the C library's start
  }
  std::vector<TraceLine> lines;
  if (creationAddress != 0) {
    TraceLine creation;
    creation.Creation = true;
    creation.ShownAddress = creationAddress;
    Describe(modules, creationAddress, modules.FindCode(creationAddress), creation);
    lines.push_back(creation);
  }
  lines.insert(lines.end(), innerFirst.rbegin(), innerFirst.rend());
  return lines;
}

}  // namespace velmora::qel
