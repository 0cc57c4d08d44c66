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

namespace {

// The workers of renders whose owner has gone, still ending a render or already done. A
// worker left to run alone at the program's exit could still be decoding while the
// libraries it uses are torn down: they are joined here, when the process ends, and the
// ones done by the time another owner goes.
class LeftWorkers {
 public:
  static LeftWorkers& Instance() {
    // Made with the first owner, so that it goes after everything made before the renders.
    static LeftWorkers left;
    return left;
  }
  // Takes over Workers of a shared state only they hold from then on.
  void Add(std::vector<std::thread> Workers, std::weak_ptr<void> State) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Workers of a state nobody holds any longer have ended their loops: joining them
    // waits at most for their return.
    std::erase_if(left_, [](Left& l) {
      if (!l.State.expired()) return false;
      for (std::thread& t : l.Workers) t.join();
      return true;
    });
    left_.push_back({std::move(Workers), std::move(State)});
  }
  ~LeftWorkers() {
    for (Left& l : left_)
      for (std::thread& t : l.Workers) t.join();
  }

 private:
  struct Left {
    std::vector<std::thread> Workers;
    std::weak_ptr<void> State;
  };
  std::mutex mutex_;
  std::vector<Left> left_;
};

}  // namespace

void LeaveWorkers(std::vector<std::thread> Workers, std::weak_ptr<void> State) {
  LeftWorkers::Instance().Add(std::move(Workers), std::move(State));
}

ParallelRenders::ParallelRenders() : shared_(std::make_shared<Shared>()) { LeftWorkers::Instance(); }

ParallelRenders::~ParallelRenders() {
  Clear();
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->wake.notify_all();
  if (workers_.empty()) return;
  // The workers end on their own once their renders have: nothing waits for them here.
  std::weak_ptr<void> state = shared_;
  shared_.reset();
  LeftWorkers::Instance().Add(std::move(workers_), std::move(state));
}

void ParallelRenders::Work(const std::shared_ptr<Shared>& State) {
  pthread_setname_np(pthread_self(), "PageRender");
  Shared& s = *State;
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    s.wake.wait(lock, [&s] { return s.stopping || (!s.queue.empty() && s.busy - s.dropped < kWorkers); });
    if (s.queue.empty()) return;
    std::shared_ptr<Task> task = std::move(s.queue.front());
    s.queue.pop_front();
    const uint64_t begunAfter = s.clears;
    ++s.busy;
    lock.unlock();
    (*task)();
    task.reset();  // the render's closure goes here, not under the lock
    lock.lock();
    --s.busy;
    if (s.clears != begunAfter) --s.dropped;
    // A render counted against the bound has ended: a waiting one may begin.
    s.wake.notify_one();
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
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->queue.push_back(std::move(task));
    // A worker for every render that may run now, dropped ones going on beside them.
    if (workers_.size() < size_t(std::min(2 * kWorkers, kWorkers + shared_->dropped)))
      workers_.emplace_back([state = shared_] { Work(state); });
  }
  shared_->wake.notify_one();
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
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->queue.clear();
    ++shared_->clears;
    shared_->dropped = shared_->busy;
  }
  shared_->wake.notify_all();
  // Unlike std::async's, a packaged task's future does not wait for its result when it goes.
  running_.clear();
}

}  // namespace velmora
