// Any bytes read as an ELF file must give a symbol table or none, never a read outside
// the bytes (the address sanitizer watches the exact-size copy), and whatever table comes
// out must answer look-ups.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "crashreport/QelModules.h"

using namespace velmora::qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto copy = std::make_unique<std::uint8_t[]>(size ? size : 1);
  if (size) std::memcpy(copy.get(), data, size);
  BufferReader reader(0, copy.get(), size);
  std::string error;
  ElfSymbolTable table = ElfSymbolTable::Parse(reader, size, &error);
  std::uint64_t previous = 0;
  for (const auto& s : table.Symbols()) {
    if (s.Address < previous) std::abort();
    previous = s.Address;
    if (table.FindPublic(s.Address) == nullptr) std::abort();
  }
  return 0;
}
