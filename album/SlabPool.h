#pragma once
// SlabPool: slots of one size taken from chunks the pool maps from the system whole, their
// pages made present in one step. An album's pictures, made by the thousand on the reader's
// thread, otherwise grew that thread's heap a page at a time, each page a change of the
// mapping and a fault of its own: about a tenth of the reader's time in a large warm album.
// The chunks go back to the system once every slot is given back. The first chunk is small
// (a list of a few pictures maps little), each next one twice the last, up to ChunkBytes.
#include <cstddef>
#include <mutex>
#include <vector>

namespace velmora {

class SlabPool {
 public:
  // SlotBytes is rounded up to the alignment of any object; a chunk holds one slot at least.
  SlabPool(std::size_t SlotBytes, std::size_t FirstChunkBytes, std::size_t ChunkBytes);
  // Only once every slot is given back: the chunks go with it.
  ~SlabPool();
  SlabPool(const SlabPool&) = delete;
  SlabPool& operator=(const SlabPool&) = delete;

  // A slot of SlotBytes; raises std::bad_alloc when the system gives no chunk. Any thread.
  void* Take();
  // Gives back a slot Take gave. Any thread.
  void Give(void* Slot);

  std::size_t SlotBytes() const { return slot_; }
  // Chunks mapped now.
  std::size_t Chunks() const;

 private:
  struct Free {
    Free* Next;
  };
  void ReleaseChunksLocked();

  const std::size_t slot_, firstChunk_, chunk_;
  mutable std::mutex lock_;
  struct Chunk {
    void* Start;
    std::size_t Bytes;
  };
  std::vector<Chunk> chunks_;
  Free* free_ = nullptr;
  char* next_ = nullptr;  // the last chunk's first slot never taken
  char* end_ = nullptr;
  std::size_t live_ = 0;
};

}  // namespace velmora
