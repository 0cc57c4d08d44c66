#include "crashreport/QelDisAsm.h"

#include "testsupport/TestSupport.h"
#include "TestHelpers.h"

#include <Zydis/Zydis.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <link.h>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <unistd.h>
#include <string>
#include <vector>

using namespace velmora::qel;
using velmora::qel::test::Bytes;

namespace {

// Decodes from a heap block of exactly the bytes given, so a read past the end is caught by
// the address sanitizer.
Instruction Parse(const std::vector<std::uint8_t>& bytes, std::uint64_t address = 0x1000) {
  auto block = std::make_unique<std::uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), block.get());
  return ParseInstruction(block.get(), bytes.size(), address);
}

struct DecodeCase {
  const char* name;
  const char* bytes;
  int length;  // 0: invalid
  Flow kind = Flow::None;
  std::uint64_t target = 0;  // relative target, or the rip-relative operand's address
};

TEST(QelDisAsm, NamedInstructions) {
  const DecodeCase cases[] = {
      {"call with displacement 0", "e8 00 00 00 00", 5, Flow::Call, 0x1005},
      {"short jump to itself", "eb fe", 2, Flow::Jump, 0x1000},
      {"near jump backwards", "e9 fb ff ff ff", 5, Flow::Jump, 0x1000},
      {"short conditional jump", "74 10", 2, Flow::CondJump, 0x1012},
      {"near conditional jump", "0f 84 00 01 00 00", 6, Flow::CondJump, 0x1106},
      {"loop", "e2 fe", 2, Flow::CondJump, 0x1000},
      {"jrcxz", "e3 00", 2, Flow::CondJump, 0x1002},
      {"bnd jump", "f2 e9 00 00 00 00", 6, Flow::Jump, 0x1006},
      {"xbegin", "c7 f8 10 00 00 00", 6, Flow::CondJump, 0x1016},
      {"ret", "c3", 1, Flow::Return},
      {"repz ret", "f3 c3", 2, Flow::Return},
      {"ret imm16", "c2 08 00", 3, Flow::Return},
      {"int3", "cc", 1, Flow::Trap},
      {"ud2", "0f 0b", 2, Flow::Trap},
      {"hlt", "f4", 1, Flow::Trap},
      {"int 0x80", "cd 80", 2, Flow::Interrupt},
      {"syscall", "0f 05", 2, Flow::Interrupt},
      {"call through a register", "ff d0", 2, Flow::Call},
      {"notrack jump through a register", "3e ff e0", 3, Flow::Jump},
      {"call through a rip-relative slot", "ff 15 10 00 00 00", 6, Flow::Call, 0x1016},
      {"jump through a rip-relative slot", "ff 25 fa ff ff ff", 6, Flow::Jump, 0x1000},
      {"jump through a scaled table", "ff 24 c5 00 00 00 00", 7, Flow::Jump},
      {"mov with 64-bit immediate", "48 b8 01 02 03 04 05 06 07 08", 10},
      {"mov with 32-bit immediate", "b8 01 02 03 04", 5},
      {"mov with 16-bit immediate", "66 b8 34 12", 4},
      {"REX.W keeps a 32-bit group immediate", "48 81 c4 00 10 00 00", 7},
      {"operand size shrinks a group immediate", "66 81 c1 34 12", 5},
      {"a REX before a legacy prefix does not count", "48 66 b8 34 12", 5},
      {"test with immediate", "f7 c0 01 00 00 00", 6},
      {"not has no immediate", "f7 d0", 2},
      {"byte test with immediate", "f6 c1 01", 3},
      {"SIB with 8-bit displacement", "8b 44 24 08", 4},
      {"rip-relative lea", "48 8d 05 f9 ff ff ff", 7, Flow::None, 0x1000},
      {"rip-relative store of an immediate", "c7 05 10 00 00 00 01 00 00 00", 10, Flow::None, 0x101A},
      {"64-bit absolute address", "48 a1 01 02 03 04 05 06 07 08", 10},
      {"32-bit absolute address", "67 a1 01 02 03 04", 6},
      {"long nop with prefixes", "66 66 2e 0f 1f 84 00 00 00 00 00", 11},
      {"enter", "c8 10 00 00", 4},
      {"two-byte VEX", "c5 f8 58 c1", 4},
      {"two-byte VEX with immediate", "c5 f9 70 c1 1b", 5},
      {"three-byte VEX", "c4 e2 71 00 c2", 5},
      {"three-byte VEX, map 0F3A", "c4 e3 79 0f c1 04", 6},
      {"a VEX opcode numbered like a jump is none", "c5 26 8b 12", 4},
      {"EVEX", "62 f1 7c 48 58 c1", 6},
      {"EVEX with 8-bit displacement", "62 f1 7c 48 10 40 01", 7},
      {"map 0F38", "66 0f 38 00 c1", 5},
      {"map 0F3A with immediate", "66 0f 3a 0f c1 08", 6},
      {"3DNow!", "0f 0f c1 b4", 4},
      {"endbr64", "f3 0f 1e fa", 4},
      {"a lone prefix", "66", 0},
      {"a cut-off call", "e8 00 00", 0},
      {"a push of es, gone in 64-bit code", "06", 0},
      {"sixteen bytes of prefixes", "66 66 66 66 66 66 66 66 66 66 66 66 66 66 66 90", 0},
      {"salc", "d6", 0},
      {"empty", "", 0},
  };
  for (const auto& c : cases) {
    auto bytes = Bytes(c.bytes);
    velmora::test::KeepFuzzSeed("InstructionFuzz",
                                QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    Instruction in = Parse(bytes);
    ASSERT_EQ(in.IsValid, c.length != 0) << c.name;
    if (!in.IsValid) continue;
    EXPECT_EQ(in.Length, c.length) << c.name;
    EXPECT_EQ(in.Next, 0x1000u + static_cast<unsigned>(c.length)) << c.name;
    EXPECT_EQ(in.Kind, c.kind) << c.name;
    if (in.Relative) { EXPECT_EQ(in.Target, c.target) << c.name; }
    else if (in.RipRelative) { EXPECT_EQ(in.MemTarget, c.target) << c.name; }
    else { EXPECT_EQ(c.target, 0u) << c.name << ": expected a target"; }
    // Every shorter piece of a valid instruction is cut off, never a shorter instruction.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
      EXPECT_FALSE(Parse(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut))).IsValid)
          << c.name << " cut to " << cut;
  }
}

