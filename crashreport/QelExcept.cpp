#include "crashreport/QelExcept.h"

#include "crashreport/QelActions.h"
#include "crashreport/QelModules.h"
#include "crashreport/QelStackTrace.h"
#include "crashreport/QelTestFailure.h"
#include "crashreport/QelThreadNames.h"
#include "crashreport/QelTypes.h"
#include "crashreport/QelWatchdog.h"
#include "platform/Application.h"
#include "platform/Thread.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWindow>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

// Present when a sanitizer's runtime intercepts thread creation: our hook must go through it.
extern "C" int __interceptor_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
    __attribute__((weak));
// Likewise for the throw of an exception.
extern "C" void __interceptor___cxa_throw(void*, std::type_info*, void (*)(void*)) __attribute__((weak));

namespace velmora::qel {

namespace {

// ---- Plain system calls usable inside a signal handler ----

long Futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value, const timespec* timeout = nullptr) {
  return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op, value, timeout, nullptr, 0);
}

void FutexWake(std::atomic<std::uint32_t>* word) { Futex(word, FUTEX_WAKE_PRIVATE, INT_MAX); }

// Waits while *word == value, at most ms milliseconds (negative: no limit).
void FutexWait(std::atomic<std::uint32_t>* word, std::uint32_t value, int ms) {
  if (ms < 0) {
    Futex(word, FUTEX_WAIT_PRIVATE, value);
    return;
  }
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  Futex(word, FUTEX_WAIT_PRIVATE, value, &t);
}

void WriteText(const char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0) {
    const ssize_t w = write(2, text, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

// The short report a fault gets when the report thread cannot take it: written from inside
// the signal handler, so only into this buffer reserved at start-up, from the facts gathered
// then, with nothing but plain system calls.
char g_fallback[8192];
std::size_t g_fallbackHeader = 0;

void Append(std::size_t& length, const char* text) {
  while (*text && length < sizeof g_fallback) g_fallback[length++] = *text++;
}

void AppendHex(std::size_t& length, std::uint64_t value) {
  char digits[17];
  int n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[value & 15];
    value >>= 4;
  } while (value != 0);
  Append(length, "$");
  while (n > 0 && length < sizeof g_fallback) g_fallback[length++] = digits[--n];
}

void PrepareFallback(const std::string& header) {
  g_fallbackHeader = std::min(header.size(), sizeof g_fallback / 2);
  std::memcpy(g_fallback, header.data(), g_fallbackHeader);
}

void WriteFallbackReport(int signal, std::uint64_t ip, pid_t thread) {
  std::size_t length = g_fallbackHeader;
  Append(length, "exception class   : QelException\r\nexception message : Signal ");
  AppendHex(length, static_cast<std::uint64_t>(signal));
  Append(length, " at address ");
  AppendHex(length, ip);
  Append(length, ".\r\n\r\nthread ");
  AppendHex(length, static_cast<std::uint64_t>(thread));
  Append(length, ":\r\n- ??? (");
  AppendHex(length, ip);
  Append(length, ")\r\n");
  for (std::size_t at = 0; at < length;) {
    const ssize_t w = write(2, g_fallback + at, length - at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    at += static_cast<std::size_t>(w);
  }
}

[[noreturn]] void EndWithMessage(const char* message, int code) {
  WriteText(message);
  _exit(code);
}

pid_t Tid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// ---- The request ----

struct Request {
  pid_t ThreadId = 0;
  bool Frozen = false;
  bool Trace = false;  // an outside tool's request: the report goes to the clipboard only
  bool CanContinue = false;
  int Signal = 0;
  int SignalCode = 0;
  pid_t Sender = 0;
  std::uint64_t FaultAddr = 0;
  bool Write = false;
  std::uint64_t Ip = 0, Sp = 0, Bp = 0;
  std::uint64_t ExceptAddr = 0;
  std::optional<ExceptionDescription> Exception;  // filled in normal code only
  std::vector<std::uint64_t> ThrowFrames;          // likewise
  std::atomic<std::uint32_t> Done{0};
};

// ---- Stopping the other threads ----

constexpr int kMaxSlots = 1024;
struct Slot {
  std::atomic<pid_t> ThreadId{0};
  std::atomic<std::uint64_t> Ip{0}, Sp{0}, Bp{0};
  std::atomic<std::uint64_t> AltStackEnd{0};
  std::atomic<std::uint32_t> Ack{0};
};
Slot g_slots[kMaxSlots];
std::atomic<int> g_slotCount{0};
std::atomic<std::uint32_t> g_stopRound{0};
std::atomic<std::uint32_t> g_resumed{0};
int g_stopSignal = 0;

// ---- Reporter state (written by install and uninstall in the main thread only) ----

struct State {
  ReporterOptions Options;
  ReportFacts Facts;
  pid_t MainThread = 0;
  int Pipe[2] = {-1, -1};
  std::thread ReportThread;
  std::atomic<pid_t> ReportThreadId{0};
  struct sigaction Old[5];
  struct sigaction OldStop {};
  std::terminate_handler OldTerminate = nullptr;
  ThreadExceptionHook OldThreadHook;
  ThreadNameHook OldNameHook = nullptr;
  Application::ExceptionReporter OldReporter = nullptr;
};
State* g_state = nullptr;
std::atomic<bool> g_installed{false};
// Moves while a report is made; a waiting thread ends the process when it stands still.
std::atomic<std::uint32_t> g_progress{0};
std::atomic<bool> g_composing{false};
thread_local bool t_reporting = false;

// How long the application's thread gets to close its popups before the report goes on.
constexpr int kPopupCloseMs = 500;
// The requests to close them, and the last one the application's thread answered.
std::atomic<std::uint32_t> g_popupRound{0};
std::atomic<std::uint32_t> g_popupsClosed{0};

constexpr int kFaultSignals[5] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void StopHandler(int, siginfo_t*, void* context) {
  const int savedErrno = errno;
  const pid_t self = Tid();
  const std::uint32_t round = g_stopRound.load();
  const int count = g_slotCount.load();
  for (int i = 0; i < count; ++i) {
    Slot& slot = g_slots[i];
    if (slot.ThreadId.load() != self) continue;
    const auto* uc = static_cast<const ucontext_t*>(context);
    slot.Ip.store(static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]));
    slot.Sp.store(static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RSP]));
    slot.Bp.store(static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RBP]));
    // A thread inside its fault handler stands on its alternate signal stack, whose memory
    // may run on into other threads' alternate stacks: its walk ends at this one's end.
    const auto altStart = reinterpret_cast<std::uint64_t>(uc->uc_stack.ss_sp);
    const std::uint64_t altEnd = altStart + uc->uc_stack.ss_size;
    const std::uint64_t sp = slot.Sp.load();
    slot.AltStackEnd.store(!(uc->uc_stack.ss_flags & SS_DISABLE) && sp >= altStart && sp < altEnd ? altEnd : 0);
    slot.Ack.store(1);
    FutexWake(&slot.Ack);
    for (std::uint32_t seen = g_resumed.load(); seen != round; seen = g_resumed.load()) FutexWait(&g_resumed, seen, 1000);
    break;
  }
  errno = savedErrno;
}

