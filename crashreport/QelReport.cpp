#include "crashreport/QelReport.h"

#include "crashreport/QelModules.h"
#include "crashreport/QelStackTrace.h"
#include "crashreport/QelStrings.h"
#include "crashreport/QelThreadNames.h"
#include "crashreport/QelTools.h"
#include "crashreport/QelTypes.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace velmora::qel {

namespace {

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string FileNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FreeDiskSpaceText() {
  // The system's own file system stands for the drive the report names.
  struct statvfs fs {};
  if (statvfs("/", &fs) != 0) return SizeText(0);
  return SizeText(static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize));
}

}  // namespace

ReportFacts GatherFacts(const TReporterSettings& settings) {
  ReportFacts f;
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) f.ComputerName = host;
  if (const passwd* pw = getpwuid(getuid())) f.UserName = pw->pw_name;
  f.OperatingSystem = OperatingSystem().description;
  f.ExecutablePath = ExecutablePath();
  f.Executable = FileNameOf(f.ExecutablePath);
  struct stat st {};
  if (!f.ExecutablePath.empty() && stat(f.ExecutablePath.c_str(), &st) == 0) {
    f.ExecDateTime = ReportDateTime(st.st_mtime);
    if (!settings.VersionText.empty()) {
      f.Version = settings.VersionText;
    } else if (const std::uint64_t v = FileVersion(f.ExecutablePath); v != 0) {
      f.Version = FileVersionText(v);
    }
  }
  return f;
}

std::string LabelLine(std::string_view label, std::string_view value) {
  std::string line = Pad(std::string(label), -18);
  line += ": ";
  line += value;
  line += kCrLf;
  return line;
}

std::string FullStopMessage(std::string_view message) {
  std::string text(message);
  text += '.';
  const auto last = text.find_last_not_of(".!");
  if (last == std::string::npos) return text.substr(0, 1);
  return text.substr(0, last + 2);
}

std::string ReportDateTime(std::int64_t secondsSinceEpoch) {
  const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm tm {};
  localtime_r(&t, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min);
  return buffer;
}

std::string HeaderText(const ReportFacts& facts, std::string_view dateTime, std::string_view freeDiskSpace) {
  std::string text;
  text += LabelLine("date/time", dateTime);
  text += LabelLine("computer name", facts.ComputerName);
  text += LabelLine("user name", facts.UserName);
  text += LabelLine("operating system", facts.OperatingSystem);
  text += LabelLine("free disk space", freeDiskSpace);
  text += LabelLine("executable", facts.Executable);
  if (!facts.ExecDateTime.empty()) {
    text += LabelLine("exec. date/time", facts.ExecDateTime);
    if (!facts.Version.empty()) text += LabelLine("version", facts.Version);
  }
  return text;
}

std::string ExceptionLines(bool frozen, const std::optional<ExceptionDescription>& exception,
                           std::string_view frozenText) {
  if (frozen) return LabelLine("exception message", frozenText);
  if (!exception) return LabelLine("exception class", "Exception") + LabelLine("exception message", "Unknown Exception.");
  return LabelLine("exception class", exception->ClassName) +
         LabelLine("exception message", FullStopMessage(exception->Message));
}

std::string SignalMessage(int signalNumber, int signalCode, std::uint64_t exceptAddr, std::uint64_t faultAddr,
                          bool write, std::string_view module, pid_t sender, bool stackOverflow) {
  if (signalCode <= 0 && signalNumber != SIGABRT) {
    const char* name = sigabbrev_np(signalNumber);
    return "Signal " + (name ? "SIG" + std::string(name) : std::to_string(signalNumber)) + " sent by process " +
           std::to_string(sender);
  }
  if (stackOverflow && (signalNumber == SIGSEGV || signalNumber == SIGBUS)) return "Stack overflow";
  switch (signalNumber) {
    case SIGSEGV:
    case SIGBUS:
      if (module.empty()) return "Access Violation";
      return "Access violation at address " + HexQel(exceptAddr) + " in module '" + std::string(module) + "'. " +
             (write ? "Write" : "Read") + " of address " + HexQel(faultAddr);
    case SIGFPE:
      switch (signalCode) {
        case FPE_INTDIV: return "Division by zero";
        case FPE_INTOVF: return "Integer overflow";
        case FPE_FLTDIV: return "Floating point division by zero";
        case FPE_FLTOVF: return "Floating point overflow";
        case FPE_FLTUND: return "Floating point underflow";
        case FPE_FLTSUB: return "Range check error";
        default: return "Invalid floating point operation";
      }
    case SIGILL:
      if (signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG) return "Privileged instruction";
      return "Illegal instruction at address " + HexQel(exceptAddr);
    case SIGABRT: return "The program was aborted";
    default: return "External exception " + Hex(static_cast<std::uint32_t>(signalNumber));
  }
}

