#pragma once
// What a bug report says about the machine: the operating system and the free memory.
// The parsers take the texts the system gives, so they are tested without the system;
// the readers around them only fetch those texts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::qel {

// The fields of uname(2) the description uses.
struct KernelInfo {
  std::string sysname;  // "Linux"
  std::string release;  // "6.1.0-18-amd64"
  std::string machine;  // "x86_64"
};

struct OsInfo {
  KernelInfo kernel;
  std::string distribution;  // PRETTY_NAME of os-release, else NAME and VERSION, else empty
  std::string description;   // "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 x86_64"
};

// One value of an os-release text (KEY=value, value optionally quoted with shell escapes);
// empty when the key is missing.
std::string OsReleaseValue(std::string_view osRelease, std::string_view key);
OsInfo DescribeOs(const KernelInfo& kernel, std::string_view osRelease);
// Filled once from uname and /etc/os-release (else /usr/lib/os-release), then copied.
const OsInfo& OperatingSystem();

struct MemoryInfo {
  std::uint64_t totalBytes = 0;
  std::uint64_t availableBytes = 0;  // MemAvailable, else MemFree + Buffers + Cached
};
// Empty when the text has no MemTotal line or no free-memory line.
std::optional<MemoryInfo> ParseMemInfo(std::string_view meminfo);
std::optional<MemoryInfo> SystemMemory();

// The file version of a program file from its version block, most significant part in the
// high word (2.0.1.5 is 0x0002000000010005); 0 when the file has none.
std::uint64_t FileVersion(const std::string& fileName);
// The four parts from most to least significant, in decimal, joined by "." ("2.0.1.5").
std::string FileVersionText(std::uint64_t version);

// Reads a small system text file whole; empty when it cannot be read. Bounded, since a
// report must not stall on a file that never ends.
std::string ReadSystemText(const char* path, std::size_t limit = 65536);

}  // namespace velmora::qel