// Stops every thread but the calling one and `except`; their registers land in the slots.
void StopOtherThreads(pid_t except) {
  const pid_t self = Tid();
  const std::vector<pid_t> threads = GetProcessThreads();
  const std::uint32_t round = g_stopRound.load() + 1;
  int count = 0;
  for (pid_t id : threads) {
    if (id == self || id == except || count >= kMaxSlots) continue;
    Slot& slot = g_slots[count++];
    slot.Ack.store(0);
    slot.Ip.store(0);
    slot.Sp.store(0);
    slot.Bp.store(0);
    slot.AltStackEnd.store(0);
    slot.ThreadId.store(id);
  }
  g_slotCount.store(count);
  g_stopRound.store(round);
  for (int i = 0; i < count; ++i) syscall(SYS_tgkill, getpid(), g_slots[i].ThreadId.load(), g_stopSignal);
  // A thread that blocks the signal, or sits in the kernel for good, is left as it is; its
  // section then says its registers are unknown.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (int i = 0; i < count; ++i) {
    while (g_slots[i].Ack.load() == 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      FutexWait(&g_slots[i].Ack, 0, static_cast<int>(std::min<long long>(left.count(), 100)));
    }
  }
}

void ResumeOtherThreads() {
  g_resumed.store(g_stopRound.load());
  FutexWake(&g_resumed);
}

std::map<pid_t, ThreadRegisters> StoppedRegisters() {
  std::map<pid_t, ThreadRegisters> out;
  const int count = g_slotCount.load();
  for (int i = 0; i < count; ++i)
    if (g_slots[i].Ack.load())
      out[g_slots[i].ThreadId.load()] = {g_slots[i].Ip.load(), g_slots[i].Sp.load(), g_slots[i].Bp.load(),
                                         g_slots[i].AltStackEnd.load()};
  return out;
}

