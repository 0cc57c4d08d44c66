#pragma once
// Mapping fresh memory before it is written.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace velmora {

// Fresh memory of a large buffer is mapped in one call before it is filled: faulting its
// pages in one by one costs several times the filling on some virtual machines. Small
// buffers are left alone; they mostly come from memory already mapped.
inline void PrefaultLarge(void* Data, size_t Size) {
  constexpr size_t kPage = 4096, kWorthIt = 256 * 1024;
  if (!Data || Size < kWorthIt) return;
  const auto begin = (reinterpret_cast<uintptr_t>(Data) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<uintptr_t>(Data) + Size) & ~(kPage - 1);
  // Only a hint: an older kernel refuses it and the pages are faulted in as before.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

}  // namespace velmora
