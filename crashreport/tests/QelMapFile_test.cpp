#include "crashreport/QelMapFile.h"

#include "crashreport/QelStackTrace.h"
#include "testsupport/TestSupport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace velmora::qel;
namespace fs = std::filesystem;

extern "C" __attribute__((noinline, used)) int MapFileTestMarker(int v) { return v * 5 + 2; }

namespace {

SymbolTables SampleTables() {
  SymbolTables t;
  t.Segments = {{true, 0x0, 0x400, "Alpha"}, {true, 0x400, 0x1000, "Beta"}};
  t.Publics = {{true, "alpha()", 0x10, 0}, {true, "beta(int)", 0x400, 0}, {true, "far_away", 0x100000, 0}};
  // Lines going down as well as up, and an address step that needs the long form.
  t.Lines = {{10, 0x10}, {12, 0x18}, {9, 0x20, 2}, {0, 0x80}, {300, 0x400, 1}, {301, 0x900}};
  // Lines of headers whose code was inlined name their files.
  t.LineFiles = {"exception_ptr.h", "qlist.h"};
  return t;
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

TEST(QelMapFile, PackedTablesReadBackAsWritten) {
  SymbolTables in = SampleTables();
  // A name over 255 bytes is cut, and never inside a character ("é" is two bytes).
  std::string longName(254, 'x');
  longName += "\xC3\xA9tail";
  in.Publics.push_back({true, longName, 0x100010, 0});
  const auto packed = PackSymbols(in);
  velmora::test::KeepFuzzSeed("PackedSymbolFuzz", QByteArray(reinterpret_cast<const char*>(packed.data()), int(packed.size())));
  ASSERT_EQ(std::string(packed.begin(), packed.begin() + 14), "QELSYMBOLPACK1");
  std::string error;
  auto out = UnpackSymbols(packed.data(), packed.size(), &error);
  ASSERT_TRUE(out.has_value()) << error;
  ASSERT_EQ(out->Segments.size(), 2u);
  EXPECT_EQ(out->Segments[1].Start, 0x400u);
  EXPECT_EQ(out->Segments[1].Length, 0x1000u);
  EXPECT_EQ(out->Segments[1].UnitName, "Beta");
  ASSERT_EQ(out->Publics.size(), 4u);
  EXPECT_EQ(out->Publics[2].Name, "far_away");
  EXPECT_EQ(out->Publics[2].Address, 0x100000u);
  EXPECT_EQ(out->Publics[3].Name, std::string(254, 'x'));
  ASSERT_EQ(out->Lines.size(), in.Lines.size());
  for (std::size_t i = 0; i < in.Lines.size(); ++i) {
    EXPECT_EQ(out->Lines[i].Line, in.Lines[i].Line) << i;
    EXPECT_EQ(out->Lines[i].Address, in.Lines[i].Address) << i;
    EXPECT_EQ(out->Lines[i].File, in.Lines[i].File) << i;
  }
  EXPECT_EQ(out->LineFiles, in.LineFiles);
  // The payload is enciphered: no name stands in it as plain text, nor compressed alone.
  const std::string bytes(packed.begin(), packed.end());
  EXPECT_EQ(bytes.find("far_away"), std::string::npos);
}

std::vector<std::uint8_t> U32(std::uint32_t v) {
  return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(QelMapFile, TablesWithoutLineFilesReadAsTheUnitsOwnLines) {
  // Data written before lines named their files ends after the lines.
  const auto plain = Join({U32(1), U32(0), U32(0x100), {5, 'A', 'l', 'p', 'h', 'a'}, U32(0), U32(2), U32(7), U32(0x10),
                           {2, 8}});
  const auto packed = PackPlain(plain);
  std::string error;
  auto out = UnpackSymbols(packed.data(), packed.size(), &error);
  ASSERT_TRUE(out.has_value()) << error;
  ASSERT_EQ(out->Lines.size(), 2u);
  EXPECT_EQ(out->Lines[1].Line, 9);
  EXPECT_EQ(out->Lines[1].File, 0);
  EXPECT_TRUE(out->LineFiles.empty());
}

TEST(QelMapFile, DamagedPackedDataIsRefused) {
  const auto good = PackSymbols(SampleTables());
  auto withByte = [&](std::size_t at, std::uint8_t value) {
    auto copy = good;
    copy[at] = value;
    return copy;
  };
  auto cut = [&](std::size_t size) { return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)); };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  };
  const Case cases[] = {
      {"empty", {}},
      {"header only", cut(22)},
      {"wrong magic", withByte(0, 'X')},
      {"wrong version", withByte(18, 3)},
      {"payload longer than the data", withByte(17, 0x7F)},
      {"payload cut short", cut(good.size() - 5)},
      {"enciphered byte changed", withByte(30, good[30] ^ 0x55)},
      {"last byte changed", withByte(good.size() - 1, good.back() ^ 0x01)},
      // Plain tables that lie about their counts: each must be refused before anything is
      // made for the entries they claim.
      {"huge segment count", PackPlain(U32(0xFFFFFFF0))},
      {"huge public count", PackPlain(Join({U32(0), U32(0x7FFFFFFF), {3, 'a', 'b', 'c'}, U32(1)}))},
      {"huge line count", PackPlain(Join({U32(0), U32(0), U32(0x40000000), U32(1), U32(2)}))},
      {"segments cut short", PackPlain(Join({U32(1), U32(0x10)}))},
      {"lines missing", PackPlain(Join({U32(0), U32(0)}))},
      {"huge line file count", PackPlain(Join({U32(0), U32(0), U32(1), U32(5), U32(0x10), U32(0x7FFFFFFF)}))},
      {"line files cut short", PackPlain(Join({U32(0), U32(0), U32(1), U32(5), U32(0x10), U32(1), {3, 'a', '.', 'h'}}))},
      {"a line of no file", PackPlain(Join({U32(0), U32(0), U32(1), U32(5), U32(0x10), U32(1), {3, 'a', '.', 'h'}, {2}}))},
  };
  for (const auto& c : cases) {
    velmora::test::KeepFuzzSeed("PackedSymbolFuzz", QByteArray(reinterpret_cast<const char*>(c.data.data()), int(c.data.size())));
    std::string error;
    EXPECT_FALSE(UnpackSymbols(c.data.data(), c.data.size(), &error).has_value()) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

// A map file of the linker's text form, with CR LF line ends.
std::string SampleMap() {
  const char* lines[] = {
      "",
      " Start         Length     Name                   Class",
      " 0001:00000000 00001000H .text                   CODE",
      "",
      "Detailed map of segments",
      "",
      " 0001:00000000 00000200 C=CODE     S=.text    G=(none)   M=System   ACBP=A9    ",
      " 0001:00000200 00000300 C=CODE     S=.text    G=(none)   M=Unit1.pas ACBP=A9   ",
      " 0002:00000000 00000100 C=DATA     S=.data    G=DGROUP   M=System   ACBP=A9    ",
      "",
      "  Address             Publics by Value",
      "",
      " 0001:00000010       System.Move",
      " 0001:00000200       Unit1",
      " 0001:00000240       Unit1.TForm1.Button1Click",
      " 0001:00000300       Unit1::Helper(Integer)",
      " 0001:00000400       LastOne",
      " 0002:00000020       System.HeapData",
      "",
      "Line numbers for Unit1(Unit1.pas) segment .text",
      "",
      "    30 0001:00000200    31 0001:00000210    35 0001:00000240",
      "    36 0001:00000250    40 0001:00000300",
      "",
  };
  std::string text;
  for (const char* l : lines) text += std::string(l) + "\r\n";
  return text;
}

TMapFile SampleMapFile() {
  TMapFile map;
  map.CodeBase = 0x10000;
  map.CodeEnd = 0x11000;
  map.DataBase = 0x20000;
  map.DataEnd = 0x21000;
  velmora::test::KeepFuzzSeed("MapTextFuzz", QByteArray::fromStdString(SampleMap()));
  EXPECT_TRUE(map.ReadMapText(SampleMap()));
  return map;
}

TEST(QelMapFile, MapTextGivesUnitsPublicsAndLines) {
  const TMapFile map = SampleMapFile();
  ASSERT_TRUE(map.Valid);
  ASSERT_EQ(map.Segments.size(), 3u);
  struct Case {
    const char* name;
    std::uint64_t address;
    const char* unit;
    const char* function;
    int line;
  };
  const Case cases[] = {
      {"system code", 0x10010, "System", "Move", 0},
      {"a unit's own name is its start-up code", 0x10200, "Unit1", "initialization", 30},
      {"the unit's prefix is dropped", 0x10244, "Unit1", "TForm1.Button1Click", 35},
      {"parameters and :: in a name", 0x10300, "Unit1", "Helper", 40},
      {"a line between two rows", 0x10305, "Unit1", "Helper", 40},
      {"the last function reaches the end of the code", 0x10FFF, "", "LastOne", 0},
      {"beyond the code", 0x11000, "", "", 0},
      {"before the first public", 0x10000, "System", "", 0},
  };
  for (const auto& c : cases) {
    const TMfSegment* segment = map.FindSegment(c.address);
    EXPECT_EQ(segment ? segment->UnitName : std::string(), c.unit) << c.name;
    const TMfPublic* p = map.FindPublic(c.address);
    EXPECT_EQ(p ? p->Name : std::string(), c.function) << c.name;
    EXPECT_EQ(map.FindLine(c.address), c.line) << c.name;
  }
  // The data segment and its public lie on the data's base.
  EXPECT_FALSE(map.Segments[2].IsCode);
  EXPECT_EQ(map.Segments[2].Start, 0x20000u);
}

TEST(QelMapFile, NothingIsFoundInAnInvalidTable) {
  TMapFile map;
  map.CodeEnd = ~std::uint64_t{0};
  map.Publics = {{true, "f", 0, 0}};
  map.Lines = {{5, 0}};
  map.Segments = {{true, 0, 100, "U"}};
  EXPECT_EQ(map.FindPublic(10), nullptr);
  EXPECT_EQ(map.FindSegment(10), nullptr);
  EXPECT_EQ(map.FindLine(10), 0);
}

TEST(QelMapFile, FileNamesBesideTheModule) {
  struct Case {
    const char* module;
    const char* map;
  };
  const Case cases[] = {
      {"/opt/velmora/Duzev", "/opt/velmora/Duzev.map"},
      {"/usr/lib/libc.so.6", "/usr/lib/libc.so.map"},
      {"/home/a.b/Duzev", "/home/a.b/Duzev.map"},
      {"/home/a/.hidden", "/home/a/.hidden.map"},
  };
  for (const auto& c : cases) EXPECT_EQ(SymbolFileName(c.module, ".map"), c.map) << c.module;
}

std::uint64_t Address(int (*f)(int)) { return reinterpret_cast<std::uint64_t>(f); }

ModuleInfo OwnModule() {
  auto module = ModuleOf(Address(&MapFileTestMarker));
  EXPECT_TRUE(module.has_value());
  return module.value_or(ModuleInfo{});
}

TEST(QelMapFile, TheProgramCarriesItsPackedSymbols) {
  const ModuleInfo own = OwnModule();
  TMapFile map = TMapFile::ForModule(own);
  ASSERT_TRUE(map.Valid);
  EXPECT_EQ(map.Source, SymbolSource::Section);
  const std::uint64_t marker = Address(&MapFileTestMarker);
  const TMfPublic* p = map.FindPublic(marker + 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Name, "MapFileTestMarker");
  const TMfSegment* unit = map.FindSegment(marker);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->UnitName, "QelMapFile_test");
  EXPECT_GT(map.FindLine(marker), 0);
}

// A copy of this program without its section, in a folder where the files beside it can
// be laid out per case; it stands for the loaded module (same code, same addresses).
struct ModuleCopy {
  velmora::test::TempFolder dir;
  ModuleInfo module;
  ModuleCopy() {
    module = OwnModule();
    const fs::path copy = fs::path(dir.Path().toStdString()) / "Program";
    const std::string command = "objcopy --remove-section=.qel_except '" + module.FileName + "' '" + copy.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    module.FileName = copy.string();
  }
  fs::path Beside(const char* extension) const { return SymbolFileName(module.FileName, extension); }
};

std::string OneUnitMap(const char* unit, const char* function) {
  return std::string("Detailed map of segments\r\n\r\n") +
         " 0001:00000000 00100000 C=CODE     S=.text    G=(none)   M=" + unit + "   ACBP=A9          \r\n\r\n" +
         "  Address             Publics by Value\r\n\r\n 0001:00000000       " + function + "\r\n\r\n";
}

TEST(QelMapFile, SourcesAreTriedInOrder) {
  ModuleCopy copy;
  const ModuleInfo& module = copy.module;
  SymbolTables packed;
  packed.Segments = {{true, 0, 0x100000, "FromPackedFile"}};
  packed.Publics = {{true, "packed_function", 0, 0}};
  // Only the ELF symbol tables.
  TMapFile map = TMapFile::ForModule(module);
  EXPECT_EQ(map.Source, SymbolSource::ElfSymbols);
  ASSERT_NE(map.FindPublic(Address(&MapFileTestMarker)), nullptr);
  EXPECT_EQ(map.FindPublic(Address(&MapFileTestMarker))->Name, "MapFileTestMarker");
  // A packed symbol file beside the module.
  WriteBytes(copy.Beside(".qel"), PackSymbols(packed));
  map = TMapFile::ForModule(module);
  EXPECT_EQ(map.Source, SymbolSource::PackedFile);
  EXPECT_EQ(map.SymbolFile, copy.Beside(".qel").string());
  ASSERT_NE(map.FindSegment(map.CodeBase + 4), nullptr);
  EXPECT_EQ(map.FindSegment(map.CodeBase + 4)->UnitName, "FromPackedFile");
  // A map file wins over the packed file.
  WriteText(copy.Beside(".map"), OneUnitMap("FromMap", "map_function"));
  map = TMapFile::ForModule(module);
  EXPECT_EQ(map.Source, SymbolSource::MapText);
  ASSERT_NE(map.FindPublic(map.CodeBase + 4), nullptr);
  EXPECT_EQ(map.FindPublic(map.CodeBase + 4)->Name, "map_function");
  // A damaged packed file is passed over for the ELF tables.
  fs::remove(copy.Beside(".map"));
  WriteText(copy.Beside(".qel"), "QELSYMBOLPACK1 but nothing more of it");
  map = TMapFile::ForModule(module);
  EXPECT_EQ(map.Source, SymbolSource::ElfSymbols);
  // The program's own section wins over everything beside it.
  WriteText(copy.Beside(".map"), OneUnitMap("FromMap", "map_function"));
  const std::string embed = "objcopy --add-section .qel_except='" + copy.Beside(".qel").string() + "' '" + module.FileName + "'";
  WriteBytes(copy.Beside(".qel"), PackSymbols(packed));
  ASSERT_EQ(std::system(embed.c_str()), 0);
  map = TMapFile::ForModule(module);
  EXPECT_EQ(map.Source, SymbolSource::Section);
  EXPECT_EQ(map.FindPublic(map.CodeBase + 4)->Name, "packed_function");
}

TEST(QelMapFile, TheCacheServesUnchangedFilesOnce) {
  ModuleCopy copy;
  WriteText(copy.Beside(".map"), OneUnitMap("FromMap", "first"));
  MapFileCache cache;
  auto first = cache.Get(copy.module);
  auto again = cache.Get(copy.module);
  EXPECT_EQ(first.get(), again.get());
  EXPECT_EQ(cache.Loads(), 1u);
  // The map file changes (a new build): the tables are read anew.
  WriteText(copy.Beside(".map"), OneUnitMap("FromMap", "second"));
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, copy.Beside(".map").c_str(), times, 0), 0);
  auto changed = cache.Get(copy.module);
  EXPECT_EQ(cache.Loads(), 2u);
  ASSERT_NE(changed->FindPublic(changed->CodeBase + 4), nullptr);
  EXPECT_EQ(changed->FindPublic(changed->CodeBase + 4)->Name, "second");
  EXPECT_EQ(cache.Get(copy.module).get(), changed.get());
  // So does the module's own file, when its tables came from it.
  fs::remove(copy.Beside(".map"));
  ASSERT_EQ(::utimensat(AT_FDCWD, copy.Beside(".map").c_str(), times, 0), -1);
  auto elf = cache.Get(copy.module);
  EXPECT_EQ(cache.Loads(), 3u);
  EXPECT_EQ(elf->Source, SymbolSource::ElfSymbols);
  EXPECT_EQ(cache.Get(copy.module).get(), elf.get());
  ASSERT_EQ(::utimensat(AT_FDCWD, copy.module.FileName.c_str(), times, 0), 0);
  cache.Get(copy.module);
  EXPECT_EQ(cache.Loads(), 4u);
  // The process-wide loader answers for the module of an address.
  auto own = LoadModuleSymbols(Address(&MapFileTestMarker));
  ASSERT_TRUE(own->Valid);
  EXPECT_EQ(LoadModuleSymbols(Address(&MapFileTestMarker)).get(), own.get());
  EXPECT_FALSE(LoadModuleSymbols(8)->Valid);
}