TEST(QelDisAsm, BranchDetails) {
  Instruction loop = Parse(Bytes("e2 fe"));
  EXPECT_FALSE(loop.Enlargeable);
  Instruction jcc = Parse(Bytes("74 10"));
  EXPECT_TRUE(jcc.Enlargeable);
  EXPECT_EQ(jcc.TargetOperand(), 0x1001u);
  EXPECT_EQ(jcc.TargetSize, 1);
  Instruction call = Parse(Bytes("ff 15 10 00 00 00"));
  EXPECT_TRUE(call.Indirect);
  EXPECT_EQ(call.TargetOperand(), 0x1002u);
  EXPECT_EQ(call.TargetSize, 4);
  EXPECT_TRUE(Parse(Bytes("f3 0f 1e fa")).IsEndbr64);
  EXPECT_FALSE(Parse(Bytes("0f 1e fa")).IsEndbr64);
}

// ---- Agreement with objdump over whole code sections ----

struct ListedInstruction {
  std::uint64_t address;
  int length;
  bool bad;
  std::uint64_t branchTarget;  // direct branches only, else 0
  std::uint64_t ripTarget;     // the "# address" objdump gives a rip-relative operand, else 0
};

struct Section {
  std::uint64_t address = 0;
  std::vector<std::uint8_t> bytes;
};

Section ReadTextSection(const std::string& binary, const QString& folder) {
  Section section;
  const std::string dump = (folder + "/text.bin").toStdString();
  velmora::qel::test::ToolOutput("objcopy -O binary --only-section=.text '" + binary + "' '" + dump + "'");
  std::ifstream in(dump, std::ios::binary);
  section.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::istringstream headers(velmora::qel::test::ToolOutput("objdump -h '" + binary + "'"));
  std::string line;
  while (std::getline(headers, line)) {
    std::istringstream fields(line);
    std::string index, name, size, vma;
    if (fields >> index >> name >> size >> vma && name == ".text") section.address = std::stoull(vma, nullptr, 16);
  }
  return section;
}

