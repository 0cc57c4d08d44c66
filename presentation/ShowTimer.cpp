#include "presentation/ShowTimer.h"

#include <algorithm>
#include <vector>

#include "platform/Clock.h"

namespace velmora {

namespace {
// The live timers, for RunShowTimers; GUI thread only, like the timers themselves.
std::vector<ShowTimer*>& LiveTimers() {
  static std::vector<ShowTimer*> timers;
  return timers;
}
}  // namespace

ShowTimer::ShowTimer(int IntervalMs, QObject* Parent) : QObject(Parent), interval_(IntervalMs) {
  wake_.setSingleShot(true);
  wake_.setTimerType(Qt::PreciseTimer);
  connect(&wake_, &QTimer::timeout, this, [this] { Wake(); });
  LiveTimers().push_back(this);
}

ShowTimer::~ShowTimer() { std::erase(LiveTimers(), this); }

void ShowTimer::SetInterval(int Ms) {
  interval_ = Ms;
  if (enabled_) Arm(DefaultClock().Now());
}

void ShowTimer::SetEnabled(bool On) {
  if (On == enabled_) return;
  enabled_ = On;
  if (On) Arm(DefaultClock().Now());
  else wake_.stop();
}

void ShowTimer::Arm(uint32_t From) {
  wake_.stop();
  if (!Armed()) return;
  due_ = From + uint32_t(interval_);
  wake_.start(std::max<int64_t>(0, ElapsedMs(DefaultClock().Now(), due_)));
}

void ShowTimer::Wake() {
  if (!Poll() && Armed()) wake_.start(int(std::clamp<int64_t>(ElapsedMs(DefaultClock().Now(), due_), 1, interval_)));
}

bool ShowTimer::Poll() {
  if (!Armed()) return false;
  const uint32_t now = DefaultClock().Now();
  if (ElapsedMs(due_, now) < 0) return false;
  // The next due time before the handler runs, so that an interval it sets counts from now.
  Arm(ElapsedMs(due_, now) >= interval_ ? now : due_);
  if (OnTimer) OnTimer();
  return true;
}

void RunShowTimers(uint32_t Ms, const std::function<void(uint32_t Now)>& SetNow) {
  const uint32_t end = DefaultClock().Now() + Ms;
  for (;;) {
    ShowTimer* next = nullptr;
    for (ShowTimer* t : LiveTimers())
      if (t->Armed() && ElapsedMs(t->DueAt(), end) >= 0 && (!next || ElapsedMs(t->DueAt(), next->DueAt()) > 0)) next = t;
    if (!next) break;
    if (ElapsedMs(DefaultClock().Now(), next->DueAt()) > 0) SetNow(next->DueAt());
    next->Poll();
  }
  SetNow(end);
}

}  // namespace velmora
