// Any text read as a map file must give sorted tables or empty ones, never a read outside
// the text (the address sanitizer watches the exact-size copy), and the tables must answer
// look-ups anywhere in the code.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "crashreport/QelMapFile.h"

using namespace velmora::qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto copy = std::make_unique<char[]>(size ? size : 1);
  if (size) std::memcpy(copy.get(), data, size);
  TMapFile map;
  map.CodeBase = 0x400000;
  map.CodeEnd = 0x500000;
  map.DataBase = 0x600000;
  map.DataEnd = 0x700000;
  map.ReadMapText(std::string_view(copy.get(), size));
  for (std::size_t i = 1; i < map.Publics.size(); ++i)
    if (map.Publics[i].Address < map.Publics[i - 1].Address) std::abort();
  for (std::size_t i = 1; i < map.Lines.size(); ++i)
    if (map.Lines[i].Address < map.Lines[i - 1].Address) std::abort();
  for (const auto& p : map.Publics) {
    map.FindSegment(p.Address);
    map.FindLine(p.Address);
    if (p.Address >= map.CodeBase && p.Address < map.CodeEnd && p.IsCode && !map.FindPublic(p.Address)) std::abort();
  }
  for (std::uint64_t a = 0x3FFFF0; a < 0x500010; a += 0x1001) {
    map.FindSegment(a);
    map.FindPublic(a);
    map.FindLine(a);
  }
  return 0;
}