std::string ThreadSectionText(std::string_view displayName, bool isExceptionThread, std::uint64_t exceptAddr,
                              std::string_view trace, std::string_view creatorDisplayName) {
  std::string head;
  head += kCrLf;
  head += displayName;
  head += ':';
  head += kCrLf;
  if (trace.empty()) {
    return head + (isExceptionThread ? "- ??? (" + HexQel(exceptAddr) + ")" : std::string("- ???")) +
           std::string(kCrLf);
  }
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < trace.size();) {
    const auto end = trace.find('\n', at);
    const std::size_t stop = end == std::string_view::npos ? trace.size() : end;
    lines.push_back(trace.substr(at, stop - at));
    at = stop + 1;
  }
  std::string text = head;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!creatorDisplayName.empty() && lines.size() > 1 && i + 1 == lines.size()) {
      text += ">> created by ";
      text += creatorDisplayName;
      text += " at:";
      text += kCrLf;
    }
    text += lines[i];
    text += kCrLf;
  }
  text += kCrLf;
  return text;
}

bool ShowProgressNow(long long elapsedMs, int permille) { return elapsedMs > 750 && permille < 500; }

int ProgressPercent(int permille) { return (permille + 5) / 10; }

std::vector<TModule> GetModuleList(bool withVersions) {
  std::vector<TModule> out;
  for (const ModuleInfo& module : ListModules()) {
    if (module.FileName.empty() || module.FileName[0] != '/') continue;  // the kernel's vDSO has no file
    TModule m;
    m.Base = UINT64_MAX;
    for (const auto* ranges : {&module.Code, &module.Data})
      for (const AddressRange& r : *ranges) m.Base = std::min(m.Base, r.Start);
    if (m.Base == UINT64_MAX) continue;
    m.Name = FileNameOf(module.FileName);
    m.Folder = FolderOf(module.FileName);
    if (withVersions) {
      if (const std::uint64_t v = FileVersion(module.FileName); v != 0) m.Version = FileVersionText(v);
    }
    out.push_back(std::move(m));
  }
  return out;
}

std::string ModuleListText(const std::vector<TModule>& modules) {
  std::size_t nameWidth = 0, versionWidth = 0;
  for (const TModule& m : modules) {
    nameWidth = std::max(nameWidth, m.Name.size());
    versionWidth = std::max(versionWidth, m.Version.size());
  }
  std::string text = "modules:";
  for (const TModule& m : modules) {
    text += kCrLf;
    text += HexQel(m.Base, 8);
    text += ' ';
    text += Pad(m.Name, -static_cast<int>(nameWidth + 1));
    text += Pad(m.Version, -static_cast<int>(versionWidth + 1));
    text += m.Folder;
  }
  return text;
}

std::vector<pid_t> GetProcessThreads() {
  std::vector<pid_t> ids;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return ids;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    ids.push_back(static_cast<pid_t>(std::atol(e->d_name)));
  }
  closedir(dir);
  return ids;
}

namespace {

std::string SelfMaps() { return ReadSystemText("/proc/self/maps", 64u << 20); }

}  // namespace

StackRange StackRangeIn(std::string_view maps, std::uint64_t stackPointer) {
  for (const MapsLine& m : ParseMaps(maps)) {
    if (m.End <= stackPointer || !m.Readable()) continue;
    return {std::max(m.Start, stackPointer), m.End};
  }
  return {};
}

StackRange StackRangeOf(std::uint64_t stackPointer) { return StackRangeIn(SelfMaps(), stackPointer); }

bool IsStackOverflowIn(std::string_view maps, std::uint64_t stackPointer, std::uint64_t faultAddress) {
  // A frame can reach this far below the stack pointer (a large local array probed page by
  // page starts its probes there).
  constexpr std::uint64_t kReach = 64 * 1024;
  if (faultAddress + kReach < stackPointer || faultAddress > stackPointer + kReach) return false;
  for (const MapsLine& m : ParseMaps(maps))
    if (faultAddress >= m.Start && faultAddress < m.End) return !m.Readable();
  return true;
}

bool IsStackOverflow(std::uint64_t stackPointer, std::uint64_t faultAddress) {
  return IsStackOverflowIn(SelfMaps(), stackPointer, faultAddress);
}

