#pragma once
// The timers of the slide shows, with the framework's timer rules in one place:
// - an interval not above 0 never fires, however long the timer is enabled;
// - stopping and starting, or setting an interval while it runs, restarts the interval;
// - a periodic timer fires again one interval after its last due time (or after now, when
//   it fell behind by more than an interval).
// Time comes from DefaultClock(), so a test drives a whole show in virtual time with
// RunShowTimers; in a running program a single-shot QTimer wakes the timer at its due time.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace velmora {

class Clock;

class ShowTimer : public QObject {
 public:
  explicit ShowTimer(int IntervalMs = 0, QObject* Parent = nullptr);
  ~ShowTimer() override;

  int Interval() const { return interval_; }
  void SetInterval(int Ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool On);
  void Start() { SetEnabled(false), SetEnabled(true); }
  void Stop() { SetEnabled(false); }
  // The clock reading at which it fires next; none while it cannot fire.
  bool Armed() const { return enabled_ && interval_ > 0; }
  uint32_t DueAt() const { return due_; }
  // Fires when the clock has reached the due time; true when it fired.
  bool Poll();

  std::function<void()> OnTimer;

 private:
  void Arm(uint32_t From);
  void Wake();
  int interval_;
  bool enabled_ = false;
  uint32_t due_ = 0;
  QTimer wake_;
};

// Virtual time for tests: moves the default clock (which must be a test clock that the
// callback sets) forward Ms milliseconds, stopping at every due time of a live show timer
// in order and firing it there. SetNow sets the test clock.
void RunShowTimers(uint32_t Ms, const std::function<void(uint32_t Now)>& SetNow);

}  // namespace velmora
