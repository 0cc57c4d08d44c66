// Any bytes must decode instruction by instruction without reading past the buffer (the
// address sanitizer watches the exact-size copy) and without looping: each valid
// instruction moves on by 1 to 15 bytes, an invalid one is skipped by one byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "crashreport/QelDisAsm.h"

using namespace velmora::qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto code = std::make_unique<std::uint8_t[]>(size ? size : 1);
  if (size) std::memcpy(code.get(), data, size);
  const std::uint64_t base = 0x7f0000001000ull;
  std::size_t pos = 0;
  while (pos < size) {
    Instruction in = ParseInstruction(code.get() + pos, size - pos, base + pos);
    if (!in.IsValid) {
      ++pos;
      continue;
    }
    if (in.Length == 0 || in.Length > 15 || in.Length > size - pos || in.Next != base + pos + in.Length) std::abort();
    if (in.Relative && (in.TargetOperand() < base + pos || in.TargetOperand() + in.TargetSize > in.Next)) std::abort();
    pos += in.Length;
  }
  return 0;
}