std::vector<ListedInstruction> ListInstructions(const std::string& binary) {
  static const std::regex kBranch(
      R"(^(?:(?:bnd|notrack|cs|ds|data16|addr32|rex\.W|rex|lock|repz|repnz|rep)\s+)*(?:call|jmp|j[a-z]+|loop[a-z]*|xbegin)[wlq]?\s+([0-9a-f]+) <)");
  static const std::regex kRip(R"(\(%rip\).*# ([0-9a-f]+))");
  std::vector<ListedInstruction> out;
  std::istringstream listing(velmora::qel::test::ToolOutput("objdump -d -w -j .text '" + binary + "'"));
  std::string line;
  while (std::getline(listing, line)) {
    // "  addr:<tab>bytes <tab>text"; the patterns run only where they can match, since
    // a regular expression over every line of a large library takes seconds.
    auto colon = line.find(":\t");
    if (colon == std::string::npos) continue;
    auto tab = line.find('\t', colon + 2);
    if (tab == std::string::npos) continue;
    ListedInstruction item{};
    item.address = std::stoull(line.substr(0, colon), nullptr, 16);
    std::istringstream bytes(line.substr(colon + 2, tab - colon - 2));
    std::string byte;
    while (bytes >> byte) ++item.length;
    std::string text = line.substr(tab + 1);
    item.bad = text.find("(bad)") != std::string::npos;
    std::smatch t;
    if (text.find(" <") != std::string::npos && std::regex_search(text, t, kBranch))
      item.branchTarget = std::stoull(t[1].str(), nullptr, 16);
    if (text.find("(%rip)") != std::string::npos && std::regex_search(text, t, kRip))
      item.ripTarget = std::stoull(t[1].str(), nullptr, 16);
    out.push_back(item);
  }
  return out;
}

// The referee where objdump gives no answer of its own ("(bad)", or a REX byte listed
// alone): a second, independent decoder's length of the instruction at Bytes; 0 when it
// cannot decode one either.
int RefereeLength(const std::uint8_t* Bytes, std::size_t Size) {
  ZydisDecoder decoder;
  if (!ZYAN_SUCCESS(ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64))) return 0;
  ZydisDecodedInstruction instruction;
  if (!ZYAN_SUCCESS(ZydisDecoderDecodeInstruction(&decoder, nullptr, Bytes, Size, &instruction))) return 0;
  return instruction.length;
}

