#include "crashreport/QelModules.h"

#include "crashreport/QelStrings.h"
#include "crashreport/QelTools.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmora::qel {

bool ModuleInfo::ContainsCode(std::uint64_t a) const {
  return std::any_of(Code.begin(), Code.end(), [a](const AddressRange& r) { return r.Contains(a); });
}

bool ModuleInfo::Contains(std::uint64_t a) const {
  return ContainsCode(a) || std::any_of(Data.begin(), Data.end(), [a](const AddressRange& r) { return r.Contains(a); });
}

namespace {

std::string ProgramPath() {
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::vector<MapsLine> ParseMaps(std::string_view maps) {
  std::vector<MapsLine> out;
  for (std::size_t at = 0; at < maps.size();) {
    const auto nl = maps.find('\n', at);
    const std::string_view line = maps.substr(at, (nl == std::string_view::npos ? maps.size() : nl) - at);
    at = nl == std::string_view::npos ? maps.size() : nl + 1;
    // start-end perms offset dev inode path
    std::size_t field = 0, pos = 0;
    std::string_view fields[5];
    while (field < 5 && pos < line.size()) {
      while (pos < line.size() && line[pos] == ' ') ++pos;
      const std::size_t begin = pos;
      while (pos < line.size() && line[pos] != ' ') ++pos;
      fields[field++] = line.substr(begin, pos - begin);
    }
    if (field < 5) continue;
    const auto dash = fields[0].find('-');
    if (dash == std::string_view::npos) continue;
    MapsLine m;
    m.Start = static_cast<std::uint64_t>(StrToNum(true, fields[0].substr(0, dash)));
    m.End = static_cast<std::uint64_t>(StrToNum(true, fields[0].substr(dash + 1)));
    m.Permissions = std::string(fields[1]);
    m.Offset = static_cast<std::uint64_t>(StrToNum(true, fields[2]));
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos < line.size()) m.Path = std::string(line.substr(pos));
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<ModuleInfo> ModulesFromMaps(std::string_view maps, const CodeReader& memory, const std::string& program) {
  const std::vector<MapsLine> lines = ParseMaps(maps);
  std::vector<ModuleInfo> modules;
  for (const MapsLine& m : lines) {
    // A module's first mapping holds its ELF header at file offset 0; the kernel's vDSO is
    // a module without a file.
    const bool vdso = m.Path == "[vdso]";
    if (!vdso && (m.Path.empty() || m.Path[0] != '/')) continue;
    if (m.Offset != 0 || !m.Readable()) continue;
    Elf64_Ehdr header{};
    if (memory.Read(m.Start, &header, sizeof header) != sizeof header) continue;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        (header.e_type != ET_EXEC && header.e_type != ET_DYN) || header.e_phentsize != sizeof(Elf64_Phdr) ||
        header.e_phnum == 0 || header.e_phnum > 256)
      continue;
    std::vector<Elf64_Phdr> headers(header.e_phnum);
    const std::size_t bytes = headers.size() * sizeof(Elf64_Phdr);
    if (header.e_phoff > m.End - m.Start || memory.Read(m.Start + header.e_phoff, headers.data(), bytes) != bytes)
      continue;
    const Elf64_Phdr* first = nullptr;
    for (const auto& ph : headers)
      if (ph.p_type == PT_LOAD && (!first || ph.p_vaddr < first->p_vaddr)) first = &ph;
    if (!first || first->p_offset >= 4096) continue;
    ModuleInfo module;
    module.FileName = vdso ? std::string("linux-vdso.so.1") : m.Path;
    const auto slash = module.FileName.rfind('/');
    module.Name = slash == std::string::npos ? module.FileName : module.FileName.substr(slash + 1);
    module.Bias = m.Start - (first->p_vaddr - first->p_offset);
    for (const auto& ph : headers) {
      if (ph.p_type == PT_GNU_EH_FRAME) module.EhFrameHdr = module.Bias + ph.p_vaddr;
      if (ph.p_type != PT_LOAD) continue;
      AddressRange range{module.Bias + ph.p_vaddr, module.Bias + ph.p_vaddr + ph.p_memsz};
      (ph.p_flags & PF_X ? module.Code : module.Data).push_back(range);
    }
    // A file someone merely mapped (a symbol reader's) is no module: a module's code lies in
    // an executable mapping of the same file.
    const bool loaded = std::any_of(lines.begin(), lines.end(), [&](const MapsLine& other) {
      return other.Path == m.Path && other.Permissions.size() > 2 && other.Permissions[2] == 'x' &&
             std::any_of(module.Code.begin(), module.Code.end(),
                         [&](const AddressRange& r) { return r.Start < other.End && other.Start < r.End; });
    });
    if (!loaded) continue;
    if (std::any_of(modules.begin(), modules.end(), [&](const ModuleInfo& k) { return k.Bias == module.Bias; }))
      continue;
    modules.push_back(std::move(module));
  }
  // The program first, as the reports list it.
  auto own = std::find_if(modules.begin(), modules.end(), [&](const ModuleInfo& k) { return k.FileName == program; });
  if (own != modules.end()) std::rotate(modules.begin(), own, own + 1);
  return modules;
}

std::vector<ModuleInfo> ListModules() {
  // From the kernel's list of mappings and the headers in memory, not from the dynamic
  // loader: a report is made while other threads are stopped, and one of them may hold the
  // loader's lock.
  return ModulesFromMaps(ReadSystemText("/proc/self/maps", 64u << 20), ProcessReader(), ProgramPath());
}

std::optional<ModuleInfo> ModuleOf(std::uint64_t address) {
  for (auto& module : ListModules())
    if (module.Contains(address)) return module;
  return std::nullopt;
}

FileReader::FileReader(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
    size_ = static_cast<std::uint64_t>(st.st_size);
  } else if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t FileReader::Read(std::uint64_t offset, void* buffer, std::size_t size) const {
  if (fd_ < 0 || offset >= size_) return 0;
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

namespace {

// An ELF symbol table larger than this is damage, not a program.
constexpr std::uint64_t kMaxSymbols = 8u << 20;

bool ReadExact(const CodeReader& data, std::uint64_t fileSize, std::uint64_t offset, void* buffer, std::size_t size) {
  if (offset > fileSize || size > fileSize - offset) return false;
  return data.Read(offset, buffer, size) == size;
}

bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

bool ReadTable(const CodeReader& data, std::uint64_t fileSize, const std::vector<Elf64_Shdr>& sections,
               const Elf64_Shdr& table, std::vector<ElfSymbol>& out, std::string* error) {
  if (table.sh_entsize != sizeof(Elf64_Sym)) return Fail(error, "symbol entries of an unknown size");
  if (table.sh_offset > fileSize || table.sh_size > fileSize - table.sh_offset)
    return Fail(error, "symbol table beyond the end of the file");
  if (table.sh_link >= sections.size()) return Fail(error, "symbol names in a section that does not exist");
  const Elf64_Shdr& strings = sections[table.sh_link];
  if (strings.sh_type != SHT_STRTAB || strings.sh_offset > fileSize || strings.sh_size > fileSize - strings.sh_offset)
    return Fail(error, "symbol names beyond the end of the file");
  const std::uint64_t count = table.sh_size / sizeof(Elf64_Sym);
  if (count > kMaxSymbols) return Fail(error, "too many symbols");
  std::vector<Elf64_Sym> symbols(static_cast<std::size_t>(count));
  if (count && data.Read(table.sh_offset, symbols.data(), static_cast<std::size_t>(table.sh_size / sizeof(Elf64_Sym) * sizeof(Elf64_Sym))) !=
                   count * sizeof(Elf64_Sym))
    return Fail(error, "symbol table cut short");
  std::string names(static_cast<std::size_t>(strings.sh_size), '\0');
  if (!names.empty() && data.Read(strings.sh_offset, names.data(), names.size()) != names.size())
    return Fail(error, "symbol names cut short");
  for (const auto& s : symbols) {
    const unsigned type = ELF64_ST_TYPE(s.st_info);
    if ((type != STT_FUNC && type != STT_GNU_IFUNC) || s.st_shndx == SHN_UNDEF || s.st_value == 0) continue;
    if (s.st_name >= names.size()) continue;  // a name outside the table: no name rather than garbage
    const char* begin = names.data() + s.st_name;
    const auto length = names.find('\0', s.st_name);
    if (length == std::string::npos) continue;
    out.push_back({s.st_value, s.st_size, std::string(begin, length - s.st_name)});
  }
  return true;
}

}  // namespace

ElfSymbolTable ElfSymbolTable::Parse(const CodeReader& data, std::uint64_t fileSize, std::string* error) {
  ElfSymbolTable result;
  Elf64_Ehdr header{};
  if (!ReadExact(data, fileSize, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    Fail(error, "not an ELF file");
    return result;
  }
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
    Fail(error, "not a 64-bit little-endian ELF file");
    return result;
  }
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0) {
    Fail(error, "no section headers");
    return result;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadExact(data, fileSize, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) {
    Fail(error, "section headers beyond the end of the file");
    return result;
  }
  std::vector<ElfSymbol> symbols;
  bool any = false;
  auto byAddress = [](const ElfSymbol& a, const ElfSymbol& b) { return a.Address < b.Address; };
  // .symtab first, so that its (often local, more telling) names win at equal addresses.
  for (unsigned type : {SHT_SYMTAB, SHT_DYNSYM})
    for (const auto& section : sections)
      if (section.sh_type == type) {
        std::vector<ElfSymbol> table;
        std::string tableError;
        if (!ReadTable(data, fileSize, sections, section, table, &tableError)) {
          if (error) *error = tableError;
          continue;
        }
        any = true;
        // Aliases within one table, with the largest size: of the dynamic table's the name
        // listed last, as debuggers name the place without debug information ("raise", not
        // "gsignal"); of .symtab's the first (functions the linker folded into one are named
        // as the debug information names them).
        std::stable_sort(table.begin(), table.end(), byAddress);
        std::vector<ElfSymbol> unique;
        for (auto& s : table) {
          if (!unique.empty() && unique.back().Address == s.Address) {
            unique.back().Size = std::max(unique.back().Size, s.Size);
            if (type == SHT_DYNSYM) unique.back().Name = std::move(s.Name);
          } else {
            unique.push_back(std::move(s));
          }
        }
        symbols.insert(symbols.end(), std::make_move_iterator(unique.begin()), std::make_move_iterator(unique.end()));
      }
  if (!any) {
    if (error && error->empty()) *error = "no symbol table";
    return result;
  }
  std::stable_sort(symbols.begin(), symbols.end(), byAddress);
  for (auto& s : symbols) {
    if (!result.symbols_.empty() && result.symbols_.back().Address == s.Address) {
      // The same place in both tables: .symtab's name, the largest size.
      result.symbols_.back().Size = std::max(result.symbols_.back().Size, s.Size);
      continue;
    }
    result.symbols_.push_back(std::move(s));
  }
  return result;
}

ElfSymbolTable ElfSymbolTable::Load(const std::string& path, std::string* error) {
  FileReader file(path);
  if (!file.IsOpen()) {
    Fail(error, "cannot open the file");
    return {};
  }
  return Parse(file, file.Size(), error);
}

const ElfSymbol* ElfSymbolTable::FindPublic(std::uint64_t fileAddress) const {
  auto after = std::upper_bound(symbols_.begin(), symbols_.end(), fileAddress,
                                [](std::uint64_t a, const ElfSymbol& s) { return a < s.Address; });
  if (after == symbols_.begin()) return nullptr;
  const ElfSymbol& s = *(after - 1);
  // Subtracting first: a damaged size must not wrap the end round to below the start.
  if (s.Size != 0) return fileAddress - s.Address < s.Size ? &s : nullptr;
  return &s;  // no size given: up to the next symbol
}

}  // namespace velmora::qel
