#include "crashreport/QelStackTrace.h"

#include "TestHelpers.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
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
    const TFunctionInfo* function = modules.FunctionAround(memory, own, begin);
    if (!function || !function->IsValid) continue;
    // Only functions that jump nowhere else, so no other code could make the call.
    const bool jumpsOut = std::any_of(function->FarCalls.begin(), function->FarCalls.end(),
                                      [](const FarCall& c) { return !c.Call; });
    if (jumpsOut) continue;
    for (std::uint64_t v = begin + 8; v < begin + symbol.Size; ++v)
      if (function->Contains(v - 1) && !function->MakesCallReturningTo(v) && CallBefore(memory, v)) return v;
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

// Through a pointer the compiler cannot see through: a call through a register, whose
// return address must be confirmed as well as a direct call's.
void (*volatile g_level2)(Walk*) = WalkLevel2;

extern "C" __attribute__((noinline)) void WalkLevel1(Walk* walk) {
  g_level2(walk);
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

struct ChainCase {
  const char* name;
  std::vector<int> framePrev;  // per item, outermost first
  std::vector<bool> given;
  std::vector<bool> certain;   // expected
  std::vector<int> frameNext;  // expected
};

TEST(QelStackTrace, FrameChains) {
  const ChainCase cases[] = {
      {"a chain of three is kept", {-1, 0, 1}, {false, false, false}, {true, true, true}, {1, 2, -1}},
      {"a chain of two is too short", {-1, 0}, {false, false}, {false, false}, {-1, -1}},
      {"only the outermost chain is kept",
       {-1, 0, 1, -1, 3, 4},
       {false, false, false, false, false, false},
       {true, true, true, false, false, false},
       {1, 2, -1, -1, -1, -1}},
      {"of two frames naming one, the longer chain stays",
       {-1, 0, 0, 2},
       {false, false, false, false},
       {true, false, true, true},
       {2, -1, 3, -1}},
      {"behind a short outermost chain the rest is dropped too; a given item stays certain",
       {-1, 0, -1, -1, 3, 4},
       {false, false, false, false, true, false},
       {false, false, false, false, true, false},
       {-1, -1, -1, -1, -1, -1}},
      {"a frame pointer naming an inner item is no link", {1, -1, 1}, {false, false, false}, {false, false, false}, {-1, -1, -1}},
  };
  for (const auto& c : cases) {
    std::vector<WalkItem> items(c.framePrev.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      items[i].FramePrev = c.framePrev[i];
      items[i].Given = items[i].Certain = c.given[i];
    }
    FormFrameChains(items);
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].Certain, c.certain[i]) << c.name << ", item " << i;
      EXPECT_EQ(items[i].FrameNext, c.frameNext[i]) << c.name << ", item " << i;
    }
  }
}

struct RealizeCase {
  const char* name;
  std::vector<bool> certain;  // per item, outermost first
  std::vector<CallLink> links;
  std::vector<int> removed;  // expected
};

CallLink F(int outer, int inner) { return {outer, inner, true, 0}; }
CallLink Open(int outer, int inner, int weight) { return {outer, inner, false, weight}; }

TEST(QelStackTrace, LinkChains) {
  const RealizeCase cases[] = {
      {"a chain of calls between two anchors drops a stray value",
       {true, false, false, false, true},
       {F(0, 1), F(1, 3), F(3, 4), Open(0, 2, -1)},
       {2}},
      {"a chain that joins the anchors wins over a longer one that does not",
       {true, false, false, true},
       {F(0, 1), F(1, 2), F(0, 3)},
       {1, 2}},
      {"where no chain joins the anchors, both ends keep theirs",
       {true, false, false, false, true},
       {F(0, 1), F(3, 4)},
       {2}},
      {"from the outermost anchor to the outer end", {false, false, false, true}, {F(0, 1), F(1, 3)}, {2}},
      {"of equal chains the first found stays", {true, false, false, true}, {F(0, 1), F(0, 2), F(1, 3), F(2, 3)}, {2}},
      {"calls to known functions weigh more than calls through pointers",
       {true, false, false, true},
       {Open(0, 1, 1024), Open(1, 3, 1024), F(0, 2), F(2, 3)},
       {1}},
      {"neighbouring anchors keep everything", {true, true, true}, {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<WalkItem> items(c.certain.size());
    for (std::size_t i = 0; i < items.size(); ++i) items[i].Certain = c.certain[i];
    RealizeLinkChains(items, c.links);
    std::vector<int> removed;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].Removed) removed.push_back(static_cast<int>(i));
    EXPECT_EQ(removed, c.removed) << c.name;
  }
}

