#pragma once
// Fakes for the clock, sleeper and random source: time moves only when the code under
// test sleeps (or the test advances it), and random numbers come from a script.
#include <deque>
#include <functional>
#include <vector>

#include "platform/Clock.h"

namespace velmora::test {

// A clock that stands still until Sleep or Advance moves it. Sleeps are recorded.
class ManualClock : public Clock, public Sleeper {
 public:
  explicit ManualClock(uint32_t Start = 1000) : now_(Start) {}
  uint32_t Now() override { return now_; }
  void Sleep(uint32_t Ms) override;
  void Advance(uint32_t Ms) { now_ += Ms; }
  void Set(uint32_t Ms) { now_ = Ms; }

  std::vector<uint32_t> Sleeps;
  // Runs after every sleep, with the time already advanced (to add work time, say).
  std::function<void(uint32_t Ms)> OnSleep;

 private:
  uint32_t now_;
};

// Numbers from two queues (integers and fractions) while they last, then from a seeded
// StdRng. Every draw is recorded: the argument N for integer draws, -1 for fractions.
class ScriptedRng : public Rng {
 public:
  explicit ScriptedRng(uint64_t SeedValue = 1) : fallback_(SeedValue) {}
  int Random(int N) override;
  double Random() override;
  void Seed(uint64_t Value) override { fallback_.Seed(Value); }

  std::deque<int> Integers;
  std::deque<double> Fractions;
  std::vector<int> Draws;

 private:
  StdRng fallback_;
};

// Installs the fakes as the process defaults for the lifetime of the object.
class ScopedFakeTime {
 public:
  ScopedFakeTime(ManualClock& Clock, Rng* Random = nullptr);
  ~ScopedFakeTime();
  ScopedFakeTime(const ScopedFakeTime&) = delete;
  ScopedFakeTime& operator=(const ScopedFakeTime&) = delete;

 private:
  velmora::Clock* clock_;
  Sleeper* sleeper_;
  Rng* rng_;
};

}  // namespace velmora::test