// ---- The report flow (report thread) ----

std::string BugReportFile(const State& s) {
  return BugReportFileName(s.Options.Settings, s.Options.BugReportFolder, s.Facts.Executable);
}

std::string BoxProgramPath() {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::string program(exe, static_cast<std::size_t>(n));
  return program.substr(0, program.rfind('/') + 1) + kBoxProgram;
}

// The progress popup of a report that takes long: the box program in its progress form, fed
// with the permille on its input.
class ProgressPopup {
 public:
  ~ProgressPopup() { End(); }
  void Update(int permille) {
    const long long elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    if (pid_ <= 0 && !tried_ && ShowProgressNow(elapsed, permille)) {
      tried_ = true;
      pid_ = SpawnProgramWithInput({BoxProgramPath(), "--progress"}, &fd_);
      base_ = permille;
    }
    // The walk reports often; the popup hears only a value that changed.
    const int shown = base_ < 1000 ? (permille - base_) * 1000 / (1000 - base_) : 1000;
    if (fd_ >= 0 && shown != sent_) {
      sent_ = shown;
      SendAll(fd_, std::to_string(shown) + "\n");
    }
  }
  void End() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (pid_ > 0) WaitProgram(pid_);
    pid_ = -1;
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool tried_ = false;
  pid_t pid_ = -1;
  int fd_ = -1;
  int base_ = 0;
  int sent_ = -1;
};

[[noreturn]] void Restart(const State& s) {
  StartSuccessor(s.Options.Arguments);
  _exit(kReportedExitCode);
}

// An open menu or combo-box list holds the pointer and the keyboard: the box would come up
// under it and could not be used. When the application's thread is not the failing one it
// closes its popups itself, which ends the grab; it gets a short while, as it may be busy
// or waiting for the failing thread. When it is the failing one, it waits in its report
// and holds no lock of the display connection: the grab is released on that connection.
void ReleasePopups(const Request& r, pid_t mainThread) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  if (r.ThreadId == mainThread) {
    if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
      if (xcb_connection_t* connection = x11->connection()) {
        xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
      }
    }
    return;
  }
  // The call carries nothing: what it shares with this thread are atomics (a capture would
  // cross through Qt's queue, whose lock the thread sanitizer cannot see). A call that
  // comes after its wait gave up only closes popups the box would have had to live with.
  const std::uint32_t round = g_popupRound.fetch_add(1) + 1;
  QMetaObject::invokeMethod(
      app,
      [] {
        for (QWindow* window : QGuiApplication::topLevelWindows())
          if (window->isVisible() && window->type() == Qt::Popup) window->close();
        g_popupsClosed.store(g_popupRound.load());
        FutexWake(&g_popupsClosed);
      },
      Qt::QueuedConnection);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPopupCloseMs);
  for (std::uint32_t seen = g_popupsClosed.load(); seen != round; seen = g_popupsClosed.load()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    FutexWait(&g_popupsClosed, seen, static_cast<int>(left.count()));
  }
}

