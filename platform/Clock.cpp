#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace velmora {

uint32_t SteadyClock::Now() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void ThreadSleeper::Sleep(uint32_t Ms) {
  // sleep_for(0) returns at once; a zero-length sleep is asked for to let other threads run.
  if (Ms == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

namespace {
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

StdRng::StdRng(uint64_t SeedValue) { Seed(SeedValue); }

void StdRng::Seed(uint64_t Value) {
  for (uint64_t& s : s_) s = SplitMix(Value);
}

void StdRng::Randomize() {
  auto ticks = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  Seed(ticks ^ (uint64_t(std::hash<std::thread::id>()(std::this_thread::get_id())) << 1));
}

uint64_t StdRng::Next() {
  const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

int StdRng::Random(int N) {
  if (N <= 0) return 0;
  // Lemire's multiply-shift with rejection: unbiased for every N.
  const uint64_t range = uint64_t(N);
  uint64_t x = Next() >> 32;
  uint64_t m = x * range;
  uint32_t low = uint32_t(m);
  if (low < range) {
    const uint32_t threshold = uint32_t(-uint32_t(range)) % uint32_t(range);
    while (low < threshold) {
      x = Next() >> 32;
      m = x * range;
      low = uint32_t(m);
    }
  }
  return int(m >> 32);
}

double StdRng::Random() { return double(Next() >> 11) * 0x1.0p-53; }

namespace {
std::atomic<Clock*> clockOverride{nullptr};
std::atomic<Sleeper*> sleeperOverride{nullptr};
std::atomic<Rng*> rngOverride{nullptr};
}  // namespace

Clock& DefaultClock() {
  static SteadyClock real;
  Clock* c = clockOverride.load(std::memory_order_acquire);
  return c ? *c : real;
}

Sleeper& DefaultSleeper() {
  static ThreadSleeper real;
  Sleeper* s = sleeperOverride.load(std::memory_order_acquire);
  return s ? *s : real;
}

Rng& DefaultRng() {
  Rng* r = rngOverride.load(std::memory_order_acquire);
  if (r) return *r;
  thread_local StdRng own = [] {
    StdRng g;
    g.Randomize();
    return g;
  }();
  return own;
}

Clock* SetDefaultClock(Clock* Override) { return clockOverride.exchange(Override, std::memory_order_acq_rel); }
Sleeper* SetDefaultSleeper(Sleeper* Override) {
  return sleeperOverride.exchange(Override, std::memory_order_acq_rel);
}
Rng* SetDefaultRng(Rng* Override) { return rngOverride.exchange(Override, std::memory_order_acq_rel); }

}  // namespace velmora
