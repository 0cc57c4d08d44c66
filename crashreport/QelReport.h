#pragma once
// The bug report: header lines about the machine and the program, the exception, one
// section per thread with its stack trace, and the loaded modules. Lines end in CR LF, as
// the report is mailed and saved in the form its readers expect. The pieces are plain
// functions of their inputs; ComposeBugReport puts them together from a stopped process.
#include "crashreport/QelSettings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace velmora::qel {

inline constexpr std::string_view kCrLf = "\r\n";

// Facts that do not change while the program runs, gathered at start-up so that a report
// made in a broken process needs no more of the system than the clock and the disk.
struct ReportFacts {
  std::string ComputerName;
  std::string UserName;
  std::string OperatingSystem;
  std::string Executable;      // file name without folder
  std::string ExecutablePath;  // full path
  std::string ExecDateTime;    // last write of the executable, "" when unknown
  std::string Version;         // "" means no version line
};
ReportFacts GatherFacts(const TReporterSettings& settings);

// "label" padded to 18 characters, ": ", the value and CR LF.
std::string LabelLine(std::string_view label, std::string_view value);
// Exactly one closing "." or "!" (the first of the message's trailing run); "" gives ".".
std::string FullStopMessage(std::string_view message);
// "YYYY-MM-DD HH:MM" in local time.
std::string ReportDateTime(std::int64_t secondsSinceEpoch);
// The header lines before the exception lines.
std::string HeaderText(const ReportFacts& facts, std::string_view dateTime, std::string_view freeDiskSpace);

// What the report says about the exception: class and message, or nothing known.
struct ExceptionDescription {
  std::string ClassName;
  std::string Message;
};
std::string ExceptionLines(bool frozen, const std::optional<ExceptionDescription>& exception,
                           std::string_view frozenText);

// The message of a fault signal, in the words the reporter uses for a fault without an
// exception object. `module` is the file name of the module around exceptAddr, "" if none.
// A signal some process sent (signalCode <= 0: kill, sigqueue, tgkill) is no fault of the
// code: the message names the signal and `sender`. `stackOverflow`: the fault hit the
// guard below the thread's stack.
std::string SignalMessage(int signalNumber, int signalCode, std::uint64_t exceptAddr, std::uint64_t faultAddr,
                          bool write, std::string_view module, pid_t sender = 0, bool stackOverflow = false);

// One thread's section from its trace (lines ending in "\n", innermost first): the head
// "\r\n<name>:\r\n", the trace with a ">> created by <creator> at:" line above its last
// line when a creator is given and the trace has more than one line, and a closing CR LF.
// Without a trace the section says "- ???" (with the exception address for the failing
// thread).
std::string ThreadSectionText(std::string_view displayName, bool isExceptionThread, std::uint64_t exceptAddr,
                              std::string_view trace, std::string_view creatorDisplayName);

struct TModule {
  std::uint64_t Base = 0;
  std::string Name;
  std::string Folder;
  std::string Version;
};
std::vector<TModule> GetModuleList(bool withVersions);
std::string ModuleListText(const std::vector<TModule>& modules);

// The ids of the process's threads, in the order the system lists them.
std::vector<pid_t> GetProcessThreads();
// The part of a thread's stack a walk can read: from the stack pointer to the end of its
// mapping; when the stack pointer lies in no readable mapping (it ran into the guard below
// the stack), the next mapping above it, whole. {0, 0} when there is none. `maps` is the
// text of /proc/self/maps.
struct StackRange {
  std::uint64_t Begin = 0;
  std::uint64_t End = 0;
};
StackRange StackRangeIn(std::string_view maps, std::uint64_t stackPointer);
StackRange StackRangeOf(std::uint64_t stackPointer);
// A fault near the stack pointer on memory no readable mapping holds: the stack ran into
// its guard.
bool IsStackOverflowIn(std::string_view maps, std::uint64_t stackPointer, std::uint64_t faultAddress);
bool IsStackOverflow(std::uint64_t stackPointer, std::uint64_t faultAddress);

// Where a stopped thread stands.
struct ThreadRegisters {
  std::uint64_t Ip = 0;
  std::uint64_t Sp = 0;
  std::uint64_t Bp = 0;  // the frame pointer, 0 when not known
  // The outer end of the alternate signal stack the thread stands on (in a fault handler),
  // 0 when it stands on its own stack.
  std::uint64_t AltStackEnd = 0;
};

struct ComposeInput {
  bool Frozen = false;
  std::optional<ExceptionDescription> Exception;
  std::uint64_t ExceptAddr = 0;
  pid_t FailingThread = 0;
  pid_t MainThread = 0;
  // Where the failing thread's walk starts: its registers at the fault, or the place
  // that reported it.
  ThreadRegisters FailingRegisters;
  // For an exception: the return addresses of the calls that led to its throw, innermost
  // first, as recorded when it was thrown; the failing thread's section shows them instead
  // of its stack, which the exception has unwound by now.
  std::vector<std::uint64_t> ThrowFrames;
  // The other threads' registers, for those that could be read.
  std::map<pid_t, ThreadRegisters> Registers;
  // Threads never shown as sections of their own (the report thread, the watchdog).
  std::set<pid_t> Omitted;
  std::vector<pid_t> Threads;
  // The report's date and time, made before the threads were stopped (the local time takes
  // the C library's time-zone lock, which a stopped thread may hold); empty: made here.
  std::string DateTime;
};

// Composes the whole report. A failure on the way keeps what was composed and appends the
// sentence that says so.
// `progress` hears the permille of the thread sections done so far.
std::string ComposeBugReport(const ComposeInput& input, const ReportFacts& facts, const TReporterSettings& settings,
                             const std::function<void(int permille)>& progress = {});

// The progress popup appears when composing has taken more than 750 ms and is not yet half
// done; it shows (permille + 5) / 10 percent.
bool ShowProgressNow(long long elapsedMs, int permille);
int ProgressPercent(int permille);

}  // namespace velmora::qel