void RunReportFlow(Request& r) {
  State& s = *g_state;
  const TReporterSettings& settings = s.Options.Settings;
  g_composing = true;
  ++g_progress;
  if (!r.Frozen && !r.Trace && settings.ShowBox) ReleasePopups(r, s.MainThread);
  ComposeInput in;
  in.DateTime = ReportDateTime(std::time(nullptr));
  StopOtherThreads(r.ThreadId);
  in.Frozen = r.Frozen;
  in.FailingThread = r.ThreadId;
  in.MainThread = s.MainThread;
  in.FailingRegisters = {r.Ip, r.Sp, r.Bp};
  in.ExceptAddr = r.ExceptAddr;
  in.ThrowFrames = r.ThrowFrames;
  in.Registers = StoppedRegisters();
  in.Threads = GetProcessThreads();
  in.Omitted = {s.ReportThreadId.load(), WatchdogThreadId()};
  if (r.Signal != 0) {
    const std::optional<ModuleInfo> module = ModuleOf(r.ExceptAddr);
    in.Exception = ExceptionDescription{
        "QelException", SignalMessage(r.Signal, r.SignalCode, r.ExceptAddr, r.FaultAddr, r.Write,
                                      module ? module->Name : std::string(), r.Sender,
                                      r.SignalCode > 0 && IsStackOverflow(r.Sp, r.FaultAddr))};
  } else {
    in.Exception = r.Exception;
  }
  std::string report;
  {
    ProgressPopup popup;
    report = ComposeBugReport(in, s.Facts, settings, [&](int permille) {
      ++g_progress;
      if (settings.ShowBox && !r.Trace && s.Options.ProgressPopup) popup.Update(permille);
    });
  }
  g_composing = false;
  // A frozen main thread is stopped only while its stack is read: the box must see it
  // answer again.
  if (r.Frozen) ResumeOtherThreads();
  if (s.Options.OnReport) s.Options.OnReport(report);
  if (r.Trace) {
    CopyToClipboard(report);
    return;
  }

  // Without a box nobody else would learn that an automatic action failed.
  if (settings.AutoMail && !MailBugReport(settings.MailAddress, settings.MailSubject, report))
    WriteText("qelExcept: the bug report could not be mailed.\n");
  if (settings.AutoSave && !SaveBugReport(BugReportFile(s), report))
    WriteText("qelExcept: the bug report could not be saved.\n");
  bool end = false;
  bool keepCopy = false;
  if (settings.ShowBox) {
    BoxRequest box{r.Frozen, r.CanContinue, report, BugReportFile(s), {}};
    if (r.Frozen) {
      ProbeMainThread();
      box.MainThreadAnswered = &MainThreadAnswered;
    }
    const TExceptAction action =
        s.Options.RunBox ? s.Options.RunBox(box) : RunBoxProgram(box, settings);
    if (action == eaRestartApplication) Restart(s);
    end = action == eaCloseApplication || (action == eaContinueApplication && !r.CanContinue);
    // The box put the report on the clipboard, but a copy is the owner's and went with the
    // box: the program that goes on takes it over.
    const auto& captions = settings.ButtonCaptions;
    keepCopy = !end && (settings.ShowReportAtOnce || !captions[eaShowBugReport].empty() ||
                        !captions[eaMailBugReport].empty() || !captions[eaSaveBugReport].empty());
  } else if (settings.AutoRestart) {
    Restart(s);
  } else {
    end = !r.CanContinue;
  }
  if (end) _exit(kReportedExitCode);
  ResetWatchdogCount();
  if (!r.Frozen) ResumeOtherThreads();
  if (keepCopy) CopyToClipboard(report);
}

void ReportThreadMain() {
  g_state->ReportThreadId = Tid();
  SetThreadName(Tid(), kHiddenThreadName);
  t_reporting = true;
  for (;;) {
    Request* r = nullptr;
    const ssize_t n = read(g_state->Pipe[0], &r, sizeof r);
    if (n < 0 && errno == EINTR) continue;
    if (n != sizeof r || r == nullptr) break;
    try {
      RunReportFlow(*r);
    } catch (...) {
      // The flow is done as far as it got; the failing thread goes on as its hook says.
      ResumeOtherThreads();
    }
    r->Done.store(1);
    FutexWake(&r->Done);
  }
  SetThreadName(Tid(), {});
}

// How long a report may stand still before the threads stopped for it go on.
constexpr int kResumeStalledSeconds = 10;

// Hands the request to the report thread and waits for the flow to finish; false when the
// report thread could not take it. Works inside a signal handler.
bool Submit(Request& r) {
  if (t_reporting) EndWithMessage("qelExcept: a second failure while a bug report was made; the program ends.\n",
                                  kSecondFailureExitCode);
  t_reporting = true;
  Request* p = &r;
  if (!g_installed.load() || write(g_state->Pipe[1], &p, sizeof p) != sizeof p) {
    t_reporting = false;
    return false;
  }
  std::uint32_t lastProgress = g_progress.load();
  int stalledSeconds = 0;
  while (r.Done.load() == 0) {
    FutexWait(&r.Done, 0, 1000);
    const pid_t reporter = g_state->ReportThreadId.load();
    if (reporter != 0 && syscall(SYS_tgkill, getpid(), reporter, 0) != 0)
      EndWithMessage("qelExcept: the report thread is gone; the program ends.\n", kSecondFailureExitCode);
    const std::uint32_t now = g_progress.load();
    if (now != lastProgress || !g_composing.load()) {
      lastProgress = now;
      stalledSeconds = 0;
    } else if (++stalledSeconds >= 30) {
      EndWithMessage("qelExcept: composing the bug report made no progress; the program ends.\n",
                     kStalledReportExitCode);
    } else if (stalledSeconds == kResumeStalledSeconds && g_resumed.load() != g_stopRound.load()) {
      // The report thread most likely waits for a lock a stopped thread holds (the memory
      // allocator's, say, which nothing can take ahead for it): the stopped threads go on,
      // and the report is made with their registers as they were.
      ResumeOtherThreads();
      WriteText("qelExcept: the bug report stood still; the stopped threads go on.\n");
    }
  }
  t_reporting = false;
  return true;
}

