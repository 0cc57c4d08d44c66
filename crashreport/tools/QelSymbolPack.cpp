// Build tool: reads a linked ELF program's function symbols and its debug information
// (compilation units and line tables) and writes them as packed symbol data, which the
// build then adds to the program as a section of its own. The crash reporter reads it at
// run time to name units, functions and lines without the debug information.
//
//   QelSymbolPack <elf file> <output file>
#include "crashreport/QelMapFile.h"
#include "crashreport/QelStackTrace.h"

#include <elfutils/libdw.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

using namespace velmora::qel;

namespace {

struct CodeSpan {
  std::uint64_t Begin = 0, End = 0;
};

// From the lowest executable segment's start to the highest one's end, as the reader
// computes the code's base at run time.
bool CodeOf(Elf* elf, CodeSpan& code) {
  std::size_t count = 0;
  if (elf_getphdrnum(elf, &count) != 0) return false;
  bool any = false;
  for (std::size_t i = 0; i < count; ++i) {
    GElf_Phdr ph;
    if (!gelf_getphdr(elf, static_cast<int>(i), &ph) || ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
    if (!any || ph.p_vaddr < code.Begin) code.Begin = ph.p_vaddr;
    code.End = std::max<std::uint64_t>(code.End, ph.p_vaddr + ph.p_memsz);
    any = true;
  }
  return any;
}

std::string FileName(const char* path) {
  std::string name = path ? path : "";
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  return name;
}

std::string UnitName(const char* path) {
  std::string name = FileName(path);
  if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

void AddDebugInfo(Dwarf* dwarf, const CodeSpan& code, SymbolTables& tables) {
  auto inCode = [&](Dwarf_Addr a) { return a >= code.Begin && a < code.End; };
  Dwarf_Off offset = 0, next = 0;
  std::size_t headerSize = 0;
  std::vector<MfLine> lines;
  std::map<std::string, int> fileIndex;  // a line file's name -> its number (from 1)
  while (dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0) {
    Dwarf_Die unit;
    if (dwarf_offdie(dwarf, offset + headerSize, &unit)) {
      const std::string name = UnitName(dwarf_diename(&unit));
      const std::string source = FileName(dwarf_diename(&unit));
      Dwarf_Addr base = 0, start = 0, end = 0;
      for (ptrdiff_t at = 0; (at = dwarf_ranges(&unit, at, &base, &start, &end)) > 0;)
        if (inCode(start) && end > start && end <= code.End)
          tables.Segments.push_back({true, start - code.Begin, end - start, name});
      Dwarf_Lines* rows = nullptr;
      std::size_t count = 0;
      if (dwarf_getsrclines(&unit, &rows, &count) == 0) {
        for (std::size_t i = 0; i < count; ++i) {
          Dwarf_Line* row = dwarf_onesrcline(rows, i);
          Dwarf_Addr address = 0;
          int line = 0;
          bool endSequence = false;
          if (!row || dwarf_lineaddr(row, &address) != 0) continue;
          dwarf_lineno(row, &line);
          dwarf_lineendsequence(row, &endSequence);
          // Code the linker dropped keeps its rows at address 0 (or another place outside
          // the code): they would cover real code.
          if (!inCode(address) && !(endSequence && address == code.End)) continue;
          // The end of a run of code has no line: what follows up to the next row is padding.
          // A line of another file is a header's code the compiler inlined here: its file
          // is named, since its line number means nothing in the unit's own source.
          int file = 0;
          const std::string rowFile = FileName(dwarf_linesrc(row, nullptr, nullptr));
          if (!endSequence && !rowFile.empty() && rowFile != source)
            file = fileIndex.emplace(rowFile, static_cast<int>(fileIndex.size()) + 1).first->second;
          lines.push_back({endSequence ? 0 : std::max(line, 0), address - code.Begin, file});
        }
      }
    }
    offset = next;
  }
  // At one address the last row is the one in force (an end of one run and the start of
  // the next, or a row the compiler replaced).
  std::stable_sort(lines.begin(), lines.end(), [](const MfLine& a, const MfLine& b) { return a.Address < b.Address; });
  for (const auto& l : lines) {
    if (!tables.Lines.empty() && tables.Lines.back().Address == l.Address) tables.Lines.back() = l;
    else tables.Lines.push_back(l);
  }
  tables.LineFiles.resize(fileIndex.size());
  for (const auto& [file, number] : fileIndex) tables.LineFiles[static_cast<std::size_t>(number - 1)] = file;
  std::stable_sort(tables.Segments.begin(), tables.Segments.end(),
                   [](const TMfSegment& a, const TMfSegment& b) { return a.Start < b.Start; });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <elf file> <output file>\n", argv[0]);
    return 2;
  }
  const std::string input = argv[1], output = argv[2];
  elf_version(EV_CURRENT);
  const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "%s: cannot open %s\n", argv[0], input.c_str());
    return 1;
  }
  Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
  CodeSpan code;
  if (!elf || !CodeOf(elf, code)) {
    std::fprintf(stderr, "%s: %s is no ELF program with code\n", argv[0], input.c_str());
    return 1;
  }
  SymbolTables tables;
  const ElfSymbolTable symbols = ElfSymbolTable::Load(input);
  for (const auto& s : symbols.Symbols())
    if (s.Address >= code.Begin && s.Address < code.End)
      tables.Publics.push_back({true, ReadableName(s.Name), s.Address - code.Begin, 0});
  // A program built without debug information still gets its function names.
  if (Dwarf* dwarf = dwarf_begin_elf(elf, DWARF_C_READ, nullptr)) {
    AddDebugInfo(dwarf, code, tables);
    dwarf_end(dwarf);
  }
  elf_end(elf);
  ::close(fd);

  const auto packed = PackSymbols(tables);
  // Written beside the target and renamed over it, so that a failed run leaves no half file.
  const std::string temporary = output + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
    if (!out.good()) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], output.c_str());
    return 1;
  }
  return 0;
}
