#include "crashreport/QelModules.h"

#include "testsupport/TestSupport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>
#include <link.h>

#include <elf.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

using namespace velmora::qel;

extern "C" __attribute__((noinline, used)) int ModulesTestMarker(int v) { return v * 3 + 1; }

namespace {

template <typename F>
std::uint64_t Address(F* f) {
  return reinterpret_cast<std::uint64_t>(reinterpret_cast<void*>(f));
}

TEST(QelModules, ListsTheProgramAndItsLibraries) {
  auto modules = ListModules();
  ASSERT_GE(modules.size(), 2u);
  EXPECT_EQ(modules.front().Name, "QelModules_tests");
  auto own = ModuleOf(Address(&ModulesTestMarker));
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->Name, "QelModules_tests");
  EXPECT_TRUE(own->ContainsCode(Address(&ModulesTestMarker)));
  auto libc = ModuleOf(Address(&::getpid));
  ASSERT_TRUE(libc.has_value());
  EXPECT_NE(libc->Name.find("libc.so"), std::string::npos);
  EXPECT_FALSE(ModuleOf(8).has_value());
}

// The list comes from the mappings, not from the dynamic loader; the loader's own list is
// the reference: every module it has with a file is there with the same bias and code.
TEST(QelModules, TheListFromTheMappingsAgreesWithTheLoadersList) {
  struct Loaded {
    std::uint64_t Bias;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Code;
  };
  std::vector<Loaded> loaded;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) -> int {
        Loaded l{info->dlpi_addr, {}};
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto& ph = info->dlpi_phdr[i];
          if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X))
            l.Code.push_back({info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz});
        }
        static_cast<std::vector<Loaded>*>(data)->push_back(l);
        return 0;
      },
      &loaded);
  const auto modules = ListModules();
  ASSERT_GE(loaded.size(), 3u);
  for (const Loaded& l : loaded) {
    auto found = std::find_if(modules.begin(), modules.end(), [&](const ModuleInfo& m) { return m.Bias == l.Bias; });
    ASSERT_NE(found, modules.end()) << std::hex << l.Bias;
    ASSERT_EQ(found->Code.size(), l.Code.size()) << found->FileName;
    for (std::size_t i = 0; i < l.Code.size(); ++i) {
      EXPECT_EQ(found->Code[i].Start, l.Code[i].first) << found->FileName;
      EXPECT_EQ(found->Code[i].End, l.Code[i].second) << found->FileName;
    }
  }
  // A file that is only mapped as data (a reader's) is no module, even though it is ELF.
  const std::string program = modules.front().FileName;
  const int fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  void* data = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  ASSERT_NE(data, MAP_FAILED);
  const auto again = ListModules();
  EXPECT_EQ(again.size(), modules.size());
  EXPECT_EQ(std::count_if(again.begin(), again.end(), [&](const ModuleInfo& m) { return m.FileName == program; }), 1);
  munmap(data, 4096);
}

struct NmSymbol {
  std::uint64_t size;
  std::set<std::string> names;
};

// Function symbols as nm lists them: address -> size and every name at that address.
std::map<std::uint64_t, NmSymbol> NmFunctions(const std::string& file, bool dynamic) {
  std::map<std::uint64_t, NmSymbol> out;
  std::istringstream listing(velmora::qel::test::ToolOutput("nm -S --defined-only " + std::string(dynamic ? "-D " : "") + "'" + file + "'"));
  std::string line;
  while (std::getline(listing, line)) {
    std::istringstream fields(line);
    std::string address, size, type, name;
    if (!(fields >> address >> size >> type >> name)) continue;
    if (type != "T" && type != "t" && type != "W" && type != "i") continue;
    auto& entry = out[std::stoull(address, nullptr, 16)];
    entry.size = std::max<std::uint64_t>(entry.size, std::stoull(size, nullptr, 16));
    entry.names.insert(name.substr(0, name.find('@')));
  }
  return out;
}

