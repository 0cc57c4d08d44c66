// Any bytes read as packed symbol data must give tables or a refusal, never a read outside
// the bytes or an allocation that the bytes do not justify. Random bytes seldom get through
// the cipher and the checksum, so an input whose first byte is odd is taken as the plain
// tables and wrapped properly first: that way the table reader sees garbage too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "crashreport/QelMapFile.h"

using namespace velmora::qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  if (size > 0 && (data[0] & 1)) bytes = PackPlain(std::vector<std::uint8_t>(data + 1, data + size));
  auto copy = std::make_unique<std::uint8_t[]>(bytes.size() ? bytes.size() : 1);
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  std::string error;
  auto tables = UnpackSymbols(copy.get(), bytes.size(), &error);
  if (!tables) {
    if (error.empty()) std::abort();
    return 0;
  }
  TMapFile map;
  map.CodeBase = 0x400000;
  map.CodeEnd = 0x500000;
  map.ReadPacked(copy.get(), bytes.size());
  for (const auto& l : map.Lines) map.FindLine(l.Address);
  for (const auto& p : map.Publics) map.FindPublic(p.Address);
  return 0;
}
