#include "foundations/HelperThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using namespace velmora;

// Every job of a call is done once before it returns, whether helpers take them, are busy
// with other callers' work, or were never started; each helper runs its first work once.
TEST(HelperThreads, RunsEveryJobOnceBeforeReturning) {
  for (const int helpers : {0, 1, 3}) {
    SCOPED_TRACE(helpers);
    std::atomic<int> firsts{0};
    std::optional<HelperThreads> held(std::in_place);
    HelperThreads& threads = *held;
    threads.Start(helpers, [&] { ++firsts; });
    threads.Start(helpers, [&] { ++firsts; });  // already running: none more
    EXPECT_EQ(threads.Started(), helpers);
    // Four callers at once, each lending batches of every size from 1 to 9.
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int c = 0; c < 4; ++c)
      callers.emplace_back([&] {
        for (int size = 1; size <= 9; ++size) {
          std::vector<std::atomic<int>> runs(static_cast<size_t>(size));
          std::vector<std::function<void()>> jobs;
          for (int j = 0; j < size; ++j) jobs.emplace_back([&runs, j] { ++runs[size_t(j)]; });
          threads.Run(std::move(jobs));
          for (const std::atomic<int>& r : runs)
            if (r.load() != 1) ++wrong;
        }
      });
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(wrong.load(), 0);
    held.reset();
    EXPECT_EQ(firsts.load(), helpers);
  }
}

// A caller whose jobs no helper takes does them itself: a helper held by another caller's
// job does not block it.
TEST(HelperThreads, ACallerDoesItsOwnJobsWhenTheHelpersAreBusy) {
  HelperThreads threads;
  threads.Start(1);
  std::atomic<bool> release{false}, held{false};
  // The holder's first job, on the holder's own thread, waits for the second to begin: so
  // the one helper is the thread that runs the second, and stays in it.
  std::thread holder([&] {
    threads.Run({[&] {
                   while (!held) std::this_thread::yield();
                 },
                 [&] {
                   held = true;
                   while (!release) std::this_thread::yield();
                 }});
  });
  while (!held) std::this_thread::yield();
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> here{0};
  threads.Run({[&] { here += std::this_thread::get_id() == caller; }, [&] { here += std::this_thread::get_id() == caller; },
               [&] { here += std::this_thread::get_id() == caller; }});
  EXPECT_EQ(here.load(), 3);
  release = true;
  holder.join();
}
