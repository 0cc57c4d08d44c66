#pragma once
// The version block each of our programs carries: product and file version numbers, the
// build flags and a few named strings (product name, description, copyright), generated
// by the build (cmake/VersionBlock.cmake) into a section of the program's file. Read from
// the file, not from memory, so that any program on disk can be asked. Plain C++ without Qt:
// the crash reporter reads it too, when the rest of the program may be broken.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

inline constexpr const char* kVersionSection = ".velmora_version";

// Build flag bits, as the block stores them.
enum VersionFlags : std::uint32_t {
  kVersionDebug = 1,
  kVersionPreRelease = 2,
  kVersionPatched = 4,
  kVersionPrivateBuild = 8,
  kVersionInfoInferred = 16,
  kVersionSpecialBuild = 32,
};

struct VersionInfo {
  // Four 16-bit parts, most significant first: MS holds parts 1 and 2, LS parts 3 and 4.
  std::uint32_t FileVersionMS = 0, FileVersionLS = 0;
  std::uint32_t ProductVersionMS = 0, ProductVersionLS = 0;
  std::uint32_t Flags = 0;
  std::vector<std::pair<std::string, std::string>> Strings;  // in the block's order

  std::uint64_t FileVersion() const { return std::uint64_t{FileVersionMS} << 32 | FileVersionLS; }
  // The value of a string ("ProductName", "FileDescription", ...); empty when missing.
  std::string String(std::string_view key) const;
};

// The bytes of a block; empty with an error text when they are not a whole block.
std::optional<VersionInfo> ParseVersionBlock(const std::uint8_t* data, std::size_t size, std::string* error = nullptr);
// The block of a program file; empty when the file has none or it does not read whole.
std::optional<VersionInfo> VersionQuery(const std::string& fileName, std::string* error = nullptr);
// "2.0.1.5": the four parts in decimal.
std::string VersionText(std::uint64_t version);

// The contents of a section of a 64-bit ELF file, by name; empty when the file or the
// section is missing, damaged or larger than `limit`. Sizes and offsets are checked against
// the file's size before anything is read or allocated.
std::vector<std::uint8_t> ReadElfSection(const std::string& fileName, const char* section, std::uint64_t limit);

}  // namespace velmora
