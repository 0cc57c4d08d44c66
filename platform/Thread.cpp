#include "platform/Thread.h"

#include <QCoreApplication>
#include <QThread>
#include <cassert>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/Application.h"
#include "platform/Exception.h"

// The worker is a std::thread rather than a QThread: it is joined, never detached, so
// destruction has one clear end, and every hand-over between the threads goes through the
// mutex below, where ThreadSanitizer can see it. Qt adopts the thread on its first Qt
// call, so QObjects made by Execute() work as usual.

namespace velmora {
namespace {

struct SyncRequest {
  const std::function<void()>* call = nullptr;
  bool done = false;
  std::exception_ptr error;
};

// One lock for the queue and for every thread's state: waits for "a request arrived" and
// "a thread finished" then share one condition.
std::mutex g_mutex;
std::condition_variable g_changed;
std::deque<SyncRequest*> g_queue;
std::thread::id g_fallbackMain;

void NoteMainThreadCandidate() {
  std::lock_guard lock(g_mutex);
  if (g_fallbackMain == std::thread::id()) g_fallbackMain = std::this_thread::get_id();
}

// Wakes the main thread's event loop; WaitFor drains the queue without it.
void PostDrain() {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [] { TThread::CheckSynchronize(); }, Qt::QueuedConnection);
}

int CurrentNice() {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);  // on Linux: the calling thread's
  return errno == 0 ? nice : 0;
}

void ApplyNice(int tid, int nice) {
  // Per-thread nice values are a Linux property of PRIO_PROCESS with a thread id. A refused
  // change (no right to raise the priority again) leaves the thread as it is.
  if (tid != 0) setpriority(PRIO_PROCESS, id_t(tid), nice);
}

QByteArray OsThreadName(const QString& name) {
  QByteArray bytes = name.toUtf8();
  bytes.truncate(15);  // the kernel's limit without the terminating zero
  return bytes;
}

// Separate from g_mutex: the hook runs outside every lock, so it may use threads itself.
std::mutex g_hookMutex;
ThreadExceptionHook g_hook;

ThreadExceptionHook CurrentHook() {
  std::lock_guard lock(g_hookMutex);
  return g_hook;
}

}  // namespace

std::atomic<ThreadNameHook> g_nameHook{nullptr};
thread_local ThreadStartInfo t_starting;

void TellName(long tid, const QString& name) {
  if (ThreadNameHook hook = g_nameHook.load()) hook(tid, name);
}

ThreadNameHook SetThreadNameHook(ThreadNameHook Hook) { return g_nameHook.exchange(Hook); }

ThreadStartInfo CurrentThreadStart() { return t_starting; }

ThreadExceptionHook SetThreadExceptionHook(ThreadExceptionHook Hook) {
  std::lock_guard lock(g_hookMutex);
  std::swap(g_hook, Hook);
  return Hook;
}

TThread::TThread() { NoteMainThreadCandidate(); }

TThread::~TThread() {
  bool running;
  QByteArray name;
  {
    std::lock_guard lock(g_mutex);
    running = started_ && !finished_;
    name = name_.isEmpty() ? QByteArray("(unnamed)") : name_.toUtf8();
  }
  if (running) {
    // Waiting here would be too late: the derived members Execute() uses are already gone,
    // so going on could only corrupt memory somewhere else.
    std::fprintf(stderr,
                 "TThread \"%s\" was destroyed while still running: its class must call "
                 "TerminateAndWait() in its own destructor\n",
                 name.constData());
    std::fflush(stderr);
    assert(!"TThread destroyed while still running");
    std::abort();
  }
  TerminateAndWait();
  if (thread_.joinable()) thread_.join();
}

bool TThread::IsMainThread() {
  if (QCoreApplication* app = QCoreApplication::instance()) return QThread::currentThread() == app->thread();
  std::lock_guard lock(g_mutex);
  return std::this_thread::get_id() == g_fallbackMain;
}

__attribute__((noinline)) void TThread::Start() {
  std::lock_guard lock(g_mutex);
  if (started_) return;
  started_ = true;
  baseNice_ = CurrentNice();
  t_starting = {this, __builtin_return_address(0)};
  thread_ = std::thread([this] { Run(); });
  t_starting = {};
}

bool TThread::Started() const {
  std::lock_guard lock(g_mutex);
  return started_;
}

bool TThread::Finished() const {
  std::lock_guard lock(g_mutex);
  return finished_;
}

