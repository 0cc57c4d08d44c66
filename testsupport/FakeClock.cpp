#include "testsupport/FakeClock.h"

#include <stdexcept>

namespace velmora::test {

void ManualClock::Sleep(uint32_t Ms) {
  Sleeps.push_back(Ms);
  now_ += Ms;
  if (OnSleep) OnSleep(Ms);
}

int ScriptedRng::Random(int N) {
  Draws.push_back(N);
  if (Integers.empty()) return fallback_.Random(N);
  const int v = Integers.front();
  Integers.pop_front();
  if (N > 0 && (v < 0 || v >= N)) throw std::out_of_range("scripted random integer outside [0, N)");
  return N > 0 ? v : 0;
}

double ScriptedRng::Random() {
  Draws.push_back(-1);
  if (Fractions.empty()) return fallback_.Random();
  const double v = Fractions.front();
  Fractions.pop_front();
  return v;
}

ScopedFakeTime::ScopedFakeTime(ManualClock& Clock, Rng* Random)
    : clock_(SetDefaultClock(&Clock)), sleeper_(SetDefaultSleeper(&Clock)), rng_(SetDefaultRng(Random)) {}

ScopedFakeTime::~ScopedFakeTime() {
  SetDefaultClock(clock_);
  SetDefaultSleeper(sleeper_);
  SetDefaultRng(rng_);
}

}  // namespace velmora::test
