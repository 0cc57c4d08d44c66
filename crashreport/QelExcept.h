#pragma once
// The crash reporter at run time: it takes over every way a failure ends up in this
// program (fault signals, std::terminate, exceptions reaching the event loop, exceptions
// escaping a thread), stops the other threads, composes a bug report in its own thread and
// carries out what the settings and the exception box decide.
//
// A failing thread hands its request to the report thread through a pipe and waits on a
// futex: both work inside a signal handler. The report thread stops the other threads with
// a real-time signal, whose handler records where the thread stands and waits on a futex
// until the report is done. Nothing in the report path waits without a bound on a thread
// that may be the broken one: a second failure while a report is made, or a report that
// makes no progress, ends the process with a one-line message.
#include "crashreport/QelReport.h"
#include "crashreport/QelSettings.h"

#include <exception>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace velmora::qel {

// What the exception box is given.
struct BoxRequest {
  bool Frozen = false;
  bool CanContinue = true;
  std::string Report;
  std::string BugReportFile;
  // For a frozen report: true once the main thread answers again (the box then goes).
  std::function<bool()> MainThreadAnswered;
};

struct ReporterOptions {
  TReporterSettings Settings = DefaultSettings();
  // The program's arguments, for a restart (the first is the program).
  std::vector<std::string> Arguments;
  // Where the bug-report file lies when its name is relative.
  std::string BugReportFolder;
  // Shows the exception box and returns the action that closed it. The default starts the
  // box program beside the executable; tests give their own.
  std::function<TExceptAction(const BoxRequest&)> RunBox;
  // Shows the progress popup (the box program in its progress form) while a long report is
  // composed; tests turn it off.
  bool ProgressPopup = true;
  // Hears every finished report (tests); called in the report thread.
  std::function<void(const std::string& report)> OnReport;
};

// Installs signal handlers, the terminate handler, the event-loop and thread hooks, starts
// the report thread and, with a FreezeTimeout, the watchdog. Call in the main thread before
// any other thread exists. Returns false when the reporter is disabled or already installed.
bool InstallReporter(ReporterOptions options);
// Removes all of it again (the main thread, after the other threads have ended).
void UninstallReporter();
bool ReporterInstalled();

// The single entry for failures met in normal code: reports the exception (the one being
// handled when Exception is null) and returns when the report flow is done, unless the flow
// ends the process.
void ReportException(bool frozen, std::exception_ptr exception, bool canContinue);

// Raises an exception through the same path an unexpected one takes: for the Help menu's
// command that makes the program fail on purpose. Call it from an event handler.
[[noreturn]] void RaiseTestFailure();

// The box program's file name beside the executable.
inline constexpr const char* kBoxProgram = "QelExceptBox";
// Starts the box program and waits for its answer.
TExceptAction RunBoxProgram(const BoxRequest& request, const TReporterSettings& settings);
// The box program's command line for a request: the program, then pairs of an option and
// its value; `reportFile` holds the report, `executable` names the failed program.
std::vector<std::string> BoxProgramArguments(const std::string& program, const BoxRequest& request,
                                             const TReporterSettings& settings, const std::string& reportFile,
                                             const std::string& executable);

// Prepares the calling thread for the reporter (its alternate signal stack); the thread
// hook does it for every thread it starts.
void PrepareThread();
void ReleaseThread();

// The exception described as the report names it; nothing for a null one.
std::optional<ExceptionDescription> DescribeExceptionForReport(std::exception_ptr exception);

// Puts text on the clipboard from any thread, through the application's own thread; nothing
// without a GUI application.
void CopyToClipboard(const std::string& text);

// Exit codes of the ends the reporter makes besides kReportedExitCode.
inline constexpr int kSecondFailureExitCode = 71;
inline constexpr int kStalledReportExitCode = 72;

// Used by the interposed __cxa_throw: records the calls that led to the throw of `object`
// in the throwing thread (`thrower`: the return address into the code that threw), then
// hands the throw on.
void RecordThrow(const void* object, const void* thrower);
using ThrowFn = void (*)(void*, std::type_info*, void (*)(void*));
ThrowFn RealThrow();

// Used by the interposed pthread_create.
int CreateThreadHook(void* thread, const void* attributes, void* (*routine)(void*), void* argument,
                     const void* caller);

}  // namespace velmora::qel

// Composes a report of the whole process as for a frozen main thread and puts it on the
// clipboard; a thread routine for outside tools (the parameter is not used).
extern "C" unsigned qelTraceProcess(void* parameter);
