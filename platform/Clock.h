#pragma once
// Time, sleeping and random numbers behind small interfaces, so that animations, loader
// threads, slide shows and the video export can be driven frame by frame in tests.
//
// Each has a real implementation and a process default that tests may swap (pass nullptr
// to go back to the real one). The real clock and sleeper are stateless and usable from
// every thread. The real random source keeps one generator per thread, seeded from the
// clock, so no lock sits in loops that draw a number per pixel.
#include <cstdint>

namespace velmora {

// A millisecond counter like the platform's multimedia timer: it wraps after about 49.7
// days, so take differences of two readings as ElapsedMs, never by plain subtraction of
// widened values.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t Now() = 0;
};

// Milliseconds of a monotonic clock (std::chrono::steady_clock), cut to 32 bits.
class SteadyClock final : public Clock {
 public:
  uint32_t Now() override;
};

// Milliseconds from Earlier to Later on a wrapping 32-bit counter: correct across the
// wrap as long as the two readings are less than 2^31 ms apart; negative when Later
// lies before Earlier.
inline int64_t ElapsedMs(uint32_t Earlier, uint32_t Later) { return int32_t(Later - Earlier); }

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void Sleep(uint32_t Ms) = 0;
};

// Sleeps the calling thread.
class ThreadSleeper final : public Sleeper {
 public:
  void Sleep(uint32_t Ms) override;
};

class Rng {
 public:
  virtual ~Rng() = default;
  // A uniform integer in [0, N); 0 when N <= 0, as the runtime's source gave.
  virtual int Random(int N) = 0;
  // A uniform number in [0, 1).
  virtual double Random() = 0;
  virtual void Seed(uint64_t Value) = 0;
};

// A xoshiro256** generator: fast, and the same sequence for the same seed everywhere.
// One object belongs to one thread at a time.
class StdRng final : public Rng {
 public:
  explicit StdRng(uint64_t SeedValue = 0);
  int Random(int N) override;
  double Random() override;
  void Seed(uint64_t Value) override;
  // Seeds from the steady clock and the thread, like starting the runtime's source.
  void Randomize();

 private:
  uint64_t Next();
  uint64_t s_[4];
};

// The process defaults. Swapping returns the previous override (nullptr when the real
// one was in use); the object stays owned by the caller and must outlive its use.
Clock& DefaultClock();
Sleeper& DefaultSleeper();
// The swapped-in source for every thread, else the calling thread's own StdRng.
Rng& DefaultRng();
Clock* SetDefaultClock(Clock* Override);
Sleeper* SetDefaultSleeper(Sleeper* Override);
Rng* SetDefaultRng(Rng* Override);

}  // namespace velmora
