#include "foundations/HelperThreads.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace velmora {

namespace {
struct Batch {
  int left = 0;  // jobs not yet done
};
struct Job {
  std::function<void()>* work;
  Batch* batch;
};
}  // namespace

struct HelperThreads::State {
  mutable std::mutex lock;
  std::condition_variable wake, done;
  std::deque<Job> queue;
  std::vector<std::thread> threads;
  bool stopping = false;

  void Finished(const Job& job) {
    std::lock_guard<std::mutex> guard(lock);
    if (--job.batch->left == 0) done.notify_all();
  }

  void Loop() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      wake.wait(guard, [&] { return stopping || !queue.empty(); });
      if (queue.empty()) return;
      const Job job = queue.front();
      queue.pop_front();
      guard.unlock();
      (*job.work)();
      guard.lock();
      if (--job.batch->left == 0) done.notify_all();
    }
  }
};

HelperThreads& HelperThreads::Shared() {
  static HelperThreads shared;
  return shared;
}

HelperThreads::HelperThreads() : state_(new State) {}

HelperThreads::~HelperThreads() {
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  for (std::thread& thread : state_->threads) thread.join();
  delete state_;
}

void HelperThreads::Start(int Count, std::function<void()> First) {
  std::lock_guard<std::mutex> guard(state_->lock);
  while (int(state_->threads.size()) < Count) {
    try {
      state_->threads.emplace_back([state = state_, First] {
        pthread_setname_np(pthread_self(), "Helper");  // as top and debuggers show it
        if (First) First();
        state->Loop();
      });
    } catch (const std::system_error&) {
      return;  // the jobs are then done by the callers themselves
    }
  }
}

int HelperThreads::Started() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return int(state_->threads.size());
}

void HelperThreads::Run(std::vector<std::function<void()>> Jobs) {
  if (Jobs.empty()) return;
  Batch batch;
  batch.left = int(Jobs.size());
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    for (size_t i = 1; i < Jobs.size(); ++i) state_->queue.push_back({&Jobs[i], &batch});
  }
  for (size_t i = 1; i < Jobs.size(); ++i) state_->wake.notify_one();
  Jobs[0]();
  state_->Finished({&Jobs[0], &batch});
  // This batch's jobs that no helper has taken yet are done here.
  std::unique_lock<std::mutex> guard(state_->lock);
  for (auto it = state_->queue.begin(); it != state_->queue.end();) {
    if (it->batch != &batch) {
      ++it;
      continue;
    }
    const Job job = *it;
    state_->queue.erase(it);
    guard.unlock();
    (*job.work)();
    guard.lock();
    --batch.left;
    it = state_->queue.begin();
  }
  state_->done.wait(guard, [&] { return batch.left == 0; });
}

}  // namespace velmora
