#include "platform/Thread.h"

#include <QEventLoop>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Exception.h"

using namespace velmora;

namespace {

// A thread whose work is a lambda, so each test states its Execute in place.
class LambdaThread : public TThread {
 public:
  explicit LambdaThread(std::function<void(LambdaThread&)> body) : body_(std::move(body)) {}
  ~LambdaThread() override { TerminateAndWait(); }
  using TThread::ReturnValue;

 protected:
  void Execute() override { body_(*this); }

 private:
  std::function<void(LambdaThread&)> body_;
};

void SpinUntil(const std::atomic<bool>& flag) {
  while (!flag.load()) std::this_thread::yield();
}

}  // namespace

TEST(Thread, CreatedSuspendedAndStartedOnce) {
  std::atomic<int> runs{0};
  LambdaThread t([&](LambdaThread&) { ++runs; });
  std::this_thread::yield();
  EXPECT_EQ(runs.load(), 0);
  EXPECT_FALSE(t.Started());
  t.Start();
  t.Resume();  // a second start does nothing
  t.WaitFor();
  t.Start();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_TRUE(t.Finished());
}

TEST(Thread, SynchronizeRunsInTheMainThreadFromTheEventLoop) {
  QEventLoop loop;
  std::vector<bool> inMain;
  LambdaThread t([&](LambdaThread& self) {
    for (int i = 0; i < 3; ++i) TThread::Synchronize([&] { inMain.push_back(TThread::IsMainThread()); });
    self.ReturnValue = 7;
  });
  bool terminateInMain = false;
  t.OnTerminate = [&](TThread* sender) {
    EXPECT_EQ(sender, &t);
    terminateInMain = TThread::IsMainThread();
    loop.quit();
  };
  t.Start();
  loop.exec();  // the queue is drained only by posted events here
  EXPECT_EQ(t.WaitFor(), 7);
  EXPECT_EQ(inMain, std::vector<bool>(3, true));
  EXPECT_TRUE(terminateInMain);
}

TEST(Thread, WaitForDrainsSynchronizeAndRunsOnTerminateBeforeReturning) {
  // Without draining in WaitFor the worker would block in its first call for ever.
  std::atomic<bool> started{false};
  int calls = 0;
  LambdaThread t([&](LambdaThread&) {
    started = true;
    for (int i = 0; i < 200; ++i) TThread::Synchronize([&] { ++calls; });
  });
  bool terminated = false;
  t.OnTerminate = [&](TThread*) { terminated = TThread::IsMainThread(); };
  t.Start();
  SpinUntil(started);
  t.WaitFor();
  EXPECT_EQ(calls, 200);
  EXPECT_TRUE(terminated);
}