extern "C" __attribute__((noinline)) int CreatedHere(int v) { return v * 7 + 3; }

TEST(QelStackTrace, TheCreationAddressIsTheLastLine) {
  std::uint64_t sp;
  asm volatile("mov %%rsp, %0" : "=r"(sp));
  ModuleCache modules;
  const auto here = reinterpret_cast<std::uint64_t>(&CreatedHere) + 1;
  const std::string text = StackTrace(ProcessReader(), here, sp, CurrentStackEnd(), modules, here + 1);
  const auto lastLine = text.substr(text.rfind('\n') + 1);
  EXPECT_NE(lastLine.find("CreatedHere"), std::string::npos) << text;
  EXPECT_NE(lastLine.find("QelStackTrace_test"), std::string::npos) << "its unit\n" << text;
  // A creation address without a function name is left out.
  const std::string without = StackTrace(ProcessReader(), here, sp, CurrentStackEnd(), modules, 0x10);
  EXPECT_EQ(without.find("???"), std::string::npos) << without;
  // The walk lists main and stops there: what lies further out is the C library's start.
  const std::string last = without.substr(without.rfind('\n') + 1);
  EXPECT_EQ(last.substr(last.size() - 5), " main") << without;
  EXPECT_EQ(without.find("_start"), std::string::npos) << without;
}

// Called with nothing but the module cache: the walk starts where it was called from.
extern "C" __attribute__((noinline)) void TraceFromHere(std::string* trace, std::vector<int>* progress) {
  ModuleCache modules;
  *trace = StackTrace(ProcessReader(), 0, 0, 0, modules, 0, [&](int permille) { progress->push_back(permille); });
  asm volatile("" ::: "memory");
}

TEST(QelStackTrace, DefaultsAndProgress) {
  std::string trace;
  std::vector<int> progress;
  TraceFromHere(&trace, &progress);
  // The first line is the caller: the place in TraceFromHere the walk returns to.
  EXPECT_NE(trace.substr(0, trace.find('\n')).find("TraceFromHere"), std::string::npos) << trace;
  EXPECT_NE(trace.find("DefaultsAndProgress"), std::string::npos) << trace;
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 25);
  EXPECT_EQ(progress.back(), 1000);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

// A stack held in a buffer, with the code read from this process.
class FakeStack : public CodeReader {
 public:
  FakeStack(std::uint64_t base, std::vector<std::uint64_t> values) : base_(base), values_(std::move(values)) {}
  std::size_t Read(std::uint64_t address, void* buffer, std::size_t size) const override {
    const std::uint64_t end = base_ + 8 * values_.size();
    if (address >= base_ && address < end) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, end - address));
      std::memcpy(buffer, reinterpret_cast<const char*>(values_.data()) + (address - base_), n);
      return n;
    }
    return ProcessReader().Read(address, buffer, size);
  }

 private:
  std::uint64_t base_;
  std::vector<std::uint64_t> values_;
};

std::uint64_t g_returnIntoCaller = 0;

extern "C" __attribute__((noinline)) void NoteReturn() {
  g_returnIntoCaller = reinterpret_cast<std::uint64_t>(__builtin_return_address(0));
}