// addr2line's answer for one address: the innermost line and the outermost function.
struct Located {
  std::string function;
  int line = 0;
  std::string file;  // without folder; empty when unknown
};

std::string WithoutClone(std::string name) {
  const auto clone = name.find(" [clone");
  if (clone != std::string::npos) name.erase(clone);
  return name;
}

// addr2line names a function as its debug information does: in full, or for code with
// internal linkage only by its own name (with template arguments written its own way).
// Ours is the demangled symbol, cut at 255 bytes.
bool SameFunction(const std::string& ours, const std::string& theirs) {
  if (ours.substr(0, theirs.size()) == theirs.substr(0, ours.size())) return true;
  const std::string own = theirs.substr(0, theirs.find_first_of("<("));
  if (own.empty()) return false;
  // A name cut short may have lost the part addr2line shows (a lambda's "_FUN").
  if (ours.size() >= 250 && ours.find(own) == std::string::npos) return true;
  for (auto at = ours.find(own); at != std::string::npos; at = ours.find(own, at + 1))
    if (at == 0 || ours[at - 1] == ' ' || (at >= 2 && ours.compare(at - 2, 2, "::") == 0)) return true;
  return false;
}

TEST(QelMapFile, NamesAndLinesAgreeWithAddr2line) {
  const ModuleInfo own = OwnModule();
  const TMapFile map = TMapFile::ForModule(own);
  ASSERT_EQ(map.Source, SymbolSource::Section);
  // 1,000 addresses spread over the program's functions, each somewhere inside its function.
  std::vector<ElfSymbol> functions;
  const ElfSymbolTable symbols = ElfSymbolTable::Load(own.FileName);
  for (const auto& s : symbols.Symbols())
    if (s.Size > 0) functions.push_back(s);
  ASSERT_GT(functions.size(), 100u);
  std::vector<std::uint64_t> sample;
  for (std::size_t i = 0; i < 1000; ++i) {
    const ElfSymbol& f = functions[i * functions.size() / 1000];
    sample.push_back(f.Address + (i * 7919) % f.Size);
  }
  std::ostringstream command;
  command << "addr2line -a -f -i -C -e '" << own.FileName << "'";
  for (auto a : sample) command << " 0x" << std::hex << a;
  std::istringstream output(velmora::qel::test::ToolOutput(command.str()));
  std::map<std::uint64_t, Located> tool;
  std::string text;
  std::uint64_t current = 0;
  bool first = false;
  while (std::getline(output, text)) {
    if (text.rfind("0x", 0) == 0) {
      current = std::stoull(text, nullptr, 16);
      tool[current] = {};
      first = true;
      continue;
    }
    std::string location;
    if (!std::getline(output, location)) break;
    const auto colon = location.rfind(':');
    Located& entry = tool[current];
    entry.function = text;  // the last pair is the function the code belongs to
    if (first && colon != std::string::npos) {
      entry.line = std::atoi(location.c_str() + colon + 1);
      const auto slash = location.rfind('/', colon);
      entry.file = location.substr(slash == std::string::npos ? 0 : slash + 1,
                                   colon - (slash == std::string::npos ? 0 : slash + 1));
      if (entry.file == "??") entry.file.clear();
    }
    first = false;
  }
  ASSERT_EQ(tool.size(), sample.size());
  int nameMismatches = 0, lineMismatches = 0, fileMismatches = 0;
  std::vector<std::pair<std::uint64_t, std::string>> disputed;  // address, our file
  for (auto a : sample) {
    const std::uint64_t loaded = a + own.Bias;
    const Located& expected = tool[a];
    const TMfPublic* p = map.FindPublic(loaded);
    const std::string ours = p ? WithoutClone(p->Name) : std::string("??");
    const std::string theirs = WithoutClone(expected.function).substr(0, 255);
    // Ours is cut at 255 bytes; addr2line names functions without debug information "??".
    if (theirs != "??" && !SameFunction(ours, theirs)) {
      ++nameMismatches;
      ADD_FAILURE() << std::hex << a << ": " << ours << " / " << theirs;
    }
    const int line = map.FindLine(loaded);
    if (line != expected.line) {
      ++lineMismatches;
      ADD_FAILURE() << std::hex << a << std::dec << ": line " << line << " / " << expected.line << " in " << theirs;
    }
    // The line counts in the file it names: a header's (inlined code) by its own name, else
    // the unit's source.
    if (line != 0 && !expected.file.empty()) {
      std::string file = map.FindLineFile(loaded);
      if (file.empty()) {
        const TMfSegment* unit = map.FindSegment(loaded);
        const auto dot = expected.file.rfind('.');
        file = unit ? unit->UnitName + expected.file.substr(dot == std::string::npos ? expected.file.size() : dot) : "";
      }
      if (file != expected.file) disputed.push_back({a, file});
    }
  }
  // addr2line misreads the file of some rows of DWARF 5 line tables (the unit's own file for
  // a header's line): where it disagrees, gdb referees.
  if (!disputed.empty()) {
    std::ostringstream gdb;
    gdb << "gdb -batch -nx";
    for (const auto& d : disputed) gdb << " -ex 'info line *0x" << std::hex << d.first << "'";
    gdb << " '" << own.FileName << "' 2>&1";
    std::istringstream answers(velmora::qel::test::ToolOutput(gdb.str()));
    std::vector<std::string> files;
    for (std::string text; std::getline(answers, text);) {
      if (text.rfind("Line ", 0) != 0) continue;
      const auto open = text.find(" of \"");
      const auto close = open == std::string::npos ? open : text.find('"', open + 5);
      const std::string path = close == std::string::npos ? "" : text.substr(open + 5, close - open - 5);
      files.push_back(path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1));
    }
    for (std::size_t k = 0; k < disputed.size(); ++k) {
      const std::string referee = k < files.size() && files.size() == disputed.size() ? files[k] : "?";
      if (referee != disputed[k].second) {
        ++fileMismatches;
        ADD_FAILURE() << std::hex << disputed[k].first << std::dec << ": file " << disputed[k].second << " / " << referee;
      }
    }
  }
  EXPECT_EQ(nameMismatches, 0);
  EXPECT_EQ(lineMismatches, 0);
  EXPECT_EQ(fileMismatches, 0);
}

}  // namespace
