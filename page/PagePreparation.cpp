#include "page/PagePreparation.h"

#include <QPainter>
#include <atomic>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/Prefault.h"

namespace velmora {

QImage PaintPreparedArea(const PagePreparationJob& Job, const std::vector<QImage>& Pictures) {
  QImage area(Job.Area.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  if (area.isNull()) return area;
  PrefaultLarge(area.bits(), size_t(area.sizeInBytes()));
  area.fill(ToQColor(Job.AreaColour));
  QPainter painter(&area);
  painter.translate(Job.Origin);
  std::vector<TColoredRect> underlay = Job.Underlay;
  for (TColoredRect& r : underlay) r.Rect.translate(-Job.Origin);
  PageRenders renders;
  renders.Pictures = Pictures;
  renders.Background = Job.Background;
  PaintPageScene(Job.Scene, renders, painter, underlay);
  return area;
}

PreparedPage PreparePage(const PagePreparationJob& Job, const std::function<bool()>& Cancelled, std::mutex* PaintLock) {
  const auto cancelled = [&] { return Cancelled && Cancelled(); };
  PreparedPage out;
  out.PageIndex = Job.PageIndex;
  std::vector<QImage> pictures;
  for (const PagePreparationJob::Slot& s : Job.Slots) {
    if (!s.Kept.isNull() || !s.Job) {
      pictures.push_back(s.Kept);
      continue;
    }
    if (cancelled()) return out;
    RenderResult r = RenderDetached(*s.Job);
    // A picture that does not render shows as the window would show it: the mend, or
    // the window's own snapshot, takes care of that.
    pictures.push_back(r.Rendered ? std::as_const(r.Bitmap).Image() : QImage());
    if (r.Rendered) out.Renders.push_back({s.PictureIndex, s.Job->Key, std::move(r)});
  }
  {
    std::unique_lock<std::mutex> lock;
    if (PaintLock) lock = std::unique_lock<std::mutex>(*PaintLock);
    if (cancelled()) return out;
    out.Zoom.Picture = PaintPreparedArea(Job, pictures);
  }
  if (Job.Big.isEmpty() || out.Zoom.Picture.isNull() || cancelled()) return out;
  if (!EnlargeForZoomFade(out.Zoom.Picture, Job.Big, out.Zoom.Big, Job.Threads)) out.Zoom.Big = QImage();
  return out;
}


// What the worker shares with its owner, kept alive by each of them.
struct PagePreparations::State {
  std::atomic<bool> cancelled{false};
  // Held while a page is painted: the owner's destructor waits for it alone.
  std::mutex paint;
  // Guards done and result.
  std::mutex mutex;
  // Told when done is set.
  std::condition_variable ended;
  bool done = false;
  PreparedPage result;
};

PagePreparations::~PagePreparations() {
  if (state_) {
    state_->cancelled = true;
    // A page being painted is finished before the program may end under it; once the
    // lock is free, the worker paints nothing more.
    const std::lock_guard<std::mutex> wait(state_->paint);
  }
  Drop();
}

void PagePreparations::Start(PagePreparationJob Job) {
  Drop();
  pageIndex_ = Job.PageIndex;
  OwnSceneFonts(Job.Scene);
  state_ = std::make_shared<State>();
  worker_ = std::thread([state = state_, job = std::move(Job)]() mutable {
    pthread_setname_np(pthread_self(), "PagePrepare");
    // Behind the animation's frame threads: it has the whole of a page change to end in,
    // they have a frame's time.
    setpriority(PRIO_PROCESS, int(gettid()), 10);
    try {
      PreparedPage made = PreparePage(job, [&] { return state->cancelled.load(); }, &state->paint);
      // The job's copies go here, on the worker.
      job = PagePreparationJob();
      const std::lock_guard<std::mutex> lock(state->mutex);
      state->result = std::move(made);
      state->done = true;
    } catch (...) {
      // A preparation is only ever a help: the page change makes what it lacks itself.
      const std::lock_guard<std::mutex> lock(state->mutex);
      state->done = true;
    }
    // The state lives as long as this worker holds it: told after the lock is let go.
    state->ended.notify_all();
  });
}

std::optional<PreparedPage> PagePreparations::Take(int PageIndex) {
  std::optional<PreparedPage> taken;
  if (state_ && PageIndex == pageIndex_) {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->done && !state_->cancelled) taken = std::move(state_->result);
  }
  Drop();
  // Only what was wholly made serves.
  if (taken && (taken->Zoom.Picture.isNull() || taken->PageIndex != PageIndex)) taken.reset();
  return taken;
}

bool PagePreparations::Done() const {
  if (!state_) return false;
  const std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->done;
}

bool PagePreparations::WaitUntilDone() const {
  if (!state_) return false;
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->ended.wait(lock, [this] { return state_->done; });
  return true;
}

void PagePreparations::Drop() {
  pageIndex_ = -1;
  if (!state_) return;
  state_->cancelled = true;
  bool done = false;
  {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    done = state_->done;
  }
  if (done) {
    // Its end is at hand: joining waits at most for its return.
    worker_.join();
  } else {
    std::vector<std::thread> left;
    left.push_back(std::move(worker_));
    std::weak_ptr<void> state = state_;
    state_.reset();
    LeaveWorkers(std::move(left), std::move(state));
  }
  worker_ = std::thread();
  state_.reset();
}

}  // namespace velmora