extern "C" __attribute__((noinline)) void CallsNoteReturn() {
  NoteReturn();
  asm volatile("" ::: "memory");
}

TEST(QelStackTrace, TheStartAddressIsNeverFoldedAway) {
  // The start address stands on the stack as well (passed as an argument, say) and looks
  // like a return address there: the trace still begins at the start address.
  CallsNoteReturn();
  const std::uint64_t start = g_returnIntoCaller;
  ASSERT_NE(start, 0u);
  const std::uint64_t base = 0x10000000;
  FakeStack stack(base, {start});
  ModuleCache modules;
  const auto lines = WalkStack(stack, start, base, base + 8, modules);
  const auto shown = ShownLines(lines);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front()->ShownAddress, start);
  EXPECT_TRUE(shown.front()->Given);
  EXPECT_EQ(shown.front()->FunctionName, "CallsNoteReturn");
  // The slot holding the same return address is that same level: listed once.
  EXPECT_EQ(shown.size(), 1u) << ComposeTrace(lines);
}

// Functions whose frames the call frame information describes, as compilers write it:
// FrameInner keeps 32 bytes (a push and "sub $24, %rsp") above its call; FrameOuter calls
// FrameInner and FrameEarly; FrameEarly makes its first call before its frame grows (a
// shrink-wrapped prologue, whose entry alone tells the wrong size at that call); FrameStale's
// return address is what an earlier call would have left in a frame; FramePointer measures
// its frame from the frame pointer and realigns the stack (as instrumented code does), so its
// frame's size at a call is not a constant.
extern "C" void FrameInner();
extern "C" void FrameOuter();
extern "C" void FrameStale();
extern "C" void FrameEarly();
extern "C" void FramePointer();
extern "C" char FrameInnerCall[], FrameInnerReturn[], FrameOuterReturn[], FrameOuterReturn2[], FrameStaleReturn[],
    FrameEarlyReturn[], FrameEarlyLate[], FramePointerReturn[], FrameNoRule[];
asm(R"(
  .text
  .globl FrameTarget
  .type FrameTarget,@function
FrameTarget:
  .cfi_startproc
  ret
  .cfi_endproc
  .size FrameTarget, .-FrameTarget
  .globl FrameInner
  .type FrameInner,@function
FrameInner:
  .cfi_startproc
  push %rbx
  .cfi_adjust_cfa_offset 8
  sub $24, %rsp
  .cfi_adjust_cfa_offset 24
  .globl FrameInnerCall
FrameInnerCall:
  call FrameTarget
  .globl FrameInnerReturn
FrameInnerReturn:
  add $24, %rsp
  .cfi_adjust_cfa_offset -24
  pop %rbx
  .cfi_adjust_cfa_offset -8
  ret
  .cfi_endproc
  .size FrameInner, .-FrameInner
  .globl FrameOuter
  .type FrameOuter,@function
FrameOuter:
  .cfi_startproc
  push %rbp
  .cfi_adjust_cfa_offset 8
  call FrameInner
  .globl FrameOuterReturn
FrameOuterReturn:
  call FrameEarly
  .globl FrameOuterReturn2
FrameOuterReturn2:
  pop %rbp
  .cfi_adjust_cfa_offset -8
  ret
  .cfi_endproc
  .size FrameOuter, .-FrameOuter
  .globl FrameStale
  .type FrameStale,@function
FrameStale:
  .cfi_startproc
  push %rbp
  .cfi_adjust_cfa_offset 8
  call FrameTarget
  .globl FrameStaleReturn
FrameStaleReturn:
  pop %rbp
  .cfi_adjust_cfa_offset -8
  ret
  .cfi_endproc
  .size FrameStale, .-FrameStale
  .globl FrameEarly
  .type FrameEarly,@function
FrameEarly:
  .cfi_startproc
  test %edi, %edi
  jne 1f
  call FrameTarget
  .globl FrameEarlyReturn
FrameEarlyReturn:
  ret
1:
  push %rbx
  .cfi_adjust_cfa_offset 8
  sub $40, %rsp
  .cfi_adjust_cfa_offset 40
  .globl FrameEarlyLate
FrameEarlyLate:
  call FrameTarget
  add $40, %rsp
  .cfi_adjust_cfa_offset -40
  pop %rbx
  .cfi_adjust_cfa_offset -8
  ret
  .cfi_endproc
  .size FrameEarly, .-FrameEarly
  .globl FramePointer
  .type FramePointer,@function
FramePointer:
  .cfi_startproc
  push %rbp
  .cfi_def_cfa_offset 16
  .cfi_offset %rbp, -16
  mov %rsp, %rbp
  .cfi_def_cfa_register %rbp
  and $-32, %rsp
  sub $64, %rsp
  call FrameTarget
  .globl FramePointerReturn
FramePointerReturn:
  leave
  .cfi_def_cfa %rsp, 8
  ret
  .cfi_endproc
  .size FramePointer, .-FramePointer
  .globl FrameNoRule
  .type FrameNoRule,@function
FrameNoRule:
  ret
  .size FrameNoRule, .-FrameNoRule
)");