void TThread::Run() {
  {
    std::lock_guard lock(g_mutex);
    running_ = true;
    tid_ = int(syscall(SYS_gettid));
    handle_ = pthread_self();
    if (!name_.isEmpty()) pthread_setname_np(handle_, OsThreadName(name_).constData());
    if (priority_ == tpLower) ApplyNice(tid_, baseNice_ + 1);
  }
  const QString name = Name();
  if (!name.isEmpty()) QThread::currentThread()->setObjectName(name);
  if (!name.isEmpty()) TellName(long(syscall(SYS_gettid)), name);

  try {
    Execute();
  } catch (...) {
    Fail(std::current_exception());
  }
  if (OnTerminate) {
    try {
      Synchronize([this] { OnTerminate(this); });
    } catch (...) {
      Fail(std::current_exception());
    }
  }
  TellName(long(syscall(SYS_gettid)), QString());
  {
    std::lock_guard lock(g_mutex);
    running_ = false;
    finished_ = true;
  }
  g_changed.notify_all();
}

void TThread::Fail(std::exception_ptr Error) {
  const QString text = DescribeException(Error).Message;
  QString name;
  {
    std::lock_guard lock(g_mutex);
    // The first failure is the one that ended the thread's work; keep that one.
    if (!fatalError_) {
      fatalError_ = Error;
      fatal_ = text;
    }
    name = name_;
  }
  if (ThreadExceptionHook hook = CurrentHook()) {
    try {
      hook(name, Error);
    } catch (...) {
      // Nothing may leave the worker: an exception here would end the process.
    }
  }
}

int TThread::WaitFor() {
  Assert(!thread_.joinable() || thread_.get_id() != std::this_thread::get_id(), "A thread cannot wait for itself");
  const bool main = IsMainThread();
  {
    std::unique_lock lock(g_mutex);
    if (!started_) return ReturnValue;
    while (!finished_) {
      if (main && !g_queue.empty()) {
        lock.unlock();
        CheckSynchronize();
        lock.lock();
        continue;
      }
      g_changed.wait(lock);
    }
  }
  if (thread_.joinable()) thread_.join();
  return ReturnValue;
}

void TThread::Synchronize(const std::function<void()>& f) {
  if (IsMainThread()) {
    f();
    return;
  }
  SyncRequest request;
  request.call = &f;
  {
    std::lock_guard lock(g_mutex);
    g_queue.push_back(&request);
  }
  g_changed.notify_all();
  PostDrain();
  {
    std::unique_lock lock(g_mutex);
    g_changed.wait(lock, [&] { return request.done; });
  }
  if (request.error) std::rethrow_exception(request.error);
}

int TThread::CheckSynchronize(int Limit) {
  if (!IsMainThread()) return 0;
  int count = 0;
  while (Limit < 0 || count < Limit) {
    SyncRequest* request;
    {
      std::lock_guard lock(g_mutex);
      if (g_queue.empty()) break;
      request = g_queue.front();
      g_queue.pop_front();
    }
    std::exception_ptr error;
    try {
      (*request->call)();
    } catch (...) {
      error = std::current_exception();
    }
    {
      // The request lives on the worker's stack: it may vanish as soon as done is set.
      std::lock_guard lock(g_mutex);
      request->error = error;
      request->done = true;
    }
    g_changed.notify_all();
    ++count;
  }
  return count;
}

void TThread::SetPriority(TThreadPriority priority) {
  std::lock_guard lock(g_mutex);
  if (priority_ == priority) return;
  priority_ = priority;
  if (running_) ApplyNice(tid_, baseNice_ + (priority == tpLower ? 1 : 0));
}

TThreadPriority TThread::Priority() const {
  std::lock_guard lock(g_mutex);
  return priority_;
}

void TThread::SetName(const QString& name) {
  long tid = 0;
  {
    std::lock_guard lock(g_mutex);
    name_ = name;
    if (running_) pthread_setname_np(handle_, OsThreadName(name).constData());
    if (running_) tid = tid_;
  }
  if (tid != 0) TellName(tid, name);
}

QString TThread::Name() const {
  std::lock_guard lock(g_mutex);
  return name_;
}

QString TThread::FatalException() const {
  std::lock_guard lock(g_mutex);
  return fatal_;
}

std::exception_ptr TThread::FatalError() const {
  std::lock_guard lock(g_mutex);
  return fatalError_;
}

}  // namespace velmora
