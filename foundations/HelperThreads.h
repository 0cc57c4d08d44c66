#pragma once
// A few threads started ahead of the work they take: a new thread's stack and heap are
// mapped before it runs, which can take a millisecond or more on a virtual machine, as
// long as the work a large album's first page waits for.
#include <functional>
#include <vector>

namespace velmora {

class HelperThreads {
 public:
  // The process's helpers, none started until Start asks.
  static HelperThreads& Shared();

  HelperThreads();
  // Stops and joins the threads; work lent meanwhile is done first.
  ~HelperThreads();
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

  // Starts threads until Count run (fewer when the system gives no more); each new thread
  // runs First before any job, to have its heap and the jobs' code ready for them.
  void Start(int Count, std::function<void()> First = {});
  int Started() const;

  // Runs every job and returns when all are done: the first on this thread, the others on
  // the helpers, or here as well when none is free to take them, so a call never waits on
  // a helper busy with another caller's work. Jobs must not raise.
  void Run(std::vector<std::function<void()>> Jobs);

 private:
  struct State;
  State* state_;
};

}  // namespace velmora
