#include "crashreport/QelStackTrace.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>

using namespace velmora::qel;
using velmora::qel::test::Bytes;

namespace {

struct CallCase {
  const char* name;
  const char* before;  // the bytes that end at the return address
  bool isCall;
  std::uint64_t callAddress, target;
};

TEST(QelStackTrace, CallBeforeAReturnAddress) {
  // The return address is 0x2000; the bytes given end there.
  const CallCase cases[] = {
      {"direct call", "90 90 90 e8 10 00 00 00", true, 0x2000 - 5, 0x2010},
      {"call through a register", "90 90 90 90 ff d0", true, 0x2000 - 2, 0},
      {"call through an extended register", "90 90 90 41 ff d2", true, 0x2000 - 3, 0},
      {"call through a pointer slot", "90 ff 15 00 01 00 00", true, 0x2000 - 6, 0},
      {"call through a frame slot", "90 90 ff 54 24 08", true, 0x2000 - 4, 0},
      {"call through a table with 32-bit displacement", "90 ff 94 c5 00 10 00 00", true, 0x2000 - 7, 0},
      {"a jump is no call", "90 90 90 e9 10 00 00 00", false, 0, 0},
      {"plain code", "48 89 e5 48 83 ec 10", false, 0, 0},
  };
  for (const auto& c : cases) {
    auto bytes = Bytes(c.before);
    const std::uint64_t base = 0x2000 - bytes.size();
    BufferReader reader(base, bytes.data(), bytes.size());
    auto site = CallBefore(reader, 0x2000);
    ASSERT_EQ(site.has_value(), c.isCall) << c.name;
    if (!site) continue;
    EXPECT_EQ(site->CallAddress, c.callAddress) << c.name;
    EXPECT_EQ(site->Target, c.target) << c.name;
    EXPECT_EQ(site->ReturnAddress, 0x2000u) << c.name;
  }
}

TEST(QelStackTrace, NothingReadableBeforeTheAddress) {
  std::uint8_t code[] = {0xC3};
  BufferReader reader(0x2000, code, 1);
  EXPECT_FALSE(CallBefore(reader, 0x2000).has_value());
  EXPECT_FALSE(CallBefore(ProcessReader(), 16).has_value());
}

// A known chain of three calls; the innermost level scans its own stack.
struct Walk {
  std::vector<StackCandidate> candidates;
  std::uint64_t returnInto1 = 0, returnInto2 = 0;
  std::uint64_t dataValue = 0;
  std::uint64_t lookalike = 0;  // a code address with call-like bytes before it that no call returns to
};

// Searches this program's functions for an address that has the bytes of a call form
// before it although no call of its function returns there (the bytes are the tail of a
// longer instruction).
std::uint64_t FindLookalike() {
  ModuleCache modules;
  const int own = modules.FindCode(reinterpret_cast<std::uint64_t>(&FindLookalike));
  if (own < 0) return 0;
  const ModuleInfo& module = modules.Module(own);
  ProcessReader memory;
  for (const auto& symbol : modules.Symbols(own).Symbols()) {
    if (symbol.Size < 16) continue;
    const std::uint64_t begin = module.Bias + symbol.Address;
    const FunctionInfo* function = modules.FunctionAround(memory, own, begin);
    if (!function || !function->IsValid) continue;
    // Only functions that jump nowhere else, so no other code could make the call.
    const bool jumpsOut = std::any_of(function->FarCalls.begin(), function->FarCalls.end(),
                                      [](const FarCall& c) { return !c.Call; });
    if (jumpsOut) continue;
    for (std::uint64_t v = begin + 8; v < begin + symbol.Size; ++v)
      if (function->Contains(v - 1) && !function->CallReturningTo(v) && CallBefore(memory, v)) return v;
  }
  return 0;
}

const char kConstantData[64] = "a constant in the read-only data, not code";

extern "C" __attribute__((noinline)) void WalkLevel3(Walk* walk) {
  walk->returnInto2 = reinterpret_cast<std::uint64_t>(__builtin_return_address(0));
  // A data address on this stack: in no module's code, so never a candidate.
  volatile std::uint64_t data = reinterpret_cast<std::uint64_t>(kConstantData) + 8;
  walk->dataValue = data;
  volatile std::uint64_t lookalike = walk->lookalike;
  (void)lookalike;
  std::uint64_t sp;
  asm volatile("mov %%rsp, %0" : "=r"(sp));
  ModuleCache modules;
  walk->candidates = CollectReturnAddresses(ProcessReader(), sp, CurrentStackEnd(), modules);
}

extern "C" __attribute__((noinline)) void WalkLevel2(Walk* walk) {
  walk->returnInto1 = reinterpret_cast<std::uint64_t>(__builtin_return_address(0));
  WalkLevel3(walk);
  asm volatile("" ::: "memory");  // no tail call: this frame stays on the stack
}

extern "C" __attribute__((noinline)) void WalkLevel1(Walk* walk) {
  WalkLevel2(walk);
  asm volatile("" ::: "memory");
}

TEST(QelStackTrace, CandidatesOfAKnownCallChain) {
  // On the heap: copies of the return addresses in a Walk on this stack would be
  // candidates too.
  auto heapWalk = std::make_unique<Walk>();
  Walk& walk = *heapWalk;
  walk.lookalike = FindLookalike();
  ASSERT_NE(walk.lookalike, 0u) << "no address with call-like bytes before it found";
  WalkLevel1(&walk);
  ASSERT_FALSE(walk.candidates.empty());
  auto find = [&](std::uint64_t address) {
    return std::find_if(walk.candidates.begin(), walk.candidates.end(),
                        [&](const StackCandidate& c) { return c.Address == address; });
  };
  auto into2 = find(walk.returnInto2), into1 = find(walk.returnInto1);
  ASSERT_NE(into2, walk.candidates.end());
  ASSERT_NE(into1, walk.candidates.end());
  // Scan order runs from the outer end inwards: the caller's return address comes first.
  EXPECT_LT(into1, into2);
  EXPECT_GT(into1->Slot, into2->Slot);
  // WalkLevel2 called WalkLevel3 directly: the call names its target.
  EXPECT_EQ(into2->Call.Target, reinterpret_cast<std::uint64_t>(&WalkLevel3));
  EXPECT_EQ(find(walk.dataValue), walk.candidates.end());
  // Call-like bytes alone do not make a return address when the function makes no such call.
  EXPECT_EQ(find(walk.lookalike), walk.candidates.end());
  for (std::size_t i = 1; i < walk.candidates.size(); ++i)
    EXPECT_GT(walk.candidates[i - 1].Slot, walk.candidates[i].Slot);
}

// Scans the stack from inside a comparison that libc's qsort calls.
std::vector<StackCandidate>* g_fromQsort = nullptr;

extern "C" int CompareAndScan(const void* a, const void* b) {
  if (g_fromQsort && g_fromQsort->empty()) {
    std::uint64_t sp;
    asm volatile("mov %%rsp, %0" : "=r"(sp));
    ModuleCache modules;
    *g_fromQsort = CollectReturnAddresses(ProcessReader(), sp, CurrentStackEnd(), modules);
  }
  return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}

TEST(QelStackTrace, AFrameInsideLibcIsACandidate) {
  std::vector<StackCandidate> candidates;
  g_fromQsort = &candidates;
  int values[] = {3, 1, 2};
  std::qsort(values, 3, sizeof(int), CompareAndScan);
  g_fromQsort = nullptr;
  ASSERT_FALSE(candidates.empty());
  ModuleCache modules;
  const bool inLibc = std::any_of(candidates.begin(), candidates.end(), [&](const StackCandidate& c) {
    const int module = modules.FindCode(c.Address);
    return module >= 0 && modules.Module(module).Name.rfind("libc.so", 0) == 0;
  });
  EXPECT_TRUE(inLibc) << "no return address into libc's qsort found";
}

struct FoldCase {
  const char* name;
  std::vector<std::uint64_t> addresses;  // outermost first
  std::vector<std::uint64_t> kept;
};

std::vector<std::uint64_t> Repeat(std::vector<std::uint64_t> block, int times, std::vector<std::uint64_t> before = {},
                                  std::vector<std::uint64_t> after = {}) {
  for (int i = 0; i < times; ++i) before.insert(before.end(), block.begin(), block.end());
  before.insert(before.end(), after.begin(), after.end());
  return before;
}

TEST(QelStackTrace, FoldRecursion) {
  const FoldCase cases[] = {
      {"three calls repeated ten times show once", Repeat({1, 2, 3}, 10), {1, 2, 3}},
      {"with frames outside the recursion kept", Repeat({1, 2, 3}, 10, {7, 8}, {9}), {7, 8, 1, 2, 3, 9}},
      {"a function calling itself", Repeat({5}, 6, {4}, {6}), {4, 5, 6}},
      {"no repetition", {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"a twin whose neighbours differ stays", {1, 2, 3, 9, 2, 3}, {1, 2, 3, 9, 2, 3}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<bool> removed;
    FoldRecursion(c.addresses, removed);
    std::vector<std::uint64_t> kept;
    for (std::size_t i = 0; i < c.addresses.size(); ++i)
      if (!removed[i]) kept.push_back(c.addresses[i]);
    EXPECT_EQ(kept, c.kept) << c.name;
  }
}

struct ComposeCase {
  const char* name;
  std::vector<TraceLine> items;  // scan order: outermost first
  const char* expected;
};

TEST(QelStackTrace, ComposeTrace) {
  const ComposeCase cases[] = {
      {"columns as wide as their widest entry, innermost first",
       {{false, false, 0x401000, "Duzev", "main", 12, "main"},
        {false, false, 0x7F0000001234, "libc.so.6", "", 0, "qsort"},
        {false, true, 0x402000, "Duzev", "AlbumFile", 1234, "ReadAlbum"}},
       "$000000402000 Duzev     AlbumFile 1234 ReadAlbum\n"
       "$7F0000001234 libc.so.6                qsort\n"
       "$000000401000 Duzev     main        12 main"},
      {"no line column when no item has a line",
       {{false, false, 0x401000, "Duzev", "", 0, "main"}, {false, true, 0x401100, "???", "", 0, ""}},
       "$00401100 ???    \n$00401000 Duzev  main"},
      {"removed items, nameless items and repeated addresses are left out",
       {{false, false, 0x401000, "Duzev", "", 0, "main"},
        {true, false, 0x401050, "Duzev", "", 0, "gone"},
        {false, false, 0x401060, "Duzev", "", 0, ""},
        {false, false, 0x401070, "Duzev", "", 0, "twice"},
        {false, true, 0x401070, "Duzev", "", 0, "twice"}},
       "$00401070 Duzev  twice\n$00401000 Duzev  main"},
      {"nothing to show", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ComposeTrace(c.items), c.expected) << c.name;
}

// A trace taken three calls deep in this thread.
extern "C" __attribute__((noinline)) void TraceLevel3(std::string* trace) {
  std::uint64_t sp;
  asm volatile("mov %%rsp, %0" : "=r"(sp));
  ModuleCache modules;
  *trace = StackTrace(ProcessReader(), reinterpret_cast<std::uint64_t>(&TraceLevel3), sp, CurrentStackEnd(), modules);
}

extern "C" __attribute__((noinline)) void TraceLevel2(std::string* trace) {
  TraceLevel3(trace);
  asm volatile("" ::: "memory");
}

extern "C" __attribute__((noinline)) void TraceLevel1(std::string* trace) {
  TraceLevel2(trace);
  asm volatile("" ::: "memory");
}

TEST(QelStackTrace, TraceOfAKnownCallChain) {
  auto trace = std::make_unique<std::string>();
  TraceLevel1(trace.get());
  const std::string& text = *trace;
  const auto at3 = text.find("TraceLevel3"), at2 = text.find("TraceLevel2"), at1 = text.find("TraceLevel1"),
             atTest = text.find("TraceOfAKnownCallChain");
  ASSERT_NE(at3, std::string::npos) << text;
  ASSERT_NE(at2, std::string::npos) << text;
  ASSERT_NE(at1, std::string::npos) << text;
  ASSERT_NE(atTest, std::string::npos) << "the test's own function, demangled\n" << text;
  EXPECT_LT(at3, at2);
  EXPECT_LT(at2, at1);
  EXPECT_LT(at1, atTest);
  EXPECT_EQ(text.rfind("$", 0), 0u);
  EXPECT_NE(text.find("QelStackTrace_tests"), std::string::npos);
}

TEST(QelStackTrace, ReadableNames) {
  EXPECT_EQ(ReadableName("_ZN7velmora3qel10StackTraceEv"), "velmora::qel::StackTrace()");
  EXPECT_EQ(ReadableName("main"), "main");
  EXPECT_EQ(ReadableName("_Znot a name"), "_Znot a name");
}

TEST(QelStackTrace, AnUnreadableStackGivesNothing) {
  ModuleCache modules;
  EXPECT_TRUE(CollectReturnAddresses(ProcessReader(), 0x1000, 0x3000, modules).empty());
  EXPECT_TRUE(CollectReturnAddresses(ProcessReader(), 0x3000, 0x1000, modules).empty());
}

}  // namespace
