// A program that fails in the way its first argument names, with the crash reporter
// installed and a box that only writes the report to the file named by the second argument
// and answers "continue" (so no window appears). A third argument starts that many busy
// threads first. The report tests run it and read what it wrote.
#include "crashreport/QelActions.h"
#include "crashreport/QelExcept.h"
#include "crashreport/QelTestFailure.h"
#include "platform/Application.h"
#include "platform/Thread.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTimer>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <signal.h>
#include <sys/syscall.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace velmora;

// The C library's lock of its list of open files, which opening or closing a file takes.
extern "C" void _IO_list_lock();

namespace {

std::string g_reportFile;
std::atomic<bool> g_stopBusy{false};
std::atomic<int> g_busyRunning{0};
volatile int* g_null = nullptr;

// With plain system calls: the report comes while a worker may hold stdio's lock.
void WriteReport(const std::string& report) {
  const int fd = open(g_reportFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  for (std::size_t at = 0; at < report.size();) {
    const ssize_t n = write(fd, report.data() + at, report.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  close(fd);
}

}  // namespace

// The frames the tests look for carry plain C names.
extern "C" {
__attribute__((noinline)) void BusyLoop() {
  std::atomic<unsigned> n{0};
  ++g_busyRunning;
  while (!g_stopBusy.load()) {
    n.fetch_add(1);
    // The loop gives way now and then, so that the main thread gets on with its failure on
    // two cores; it does so by the system call itself, not through libc's PLT entry, so
    // that a thread is always stopped in its own loop (the walker does not yet name the
    // caller of a thread stopped inside a PLT entry).
    if ((n.load() & 0xFFFF) == 0) {
      long result = SYS_sched_yield;
      asm volatile("syscall" : "+a"(result) : : "rcx", "r11", "memory");
    }
  }
}
// Sits in the dynamic loader's module walk, holding its lock, until the program ends.
__attribute__((noinline)) void HoldLoaderLock() {
  dl_iterate_phdr(
      [](dl_phdr_info*, std::size_t, void*) -> int {
        ++g_busyRunning;
        for (;;) {
          long result = SYS_sched_yield;
          asm volatile("syscall" : "+a"(result) : : "rcx", "r11", "memory");
        }
        return 0;
      },
      nullptr);
}
// Holds the lock of stdio's list of open files until the program ends.
__attribute__((noinline)) void HoldStdioLock() {
  _IO_list_lock();
  ++g_busyRunning;
  for (;;) {
    long result = SYS_sched_yield;
    asm volatile("syscall" : "+a"(result) : : "rcx", "r11", "memory");
  }
}
// Asks for the local time without end; the C library holds its time-zone lock through most
// of each call.
__attribute__((noinline)) void AskLocalTime() {
  for (std::time_t t = 0;; t += 3600) {
    std::tm tm{};
    localtime_r(&t, &tm);
    if (t == 0) ++g_busyRunning;
  }
}
__attribute__((noinline)) void CrashInMainThread() {
  *g_null = 1;
  asm volatile("");
}
// Recurses until the stack runs into its guard.
__attribute__((noinline)) int OverflowTheStack(int depth) {
  volatile char frame[64];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return 0;  // never: the depth only grows
  return OverflowTheStack(depth + 1) + frame[0];
}
// Overflows a worker's small stack: its few thousand levels are quickly listed by gdb too.
__attribute__((noinline)) void* OverflowingWorker(void*) {
  qel::MakeTestFailure("stack-overflow");
  asm volatile("" ::: "memory");
  return nullptr;
}
__attribute__((noinline)) void RunSmallStackWorker(void* (*routine)(void*), std::size_t stackSize) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackSize);
  pthread_t worker;
  pthread_create(&worker, &attributes, routine, nullptr);
  pthread_attr_destroy(&attributes);
  pthread_join(worker, nullptr);
  asm volatile("" ::: "memory");
}
__attribute__((noinline)) void AbortInMainThread() {
  std::abort();
}
__attribute__((noinline)) void ThrowInMainThread() {
  throw std::runtime_error("The main thread gave up");
}
__attribute__((noinline)) void ThrowInWorker() {
  throw std::logic_error("The worker gave up");
}
__attribute__((noinline)) void FreezeMainThread() {
  std::this_thread::sleep_for(std::chrono::seconds(3));
  asm volatile("");
}
__attribute__((noinline)) void DoubleFree() {
  void* volatile block = std::malloc(48);
  std::free(block);
  std::free(block);
  asm volatile("");
}

// The workers of the "gdb-" modes, each in a known call chain: one waiting in the C
// library, one busy in its own code, one inside a signal handler.
std::atomic<int> g_workersReady{0};
std::atomic<bool> g_handlerMayReturn{false};
__attribute__((noinline)) void WaitInner() {
  ++g_workersReady;
  std::this_thread::sleep_for(std::chrono::hours(1));
  asm volatile("" ::: "memory");
}
__attribute__((noinline)) void WaitMiddle() {
  WaitInner();
  asm volatile("" ::: "memory");
}
__attribute__((noinline)) void WaitOuter() {
  WaitMiddle();
  asm volatile("" ::: "memory");
}
__attribute__((noinline)) void HandlerWait() {
  ++g_workersReady;
  while (!g_handlerMayReturn.load()) {
    long result = SYS_sched_yield;
    asm volatile("syscall" : "+a"(result) : : "rcx", "r11", "memory");
  }
}
__attribute__((noinline)) void OnWorkerSignal(int) {
  HandlerWait();
  asm volatile("" ::: "memory");
}
__attribute__((noinline)) void RaiseInWorker() {
  struct sigaction action {};
  action.sa_handler = OnWorkerSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR2, &action, nullptr);
  pthread_kill(pthread_self(), SIGUSR2);
  asm volatile("" ::: "memory");
}
__attribute__((noinline)) void BusyOuter() {
  BusyLoop();
  asm volatile("" ::: "memory");
}
}

