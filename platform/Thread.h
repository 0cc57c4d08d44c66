#pragma once
// TThread: a worker thread object in the manner the album and export code expect.
//
// - Created suspended; Start() (or Resume()) runs Execute() once in a new thread.
// - Terminate() only sets a flag that Execute() polls through Terminated().
// - After Execute() returns, OnTerminate runs in the main thread, and only then does the
//   thread count as finished; WaitFor() therefore returns after OnTerminate has run.
// - An exception escaping Execute() is caught; the exception itself (FatalError()) and its
//   text (FatalException()) are kept, it goes to the process's thread exception hook with
//   the thread's name, and the thread ends normally, OnTerminate included.
// - Synchronize(f) runs f in the main thread and blocks the worker until it has run. The
//   calls go through one process-wide queue that the main thread drains from its event
//   loop and from every WaitFor(), so waiting for a worker that sits in Synchronize never
//   deadlocks. An exception thrown by f is raised again in the worker.
//
// "Main thread" is the thread of the QCoreApplication; without one, the thread that made
// the first TThread.
//
// Classes derived from TThread must call TerminateAndWait() first thing in their destructor:
// the base destructor runs after the derived members are gone, while Execute() may still
// use them. A base destructor that finds its thread still running therefore stops the
// process with a message naming the thread (and fails an assertion in debug builds)
// rather than let the worker read freed members.
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>

namespace velmora {

enum TThreadPriority { tpLower, tpNormal };

// Receives every exception that escaped a thread's Execute() (or its OnTerminate), with the
// thread's name, in that worker thread (for Execute(), before OnTerminate runs). One hook for the process, so
// a crash reporter can take them all; the default does nothing more than the thread itself
// (which keeps the exception for FatalError()). The hook must not throw; what it throws is
// dropped.
using ThreadExceptionHook = std::function<void(const QString& ThreadName, std::exception_ptr Error)>;
// Installs Hook (nil restores the default) and returns the hook it replaces.
ThreadExceptionHook SetThreadExceptionHook(ThreadExceptionHook Hook);

// Hears every thread's name as it changes (the kernel thread id and the name; an empty name
// when the thread ends), in the thread that changed it, so that a crash reporter can list
// the threads under their names. Nil removes it. The hook must not throw.
using ThreadNameHook = void (*)(long ThreadId, const QString& Name);
ThreadNameHook SetThreadNameHook(ThreadNameHook Hook);

class TThread;
// While TThread::Start creates the system thread: the thread object and the code that
// called Start, for whoever watches thread creation in this thread; null otherwise.
struct ThreadStartInfo {
  const TThread* Object = nullptr;
  const void* Caller = nullptr;
};
ThreadStartInfo CurrentThreadStart();

class TThread {
 public:
  TThread();
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts the thread; a second call, or a call after it finished, does nothing.
  void Start();
  void Resume() { Start(); }

  void Terminate() { terminated_.store(true); }
  bool Terminated() const { return terminated_.load(); }

  // Waits until the thread finished (OnTerminate included), running queued synchronised
  // calls meanwhile when called from the main thread. Returns at once for a thread that
  // was never started. Returns ReturnValue.
  int WaitFor();
  void TerminateAndWait() {
    Terminate();
    WaitFor();
  }

  bool Started() const;
  bool Finished() const;

  // tpLower is one nice step below the process's; going back to tpNormal may be refused
  // for unprivileged users (RLIMIT_NICE), and then the thread stays one step lower.
  void SetPriority(TThreadPriority priority);
  TThreadPriority Priority() const;

  // The name shown by debuggers and `top -H` (the first 15 bytes) and in crash reports.
  void SetName(const QString& name);
  QString Name() const;

  // Text of the exception that escaped Execute(), empty when none did.
  QString FatalException() const;
  // That exception itself, nil when none escaped.
  std::exception_ptr FatalError() const;

  // Runs in the main thread after Execute() returned; the argument is this thread.
  std::function<void(TThread*)> OnTerminate;

  // Runs f in the main thread and returns when it has run (inline in the main thread).
  static void Synchronize(const std::function<void()>& f);
  // Runs every queued synchronised call now; main thread only. Returns how many ran.
  // Limit, when not negative, is the most calls run; a call queued while another runs is
  // otherwise run too.
  static int CheckSynchronize(int Limit = -1);
  static bool IsMainThread();

 protected:
  virtual void Execute() = 0;
  int ReturnValue = 0;

 private:
  void Run();
  void Fail(std::exception_ptr Error);
  std::atomic<bool> terminated_{false};
  std::thread thread_;
  // The fields below are guarded by the process-wide synchronisation mutex.
  bool started_ = false;
  bool running_ = false;  // true while Run() can still touch the OS thread
  bool finished_ = false;
  TThreadPriority priority_ = tpNormal;
  int baseNice_ = 0;
  int tid_ = 0;
  std::thread::native_handle_type handle_{};
  QString name_;
  QString fatal_;
  std::exception_ptr fatalError_;
};

}  // namespace velmora
