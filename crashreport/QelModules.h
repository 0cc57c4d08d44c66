#pragma once
// The modules of the process (the program and its shared libraries) and the ELF symbol
// tables that name the functions in them when no richer symbol source is there. Symbol
// data comes from files that may be damaged, so every count and offset is checked against
// the data's size before it is used.
#include "crashreport/QelDisAsm.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::qel {

struct AddressRange {
  std::uint64_t Start = 0;
  std::uint64_t End = 0;
  bool Contains(std::uint64_t a) const { return a >= Start && a < End; }
};

struct ModuleInfo {
  std::string FileName;  // full path
  std::string Name;      // without folder
  std::uint64_t Bias = 0;  // load address minus the addresses the file gives
  std::vector<AddressRange> Code;  // executable segments
  std::vector<AddressRange> Data;  // the other loaded segments
  std::uint64_t EhFrameHdr = 0;    // the loaded call frame information's index, 0 when none
  bool ContainsCode(std::uint64_t a) const;
  bool Contains(std::uint64_t a) const;
};

// One line of /proc/self/maps.
struct MapsLine {
  std::uint64_t Start = 0, End = 0, Offset = 0;
  std::string Permissions;  // "r-xp"
  std::string Path;         // "" for anonymous memory
  bool Readable() const { return !Permissions.empty() && Permissions[0] == 'r'; }
};
std::vector<MapsLine> ParseMaps(std::string_view maps);

// Every loaded module, the program first, from the process's mappings (the text of
// /proc/self/maps) and the ELF headers they hold (read through `memory`); `program` is the
// program's path. Asks nothing of the dynamic loader, so it works while a stopped thread
// holds the loader's lock.
std::vector<ModuleInfo> ModulesFromMaps(std::string_view maps, const CodeReader& memory, const std::string& program);
std::vector<ModuleInfo> ListModules();
std::optional<ModuleInfo> ModuleOf(std::uint64_t address);

// Reads a file at offsets with pread: a short file reads short, nothing faults.
class FileReader : public CodeReader {
 public:
  explicit FileReader(const std::string& path);
  ~FileReader() override;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  bool IsOpen() const { return fd_ >= 0; }
  std::uint64_t Size() const { return size_; }
  std::size_t Read(std::uint64_t offset, void* buffer, std::size_t size) const override;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

struct ElfSymbol {
  std::uint64_t Address = 0;  // as the file gives it
  std::uint64_t Size = 0;
  std::string Name;
};

// The function symbols of .symtab and .dynsym, sorted by address (one name per address,
// .symtab's first).
class ElfSymbolTable {
 public:
  // `data` reads the file from offset 0 on; `fileSize` bounds every offset. Returns an
  // empty table and an error text for data that is not a 64-bit little-endian ELF file
  // or whose tables do not fit in it.
  static ElfSymbolTable Parse(const CodeReader& data, std::uint64_t fileSize, std::string* error = nullptr);
  static ElfSymbolTable Load(const std::string& path, std::string* error = nullptr);

  // The function around a file address: the last symbol starting at or below it, when the
  // address lies within its size (or, for a symbol without size, below the next symbol).
  const ElfSymbol* FindPublic(std::uint64_t fileAddress) const;
  const std::vector<ElfSymbol>& Symbols() const { return symbols_; }

 private:
  std::vector<ElfSymbol> symbols_;
};

}  // namespace velmora::qel
