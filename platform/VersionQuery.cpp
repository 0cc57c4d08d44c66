#include "platform/VersionQuery.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {

std::string VersionInfo::String(std::string_view key) const {
  for (const auto& [k, v] : Strings)
    if (k == key) return v;
  return {};
}

namespace {

constexpr char kMagic[8] = {'V', 'E', 'L', 'V', 'E', 'R', 'S', '1'};
constexpr std::size_t kHeaderSize = 32;
// A block is a few hundred bytes; anything much larger is damage.
constexpr std::uint64_t kMaxBlock = 64 * 1024;

std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

// Reads exactly size bytes at offset; false when the file ends first.
bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<VersionInfo> ParseVersionBlock(const std::uint8_t* data, std::size_t size, std::string* error) {
  if (size < kHeaderSize || std::memcmp(data, kMagic, sizeof kMagic) != 0) {
    Fail(error, "no version block");
    return std::nullopt;
  }
  const std::uint32_t blockSize = U32(data + 8);
  if (blockSize < kHeaderSize || blockSize > size) {
    Fail(error, "version block larger than its data");
    return std::nullopt;
  }
  VersionInfo info;
  info.FileVersionMS = U32(data + 12);
  info.FileVersionLS = U32(data + 16);
  info.ProductVersionMS = U32(data + 20);
  info.ProductVersionLS = U32(data + 24);
  info.Flags = U32(data + 28);
  // Key and value pairs, each ended by a zero byte, up to an empty key.
  const char* p = reinterpret_cast<const char*>(data) + kHeaderSize;
  const char* end = reinterpret_cast<const char*>(data) + blockSize;
  auto next = [&](std::string& out) {
    const void* zero = std::memchr(p, 0, static_cast<std::size_t>(end - p));
    if (!zero) return false;
    out.assign(p, static_cast<const char*>(zero));
    p = static_cast<const char*>(zero) + 1;
    return true;
  };
  while (true) {
    std::string key, value;
    if (!next(key)) {
      Fail(error, "version strings cut short");
      return std::nullopt;
    }
    if (key.empty()) break;
    if (!next(value)) {
      Fail(error, "version strings cut short");
      return std::nullopt;
    }
    info.Strings.emplace_back(std::move(key), std::move(value));
  }
  return info;
}

std::vector<std::uint8_t> ReadElfSection(const std::string& fileName, const char* section, std::uint64_t limit) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);
  Elf64_Ehdr header{};
  if (!ReadAt(fd, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shstrndx >= header.e_shnum)
    return {};
  const std::uint64_t tableSize = std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr);
  if (header.e_shoff > fileSize || tableSize > fileSize - header.e_shoff) return {};
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(fd, header.e_shoff, sections.data(), tableSize)) return {};
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  if (names.sh_offset > fileSize || names.sh_size > fileSize - names.sh_offset || names.sh_size > (16u << 20)) return {};
  std::string nameTable(static_cast<std::size_t>(names.sh_size), '\0');
  if (!ReadAt(fd, names.sh_offset, nameTable.data(), nameTable.size())) return {};
  nameTable += '\0';  // a table without a final zero still ends
  for (const auto& s : sections) {
    if (s.sh_name >= names.sh_size || std::strcmp(nameTable.c_str() + s.sh_name, section) != 0) continue;
    if (s.sh_type == SHT_NOBITS || s.sh_offset > fileSize || s.sh_size > fileSize - s.sh_offset || s.sh_size > limit)
      return {};
    std::vector<std::uint8_t> data(static_cast<std::size_t>(s.sh_size));
    if (!ReadAt(fd, s.sh_offset, data.data(), data.size())) return {};
    return data;
  }
  return {};
}

std::optional<VersionInfo> VersionQuery(const std::string& fileName, std::string* error) {
  const auto block = ReadElfSection(fileName, kVersionSection, kMaxBlock);
  if (block.empty()) {
    Fail(error, "the file has no version block");
    return std::nullopt;
  }
  return ParseVersionBlock(block.data(), block.size(), error);
}

std::string VersionText(std::uint64_t version) {
  std::string text;
  for (int shift = 48; shift >= 0; shift -= 16) {
    if (!text.empty()) text += '.';
    text += std::to_string((version >> shift) & 0xFFFF);
  }
  return text;
}

}  // namespace velmora
