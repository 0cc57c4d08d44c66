#pragma once
// The pictures of the album page as rendered for their boxes, kept so that a page shown
// before is shown again without decoding, and the renders of a new page done side by side.
//
// A kept bitmap is found only by everything that changes its pixels: the file (its path,
// and its size, modification time and inode, so that an edited or replaced file misses),
// the box, the stretch mode, the rotation and the sharpening. Frames, bevels and labels are
// separate controls and are not part of a rendered picture.
#include <QSize>
#include <QString>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <list>
#include <unordered_map>
#include <vector>

#include "platform/Bitmap.h"

namespace velmora {

class TPictureObject;

struct RenderKey {
  QString FileName;
  qint64 FileSize = -1;  // -1: no such file (the picture renders as its fallback)
  qint64 ModifiedNs = 0;
  quint64 Inode = 0;
  QSize Box;
  int Mode = 0;
  uint8_t Rotation = 0;
  float Sharpen = 1.0f;
  bool operator==(const RenderKey&) const = default;
};

// The key of Picture rendered into Box with Mode, with the file's facts as they are now.
RenderKey MakeRenderKey(const TPictureObject& Picture, QSize Box, int Mode);

struct RenderKeyHash {
  size_t operator()(const RenderKey& Key) const;
};

// Rendered bitmaps, least recently used first out once their bytes pass the bound.
class RenderCache {
 public:
  static constexpr qint64 kDefaultByteLimit = qint64(192) << 20;
  explicit RenderCache(qint64 ByteLimit = kDefaultByteLimit) : limit_(ByteLimit) {}

  // The kept bitmap (sharing its pixels), now the most recently used; false on a miss.
  bool Find(const RenderKey& Key, TBitmap& Bitmap);
  // Keeps Bitmap under Key; a bitmap larger than the whole bound is not kept.
  void Insert(const RenderKey& Key, const TBitmap& Bitmap);
  void Clear();
  qint64 Bytes() const { return bytes_; }
  int Count() const { return int(entries_.size()); }

 private:
  struct Entry {
    RenderKey Key;
    TBitmap Bitmap;
    qint64 Bytes = 0;
  };
  qint64 limit_;
  qint64 bytes_ = 0;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<RenderKey, std::list<Entry>::iterator, RenderKeyHash> index_;
};

// One picture to render away from the GUI thread: the picture's facts copied out, so the
// worker reads nothing the GUI thread may change.
struct RenderJob {
  RenderKey Key;
  int OriginalWidth = 0, OriginalHeight = 0;
};

struct RenderResult {
  bool Rendered = false;
  TBitmap Bitmap;
  // What the decoder found out about the file, for the GUI thread to put on the picture.
  int OriginalWidth = 0, OriginalHeight = 0;
};

// Takes over Workers, which alone hold State from then on and end on their own once they
// have let go of it: they are joined once they have (when another owner leaves workers)
// or at the program's exit, so an owner that drops their work never waits for them.
void LeaveWorkers(std::vector<std::thread> Workers, std::weak_ptr<void> State);

// Renders Job on a private picture object, in whatever thread calls it.
RenderResult RenderDetached(const RenderJob& Job);

// Renders done on a few worker threads of their own, in the order they were started; each
// result is collected in the thread that started it (the GUI thread, or an export's own).
// A render that throws rethrows from Take. Neither Clear nor the destructor waits: a render
// under way goes on to its end on its worker, its result unread, and the renders started
// after it do not queue behind it. A render therefore owns everything it reads.
class ParallelRenders {
 public:
  ParallelRenders();
  ParallelRenders(const ParallelRenders&) = delete;
  ParallelRenders& operator=(const ParallelRenders&) = delete;
  ~ParallelRenders();

  // Renders Job's picture; nothing when a render of its key is pending.
  void Start(const RenderJob& Job);
  // Runs Render on a worker as the render of Key; nothing when one of Key is pending.
  // Render may outlive this object, on a worker that ends with it.
  void Start(const RenderKey& Key, std::function<RenderResult()> Render);
  bool Pending(const RenderKey& Key) const;
  // Waits for the render of Key and hands it over (Pending must be true).
  RenderResult Take(const RenderKey& Key);
  // Drops every render: the ones not begun yet go, the ones under way end unread. Returns
  // at once; so does the destructor, which drops every render as well.
  void Clear();

  // As many renders at once as a page has pictures: the renders of one page run side by
  // side, a page started after it waits for its turn rather than slowing it down. Dropped
  // renders still running do not count; up to as many workers again are made for them.
  static constexpr int kWorkers = 4;

 private:
  using Task = std::packaged_task<RenderResult()>;
  // What the workers share with this object, kept alive by each of them: a worker whose
  // object has gone ends its render, finds the queue empty and stops.
  struct Shared {
    // mutex guards everything below; it is the only lock here, and a render runs outside it.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Task>> queue;
    bool stopping = false;
    int busy = 0;          // workers running a render
    int dropped = 0;       // of those, renders a Clear dropped
    uint64_t clears = 0;   // Clears so far: a render begun before the last one was dropped
  };
  static void Work(const std::shared_ptr<Shared>& State);
  std::vector<std::pair<RenderKey, std::future<RenderResult>>> running_;  // its thread only
  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> workers_;
};

}  // namespace velmora