// Decodes at every address objdump lists and compares length, branch target and
// rip-relative operand; reports the first disagreements in full. Where objdump has no
// answer, the second decoder's length is compared instead.
void CompareWithObjdump(const std::string& binary) {
  SCOPED_TRACE(binary);
  velmora::test::TempFolder folder;
  Section text = ReadTextSection(binary, folder.Path());
  ASSERT_GT(text.bytes.size(), 1000u) << "no .text read";
  auto listed = ListInstructions(binary);
  ASSERT_GT(listed.size(), 100u);
  int disagreements = 0, bad = 0, refereed = 0;
  std::uint64_t branches = 0;
  for (const auto& item : listed) {
    ASSERT_GE(item.address, text.address);
    const std::uint64_t offset = item.address - text.address;
    ASSERT_LT(offset, text.bytes.size());
    // A REX byte before a legacy prefix has no effect, and objdump lists it alone ("rex");
    // we measure it as part of the instruction it stands before. The instruction itself
    // is compared at its own address next.
    const bool loneRex = !item.bad && item.length == 1 && (text.bytes[offset] & 0xF0) == 0x40;
    if (item.bad || loneRex) {
      if (item.bad) ++bad;
      const std::size_t left = text.bytes.size() - offset;
      const int referee = RefereeLength(text.bytes.data() + offset, left);
      if (referee == 0) continue;
      ++refereed;
      const Instruction ours = ParseInstruction(text.bytes.data() + offset, left, item.address);
      if (!(ours.IsValid && ours.Length == referee) && ++disagreements <= 20)
        ADD_FAILURE() << std::hex << item.address << ": objdump has no answer; the second decoder's length "
                      << std::dec << referee << ", ours valid " << ours.IsValid << " length " << int(ours.Length);
      continue;
    }
    Instruction in = ParseInstruction(text.bytes.data() + offset, text.bytes.size() - offset, item.address);
    const bool lengthOk = in.IsValid && in.Length == item.length;
    const bool branchOk = item.branchTarget == 0 ? !in.Relative : (in.Relative && in.Target == item.branchTarget);
    const bool ripOk = item.ripTarget == 0 || (in.RipRelative && in.MemTarget == item.ripTarget);
    if (item.branchTarget != 0) ++branches;
    if (!(lengthOk && branchOk && ripOk) && ++disagreements <= 20) {
      std::ostringstream bytes;
      for (int i = 0; i < item.length && offset + static_cast<unsigned>(i) < text.bytes.size(); ++i)
        bytes << std::hex << int(text.bytes[offset + static_cast<unsigned>(i)]) << ' ';
      ADD_FAILURE() << std::hex << item.address << ": " << bytes.str() << " objdump length " << std::dec << item.length
                    << " target " << std::hex << item.branchTarget << " rip " << item.ripTarget << "; ours valid "
                    << in.IsValid << " length " << std::dec << int(in.Length) << " target " << std::hex << in.Target
                    << " rip " << in.MemTarget;
    }
  }
  EXPECT_EQ(disagreements, 0);
  EXPECT_GT(branches, 100u);
  EXPECT_LT(bad, 50) << "objdump failed on many instructions: is this really code?";
  ::testing::Test::RecordProperty("refereed", refereed);
}

// The cases objdump has no answer for, measured by us and by the referee alike: a REX byte
// before a legacy prefix (objdump lists the REX alone), VEX and EVEX forms an older
// objdump calls "(bad)".
TEST(QelDisAsm, AgreesWithTheRefereeWhereObjdumpHasNoAnswer) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"rex before an operand-size prefix", {0x48, 0x66, 0x90}},
      {"rex before a segment prefix", {0x41, 0x64, 0x8b, 0x04, 0x25, 0x28, 0x00, 0x00, 0x00}},
      {"vex vpxor", {0xc5, 0xf1, 0xef, 0xc0}},
      {"evex vpaddd zmm", {0x62, 0xf1, 0x75, 0x48, 0xfe, 0xc2}},
      {"evex with a disp8*N operand", {0x62, 0xf1, 0x7c, 0x48, 0x28, 0x44, 0x24, 0x01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int referee = RefereeLength(c.bytes.data(), c.bytes.size());
    ASSERT_GT(referee, 0);
    const Instruction ours = ParseInstruction(c.bytes.data(), c.bytes.size(), 0x1000);
    EXPECT_TRUE(ours.IsValid);
    EXPECT_EQ(int(ours.Length), referee);
  }
}

std::string LoadedLibrary(const char* namePart) {
  std::string found;
  std::pair<const char*, std::string*> wanted(namePart, &found);
  dl_iterate_phdr(
      [](struct dl_phdr_info* info, size_t, void* data) {
        auto* wanted = static_cast<std::pair<const char*, std::string*>*>(data);
        if (info->dlpi_name && std::string(info->dlpi_name).find(wanted->first) != std::string::npos) {
          *wanted->second = info->dlpi_name;
          return 1;
        }
        return 0;
      },
      &wanted);
  return found;
}

// The programs run below see their own /proc/self, so the path is resolved here.
std::string ThisProgram() {
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

TEST(QelDisAsm, AgreesWithObjdumpOnThisProgram) { CompareWithObjdump(ThisProgram()); }

TEST(QelDisAsm, AgreesWithObjdumpOnLibc) {
  std::string libc = LoadedLibrary("libc.so");
  ASSERT_FALSE(libc.empty());
  CompareWithObjdump(libc);
}

TEST(QelDisAsm, AgreesWithObjdumpOnQtCore) {
  std::string qt = LoadedLibrary("libQt6Core.so");
  ASSERT_FALSE(qt.empty());
  CompareWithObjdump(qt);
}

}  // namespace
