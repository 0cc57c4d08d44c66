#include "export/FramePipeline.h"

#include <algorithm>

#include "platform/Exception.h"

namespace velmora {

FramePipeline::FramePipeline(VideoCompressor& Compressor, WriteFunction Write, int Threads)
    : compressor_(Compressor), write_(std::move(Write)) {
  const int n = Threads > 0 ? Threads : std::clamp(int(std::thread::hardware_concurrency()), 1, 16);
  // Enough frames under way to keep every thread busy, few enough to bound the memory.
  window_ = size_t(2 * n + 2);
  for (int i = 0; i < n; ++i) workers_.emplace_back([this] { Work(); });
}

FramePipeline::~FramePipeline() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    todo_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void FramePipeline::Work() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !todo_.empty(); });
      if (stop_) return;
      job = todo_.front();
      todo_.pop_front();
    }
    std::vector<CompressedSample> out;
    std::exception_ptr error;
    try {
      compressor_.Compress(job->frame.constBits(), int(job->frame.bytesPerLine()), true, out);
      if (out.size() != 1) throw Exception("The compressor gave no sample for a frame");
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      if (!error) job->sample = std::move(out[0]);
      job->error = std::move(error);
      job->frame = QImage();
      job->done = true;
      // The caller, who takes the job only once it is done, holds the last reference:
      // the sample and the error are freed in its thread.
      job.reset();
    }
    finished_.notify_all();
  }
}

void FramePipeline::Add(const QImage& Frame) {
  const qint64 key = Frame.cacheKey();
  {
    std::lock_guard lock(mutex_);
    if (!pending_.empty() && pending_.back()->key == key) {
      ++pending_.back()->copies;
      return;
    }
  }
  if (pending_.empty() && haveLast_ && lastKey_ == key) {
    write_(last_, 1);
    return;
  }
  auto job = std::make_shared<Job>();
  job->frame = Frame;
  job->key = key;
  {
    std::lock_guard lock(mutex_);
    todo_.push_back(job);
    pending_.push_back(job);
  }
  // Only the queues may hold the job from here on: Abandon counts a job nobody else holds
  // as given up, and a reference kept here would have it wait for ever.
  job.reset();
  lastKey_ = key;
  haveLast_ = false;
  wake_.notify_one();
  WriteReady(false, window_);
}

void FramePipeline::Drain() { WriteReady(true, 0); }

bool FramePipeline::InUse(const QImage& Frame) {
  std::lock_guard lock(mutex_);
  return !Frame.isDetached();
}

void FramePipeline::Abandon() {
  std::unique_lock lock(mutex_);
  todo_.clear();
  finished_.wait(lock, [this] {
    return std::all_of(pending_.begin(), pending_.end(), [](const auto& j) { return j->done || j.use_count() == 1; });
  });
  pending_.clear();
}

// Writes finished samples from the front; waits for the front while more than Keep are
// under way (all of them when waitForAll).
void FramePipeline::WriteReady(bool waitForAll, size_t keep) {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      if (pending_.empty()) return;
      if (!pending_.front()->done) {
        if (!waitForAll && pending_.size() <= keep) return;
        finished_.wait(lock, [&] { return pending_.front()->done; });
      }
      job = pending_.front();
      pending_.pop_front();
    }
    if (job->error) {
      Abandon();
      std::rethrow_exception(job->error);
    }
    write_(job->sample, job->copies);
    if (pending_.empty() && lastKey_ != 0) {
      last_ = job->sample;
      haveLast_ = true;
    }
  }
}

}  // namespace velmora
