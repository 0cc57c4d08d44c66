#include "album/SlabPool.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <sys/mman.h>

namespace velmora {

namespace {
constexpr std::size_t kAlign = alignof(std::max_align_t);
}

SlabPool::SlabPool(std::size_t SlotBytes, std::size_t FirstChunkBytes, std::size_t ChunkBytes)
    : slot_((std::max<std::size_t>(SlotBytes, sizeof(Free)) + kAlign - 1) / kAlign * kAlign),
      firstChunk_(std::max(FirstChunkBytes, slot_)),
      chunk_(std::max(ChunkBytes, firstChunk_)) {}

SlabPool::~SlabPool() {
  std::lock_guard<std::mutex> lock(lock_);
  ReleaseChunksLocked();
}

void* SlabPool::Take() {
  std::lock_guard<std::mutex> lock(lock_);
  if (free_) {
    Free* slot = free_;
    free_ = slot->Next;
    ++live_;
    return slot;
  }
  if (!next_ || std::size_t(end_ - next_) < slot_) {
    const std::size_t bytes = chunks_.empty() ? firstChunk_ : std::min(chunk_, chunks_.back().Bytes * 2);
    // Present at once: one call instead of a fault a page as the slots are first written.
    void* chunk = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (chunk == MAP_FAILED) throw std::bad_alloc();
    try {
      chunks_.push_back({chunk, bytes});
    } catch (...) {
      ::munmap(chunk, bytes);
      throw;
    }
    next_ = static_cast<char*>(chunk);
    end_ = next_ + bytes;
  }
  void* slot = next_;
  next_ += slot_;
  ++live_;
  return slot;
}

void SlabPool::Give(void* Slot) {
  if (!Slot) return;
  std::lock_guard<std::mutex> lock(lock_);
  Free* slot = static_cast<Free*>(Slot);
  slot->Next = free_;
  free_ = slot;
  if (--live_ == 0) ReleaseChunksLocked();
}

std::size_t SlabPool::Chunks() const {
  std::lock_guard<std::mutex> lock(lock_);
  return chunks_.size();
}

void SlabPool::ReleaseChunksLocked() {
  for (const Chunk& chunk : chunks_) ::munmap(chunk.Start, chunk.Bytes);
  chunks_.clear();
  free_ = nullptr;
  next_ = end_ = nullptr;
}

}  // namespace velmora