std::uint64_t Address(const void* p) { return reinterpret_cast<std::uint64_t>(p); }
std::uint64_t Address(void (*f)()) { return reinterpret_cast<std::uint64_t>(f); }

TEST(QelStackTrace, FrameRulesFromTheCallFrameInformation) {
  ModuleCache modules;
  const ProcessReader memory;
  const int module = modules.FindCode(Address(FrameInner));
  ASSERT_GE(module, 0);
  const std::uint64_t index = modules.Module(module).EhFrameHdr;
  ASSERT_NE(index, 0u);
  struct Case {
    const char* Name;
    std::uint64_t Pc;
    std::optional<CfaRule> Expected;
  } cases[] = {
      {"AtTheEntry", Address(FrameInner), CfaRule{kDwarfRsp, 8}},
      {"AfterPushAndSub", Address(FrameInnerCall), CfaRule{kDwarfRsp, 40}},
      {"InTheCallBeforeTheReturnAddress", Address(FrameInnerReturn) - 1, CfaRule{kDwarfRsp, 40}},
      {"AfterTheEpilogue", Address(FrameInnerReturn) + 5, CfaRule{kDwarfRsp, 8}},
      {"EarlyCallOfAShrinkWrappedFunction", Address(FrameEarlyReturn) - 1, CfaRule{kDwarfRsp, 8}},
      {"LateCallOfAShrinkWrappedFunction", Address(FrameEarlyLate), CfaRule{kDwarfRsp, 56}},
      {"MeasuredFromTheFramePointer", Address(FramePointerReturn) - 1, CfaRule{kDwarfRbp, 16}},
      {"CodeWithoutFrameInformation", Address(FrameNoRule), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto rule = CfaRuleAt(memory, index, c.Pc);
    ASSERT_EQ(rule.has_value(), c.Expected.has_value()) << c.Name;
    if (!rule) continue;
    EXPECT_EQ(rule->Register, c.Expected->Register) << c.Name;
    EXPECT_EQ(rule->Offset, c.Expected->Offset) << c.Name;
  }
}

// readelf's interpreted frame tables ("readelf -wF"): for each FDE its range and rows (the
// row's first address and CFA text, "rsp+8", "rbp+16", "exp").
struct ReadelfFde {
  std::uint64_t Begin = 0, End = 0;
  std::string Initial;  // the CIE's rule, in force where the FDE's own rows do not say
  std::vector<std::pair<std::uint64_t, std::string>> Rows;
};

std::vector<ReadelfFde> ReadelfFrames(const std::string& file) {
  std::vector<ReadelfFde> fdes;
  std::map<std::uint64_t, std::string> cieRules;  // a CIE's initial CFA, for FDEs without rows
  std::istringstream in(velmora::qel::test::ToolOutput("readelf -wF '" + file + "' 2>/dev/null"));
  std::string line;
  std::uint64_t cie = 0;
  bool inCie = false;
  auto isRow = [](const std::string& l) {
    return l.size() > 17 && l[16] == ' ' && std::all_of(l.begin(), l.begin() + 16, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  };
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string offset, length, id, kind;
    if (isRow(line)) {
      std::istringstream row(line);
      std::string loc, cfa;
      row >> loc >> cfa;
      if (inCie) {
        cieRules[cie] = cfa;
      } else if (!fdes.empty()) {
        fdes.back().Rows.push_back({std::stoull(loc, nullptr, 16), cfa});
      }
      continue;
    }
    if (!(words >> offset >> length >> id >> kind)) continue;
    if (kind == "CIE") {
      cie = std::stoull(offset, nullptr, 16);
      inCie = true;
    } else if (kind == "FDE") {
      std::string cieField, pcField;
      words >> cieField >> pcField;
      ReadelfFde fde;
      const auto dots = pcField.find("..");
      fde.Begin = std::stoull(pcField.substr(3, dots - 3), nullptr, 16);
      fde.End = std::stoull(pcField.substr(dots + 2), nullptr, 16);
      const auto rule = cieRules.find(std::stoull(cieField.substr(4), nullptr, 16));
      if (rule != cieRules.end()) fde.Initial = rule->second;
      fdes.push_back(fde);
      inCie = false;
    }
  }
  return fdes;
}

TEST(QelStackTrace, FrameRulesAgreeWithReadelf) {
  // The C library and Qt's core, as loaded in this process: 2,000 addresses each, spread
  // over their functions.
  const ProcessReader memory;
  int checked = 0;
  for (const char* library : {"libc.so", "libQt6Core.so"}) {
    const ModuleInfo* module = nullptr;
    const std::vector<ModuleInfo> all = ListModules();
    for (const auto& m : all)
      if (m.Name.rfind(library, 0) == 0) module = &m;
    ASSERT_NE(module, nullptr) << library;
    ASSERT_NE(module->EhFrameHdr, 0u) << library;
    const auto fdes = ReadelfFrames(module->FileName);
    ASSERT_GT(fdes.size(), 100u) << library;
    int mismatches = 0;
    for (std::size_t i = 0; i < 2000; ++i) {
      const ReadelfFde& fde = fdes[i * 7919 % fdes.size()];
      if (fde.End <= fde.Begin) continue;
      const std::uint64_t pc = fde.Begin + (i * 104729) % (fde.End - fde.Begin);
      std::string expected = fde.Initial;
      for (const auto& [loc, cfa] : fde.Rows)
        if (loc <= pc) expected = cfa;
      if (expected.rfind("rsp+", 0) != 0 && expected.rfind("rbp+", 0) != 0) expected = "none";
      const auto rule = CfaRuleAt(memory, module->EhFrameHdr, module->Bias + pc);
      std::string ours = "none";
      if (rule && (rule->Register == kDwarfRsp || rule->Register == kDwarfRbp))
        ours = std::string(rule->Register == kDwarfRsp ? "rsp+" : "rbp+") + std::to_string(rule->Offset);
      if (ours != expected && ++mismatches <= 10)
        ADD_FAILURE() << library << " " << std::hex << pc << ": " << ours << " / " << expected;
      ++checked;
    }
    EXPECT_EQ(mismatches, 0) << library;
  }
  EXPECT_GT(checked, 3000);
}

TEST(QelStackTrace, DamagedFrameInformationGivesNoRule) {
  struct Case {
    const char* Name;
    const char* Hex;
  } cases[] = {
      {"WrongVersion", "02 1b 03 3b 00 00 00 00 01 00 00 00"},
      {"NoTable", "01 1b 03 ff 00 00 00 00 01 00 00 00"},
      {"TableBeyondTheData", "01 1b 03 3b 00 00 00 00 ff ff ff 00"},
      {"EntryPointingNowhere", "01 1b 03 3b 00 00 00 00 01 00 00 00 10 00 00 00 00 00 00 70"},
      {"EntryPointingAtItself", "01 1b 03 3b 00 00 00 00 01 00 00 00 10 00 00 00 00 00 00 00"},
      {"Truncated", "01 1b"},
  };
  for (const auto& c : cases) {
    const auto bytes = Bytes(c.Hex);
    const BufferReader memory(0x100000, bytes.data(), bytes.size());
    EXPECT_FALSE(CfaRuleAt(memory, 0x100000, 0x100010).has_value()) << c.Name;
    EXPECT_FALSE(CfaRuleAt(memory, 0x100000, 0).has_value()) << c.Name;
  }
}

TEST(QelStackTrace, ValuesInsideAKnownFrameAreStale) {
  const auto inner = Address(FrameInnerReturn);
  const auto outer = Address(FrameOuterReturn);
  const auto outer2 = Address(FrameOuterReturn2);
  const auto stale = Address(FrameStaleReturn);
  const auto early = Address(FrameEarlyReturn);
  const auto pointer = Address(FramePointerReturn);
  const std::uint64_t base = 0x10000000;
  struct Case {
    const char* Name;
    std::vector<std::uint64_t> Stack;  // from the inner end; the walk starts one slot in
    std::uint64_t Start;               // where the thread stands, 0 when not given
    std::vector<std::uint64_t> Kept;   // their values, outermost first
  } cases[] = {
      // FrameInner's frame: its caller's return address 8 + 32 bytes above its own.
      {"StaleValuesInsideTheFrame", {0, inner, stale, stale, stale, stale, outer}, 0, {outer, inner}},
      {"NothingBetween", {0, inner, 0, 0, 0, 0, outer}, 0, {outer, inner}},
      // Where the frame should end there is no return address: nothing is judged.
      {"FrameEndUnconfirmed", {0, inner, stale, outer}, 0, {outer, stale, inner}},
      // At its early call FrameEarly has no frame yet: its caller's return address lies right
      // above, and what lies further out belongs to the caller's frame, not to FrameEarly's.
      {"CallBeforeTheFrameGrows", {0, early, outer2, 0, 0, 0, 0, stale}, 0, {stale, outer2, early}},
      // A frame measured from the frame pointer has no size here: the chains judge it.
      {"FrameMeasuredFromTheFramePointer", {0, pointer, stale, 0, 0, 0, 0, 0, 0, 0, 0, 0, outer}, 0,
       {outer, stale, pointer}},
      // The start address in FrameInner at its call: the frame reaches 32 bytes up from the
      // stack pointer.
      {"InsideTheStartFrame", {0, stale, stale, stale, stale, outer}, Address(FrameInnerCall), {outer}},
      {"InsideTheStartFrameAlone", {0, stale, 0, 0, 0, outer}, Address(FrameInnerCall), {outer}},
      {"StartFrameEndUnconfirmed", {0, stale, 0, 0, 0, 0, outer}, Address(FrameInnerCall), {outer, stale}},
  };
  for (const auto& c : cases) {
    FakeStack stack(base, c.Stack);
    ModuleCache modules;
    auto candidates = CollectReturnAddresses(stack, base + 8, base + 8 * c.Stack.size(), modules);
    DropValuesInsideFrames(stack, modules, c.Start, base + 8, 0, candidates);
    std::vector<std::uint64_t> kept;
    for (const auto& k : candidates) kept.push_back(k.Address);
    EXPECT_EQ(kept, c.Kept) << c.Name;
  }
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

namespace {


struct Frame {
  std::string module;  // file name without folder
  std::string key;
};

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "libQt6Core.so.6.4.2" (the file the mapping names) and "libQt6Core.so.6" (the name
// the program loaded) are one library.
std::string LibraryName(const std::string& file) {
  const auto so = file.find(".so");
  return so == std::string::npos ? file : file.substr(0, so + 3);
}

// The frames of the walk the program wrote (innermost first), up to main.
std::vector<Frame> OurFrames(const std::string& file) {
  std::vector<Frame> frames;
  std::istringstream in(velmora::qel::test::ToolOutput("cat '" + file + "'"));
  std::string line;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    frames.push_back({LibraryName(line.substr(0, tab)), velmora::qel::test::NameKey(line.substr(tab + 1))});
    if (frames.back().key == "main") break;
  }
  return frames;
}

// gdb's frames of the thread that trapped, innermost first, up to main: one per real call
// level (a frame with inlined functions is named by the function they were inlined into),
// with the module from the process's mappings.
std::vector<Frame> GdbFrames(const std::string& output, const std::string& program) {
  struct Mapping {
    std::uint64_t start, end;
    std::string file;
  };
  std::vector<Mapping> mappings;
  std::vector<std::vector<std::string>> threads;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Thread ", 0) == 0) threads.emplace_back();
    if (line.rfind("#", 0) == 0) {
      if (threads.empty()) threads.emplace_back();
      threads.back().push_back(line);
      continue;
    }
    std::istringstream fields(line);
    std::string start, end, size, offset, file;
    if (fields >> start >> end >> size >> offset && start.rfind("0x", 0) == 0 && end.rfind("0x", 0) == 0) {
      fields >> std::ws;
      std::getline(fields, file);
      // Newer gdb puts the permissions before the file.
      if (file.size() > 5 && file[4] == ' ' && file.find('/') == 5) file.erase(0, 5);
      mappings.push_back({std::stoull(start, nullptr, 16), std::stoull(end, nullptr, 16), LibraryName(BaseName(file))});
    }
  }
  auto moduleOf = [&](std::uint64_t pc) {
    for (const auto& m : mappings)
      if (pc >= m.start && pc < m.end) return m.file;
    return std::string("?");
  };
  std::vector<Frame> frames;
  for (const auto& thread : threads) {
    if (thread.empty() || thread.front().find("WalkInnermost") == std::string::npos) continue;
    for (const auto& text : thread) {
      std::istringstream words(text);
      std::string number, first;
      words >> number >> first;
      const bool physical = first.rfind("0x", 0) == 0 || frames.empty();
      std::string rest;
      std::getline(words, rest);
      if (first.rfind("0x", 0) == 0) {
        rest = rest.substr(rest.find(" in ") + 4);
      } else {
        rest = first + rest;
      }
      if (rest.rfind("<signal handler called>", 0) == 0) {
        frames.push_back({"", "<signal>"});
        continue;
      }
      // "name (arguments) at file:line", "name(parameters) () from library", "?? ()".
      const std::string name = rest.substr(0, rest.find(" ("));
      const std::string module = first.rfind("0x", 0) == 0 ? moduleOf(std::stoull(first, nullptr, 16)) : program;
      if (physical) frames.push_back({module, velmora::qel::test::NameKey(name)});
      else frames.back().key = velmora::qel::test::NameKey(name);  // an inlined call: the outer function names the level
    }
    break;
  }
  std::vector<Frame> upToMain;
  for (const auto& f : frames) {
    upToMain.push_back(f);
    if (f.key == "main") break;
  }
  return upToMain;
}

// The keys of the frames in `module`, in order, recursions folded.
std::vector<std::string> KeysIn(const std::vector<Frame>& frames, const std::string& module) {
  std::vector<std::string> keys;
  for (const auto& f : frames)
    if (f.module == module && f.key != "??" && !f.key.empty()) keys.push_back(f.key);
  // Fold as the walker does: outermost first, names standing for addresses.
  std::vector<std::string> outerFirst(keys.rbegin(), keys.rend());
  std::map<std::string, std::uint64_t> ids;
  std::vector<std::uint64_t> idList;
  for (const auto& k : outerFirst) idList.push_back(ids.emplace(k, ids.size() + 1).first->second);
  std::vector<bool> removed;
  FoldRecursion(idList, removed);
  std::vector<std::string> folded;
  for (std::size_t i = outerFirst.size(); i-- > 0;)
    if (!removed[i]) folded.push_back(outerFirst[i]);
  return folded;
}

struct GdbCase {
  const char* program;
  const char* chain;
};

TEST(QelStackTrace, WalksAgreeWithGdb) {
  const GdbCase cases[] = {
      {WALK_TARGET_FP, "deep"},    {WALK_TARGET_NOFP, "deep"},   {WALK_TARGET_FP, "recursive"},
      {WALK_TARGET_NOFP, "recursive"}, {WALK_TARGET_FP, "signal"}, {WALK_TARGET_NOFP, "signal"},
      {WALK_TARGET_FP, "thread"},  {WALK_TARGET_NOFP, "thread"}, {WALK_TARGET_FP, "qt"},
      {WALK_TARGET_NOFP, "qt"},
  };
  velmora::test::TempFolder folder;
  // gdb runs each program to its trap, all at once (each takes a while to read the
  // debug information); a signal a chain raises is passed on to the program.
  std::string commands = "(";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string index = std::to_string(i);
    commands += std::string("timeout 600 gdb -batch -nx -ex 'set startup-with-shell off' ") +
                "-ex 'handle SIGUSR1 nostop noprint pass' -ex run -ex 'thread apply all bt' -ex 'info proc mappings' " +
                "--args '" + cases[i].program + "' " + cases[i].chain + " '" +
                folder.File(QString::fromStdString("trace" + index)).toStdString() + "' > '" +
                folder.File(QString::fromStdString("gdb" + index)).toStdString() + "' 2>&1 & ";
  }
  commands += "wait)";
  ASSERT_EQ(std::system(commands.c_str()), 0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const GdbCase& c = cases[i];
    const std::string name = std::string(BaseName(c.program)) + " " + c.chain;
    const std::string traceFile = folder.File(QString::fromStdString("trace" + std::to_string(i))).toStdString();
    const std::string output = velmora::qel::test::ToolOutput(
        "cat '" + folder.File(QString::fromStdString("gdb" + std::to_string(i))).toStdString() + "'");
    const std::string program = BaseName(c.program);
    const auto ours = OurFrames(traceFile);
    const auto gdb = GdbFrames(output, program);
    ASSERT_GE(gdb.size(), 3u) << name << "\n" << output;
    ASSERT_FALSE(ours.empty()) << name;
    std::string listing = name + "\nours:";
    for (const auto& f : ours) listing += " " + f.module + ":" + f.key;
    listing += "\ngdb:";
    for (const auto& f : gdb) listing += " " + f.module + ":" + f.key;
    // Every level of the program's own code, in order, recursions folded: the walk
    // neither drops nor invents one.
    EXPECT_EQ(KeysIn(ours, program), KeysIn(gdb, program)) << listing;
    // The levels in libraries that both name: Qt's event loop, glib's dispatch.
    for (const char* library : {"libQt6Core.so", "libglib-2.0.so", "libstdc++.so"})
      EXPECT_EQ(KeysIn(ours, library), KeysIn(gdb, library)) << library << "\n" << listing;
    EXPECT_EQ(ours.front().key, "WalkInnermost") << listing;
    if (std::string(c.chain) == "qt") {
      EXPECT_GE(KeysIn(ours, "libQt6Core.so").size(), 5u) << listing;
    }
    if (std::string(c.chain) == "signal") {
      // The level the signal interrupted stands where gdb has it, after the handler.
      EXPECT_EQ(KeysIn(ours, program), (std::vector<std::string>{"WalkInnermost", "WalkOnSignal", "WalkRaise", "main"}));
    }
  }
}

}  // namespace