namespace {

class FailingThread : public TThread {
 public:
  FailingThread() { SetName("CrashWorker"); }
  ~FailingThread() override { TerminateAndWait(); }

 protected:
  void Execute() override { throw std::runtime_error("The thread object gave up"); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  g_reportFile = argv[2];
  const int busy = argc > 3 ? std::atoi(argv[3]) : 0;

  if (mode == "restart" && std::getenv(qel::kRestartVariable)) {
    // The successor: it may only run once its predecessor has gone.
    const pid_t predecessor = static_cast<pid_t>(std::atol(std::getenv(qel::kRestartVariable)));
    qel::WaitForPredecessor();
    // Ended means gone or a zombie its parent has not reaped yet.
    bool gone = kill(predecessor, 0) != 0;
    if (FILE* stat = std::fopen(("/proc/" + std::to_string(predecessor) + "/stat").c_str(), "r")) {
      char state = 0;
      if (std::fscanf(stat, "%*d (%*[^)]) %c", &state) == 1) gone = state == 'Z' || state == 'X';
      std::fclose(stat);
    }
    WriteReport(gone ? "restarted after the predecessor ended\n" : "restarted too early\n");
    return 0;
  }

  qel::ReporterOptions options;
  options.Arguments.assign(argv, argv + argc);
  options.BugReportFolder = "/nonexistent";
  options.ProgressPopup = false;
  options.RunBox = [mode](const qel::BoxRequest& request) {
    // The box must not come up under a popup that holds the pointer and keyboard.
    if (mode == "popup-worker")
      WriteReport("popups at the box: " + std::to_string(QApplication::activePopupWidget() ? 1 : 0) + "\r\n");
    if (request.MainThreadAnswered) {
      // A frozen report's box stays until the main thread answers again.
      for (int i = 0; i < 400 && !request.MainThreadAnswered(); ++i) usleep(25000);
    }
    if (std::getenv("CRASH_CHILD_RESTART")) return qel::eaRestartApplication;
    return request.CanContinue ? qel::eaContinueApplication : qel::eaCloseApplication;
  };
  options.OnReport = [mode](const std::string& report) {
    WriteReport(report);
    if (mode == "report-thread-crash") *g_null = 2;
  };
  if (mode == "frozen" || mode == "gdb-frozen") options.Settings.FreezeTimeout = 1000;
  qel::InstallReporter(std::move(options));

  std::vector<std::thread> busyThreads;
  for (int i = 0; i < busy; ++i) busyThreads.emplace_back(BusyLoop);
  // The failure comes when every busy thread stands in its loop.
  while (g_busyRunning.load() < busy) std::this_thread::yield();
  auto endBusy = [&] {
    g_stopBusy = true;
    for (std::thread& t : busyThreads) t.join();
  };

  int result = 0;
  if (mode == "restart") {
    setenv("CRASH_CHILD_RESTART", "1", 1);
    ThrowInMainThread();
  } else if (mode == "trace") {
    std::thread tool([] { qelTraceProcess(nullptr); });
    tool.join();
  } else if (mode == "loader-lock") {
    // A worker holds the loader's lock while another thread fails.
    std::thread(HoldLoaderLock).detach();
    while (g_busyRunning.load() < 1) std::this_thread::yield();
    CrashInMainThread();
  } else if (mode == "stdio-lock") {
    // A worker, not named by the program, holds stdio's lock while another thread fails.
    std::thread(HoldStdioLock).detach();
    while (g_busyRunning.load() < 1) std::this_thread::yield();
    CrashInMainThread();
  } else if (mode == "clock-lock") {
    // A worker is most of the time inside the time-zone lock when another thread fails.
    std::thread(AskLocalTime).detach();
    while (g_busyRunning.load() < 1) std::this_thread::yield();
    CrashInMainThread();
  } else if (mode == "segfault" || mode == "report-thread-crash") {
    CrashInMainThread();
  } else if (mode == "stack-overflow") {
    result = OverflowTheStack(0);
  } else if (mode == "abort") {
    AbortInMainThread();
  } else if (mode.rfind("gdb-", 0) == 0) {
    // Workers in known chains, then the failure the rest of the mode names, in the
    // application's event loop.
    Application app(argc, argv);
    std::thread(WaitOuter).detach();
    std::thread(RaiseInWorker).detach();
    busyThreads.emplace_back(BusyOuter);
    while (g_workersReady.load() < 2 || g_busyRunning.load() < 1) std::this_thread::yield();
    const std::string failure = mode.substr(4);
    QTimer::singleShot(0, [&] {
      if (failure == "frozen") FreezeMainThread();
      else if (failure == "segfault") CrashInMainThread();
      else if (failure == "abort") AbortInMainThread();
      else if (failure == "double-free") DoubleFree();
      else if (failure == "event-handler") ThrowInMainThread();
      else if (failure == "worker-exception") std::thread(ThrowInWorker).join();
      else if (failure == "stack-overflow") RunSmallStackWorker(OverflowingWorker, 256 * 1024);
      else if (failure == "two-threads") qel::MakeTestFailure("two-threads");
    });
    QTimer::singleShot(1500, [] { QCoreApplication::quit(); });
    result = app.exec();
    g_handlerMayReturn = true;
    qel::UninstallReporter();
  } else if (mode == "main-exception") {
    ThrowInMainThread();
  } else if (mode == "worker-exception") {
    std::thread worker(ThrowInWorker);
    worker.join();
  } else if (mode == "thread-object") {
    FailingThread thread;
    thread.Start();
    thread.WaitFor();
  } else if (mode == "popup-worker") {
    // A worker fails while a menu of the application's thread is open.
    Application app(argc, argv);
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    pthread_t worker{};
    QTimer::singleShot(0, [&] {
      menu.popup(QPoint(10, 10));
      pthread_create(&worker, nullptr, [](void*) -> void* { ThrowInWorker(); return nullptr; }, nullptr);
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (worker != pthread_t{} && pthread_tryjoin_np(worker, nullptr) == 0) QCoreApplication::quit();
    });
    poll.start(20);
    result = app.exec();
    qel::UninstallReporter();
  } else if (mode == "clipboard") {
    // After "continue application" the report stays on the clipboard.
    Application app(argc, argv);
    QTimer::singleShot(0, [] { ThrowInMainThread(); });
    QTimer::singleShot(50, [] { QCoreApplication::quit(); });
    result = app.exec();
    const QString copy = QGuiApplication::clipboard()->text();
    WriteReport("clipboard holds the report: " + std::to_string(copy.startsWith("date/time") ? 1 : 0) + "\r\n");
    qel::UninstallReporter();
  } else if (mode == "event-handler" || mode == "frozen" || mode == "test-failure") {
    Application app(argc, argv);
    QTimer::singleShot(0, [&] {
      if (mode == "frozen") FreezeMainThread();
      else if (mode == "test-failure") qel::RaiseTestFailure();
      else ThrowInMainThread();
    });
    QTimer::singleShot(mode == "frozen" ? 1500 : 50, [] { QCoreApplication::quit(); });
    result = app.exec();
    // The watchdog posts to the application's thread: it stops while the application lives.
    qel::UninstallReporter();
  } else {
    result = 2;
  }
  endBusy();
  qel::UninstallReporter();
  std::printf("continued\n");
  return result;
}
