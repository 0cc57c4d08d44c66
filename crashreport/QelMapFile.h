#pragma once
// The tables that turn a code address of one module into a unit, a function and a source
// line. They come from the first of these that works: the packed symbol section that our
// build writes into the program, a text map file beside the module, a packed symbol file
// beside it, and last the module's own ELF symbol tables (function names only), so that a
// frame in a system library still gets a name. Every count and offset read from symbol
// data is checked against the data's size before it is used: the data may be damaged.
#include "crashreport/QelModules.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::qel {

// The section our build tool adds to a program.
inline constexpr const char* kSymbolSection = ".qel_except";

struct TMfSegment {
  bool IsCode = true;
  std::uint64_t Start = 0;
  std::uint64_t Length = 0;
  std::string UnitName;
};

struct TMfPublic {
  bool IsCode = true;
  std::string Name;
  std::uint64_t Address = 0;
  std::uint64_t Size = 0;  // 0: up to the next public (packed data and map files give none)
};

struct MfLine {
  int Line = 0;  // 0: no source line here (the end of a run of code)
  std::uint64_t Address = 0;
  // 0: the line is one of the unit's own source; k: of LineFiles[k - 1], a header whose
  // code the compiler put here (an inlined function).
  int File = 0;
};

// The three lists with addresses relative to the start of the module's code: what packed
// symbol data holds.
struct SymbolTables {
  std::vector<TMfSegment> Segments;
  std::vector<TMfPublic> Publics;
  std::vector<MfLine> Lines;
  std::vector<std::string> LineFiles;  // file names (without folder) that lines name
};

// Packed symbol data: magic, payload length, format version, then the payload: the three
// lists (and, after them, the names of the files that lines of inlined code come from and
// each line's file: data without them reads as lines of the units' own sources) compressed (raw deflate, with the CRC-32 of the plain bytes) and enciphered
// (Blowfish) under a password made from the payload length. Names longer than 255 bytes
// are cut, at a character boundary.
std::vector<std::uint8_t> PackSymbols(const SymbolTables& tables);
// The same wrapping around tables already written as plain bytes (tests and fuzz seeds
// make damaged tables with it).
std::vector<std::uint8_t> PackPlain(const std::vector<std::uint8_t>& plain);
// Empty with an error text for data that is not packed symbol data or does not read whole.
std::optional<SymbolTables> UnpackSymbols(const std::uint8_t* data, std::size_t size, std::string* error = nullptr);

enum class SymbolSource { None, Section, MapText, PackedFile, ElfSymbols };

class TMapFile {
 public:
  bool Valid = false;
  SymbolSource Source = SymbolSource::None;
  std::uint64_t Module = 0;  // load bias
  std::uint64_t CodeBase = 0, CodeEnd = 0, DataBase = 0, DataEnd = 0;
  std::string FileName;    // the module's full path
  std::string SymbolFile;  // the file the symbols came from, else the module's name
  std::vector<TMfSegment> Segments;  // sorted by Start
  std::vector<TMfPublic> Publics;    // sorted by Address
  std::vector<MfLine> Lines;        // sorted by Address
  std::vector<std::string> LineFiles;

  // Tries the sources in order for a loaded module.
  static TMapFile ForModule(const ModuleInfo& module);
  // The bases of a module: the code from its lowest executable segment to the end of its
  // highest, the data over the segments above the code.
  void SetBases(const ModuleInfo& module);

  // Reads a text map file (segments, publics by value, line numbers); true when the text
  // could be read at all, even with no recognisable section.
  bool ReadMapText(std::string_view text);
  // Takes packed tables, their addresses relative to CodeBase.
  bool ReadPacked(const std::uint8_t* data, std::size_t size, std::string* error = nullptr);

  const TMfSegment* FindSegment(std::uint64_t address) const;
  const TMfPublic* FindPublic(std::uint64_t address) const;
  int FindLine(std::uint64_t address) const;
  // The file of that line when it is not the unit's own source (a header's inlined code),
  // else empty.
  std::string FindLineFile(std::uint64_t address) const;

 private:
  void Adopt(SymbolTables tables);
  const MfLine* FindLineEntry(std::uint64_t address) const;
};

// The file names of the two files beside a module: its own name with the extension (from
// the last "." of the file name, not of a folder) replaced.
std::string SymbolFileName(const std::string& moduleFile, const char* extension);

// The packed symbol section of an ELF file, empty when it has none.
std::vector<std::uint8_t> ReadSymbolSection(const std::string& path);

// The tables of loaded modules, kept per module file together with the change time of the
// file they came from (the module, or the map or packed file beside it): asked again for
// the same module while that file is unchanged, the same tables come back.
// Lock order: the cache's mutex is the only lock here and is never held while calling out.
class MapFileCache {
 public:
  std::shared_ptr<const TMapFile> Get(const ModuleInfo& module);
  std::size_t Loads() const;  // how many times tables were read from a source

 private:
  struct Entry {
    std::string FileName;
    std::string SourcePath;  // the file the tables came from: the module, or a file beside it
    std::int64_t ChangeTime = 0;  // of SourcePath when it was read
    std::shared_ptr<const TMapFile> Tables;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::size_t loads_ = 0;
};

// The tables for the module that holds `address` (this library's module when 0); an empty,
// invalid table for an address in no module file.
std::shared_ptr<const TMapFile> LoadModuleSymbols(std::uint64_t address);

}  // namespace velmora::qel