namespace {

// One thread's trace from its registers; `start` is where it stands.
std::string ThreadTrace(const CodeReader& memory, ModuleCache& modules, std::uint64_t start,
                        const ThreadRegisters& regs, std::uint64_t creationAddress,
                        const std::function<void(int)>& progress) {
  const StackRange stack = StackRangeOf(regs.Sp);
  if (stack.End == 0) return {};
  // A stack pointer in an overflowed stack's guard stands in no memory the walk can read:
  // the walk starts above it, the start address's frame is followed from it.
  if (regs.AltStackEnd <= regs.Sp || regs.AltStackEnd > stack.End)
    return StackTrace(memory, start, stack.Begin, stack.End, modules, creationAddress, progress, regs.Bp, regs.Sp);
  // On its alternate signal stack: the handler's levels there, then the levels its signal
  // interrupted on the thread's own stack, as one trace.
  const std::optional<InterruptedContext> interrupted =
      SignalFrameToOtherStack(memory, stack.Begin, regs.AltStackEnd, modules);
  if (!interrupted)
    return StackTrace(memory, start, stack.Begin, regs.AltStackEnd, modules, creationAddress, progress, regs.Bp);
  try {
    std::vector<TraceLine> handler =
        WalkStack(memory, start, stack.Begin, interrupted->Slot, modules, creationAddress, progress, regs.Bp);
    const StackRange own = StackRangeOf(interrupted->Sp);
    if (own.End == 0) return ComposeTrace(handler);
    std::vector<TraceLine> lines =
        WalkStack(memory, interrupted->Ip, own.Begin, own.End, modules, 0, progress, interrupted->Bp, interrupted->Sp);
    // In scan order: the creation line, the interrupted levels from the outermost, then the
    // handler's.
    const auto handlerLevels = handler.begin() + (creationAddress != 0 ? 1 : 0);
    if (creationAddress != 0) lines.insert(lines.begin(), handler.front());
    lines.insert(lines.end(), handlerLevels, handler.end());
    return ComposeTrace(lines);
  } catch (const QelException& failed) {
    return "Internal error in qelStackTrace. " + failed.Message();
  }
}

}  // namespace

std::string ComposeBugReport(const ComposeInput& in, const ReportFacts& facts, const TReporterSettings& settings,
                             const std::function<void(int permille)>& progress) {
  std::string text;
  try {
    text += HeaderText(facts, in.DateTime.empty() ? ReportDateTime(std::time(nullptr)) : in.DateTime,
                       FreeDiskSpaceText());
    text += ExceptionLines(in.Frozen, in.Exception, settings.FrozenText);
    ModuleCache modules;
    const ProcessReader memory;
    std::size_t done = 0;
    const std::size_t total = in.Threads.size() + 1;
    auto section = [&](pid_t id, bool isExceptionThread, bool showHidden) {
      const ThreadDisplay display = ThreadDisplayName(id, showHidden);
      if (display.Name.empty()) return;
      std::optional<ThreadRegisters> regs;
      if (isExceptionThread) {
        regs = in.FailingRegisters;
      } else if (auto it = in.Registers.find(id); it != in.Registers.end()) {
        regs = it->second;
      }
      std::string trace;
      if (isExceptionThread && !in.ThrowFrames.empty()) {
        trace = ComposeTrace(CallLines(memory, in.ThrowFrames, modules, display.CreationAddress));
      } else if (regs && regs->Sp != 0) {
        const std::uint64_t start = isExceptionThread && in.ExceptAddr != 0 ? in.ExceptAddr : regs->Ip;
        // The walk's own progress within the thread's share keeps the popup moving and tells
        // the failing thread, which ends a report that stands still, that it goes on.
        trace = ThreadTrace(memory, modules, start, *regs, display.CreationAddress, [&](int permille) {
          if (progress) progress(static_cast<int>((std::min(done, total - 1) * 1000 + permille) / total));
        });
      }
      std::string creator;
      if (display.CreationAddress != 0 && display.CreatorThreadId != 0)
        creator = ThreadDisplayName(display.CreatorThreadId, true).Name;
      text += ThreadSectionText(display.Name, isExceptionThread, in.ExceptAddr, trace, creator);
      ++done;
      if (progress) progress(static_cast<int>(std::min<std::size_t>(done, total) * 1000 / total));
    };
    if (!in.Frozen) section(in.FailingThread, true, true);
    if (in.Frozen || in.FailingThread != in.MainThread) section(in.MainThread, false, true);
    for (pid_t id : in.Threads) {
      if ((!in.Frozen && id == in.FailingThread) || id == in.MainThread || in.Omitted.count(id)) continue;
      section(id, false, false);
    }
    text += kCrLf;
    text += ModuleListText(GetModuleList(true));
  } catch (...) {
    text += kCrLf;
    text += kCrLf;
    text += "An exception occured during composing the bug report.";
  }
  return text;
}

}  // namespace velmora::qel
