#include "page/RenderCache.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <pthread.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>

#include "album/Picturelist.h"

namespace velmora {

RenderKey MakeRenderKey(const TPictureObject& Picture, QSize Box, int Mode) {
  RenderKey key;
  key.FileName = Picture.FileName;
  key.Box = Box;
  key.Mode = Mode;
  key.Rotation = Picture.Rotation;
  key.Sharpen = Picture.Sharpen;
  struct stat info;
  if (::stat(QFile::encodeName(Picture.FileName).constData(), &info) == 0) {
    key.FileSize = qint64(info.st_size);
    key.ModifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    key.Inode = quint64(info.st_ino);
  }
  return key;
}

size_t RenderKeyHash::operator()(const RenderKey& Key) const {
  size_t h = qHash(Key.FileName);
  for (qint64 v : {Key.FileSize, Key.ModifiedNs, qint64(Key.Inode), qint64(Key.Box.width()), qint64(Key.Box.height()),
                   qint64(Key.Mode), qint64(Key.Rotation)})
    h = h * 1099511628211u ^ size_t(v);
  return h * 1099511628211u ^ std::hash<float>()(Key.Sharpen);
}

bool RenderCache::Find(const RenderKey& Key, TBitmap& Bitmap) {
  auto it = index_.find(Key);
  if (it == index_.end()) return false;
  entries_.splice(entries_.begin(), entries_, it->second);
  Bitmap = it->second->Bitmap;
  return true;
}

void RenderCache::Insert(const RenderKey& Key, const TBitmap& Bitmap) {
  const qint64 bytes = Bitmap.ImageSize();
  if (auto it = index_.find(Key); it != index_.end()) {
    bytes_ -= it->second->Bytes;
    entries_.erase(it->second);
    index_.erase(it);
  }
  if (bytes > limit_) return;
  entries_.push_front({Key, Bitmap, bytes});
  index_.emplace(Key, entries_.begin());
  bytes_ += bytes;
  while (bytes_ > limit_) {
    const Entry& last = entries_.back();
    bytes_ -= last.Bytes;
    index_.erase(last.Key);
    entries_.pop_back();
  }
}

void RenderCache::Clear() {
  index_.clear();
  entries_.clear();
  bytes_ = 0;
}

RenderResult RenderDetached(const RenderJob& Job) {
  // No owner, no thumbnail: the object only carries what rendering reads.
  TPictureObject picture(QString(), true, Job.Key.Rotation, nullptr, nullptr, false, 0, 100, 0, Job.Key.FileName);
  picture.Sharpen = Job.Key.Sharpen;
  picture.OriginalWidth = Job.OriginalWidth;
  picture.OriginalHeight = Job.OriginalHeight;
  RenderResult result;
  result.Rendered = picture.RenderBitmap(&result.Bitmap, Job.Key.Box.width(), Job.Key.Box.height(), Job.Key.Mode);
  result.OriginalWidth = picture.OriginalWidth;
  result.OriginalHeight = picture.OriginalHeight;
  return result;
}

ParallelRenders::~ParallelRenders() {
  Clear();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void ParallelRenders::Work() {
  pthread_setname_np(pthread_self(), "PageRender");
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || (!queue_.empty() && busy_ - dropped_ < kWorkers); });
    if (queue_.empty()) return;
    std::shared_ptr<Task> task = std::move(queue_.front());
    queue_.pop_front();
    const uint64_t begunAfter = clears_;
    ++busy_;
    lock.unlock();
    (*task)();
    task.reset();  // the render's closure goes here, not under the lock
    lock.lock();
    --busy_;
    if (clears_ != begunAfter) --dropped_;
    // A render counted against the bound has ended: a waiting one may begin.
    wake_.notify_one();
  }
}

namespace {

// The renders allocate and free buffers of megabytes on several threads, and the bitmaps
// they hand over stay in the render cache, allocated among them. Left to itself, glibc's
// allocator raises its limits after the first large block is freed: every thread's heap
// may then keep up to 64 MB freed at its top, never given back, and over a long slide
// show each worker's heap reaches that, so the program's memory grew with the number of
// pages shown. Fixed limits keep that bounded: blocks of 32 MB and more (whole-picture
// decodes) come from the system and go straight back, and a heap gives back what it has
// free at its top beyond 16 MB. Smaller blocks (page pictures, renders) stay in the heaps,
// where using them again costs no fresh pages.
void BoundFreedMemory() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
  });
#endif
}

}  // namespace

void ParallelRenders::Start(const RenderJob& Job) {
  Start(Job.Key, [Job] { return RenderDetached(Job); });
}

void ParallelRenders::Start(const RenderKey& Key, std::function<RenderResult()> Render) {
  if (Pending(Key)) return;
  BoundFreedMemory();
  auto task = std::make_shared<Task>(std::move(Render));
  running_.emplace_back(Key, task->get_future());
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
    // A worker for every render that may run now, dropped ones going on beside them.
    if (workers_.size() < size_t(std::min(2 * kWorkers, kWorkers + dropped_))) workers_.emplace_back([this] { Work(); });
  }
  wake_.notify_one();
}

bool ParallelRenders::Pending(const RenderKey& Key) const {
  return std::any_of(running_.begin(), running_.end(), [&](const auto& r) { return r.first == Key; });
}

RenderResult ParallelRenders::Take(const RenderKey& Key) {
  auto it = std::find_if(running_.begin(), running_.end(), [&](const auto& r) { return r.first == Key; });
  std::future<RenderResult> done = std::move(it->second);
  running_.erase(it);
  // The workers never wait for the GUI thread, so this wait needs no message pumping; and
  // pumping here would let the loaders change the album under the page being composed.
  return done.get();
}

void ParallelRenders::Clear() {
  {
    // A render not begun is dropped: its task goes, and its future says so. One under way
    // ends on its worker into a future nobody reads; it no longer counts against the bound.
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    ++clears_;
    dropped_ = busy_;
  }
  wake_.notify_all();
  // Unlike std::async's, a packaged task's future does not wait for its result when it goes.
  running_.clear();
}

}  // namespace velmora
