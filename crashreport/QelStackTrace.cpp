#include "crashreport/QelStackTrace.h"

#include "crashreport/QelStrings.h"

#include <cxxabi.h>
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <array>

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

const FunctionInfo* ModuleCache::FunctionAround(const CodeReader& memory, int index, std::uint64_t address) {
  const ModuleInfo& module = Module(index);
  const ElfSymbol* symbol = Symbols(index).FindPublic(address - module.Bias);
  if (!symbol || symbol->Size == 0) return nullptr;
  const std::uint64_t begin = module.Bias + symbol->Address;
  auto found = functions_.find(begin);
  if (found == functions_.end())
    found = functions_.emplace(begin, ParseFunction(memory, begin, begin, begin + symbol->Size)).first;
  return &found->second;
}

namespace {

// The function around the call (the byte before the return address: a call to a function
// that does not return may be a function's last instruction) must make a call returning
// there, itself or in code it jumps to (a part split off as cold code).
bool ConfirmedByFunction(const CodeReader& memory, ModuleCache& modules, int module, std::uint64_t value) {
  const FunctionInfo* function = modules.FunctionAround(memory, module, value - 1);
  if (!function) return true;  // no symbol says where the function is: the call form must do
  if (function->CallReturningTo(value)) return true;
  for (const auto& jump : function->FarCalls) {
    if (jump.Call || jump.Target == 0) continue;
    const int target = modules.FindCode(jump.Target);
    if (target < 0) continue;
    const FunctionInfo* next = modules.FunctionAround(memory, target, jump.Target);
    if (next && next->CallReturningTo(value)) return true;
  }
  return false;
}

}  // namespace

std::vector<StackCandidate> CollectReturnAddresses(const CodeReader& memory, std::uint64_t stackPointer,
                                                   std::uint64_t stackEnd, ModuleCache& modules) {
  std::vector<StackCandidate> out;
  stackPointer &= ~std::uint64_t{7};
  if (stackEnd <= stackPointer) return out;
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
      auto call = CallBefore(memory, value);
      if (!call || !ConfirmedByFunction(memory, modules, module, value)) continue;
      out.push_back({begin + 8 * i, value, module, *call});
    }
    end = begin;
  }
  return out;
}

void FoldRecursion(const std::vector<std::uint64_t>& addresses, std::vector<bool>& removed) {
  removed.resize(addresses.size(), false);
  // The n live items before index `at` (further out), nearest first.
  auto liveBefore = [&](std::size_t at, std::size_t n, std::vector<std::size_t>& out) {
    out.clear();
    for (std::size_t k = at; k-- > 0 && out.size() < n;)
      if (!removed[k]) out.push_back(k);
    return out.size() == n;
  };
  std::vector<std::size_t> innerBlock, outerBlock;
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = addresses.size(); i-- > 1;) {
      if (removed[i]) continue;
      std::size_t between = 0, j = i;
      bool found = false;
      while (j-- > 0) {
        if (removed[j]) continue;
        if (addresses[j] == addresses[i]) {
          found = true;
          break;
        }
        ++between;
      }
      if (!found) continue;
      if (!liveBefore(i, between, innerBlock) || !liveBefore(j, between, outerBlock)) continue;
      bool same = true;
      for (std::size_t k = 0; k < between && same; ++k) same = addresses[innerBlock[k]] == addresses[outerBlock[k]];
      if (!same) continue;
      // The inner repeat: everything after the outer twin up to and including item i.
      for (std::size_t k = j + 1; k <= i; ++k) removed[k] = true;
      changed = true;
      break;
    }
  }
}

std::string ComposeTrace(const std::vector<TraceLine>& items) {
  std::vector<const TraceLine*> shown;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const TraceLine& item = *it;
    if (item.Removed || (!item.Given && item.FunctionName.empty())) continue;
    if (!shown.empty() && shown.back()->ShownAddress == item.ShownAddress) continue;
    shown.push_back(&item);
  }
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

std::string StackTrace(const CodeReader& memory, std::uint64_t startAddress, std::uint64_t stackPointer,
                       std::uint64_t stackEnd, ModuleCache& modules) {
  const char* phase = "CollectPossibleStackItems";
  try {
    std::vector<StackCandidate> candidates = CollectReturnAddresses(memory, stackPointer, stackEnd, modules);
    std::vector<TraceLine> items;
    std::vector<std::uint64_t> addresses;
    for (const auto& c : candidates) {
      TraceLine line;
      line.ShownAddress = c.Call.CallAddress;
      items.push_back(line);
      addresses.push_back(c.Address);
    }
    if (startAddress != 0) {
      TraceLine start;
      start.Given = true;
      start.ShownAddress = startAddress;
      items.push_back(start);
      addresses.push_back(startAddress);
    }

    phase = "RemoveRecursiveStackAreas";
    std::vector<bool> removed;
    FoldRecursion(addresses, removed);

    phase = "FillFinalOutput";
    for (std::size_t i = 0; i < items.size(); ++i) {
      TraceLine& item = items[i];
      item.Removed = removed[i];
      if (item.Removed) continue;
      const int module = modules.FindCode(item.ShownAddress);
      if (module < 0) {
        item.ModuleName = "???";
        continue;
      }
      const ModuleInfo& info = modules.Module(module);
      item.ModuleName = info.Name;
      if (const ElfSymbol* symbol = modules.Symbols(module).FindPublic(item.ShownAddress - info.Bias))
        item.FunctionName = ReadableName(symbol->Name);
    }

    phase = "ComposeResult";
    return ComposeTrace(items);
  } catch (const std::exception&) {
    return std::string("Internal error in qelStackTrace. ") + phase;
  }
}

}  // namespace velmora::qel