constexpr const char* kNotMade = "qelExcept: the bug report could not be made; the program ends.\n";

// ---- Hooks ----

void FaultHandler(int signal, siginfo_t* info, void* context) {
  const pid_t self = Tid();
  if (g_state && self == g_state->ReportThreadId.load())
    EndWithMessage("qelExcept: the report thread failed while making a bug report; the program ends.\n",
                   kSecondFailureExitCode);
  const auto* uc = static_cast<const ucontext_t*>(context);
  Request r;
  r.ThreadId = self;
  r.CanContinue = false;
  r.Signal = signal;
  r.SignalCode = info ? info->si_code : 0;
  // A signal sent by a process carries the sender where a fault carries its address.
  if (r.SignalCode <= 0) r.Sender = info ? info->si_pid : 0;
  else r.FaultAddr = info ? reinterpret_cast<std::uint64_t>(info->si_addr) : 0;
  r.Ip = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
  r.Sp = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
  r.Bp = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RBP]);
  // Bit 1 of the page-fault error code says the access was a write.
  r.Write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
  r.ExceptAddr = r.Ip;
  if (!Submit(r)) {
    WriteFallbackReport(signal, r.Ip, self);
    EndWithMessage(kNotMade, kSecondFailureExitCode);
  }
  _exit(kReportedExitCode);
}

// ---- The calls that led to a throw ----

// By the time a handler reports an exception, the stack it was thrown from is unwound; the
// throw itself records where it came from, in the thread that threw.
constexpr int kThrowFrames = 64;
struct ThrowRecord {
  const void* Object = nullptr;
  int Count = 0;
  std::uint64_t Frames[kThrowFrames];
};
thread_local ThrowRecord t_throw;

// The thrown object an exception_ptr holds: the C++ library's exception_ptr is that one
// pointer, the same the throw was given.
const void* ThrownObject(const std::exception_ptr& exception) {
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  const void* object = nullptr;
  std::memcpy(&object, &exception, sizeof object);
  return object;
}

std::vector<std::uint64_t> ThrowFramesOf(const std::exception_ptr& exception) {
  if (!exception || t_throw.Object != ThrownObject(exception)) return {};
  return {t_throw.Frames, t_throw.Frames + t_throw.Count};
}

__attribute__((noinline)) void ReportHere(bool frozen, std::exception_ptr exception, bool canContinue,
                                          std::uint64_t returnAddress) {
  Request r;
  r.ThreadId = Tid();
  r.Frozen = frozen;
  r.CanContinue = canContinue;
  r.Exception = frozen ? std::nullopt : DescribeExceptionForReport(exception);
  if (!frozen) r.ThrowFrames = ThrowFramesOf(exception);
  r.Ip = returnAddress;
  r.Sp = reinterpret_cast<std::uint64_t>(__builtin_frame_address(0));
  r.ExceptAddr = 0;
  if (!Submit(r)) EndWithMessage(kNotMade, kSecondFailureExitCode);
}

void TerminateHandler() {
  std::exception_ptr e = std::current_exception();
  if (g_installed.load()) ReportHere(false, e, false, reinterpret_cast<std::uint64_t>(__builtin_return_address(0)));
  _exit(kReportedExitCode);
}

bool EventLoopReporter(std::exception_ptr e) {
  if (!g_installed.load()) return false;
  ReportHere(false, e, true, reinterpret_cast<std::uint64_t>(__builtin_return_address(0)));
  return true;
}

void NameHook(long threadId, const QString& name) { SetThreadName(static_cast<pid_t>(threadId), name.toStdString()); }

// ---- Threads ----

struct StartPair {
  void* (*Routine)(void*) = nullptr;
  void* Argument = nullptr;
  std::string CreatorText;
  pid_t CreatorThreadId = 0;
  std::uint64_t CreationAddress = 0;
};