TEST(Thread, ExceptionsCrossSynchronizeAndEscapingOnesEndTheThreadCleanly) {
  struct Case {
    const char* name;
    std::function<void()> body;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"own exception", [] { throw Exception("album broken"); }, "album broken"},
      {"std exception", [] { throw std::runtime_error("disk gone"); }, "disk gone"},
      {"anything", [] { throw 42; }, "Unknown exception"},
      {"from a synchronised call", [] { TThread::Synchronize([] { throw Exception("in main"); }); }, "in main"},
      {"none", [] {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LambdaThread t([&](LambdaThread&) { c.body(); });
    int terminations = 0;
    t.OnTerminate = [&](TThread*) { ++terminations; };
    t.Start();
    t.WaitFor();
    EXPECT_EQ(t.FatalException(), c.expected);
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(t.Finished());
  }
}

TEST(Thread, TerminateIsSeenByExecute) {
  std::atomic<bool> running{false};
  LambdaThread t([&](LambdaThread& self) {
    running = true;
    while (!self.Terminated()) std::this_thread::yield();
  });
  t.Start();
  SpinUntil(running);
  EXPECT_FALSE(t.Finished());
  t.Terminate();
  t.WaitFor();
  EXPECT_TRUE(t.Terminated());
  EXPECT_TRUE(t.Finished());
}

TEST(Thread, DestroyingARunningThreadStopsItAndWaits) {
  std::atomic<bool> running{false};
  std::atomic<bool> left{false};
  int terminations = 0;
  {
    LambdaThread t([&](LambdaThread& self) {
      running = true;
      while (!self.Terminated()) TThread::Synchronize([] {});
      left = true;
    });
    t.OnTerminate = [&](TThread*) { ++terminations; };
    t.Start();
    SpinUntil(running);
  }
  EXPECT_TRUE(left.load());
  EXPECT_EQ(terminations, 1);

  bool ran = false;
  { LambdaThread never([&](LambdaThread&) { ran = true; }); }
  EXPECT_FALSE(ran);
}

TEST(Thread, SynchronizeInTheMainThreadRunsInline) {
  int value = 0;
  TThread::Synchronize([&] { value = 1; });
  EXPECT_EQ(value, 1);
  EXPECT_EQ(TThread::CheckSynchronize(), 0);
}

TEST(Thread, ManyWorkersSynchronizingWhileTheMainThreadWaitsForEach) {
  int total = 0;  // touched only in the main thread
  std::vector<std::unique_ptr<LambdaThread>> threads;
  for (int i = 0; i < 6; ++i)
    threads.push_back(std::make_unique<LambdaThread>([&](LambdaThread&) {
      for (int k = 0; k < 50; ++k) TThread::Synchronize([&] { ++total; });
    }));
  for (auto& t : threads) t->Start();
  for (auto& t : threads) t->WaitFor();
  EXPECT_EQ(total, 300);
}

TEST(Thread, NameAndLowerPriorityReachTheOsThread) {
  char osName[16] = {};
  int nice = 0;
  const int baseNice = getpriority(PRIO_PROCESS, 0);
  LambdaThread t([&](LambdaThread&) {
    pthread_getname_np(pthread_self(), osName, sizeof osName);
    nice = getpriority(PRIO_PROCESS, 0);
  });
  t.SetName("NewThumbsThread-long-name");
  t.SetPriority(tpLower);
  t.Start();
  t.WaitFor();
  EXPECT_STREQ(osName, "NewThumbsThread");  // the kernel keeps 15 bytes
  EXPECT_EQ(nice, baseNice + 1);
  EXPECT_EQ(t.Name(), "NewThumbsThread-long-name");
  EXPECT_EQ(t.Priority(), tpLower);
}

TEST(Thread, WaitingForItselfIsRefused) {
  std::atomic<bool> refused{false};
  LambdaThread t([&](LambdaThread& self) {
    try {
      self.WaitFor();
    } catch (const EAssertionFailed&) {
      refused = true;
    }
  });
  t.Start();
  t.WaitFor();
  EXPECT_TRUE(refused.load());
}

TEST(Thread, EscapingExceptionsReachTheHookWithTheThreadsNameAndStayKept) {
  struct Seen {
    QString name;
    std::exception_ptr error;
    bool beforeTerminate = false;
  };
  std::vector<Seen> seen;  // appended by the workers, one at a time (each is waited for)
  bool terminated = false;
  const ThreadExceptionHook previous = SetThreadExceptionHook([&](const QString& name, std::exception_ptr error) {
    seen.push_back({name, error, !terminated});
    throw std::runtime_error("a hook that throws must not end the process");
  });

  struct Case {
    const char* name;
    std::function<void()> body;
    const char* thread;
  };
  const std::vector<Case> cases = {
      {"own exception", [] { throw EFileError("album broken"); }, "Reader"},
      {"unnamed thread", [] { throw std::out_of_range("index"); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    terminated = false;
    LambdaThread t([&](LambdaThread&) { c.body(); });
    t.SetName(c.thread);
    t.OnTerminate = [&](TThread*) { terminated = true; };
    t.Start();
    t.WaitFor();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, c.thread);
    EXPECT_TRUE(seen[0].beforeTerminate);
    EXPECT_EQ(seen[0].error, t.FatalError());  // the very object, not a copy of its text
    EXPECT_TRUE(terminated);
  }
  // The exception keeps its type for whoever handles it later.
  {
    LambdaThread t([](LambdaThread&) { throw EFileError("disk full"); });
    t.Start();
    t.WaitFor();
    EXPECT_THROW(std::rethrow_exception(t.FatalError()), EFileError);
    EXPECT_EQ(t.FatalException(), "disk full");
  }
  // An exception from OnTerminate goes the same way.
  {
    seen.clear();
    LambdaThread t([](LambdaThread&) {});
    t.SetName("Ender");
    t.OnTerminate = [](TThread*) { throw Exception("end failed"); };
    t.Start();
    t.WaitFor();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "Ender");
    EXPECT_EQ(t.FatalException(), "end failed");
  }
  // A clean run reaches no hook and keeps nothing.
  {
    seen.clear();
    LambdaThread t([](LambdaThread&) {});
    t.Start();
    t.WaitFor();
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(t.FatalError());
  }

  // Restoring the default: the thread still keeps the exception and its text.
  SetThreadExceptionHook(previous);
  seen.clear();
  LambdaThread t([](LambdaThread&) { throw Exception("kept"); });
  t.Start();
  t.WaitFor();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(t.FatalException(), "kept");
  EXPECT_TRUE(t.FatalError());
}

namespace {

// A subclass that forgets to wait in its own destructor: its Execute would write counter_
// after it was freed.
class ForgetfulThread : public TThread {
 public:
  std::atomic<bool> Running{false};

 protected:
  void Execute() override {
    Running = true;
    while (!Terminated()) ++counter_;
  }

 private:
  std::atomic<long> counter_{0};
};

}  // namespace

TEST(ThreadDeathTest, DestroyingARunningThreadFromABaseWithoutWaitingStopsTheProcessNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto t = std::make_unique<ForgetfulThread>();
        t->SetName("PickerThumbs");
        t->Start();
        SpinUntil(t->Running);
        t.reset();
      },
      "TThread \"PickerThumbs\" was destroyed while still running");
  // Finished or never started threads of such a class are destroyed quietly.
  { ForgetfulThread never; }
  {
    ForgetfulThread done;
    done.Start();
    SpinUntil(done.Running);
    done.Terminate();
    done.WaitFor();
  }
}