// Up to 1000 functions spread over the file: their middle and their start name one of
// nm's names for them; just past a function followed by a gap is no function.
void CompareWithNm(const ModuleInfo& module, bool dynamic) {
  SCOPED_TRACE(module.FileName);
  std::string error;
  ElfSymbolTable table = ElfSymbolTable::Load(module.FileName, &error);
  ASSERT_FALSE(table.Symbols().empty()) << error;
  auto nm = NmFunctions(module.FileName, dynamic);
  ASSERT_GT(nm.size(), 50u);
  const std::size_t step = std::max<std::size_t>(1, nm.size() / 1000);
  std::size_t index = 0, checked = 0;
  for (auto it = nm.begin(); it != nm.end(); ++it, ++index) {
    if (index % step != 0 || it->second.size == 0) continue;
    for (std::uint64_t probe : {it->first, it->first + it->second.size / 2}) {
      const ElfSymbol* found = table.FindPublic(probe);
      ASSERT_NE(found, nullptr) << std::hex << probe;
      EXPECT_TRUE(it->second.names.count(found->Name)) << std::hex << probe << " " << found->Name;
    }
    auto next = std::next(it);
    const std::uint64_t end = it->first + it->second.size;
    if (next != nm.end() && next->first > end) {
      const ElfSymbol* found = table.FindPublic(end);
      if (found) {
        EXPECT_GT(found->Address, it->first) << "a gap after " << *it->second.names.begin();
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 50u);
}

TEST(QelModules, FunctionNamesAgreeWithNmOnThisProgram) { CompareWithNm(ListModules().front(), false); }

TEST(QelModules, FunctionNamesAgreeWithNmOnLibc) {
  auto libc = ModuleOf(Address(&::getpid));
  ASSERT_TRUE(libc.has_value());
  // The shipped libc keeps only its dynamic symbols.
  CompareWithNm(*libc, true);
  ElfSymbolTable table = ElfSymbolTable::Load(libc->FileName);
  const ElfSymbol* found = table.FindPublic(Address(&::getpid) - libc->Bias);
  ASSERT_NE(found, nullptr);
  EXPECT_NE(found->Name.find("getpid"), std::string::npos) << found->Name;
}

TEST(QelModules, AliasesAreNamedAsDebuggersNameThem) {
  auto libc = ModuleOf(Address(&::getpid));
  ASSERT_TRUE(libc.has_value());
  ElfSymbolTable table = ElfSymbolTable::Load(libc->FileName);
  const auto nm = NmFunctions(libc->FileName, true);
  // Names at one address: the one the dynamic symbol table lists last stands for them all.
  struct Case {
    const char* Name;
    const char* Alias;     // a name at the same address, listed earlier
    const char* Expected;  // listed last
  } cases[] = {
      {"RaiseNotGsignal", "gsignal", "raise"},
      {"GetpidNotItsInternalName", "__getpid", "getpid"},
  };
  for (const auto& c : cases) {
    std::uint64_t address = 0;
    for (const auto& [at, entry] : nm)
      if (entry.names.count(c.Alias) && entry.names.count(c.Expected)) address = at;
    ASSERT_NE(address, 0u) << c.Name;
    const ElfSymbol* found = table.FindPublic(address);
    ASSERT_NE(found, nullptr) << c.Name;
    EXPECT_EQ(found->Name, c.Expected) << c.Name;
  }
}

// Damaged copies of this program's own file: each must give an empty table and an error
// text, without reading outside the bytes.
struct DamageCase {
  const char* name;
  void (*damage)(std::string& bytes);
};

template <typename T>
T& At(std::string& bytes, std::size_t offset) {
  return *reinterpret_cast<T*>(bytes.data() + offset);
}

Elf64_Ehdr& Header(std::string& b) { return At<Elf64_Ehdr>(b, 0); }

Elf64_Shdr* SectionOfType(std::string& b, unsigned type) {
  auto& h = Header(b);
  for (unsigned i = 0; i < h.e_shnum; ++i) {
    auto& s = At<Elf64_Shdr>(b, h.e_shoff + i * sizeof(Elf64_Shdr));
    if (s.sh_type == type) return &s;
  }
  return nullptr;
}

void DamageAllTables(std::string& b, void (*each)(Elf64_Shdr&)) {
  for (unsigned type : {SHT_SYMTAB, SHT_DYNSYM})
    if (auto* s = SectionOfType(b, type)) each(*s);
}

TEST(QelModules, DamagedFilesGiveAnEmptyTable) {
  const DamageCase cases[] = {
      {"cut inside the header", [](std::string& b) { b.resize(20); }},
      {"wrong magic", [](std::string& b) { b[1] = 'X'; }},
      {"32-bit class", [](std::string& b) { b[EI_CLASS] = ELFCLASS32; }},
      {"section headers past the end", [](std::string& b) { Header(b).e_shoff = b.size() - 10; }},
      {"section header offset that wraps", [](std::string& b) { Header(b).e_shoff = ~0ull - 100; }},
      {"cut before the section headers", [](std::string& b) { b.resize(Header(b).e_shoff + 10); }},
      {"symbol tables past the end",
       [](std::string& b) { DamageAllTables(b, [](Elf64_Shdr& s) { s.sh_offset = ~0ull - 8; }); }},
      {"huge symbol counts", [](std::string& b) { DamageAllTables(b, [](Elf64_Shdr& s) { s.sh_size = ~0ull / 2; }); }},
      {"names in a section that does not exist",
       [](std::string& b) { DamageAllTables(b, [](Elf64_Shdr& s) { s.sh_link = 60000; }); }},
      {"odd entry size", [](std::string& b) { DamageAllTables(b, [](Elf64_Shdr& s) { s.sh_entsize = 7; }); }},
  };
  std::string original = velmora::test::ReadAll(QString::fromStdString(ListModules().front().FileName)).toStdString();
  ASSERT_GT(original.size(), sizeof(Elf64_Ehdr));
  for (const auto& c : cases) {
    std::string bytes = original;
    c.damage(bytes);
    // An exact-size heap copy, so a read past the end shows under the address sanitizer.
    std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
    velmora::test::KeepFuzzSeed("ElfSymbolFuzz", QByteArray(bytes.data(), qsizetype(std::min<std::size_t>(bytes.size(), 65536))));
    BufferReader reader(0, exact.data(), exact.size());
    std::string error;
    ElfSymbolTable table = ElfSymbolTable::Parse(reader, exact.size(), &error);
    EXPECT_TRUE(table.Symbols().empty()) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(QelModules, SymbolNamesOutsideTheirTableAreDropped) {
  std::string bytes = velmora::test::ReadAll(QString::fromStdString(ListModules().front().FileName)).toStdString();
  auto* symtab = SectionOfType(bytes, SHT_SYMTAB);
  ASSERT_NE(symtab, nullptr);
  const std::size_t count = symtab->sh_size / sizeof(Elf64_Sym);
  for (std::size_t i = 0; i < count; ++i) At<Elf64_Sym>(bytes, symtab->sh_offset + i * sizeof(Elf64_Sym)).st_name = 0x7fffffff;
  std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
  BufferReader reader(0, exact.data(), exact.size());
  ElfSymbolTable table = ElfSymbolTable::Parse(reader, exact.size());
  for (const auto& s : table.Symbols()) EXPECT_FALSE(s.Name.empty());
}

TEST(QelModules, AHugeSymbolSizeStillFindsTheSymbol) {
  std::string bytes = velmora::test::ReadAll(QString::fromStdString(ListModules().front().FileName)).toStdString();
  auto* symtab = SectionOfType(bytes, SHT_SYMTAB);
  ASSERT_NE(symtab, nullptr);
  const std::size_t count = symtab->sh_size / sizeof(Elf64_Sym);
  for (std::size_t i = 0; i < count; ++i) At<Elf64_Sym>(bytes, symtab->sh_offset + i * sizeof(Elf64_Sym)).st_size = ~0ull;
  std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
  BufferReader reader(0, exact.data(), exact.size());
  ElfSymbolTable table = ElfSymbolTable::Parse(reader, exact.size());
  ASSERT_FALSE(table.Symbols().empty());
  for (const auto& s : table.Symbols()) EXPECT_EQ(table.FindPublic(s.Address), &s) << s.Name;
}

}  // namespace