constexpr std::size_t kAltStackSize = 64 * 1024;
thread_local void* t_altStack = nullptr;

void* ThreadRoutineWrapper(void* p) {
  std::unique_ptr<StartPair> pair(static_cast<StartPair*>(p));
  const pid_t self = Tid();
  UpdateThreadEntry(self, {}, pair->CreatorText, pair->CreatorThreadId, pair->CreationAddress);
  PrepareThread();
  void* result = nullptr;
  void* (*routine)(void*) = pair->Routine;
  void* argument = pair->Argument;
  pair.reset();
  try {
    result = routine(argument);
  } catch (abi::__forced_unwind&) {
    // A cancelled or exiting thread unwinds through here; that is no failure.
    SetThreadName(self, {});
    ReleaseThread();
    throw;
  } catch (...) {
    if (g_installed.load())
      ReportHere(false, std::current_exception(), true, reinterpret_cast<std::uint64_t>(routine));
    result = reinterpret_cast<void*>(-1);
  }
  SetThreadName(self, {});
  ReleaseThread();
  return result;
}

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

CreateFn RealCreate() {
  static const CreateFn real = [] {
    if (&__interceptor_pthread_create) return static_cast<CreateFn>(&__interceptor_pthread_create);
    return reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
  }();
  return real;
}

// The first return address in the program itself above the system's thread creation: the
// place in our code that made the thread (std::thread and QThread call through libraries).
std::uint64_t CreationAddress(const void* caller) {
  struct Walk {
    std::uint64_t Found = 0;
    std::uint64_t ProgramBase = 0;
    int Depth = 0;
  } walk;
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&CreationAddress), &self)) walk.ProgramBase = reinterpret_cast<std::uint64_t>(self.dli_fbase);
  _Unwind_Backtrace(
      [](_Unwind_Context* context, void* data) -> _Unwind_Reason_Code {
        auto& w = *static_cast<Walk*>(data);
        const std::uint64_t ip = _Unwind_GetIP(context);
        if (++w.Depth <= 2 || ip == 0) return _URC_NO_REASON;  // this function and the hook
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(ip), &info) &&
            reinterpret_cast<std::uint64_t>(info.dli_fbase) == w.ProgramBase) {
          w.Found = ip;
          return _URC_END_OF_STACK;
        }
        return w.Depth > 16 ? _URC_END_OF_STACK : _URC_NO_REASON;
      },
      &walk);
  return walk.Found ? walk.Found : reinterpret_cast<std::uint64_t>(caller);
}

std::string ShortClassName(const std::type_info& type) {
  int status = 0;
  char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && readable ? readable : type.name();
  std::free(readable);
  if (const auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

}  // namespace

// ---- Public ----

std::optional<ExceptionDescription> DescribeExceptionForReport(std::exception_ptr exception) {
  if (!exception) return std::nullopt;
  ExceptionDescription d;
  if (const std::type_info* type = exception.__cxa_exception_type()) {
    int status = 0;
    char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    d.ClassName = status == 0 && readable ? readable : type->name();
    std::free(readable);
  } else {
    d.ClassName = "Exception";
  }
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& e) {
    d.Message = e.what();
  } catch (...) {
  }
  return d;
}

void PrepareThread() {
  if (t_altStack) return;
  void* stack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (stack == MAP_FAILED) return;
  stack_t ss{};
  ss.ss_sp = stack;
  ss.ss_size = kAltStackSize;
  if (sigaltstack(&ss, nullptr) != 0) {
    munmap(stack, kAltStackSize);
    return;
  }
  t_altStack = stack;
}

void ReleaseThread() {
  if (!t_altStack) return;
  stack_t ss{};
  ss.ss_flags = SS_DISABLE;
  sigaltstack(&ss, nullptr);
  munmap(t_altStack, kAltStackSize);
  t_altStack = nullptr;
}

int CreateThreadHook(void* thread, const void* attributes, void* (*routine)(void*), void* argument,
                     const void* caller) {
  const CreateFn real = RealCreate();
  if (!real) return EAGAIN;
  auto* t = static_cast<pthread_t*>(thread);
  auto* a = static_cast<const pthread_attr_t*>(attributes);
  if (!g_installed.load()) return real(t, a, routine, argument);
  auto pair = std::make_unique<StartPair>();
  pair->Routine = routine;
  pair->Argument = argument;
  pair->CreatorThreadId = Tid();
  const ThreadStartInfo start = CurrentThreadStart();
  if (start.Object) {
    // A thread object: named after its class, created where its Start was called.
    pair->CreatorText = ShortClassName(typeid(*start.Object));
    pair->CreationAddress = reinterpret_cast<std::uint64_t>(start.Caller);
  } else {
    pair->CreationAddress = CreationAddress(caller);
  }
  const int result = real(t, a, &ThreadRoutineWrapper, pair.get());
  if (result == 0) pair.release();
  return result;
}

