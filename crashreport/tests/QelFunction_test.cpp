#include "crashreport/QelDisAsm.h"
#include "crashreport/QelModules.h"

#include "FunctionShapes.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <vector>

using namespace velmora::qel;

namespace {

template <typename F>
std::uint64_t Address(F* f) {
  return reinterpret_cast<std::uint64_t>(reinterpret_cast<void*>(f));
}

struct Extent {
  std::uint64_t begin = 0, end = 0;
};

// The function's extent from its symbol (the test program exports its symbols).
template <typename F>
Extent ExtentOf(F* f) {
  Dl_info info{};
  void* entry = nullptr;
  void* address = reinterpret_cast<void*>(f);
  if (!dladdr1(address, &info, &entry, RTLD_DL_SYMENT) || !entry) return {};
  const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
  const auto begin = reinterpret_cast<std::uint64_t>(info.dli_saddr);
  return {begin, begin + symbol->st_size};
}

std::set<std::uint64_t> Targets(const TFunctionInfo& info, bool calls) {
  std::set<std::uint64_t> out;
  for (const auto& c : info.FarCalls)
    if (c.Call == calls) out.insert(c.Target);
  return out;
}

TEST(QelFunction, SwitchOverAJumpTableReachesEveryCase) {
  Extent e = ExtentOf(&ShapeSwitch);
  ASSERT_NE(e.begin, 0u);
  TFunctionInfo info = ParseFunction(ProcessReader(), e.begin, e.begin, e.end);
  ASSERT_TRUE(info.IsValid) << info.LastErrorStr;
  auto called = Targets(info, true);
  auto jumped = Targets(info, false);
  for (auto target : {Address(&ShapeCaseA), Address(&ShapeCaseB), Address(&ShapeCaseC), Address(&ShapeCaseD),
                      Address(&ShapeCaseE), Address(&ShapeCaseF), Address(&ShapeCaseG)})
    EXPECT_TRUE(called.count(target) || jumped.count(target)) << std::hex << target;
  EXPECT_TRUE(info.UnknownTargets.empty()) << "the table jump was not recognised";
  EXPECT_GE(info.CodeBegin, e.begin);
  EXPECT_LE(info.CodeBegin + info.CodeLen, e.end);
}

TEST(QelFunction, LoopWithCallsStaysInsideTheFunction) {
  (void)::getpid();  // resolves the PLT slot, as in a program that has run a while
  Extent e = ExtentOf(&ShapeLoop);
  TFunctionInfo info = ParseFunction(ProcessReader(), e.begin, e.begin, e.end);
  ASSERT_TRUE(info.IsValid) << info.LastErrorStr;
  auto called = Targets(info, true);
  EXPECT_TRUE(called.count(Address(&ShapeCaseA)));
  // The call of getpid goes through the PLT; its target is the function in libc.
  EXPECT_TRUE(called.count(Address(&::getpid))) << "PLT thunk not followed";
  for (const auto& c : info.FarCalls) {
    EXPECT_TRUE(info.Contains(c.CodeAddr));
    EXPECT_EQ(info.CallReturningTo(c.NextCode), &c);
  }
  EXPECT_LE(info.CodeBegin + info.CodeLen, e.end);
}

TEST(QelFunction, TailCallIsAJumpLeavingTheFunction) {
  Extent e = ExtentOf(&ShapeTailCall);
  TFunctionInfo info = ParseFunction(ProcessReader(), e.begin, e.begin, e.end);
  ASSERT_TRUE(info.IsValid) << info.LastErrorStr;
  EXPECT_TRUE(Targets(info, false).count(Address(&ShapeTailTarget)));
  EXPECT_FALSE(info.Contains(Address(&ShapeTailTarget)));
}

// Hand-made code in a buffer: the exact areas are known.
struct AreaCase {
  const char* name;
  std::vector<std::uint8_t> code;
  std::vector<CodeArea> areas;
  bool valid;
  std::uint32_t error;
};

TEST(QelFunction, AreasOfHandMadeCode) {
  const std::uint64_t base = 0x10000;
  const AreaCase cases[] = {
      {"straight to a return", {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0xC3, 0xCC}, {{base, base + 7}}, true, 0},
      {"a jump over data ends the area and opens one behind it",
       {0xEB, 0x02, 0xFF, 0xFF, 0x90, 0xC3}, {{base, base + 2}, {base + 4, base + 6}}, true, 0},
      {"a conditional jump backwards stays in one area",
       {0x90, 0x90, 0x75, 0xFC, 0xC3}, {{base, base + 5}}, true, 0},
      {"invalid code", {0x90, 0x06, 0xC3}, {{base, base + 1}}, false, kErrInvalidCode},
      {"code running off the range ends at its end", {0x90, 0x90}, {{base, base + 2}}, true, 0},
      {"an unknown jump target lets the gap between areas be tried",
       {0x74, 0x03, 0xFF, 0xE0, 0x90, 0xC3}, {{base, base + 6}}, true, 0},
      {"but not code after the last area", {0xFF, 0xE0, 0x90, 0xC3}, {{base, base + 2}}, true, 0},
  };
  for (const auto& c : cases) {
    BufferReader reader(base, c.code.data(), c.code.size());
    TFunctionInfo info = ParseFunction(reader, base, base, base + c.code.size());
    EXPECT_EQ(info.IsValid, c.valid) << c.name;
    EXPECT_EQ(info.LastErrorNo, c.error) << c.name;
    ASSERT_EQ(info.CodeAreas.size(), c.areas.size()) << c.name;
    for (std::size_t i = 0; i < c.areas.size(); ++i) {
      EXPECT_EQ(info.CodeAreas[i].Start, c.areas[i].Start) << c.name;
      EXPECT_EQ(info.CodeAreas[i].End, c.areas[i].End) << c.name;
    }
  }
}

TEST(QelFunction, PositionIndependentJumpTable) {
  // <compare the index with 2>; ja out; lea table(%rip),%rdx; movslq (%rdx,%rdi,4),%rax;
  // add %rdx,%rax; jmp *%rax; table: 3 offsets; three cases each "call rel32 0; ret";
  // out: ret. The lea points at the table, placed after the jump; offsets and jumps are
  // filled in below.
  struct Case {
    const char* Name;
    std::vector<std::uint8_t> Compare;
  } cases[] = {
      {"cmp $2,%edi", {0x83, 0xFF, 0x02}},
      {"cmp $2,%edi with a word", {0x81, 0xFF, 0x02, 0, 0, 0}},
      // A switch over a small enumeration compares the index's low byte.
      {"cmp $2,%al", {0x3C, 0x02}},
      {"cmp $2,%dil", {0x40, 0x80, 0xFF, 0x02}},
      {"cmp $2,%eax", {0x3D, 0x02, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> code = c.Compare;
    const std::size_t ja = code.size();
    const std::uint8_t rest[] = {0x77, 0x00, 0x48, 0x8D, 0x15, 0x00, 0, 0, 0, 0x48, 0x63, 0x04, 0xBA, 0x48, 0x01, 0xD0, 0xFF, 0xE0};
    code.insert(code.end(), rest, rest + sizeof rest);
    const std::size_t table = code.size();
    code.resize(table + 12);
    const std::size_t caseStart = code.size();
    for (int i = 0; i < 3; ++i) {
      const std::uint8_t block[] = {0xE8, 0, 0, 0, 0, 0xC3};
      code.insert(code.end(), block, block + 6);
    }
    const std::size_t out = code.size();
    code.push_back(0xC3);
    code[ja + 1] = static_cast<std::uint8_t>(out - (ja + 2));       // ja out
    code[ja + 5] = static_cast<std::uint8_t>(table - (ja + 9));     // lea: the next instruction
    for (int i = 0; i < 3; ++i) {
      const std::int32_t offset = static_cast<std::int32_t>(caseStart + 6 * i - table);
      std::memcpy(&code[table + 4 * static_cast<std::size_t>(i)], &offset, 4);
    }
    const std::uint64_t base = 0x400000;
    BufferReader reader(base, code.data(), code.size());
    TFunctionInfo info = ParseFunction(reader, base, base, base + code.size());
    ASSERT_TRUE(info.IsValid) << c.Name << ": " << info.LastErrorStr;
    EXPECT_TRUE(info.UnknownTargets.empty()) << c.Name;
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(info.Contains(base + caseStart + 6 * static_cast<unsigned>(i))) << c.Name << " " << i;
    EXPECT_FALSE(info.Contains(base + table)) << c.Name << ": the table is data";
    EXPECT_EQ(info.FarCalls.size(), 3u) << c.Name;
  }
}

TEST(QelFunction, RefusesAnEntryOutsideItsRange) {
  std::uint8_t code[] = {0xC3};
  BufferReader reader(0x1000, code, 1);
  TFunctionInfo info = ParseFunction(reader, 0x2000, 0x1000, 0x1001);
  EXPECT_FALSE(info.IsValid);
  EXPECT_EQ(info.LastErrorNo, kErrNotInCodeArea);
}

TEST(QelFunction, UnreadableMemoryGivesAnEmptyResult) {
  TFunctionInfo info = ParseFunction(ProcessReader(), 8, 0, 0x10000);
  EXPECT_FALSE(info.IsValid);
  EXPECT_TRUE(info.CodeAreas.empty());
  EXPECT_EQ(ProcessReader().Read(8, &info, 1), 0u);
}

struct InterceptCase {
  const char* name;
  std::vector<std::uint8_t> code;
  bool interceptable;
  std::uint32_t error;
};

TEST(QelFunction, Interceptable) {
  const InterceptCase cases[] = {
      {"long enough plain code", {0x55, 0x48, 0x89, 0xE5, 0x90, 0x90, 0x5D, 0xC3}, true, 0},
      {"too short", {0x31, 0xC0, 0xC3}, false, kErrTooShort},
      {"a loop at the start", {0xE2, 0x04, 0x90, 0x90, 0x90, 0x90, 0x90, 0xC3}, false, kErrJumpIntoStart},
      {"a jump back into the start", {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x75, 0xF7, 0xC3}, false,
       kErrJumpIntoStart},
      {"an indirect call at the start", {0xFF, 0xD0, 0x90, 0x90, 0x90, 0x90, 0xC3}, false, kErrNotInterceptable},
  };
  for (const auto& c : cases) {
    BufferReader reader(0x1000, c.code.data(), c.code.size());
    TFunctionInfo info = ParseFunction(reader, 0x1000, 0x1000, 0x1000 + c.code.size());
    EXPECT_EQ(info.Interceptable, c.interceptable) << c.name << ": " << info.InterceptErrorStr;
    EXPECT_EQ(info.InterceptErrorNo, c.error) << c.name;
  }
}

}  // namespace

namespace {

// Every function of the libraries this test loads, parsed within its symbol's extent in
// the running process: valid code, areas inside the extent, calls returning inside.
void ParseEveryFunction(const ModuleInfo& module) {
  SCOPED_TRACE(module.FileName);
  ElfSymbolTable table = ElfSymbolTable::Load(module.FileName);
  ASSERT_FALSE(table.Symbols().empty());
  ProcessReader memory;
  std::size_t parsed = 0;
  for (const auto& symbol : table.Symbols()) {
    if (symbol.Size == 0) continue;
    const std::uint64_t begin = module.Bias + symbol.Address, end = begin + symbol.Size;
    if (!module.ContainsCode(begin)) continue;
    TFunctionInfo info = ParseFunction(memory, begin, begin, end);
    EXPECT_TRUE(info.IsValid) << symbol.Name << ": " << info.LastErrorStr << " at +" << std::hex
                              << info.LastErrorAddr - begin;
    EXPECT_GE(info.CodeBegin, begin) << symbol.Name;
    EXPECT_LE(info.CodeBegin + info.CodeLen, end) << symbol.Name;
    for (const auto& call : info.FarCalls) {
      if (call.Call) {
        EXPECT_TRUE(info.Contains(call.NextCode) || call.NextCode == end) << symbol.Name;
      }
    }
    ++parsed;
  }
  EXPECT_GT(parsed, 100u);
}

TEST(QelFunction, EveryFunctionOfThisProgram) { ParseEveryFunction(ListModules().front()); }

TEST(QelFunction, EveryFunctionOfLibc) {
  auto libc = ModuleOf(reinterpret_cast<std::uint64_t>(&::getpid));
  ASSERT_TRUE(libc.has_value());
  ParseEveryFunction(*libc);
}

}  // namespace
