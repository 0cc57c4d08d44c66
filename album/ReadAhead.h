#pragma once
// ReadAhead: values for the items From to Last, made one by one on a thread of its own ahead
// of a reader that takes them strictly in order and never waits for the thread.
//
// The reader takes item n as made by the thread when it is ready; when it is not, the reader
// makes n itself and, unless the thread is already past n, claims the next few items as well,
// so that the thread, which goes on past them, does not make what the reader is making anyway.
// Each item is thus made once, apart from the one the thread may be making when the reader
// comes to it. The thread hands each
// item over by itself, without a lock: a lock a picture, or handing items over in batches
// (which left the reader making whole batches the thread was making too), cost more than
// they saved on a loaded machine.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velmora {

template <class T>
class ReadAhead {
 public:
  // Make(m) gives item m's value, or nothing (or raises) when the reader is to make it itself.
  using Make = std::function<std::optional<T>(int)>;
  // Items the reader makes itself, at least, once it comes to one the thread has not made.
  static constexpr int kReaderClaims = 16;
  // Items made and not yet taken, at most: the thread's lead over the reader.
  static constexpr int kDefaultRing = 512;

  ReadAhead() = default;
  ~ReadAhead() { Stop(); }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  bool Started() const { return thread_.joinable(); }
  // Starts the thread on items From to Last. Make must stay usable while this lives.
  void Start(int From, int Last, Make make, int Ring = kDefaultRing) {
    ring_ = std::max(Ring, 1);
    slots_ = std::make_unique<Slot[]>(size_t(ring_));
    last_ = Last;
    at_.store(From);
    next_.store(From);
    thread_ = std::thread([this, make = std::move(make)] { Run(make); });
  }
  // Stops the thread and waits for it.
  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(lock_);
      stop_.store(true);
    }
    wake_.notify_one();
    thread_.join();
  }

  // Item m's value when the thread has made it, nil otherwise; m at or past the last item
  // taken. Valid until the reader takes an item past m.
  const T* Peek(int m) {
    if (!slots_ || m < at_.load(std::memory_order_relaxed)) return nullptr;
    Slot& slot = slots_[size_t(m % ring_)];
    if (slot.Ready.load(std::memory_order_acquire) != m || !slot.Value) return nullptr;
    return &*slot.Value;
  }

  // Item n's value as the thread made it; nothing when the reader is to make it itself. The
  // items are taken in order: n past the last one taken.
  std::optional<T> Take(int n) {
    if (!slots_) return std::nullopt;
    // What the thread waits for: seen before it decides to wait, or it is woken.
    at_.store(n);
    if (waiting_.load() && n >= resume_.load()) {
      std::lock_guard<std::mutex> lock(lock_);
      wake_.notify_one();
    }
    Slot& slot = slots_[size_t(n % ring_)];
    if (slot.Ready.load(std::memory_order_acquire) == n) {
      std::optional<T> value = std::move(slot.Value);
      slot.Value.reset();
      return value;
    }
    // Not made (yet): the reader makes it. When the thread is no further than this item, the
    // reader claims the next few as well and the thread goes on past them; items the reader
    // claimed earlier, or the thread's next ones, claim nothing.
    int next = next_.load();
    while (next <= n + 1 && !next_.compare_exchange_weak(next, n + kReaderClaims)) {
    }
    return std::nullopt;
  }

 private:
  struct Slot {
    std::atomic<int> Ready{-1};  // the item whose value the slot holds
    std::optional<T> Value;
  };

  // Claims the next item neither taken by the reader nor claimed by it: one at a time, so
  // that the reader coming to the thread's item finds at most that one in the making.
  int Claim() {
    int next = next_.load();
    int m = 0;
    do {
      m = std::max(next, at_.load());
    } while (!next_.compare_exchange_weak(next, m + 1));
    return m;
  }

  void Run(const Make& make) {
    for (;;) {
      const int m = Claim();
      if (m > last_ || stop_.load()) return;
      // The slot of item m - ring is free once the reader has taken an item past it.
      if (m >= at_.load() + ring_) {
        // Woken once a few slots are free, not for each one: a wake a picture, on a thread
        // that keeps its ring full, cost more than making the looks.
        const int resume = m - ring_ + 1 + std::max(0, std::min(ring_ / 4, ring_ - 2));
        std::unique_lock<std::mutex> lock(lock_);
        resume_.store(resume);
        waiting_.store(true);
        wake_.wait(lock, [&] { return stop_.load() || at_.load() >= resume; });
        waiting_.store(false);
        if (stop_.load()) return;
      }
      // Taken by the reader while the thread waited: its slot is not the thread's to fill.
      if (m < at_.load()) continue;
      Slot& slot = slots_[size_t(m % ring_)];
      try {
        slot.Value = make(m);
      } catch (...) {
        slot.Value.reset();  // the reader makes it itself
      }
      slot.Ready.store(m, std::memory_order_release);
    }
  }

  std::unique_ptr<Slot[]> slots_;
  int ring_ = kDefaultRing, last_ = 0;
  // The item the reader takes or last took, and the next item the thread may claim.
  std::atomic<int> at_{0}, next_{0};
  // The item whose take wakes the waiting thread.
  std::atomic<int> resume_{0};
  std::atomic<bool> waiting_{false}, stop_{false};
  std::mutex lock_;
  std::condition_variable wake_;
  std::thread thread_;
};

// ReadAhead on several threads: with Stripes threads, thread j makes the items From + j,
// From + j + Stripes, ... as a ReadAhead of its own, and the reader takes every item from the
// thread whose stripe holds it, as from one ReadAhead. On a loaded machine each runnable
// thread gets about an equal share of a core, so the items are made that many times faster
// than by one thread beside the reader; and a thread held up holds up its stripe only, whose
// items the reader then makes itself.
template <class T>
class StripedReadAhead {
 public:
  using Make = typename ReadAhead<T>::Make;

  bool Started() const { return !stripes_.empty(); }
  // Starts Stripes threads (at least one) on items From to Last; Ring bounds the lead over the
  // reader of all of them together.
  void Start(int From, int Last, Make make, int Stripes, int Ring = ReadAhead<T>::kDefaultRing) {
    if (Last < From) return;
    stripes_.clear();
    from_ = From;
    const int count = std::max(1, std::min(Stripes, Last - From + 1));
    // One function for all: each thread holds only a reference to it.
    make_ = std::make_unique<Make>(std::move(make));
    for (int j = 0; j < count; ++j) {
      auto& stripe = stripes_.emplace_back(std::make_unique<ReadAhead<T>>());
      stripe->Start(0, (Last - From - j) / count,
                    [this, j, count](int i) { return (*make_)(from_ + j + i * count); },
                    std::max(1, Ring / count));
    }
  }
  void Stop() {
    for (auto& stripe : stripes_) stripe->Stop();
  }
  ~StripedReadAhead() { Stop(); }

  const T* Peek(int m) {
    if (stripes_.empty() || m < from_) return nullptr;
    const int k = int(stripes_.size());
    return stripes_[size_t((m - from_) % k)]->Peek((m - from_) / k);
  }
  std::optional<T> Take(int n) {
    if (stripes_.empty() || n < from_) return std::nullopt;
    const int k = int(stripes_.size());
    return stripes_[size_t((n - from_) % k)]->Take((n - from_) / k);
  }

 private:
  int from_ = 0;
  std::unique_ptr<Make> make_;
  std::vector<std::unique_ptr<ReadAhead<T>>> stripes_;
};

}  // namespace velmora