ThrowFn RealThrow() {
  static const ThrowFn real = [] {
    if (&__interceptor___cxa_throw) return static_cast<ThrowFn>(&__interceptor___cxa_throw);
    return reinterpret_cast<ThrowFn>(dlsym(RTLD_NEXT, "__cxa_throw"));
  }();
  return real;
}

void RecordThrow(const void* object, const void* thrower) {
  if (!g_installed.load(std::memory_order_relaxed)) return;
  ThrowRecord& record = t_throw;
  record.Object = object;
  record.Count = 0;
  struct Walk {
    ThrowRecord* Record;
    std::uint64_t Thrower;
    int Skipped;
  } walk{&record, reinterpret_cast<std::uint64_t>(thrower), 0};
  _Unwind_Backtrace(
      [](_Unwind_Context* context, void* data) -> _Unwind_Reason_Code {
        auto& w = *static_cast<Walk*>(data);
        const std::uint64_t ip = _Unwind_GetIP(context);
        // The frames of this function and the hook come first; the thrower's follows.
        if (w.Record->Count == 0 && ip != w.Thrower && ++w.Skipped <= 2) return _URC_NO_REASON;
        if (ip == 0) return _URC_END_OF_STACK;
        w.Record->Frames[w.Record->Count++] = ip;
        return w.Record->Count == kThrowFrames ? _URC_END_OF_STACK : _URC_NO_REASON;
      },
      &walk);
}

bool InstallReporter(ReporterOptions options) {
  if (g_installed.load() || g_state) return false;
  WaitForPredecessor();
  if (!options.Settings.Enabled && options.Settings.FreezeTimeout <= 0) return false;
  LimitLengths(options.Settings);
  if (const int freeze = PrepareTestFailure(std::getenv("QEL_TEST_FAILURE")); freeze > 0 && options.Settings.FreezeTimeout <= 0)
    options.Settings.FreezeTimeout = freeze;
  auto* s = new State;
  s->Options = std::move(options);
  s->Facts = GatherFacts(s->Options.Settings);
  PrepareFallback(HeaderText(s->Facts, "(unknown)", "(unknown)"));
  s->MainThread = Tid();
  if (pipe2(s->Pipe, O_CLOEXEC) != 0) {
    delete s;
    return false;
  }
  g_state = s;
  SetThreadName(s->MainThread, "main thread");
  // Warm what the fault path needs so that its first use is not inside a broken process.
  (void)RealCreate();
  (void)RealThrow();
  g_stopSignal = SIGRTMIN + 5;
  struct sigaction stop {};
  stop.sa_sigaction = &StopHandler;
  stop.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  sigfillset(&stop.sa_mask);
  sigaction(g_stopSignal, &stop, &s->OldStop);
  g_installed = true;
  s->ReportThread = std::thread(&ReportThreadMain);
  while (s->ReportThreadId.load() == 0) usleep(1000);
  if (s->Options.Settings.Enabled) {
    PrepareThread();
    struct sigaction fault {};
    fault.sa_sigaction = &FaultHandler;
    fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&fault.sa_mask);
    for (int i = 0; i < 5; ++i) sigaction(kFaultSignals[i], &fault, &s->Old[i]);
    s->OldTerminate = std::set_terminate(&TerminateHandler);
    s->OldReporter = Application::SetExceptionReporter(&EventLoopReporter);
    s->OldNameHook = SetThreadNameHook(&NameHook);
    s->OldThreadHook = SetThreadExceptionHook([](const QString&, std::exception_ptr e) {
      if (g_installed.load()) ReportException(false, e, true);
    });
  }
  if (s->Options.Settings.FreezeTimeout > 0)
    StartWatchdog(s->Options.Settings.FreezeTimeout, [] { ReportException(true, nullptr, true); });
  return true;
}

void UninstallReporter() {
  State* s = g_state;
  if (!s) return;
  StopWatchdog();
  if (s->Options.Settings.Enabled) {
    SetThreadExceptionHook(s->OldThreadHook);
    SetThreadNameHook(s->OldNameHook);
    Application::SetExceptionReporter(s->OldReporter);
    std::set_terminate(s->OldTerminate);
    for (int i = 0; i < 5; ++i) sigaction(kFaultSignals[i], &s->Old[i], nullptr);
  }
  Request* quit = nullptr;
  if (write(s->Pipe[1], &quit, sizeof quit) == sizeof quit) s->ReportThread.join();
  else s->ReportThread.detach();
  g_installed = false;
  sigaction(g_stopSignal, &s->OldStop, nullptr);
  close(s->Pipe[0]);
  close(s->Pipe[1]);
  SetThreadName(s->MainThread, {});
  g_state = nullptr;
  delete s;
}

bool ReporterInstalled() { return g_installed.load(); }

__attribute__((noinline)) void ReportException(bool frozen, std::exception_ptr exception, bool canContinue) {
  if (!g_installed.load()) return;
  if (!exception && !frozen) exception = std::current_exception();
  ReportHere(frozen, exception, canContinue, reinterpret_cast<std::uint64_t>(__builtin_return_address(0)));
}

void RaiseTestFailure() { throw QelException("The program was made to fail on purpose."); }

void CopyToClipboard(const std::string& text) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  const QString copy = QString::fromStdString(text);
  QMetaObject::invokeMethod(app, [copy] { QGuiApplication::clipboard()->setText(copy); }, Qt::QueuedConnection);
}

std::vector<std::string> BoxProgramArguments(const std::string& program, const BoxRequest& request,
                                             const TReporterSettings& settings, const std::string& reportFile,
                                             const std::string& executable) {
  std::vector<std::string> args = {program,
                                   "--report", reportFile,
                                   "--title", BoxCaption(settings, executable),
                                   "--parent", std::to_string(getpid()),
                                   "--text", request.Frozen ? settings.FrozenText : settings.ErrorText,
                                   "--can-continue", request.CanContinue ? "1" : "0",
                                   "--save", request.BugReportFile,
                                   "--mail", settings.MailAddress,
                                   "--subject", settings.MailSubject,
                                   "--focus", std::to_string(settings.FocusedButton),
                                   "--at-once", settings.ShowReportAtOnce ? "1" : "0",
                                   "--auto-restart", settings.AutoRestart ? "1" : "0"};
  for (const std::string& caption : settings.ButtonCaptions) {
    args.push_back("--caption");
    args.push_back(caption);
  }
  return args;
}

TExceptAction RunBoxProgram(const BoxRequest& request, const TReporterSettings& settings) {
  const std::string program = BoxProgramPath();
  if (program.empty()) return eaCloseApplication;
  // The report goes through a private file: argument lists have a length limit.
  char path[] = "/tmp/qelExceptReportXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return eaCloseApplication;
  const std::string& report = request.Report;
  const bool written = write(fd, report.data(), report.size()) == static_cast<ssize_t>(report.size());
  close(fd);
  const std::vector<std::string> args =
      BoxProgramArguments(program, request, settings, path, g_state ? g_state->Facts.Executable : "");
  const pid_t pid = written ? SpawnProgram(args) : -1;
  int code = -1;
  if (pid > 0) {
    for (;;) {
      int status = 0;
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (done < 0 && errno != EINTR) break;
      if (request.MainThreadAnswered && request.MainThreadAnswered()) {
        // The main thread lives again: the box of its frozen report goes.
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
        code = 10 + eaContinueApplication;
        break;
      }
      usleep(50000);
    }
  }
  unlink(path);
  if (code >= 10 + eaMailBugReport && code <= 10 + eaCloseApplication) return static_cast<TExceptAction>(code - 10);
  // Without a box to ask, a report that allows it lets the program go on.
  return request.CanContinue ? eaContinueApplication : eaCloseApplication;
}

}  // namespace velmora::qel

extern "C" __attribute__((visibility("default"))) unsigned qelTraceProcess(void*) {
  using namespace velmora::qel;
  const pid_t self = Tid();
  SetThreadName(self, kHiddenThreadName);
  if (g_installed.load()) {
    Request r;
    r.ThreadId = self;
    r.Frozen = true;
    r.Trace = true;
    r.CanContinue = true;
    Submit(r);  // a trace that cannot be made is simply not made
  }
  SetThreadName(self, {});
  return 0;
}
