// Real failures under the real signal machinery: a child program fails in each way with the
// reporter installed, its report goes to a file, and the report's sections and frames are
// checked. Children are started with posix_spawn (RunProgram).
#include "testsupport/SoundFixtures.h"
#include "testsupport/TestSupport.h"

#include "TestHelpers.h"
#include "crashreport/QelExcept.h"
#include "crashreport/QelSettings.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <csignal>
#include <map>
#include <sstream>
#include <iostream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::qel {
namespace {

struct CrashCase {
  const char* Name;
  const char* Mode;
  int ExitCode;
  // Lines or parts the report must hold, in this order.
  std::vector<const char*> InOrder;
  const char* FirstSection;  // the first thread section's name starts with this
};

struct CrashRun {
  velmora::test::ProgramRun Run;
  QByteArray Report;
};

CrashRun RunChild(const QString& mode, int busy = 0) {
  QTemporaryDir dir;
  const QString file = dir.filePath("report.txt");
  QStringList args = {mode, file};
  if (busy > 0) args << QString::number(busy);
  CrashRun out;
  out.Run = velmora::test::RunProgram(CRASH_CHILD, args, 60000);
  QFile f(file);
  if (f.open(QIODevice::ReadOnly)) out.Report = f.readAll();
  return out;
}

// The name of each thread section in order ("main thread ($1A4)").
QStringList SectionNames(const QByteArray& report) {
  QStringList names;
  const QList<QByteArray> lines = report.split('\n');
  for (int i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    if (lines[i - 1].trimmed().isEmpty() && line.endsWith(':') && !line.startsWith("modules"))
      names << QString::fromUtf8(line.chopped(1));
  }
  return names;
}

void ExpectInOrder(const QByteArray& report, const std::vector<const char*>& parts) {
  qsizetype at = 0;
  for (const char* part : parts) {
    const qsizetype found = report.indexOf(part, at);
    EXPECT_GE(found, 0) << "missing or out of order: " << part << "\n" << report.constData();
    if (found >= 0) at = found + qsizetype(std::strlen(part));
  }
}

void ExpectCrLfLines(const QByteArray& report) {
  for (qsizetype i = report.indexOf('\n'); i >= 0; i = report.indexOf('\n', i + 1))
    ASSERT_TRUE(i > 0 && report[i - 1] == '\r') << "a line ends without CR at " << i;
}

const std::vector<CrashCase>& Cases() {
  static const std::vector<CrashCase> cases = {
      {"SegfaultInMainThread", "segfault", 70,
       {"date/time         : ", "executable        : CrashChild", "exception class   : QelException",
        "exception message : Access violation at address $", "in module 'CrashChild'. Write of address $0.",
        "main thread ($", "CrashInMainThread", "main", "modules:", "CrashChild"},
       "main thread ("},
      {"FaultWhileAWorkerHoldsTheLoaderLock", "loader-lock", 70,
       {"exception message : Access violation at address $", "main thread ($", "CrashInMainThread", "modules:",
        "CrashChild", "libc.so.6"},
       "main thread ("},
      {"FaultWhileAWorkerHoldsTheStdioLock", "stdio-lock", 70,
       {"exception message : Access violation at address $", "main thread ($", "CrashInMainThread", "thread $",
        "HoldStdioLock", "modules:"},
       "main thread ("},
      {"FaultWhileAWorkerAsksTheLocalTime", "clock-lock", 70,
       {"exception message : Access violation at address $", "main thread ($", "CrashInMainThread", "thread $",
        "modules:"},
       "main thread ("},
      {"StackOverflowInMainThread", "stack-overflow", 70,
       {"exception message : Stack overflow.", "main thread ($", "OverflowTheStack", " main\r\n", "modules:"},
       "main thread ("},
      {"AbortInMainThread", "abort", 70,
       {"exception message : The program was aborted.", "main thread ($", "AbortInMainThread", "modules:"},
       "main thread ("},
      {"ExceptionLeavesMain", "main-exception", 70,
       {"exception class   : std::runtime_error", "exception message : The main thread gave up.",
        "main thread ($", "ThrowInMainThread", "modules:"},
       "main thread ("},
      {"ExceptionLeavesWorker", "worker-exception", 0,
       {"exception class   : std::logic_error", "exception message : The worker gave up.", "thread $",
        "ThrowInWorker", ">> created by main thread ($", "main thread ($", "modules:"},
       "thread $"},
      {"ExceptionInEventHandler", "event-handler", 0,
       {"exception class   : std::runtime_error", "main thread ($", "ThrowInMainThread", "velmora::Application::notify",
        "QCoreApplication::exec", " main\r\n", "modules:"},
       "main thread ("},
      {"WorkerFailsUnderAPopup", "popup-worker", 0,
       {"exception message : The worker gave up.", "ThrowInWorker", "main thread ($", "modules:",
        "popups at the box: 0"},
       "thread $"},
      {"TheCopyOutlivesTheBox", "clipboard", 0,
       {"exception message : The main thread gave up.", "main thread ($", "ThrowInMainThread",
        "clipboard holds the report: 1"},
       "main thread ("},
      {"ExceptionEscapesThreadObject", "thread-object", 0,
       {"exception message : The thread object gave up.", "CrashWorker ($", ">> created by main thread ($",
        "main thread ($", "modules:"},
       "CrashWorker ("},
      {"HelpMenuFailCommand", "test-failure", 0,
       {"exception class   : velmora::qel::QelException",
        "exception message : The program was made to fail on purpose.", "main thread ($",
        "velmora::qel::RaiseTestFailure", "velmora::Application::notify"},
       "main thread ("},
      {"FrozenMainThread", "frozen", 0,
       {"exception message : The application seems to be frozen.", "main thread ($", "FreezeMainThread",
        "modules:"},
       "main thread ("},
  };
  return cases;
}

class CrashReport : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashReport, ReportsTheFailingThreadAndItsFrames) {
  CrashCase c = GetParam();
#if defined(VELMORA_THREAD_SANITIZER)
  // ThreadSanitizer's runtime handles the fault signal on the overflowed stack itself.
  if (std::string(c.Mode) == "stack-overflow") GTEST_SKIP() << "not under ThreadSanitizer";
  // It also holds the stop signal back until a thread next enters its runtime, so a
  // stopped worker's context lies there, not in the worker's own function.
  std::erase_if(c.InOrder, [](const char* part) { return std::string(part) == "HoldStdioLock"; });
#endif
  const CrashRun run = RunChild(c.Mode);
  EXPECT_EQ(run.Run.ExitCode, c.ExitCode) << run.Run.Errors.constData();
  // In the sanitizer builds the child's own run must be clean too.
  EXPECT_FALSE(run.Run.Errors.contains("Sanitizer")) << run.Run.Errors.constData();
  ASSERT_FALSE(run.Report.isEmpty()) << run.Run.Failure.toStdString() << run.Run.Errors.constData();
  ExpectInOrder(run.Report, c.InOrder);
  ExpectCrLfLines(run.Report);
  const QStringList sections = SectionNames(run.Report);
  ASSERT_FALSE(sections.isEmpty());
  EXPECT_TRUE(sections.first().startsWith(c.FirstSection)) << sections.first().toStdString();
  // The reporter's own threads never show as sections.
  EXPECT_FALSE(run.Report.contains("\r\n-:")) << run.Report.constData();
  if (std::string(c.Mode) == "frozen") {
    EXPECT_FALSE(run.Report.contains("exception class"));
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, CrashReport, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CrashCase>& info) { return info.param.Name; });

// ---- The report's frames against gdb's on the same stopped state ----

// One call level: the function's name reduced to what gdb and the demangler write alike
// (no parameters, no template arguments, no return type), the file and line of its
// innermost code, and the address: gdb's is the level's pc (a return address further out),
// ours the call instruction's.
struct Level {
  std::string Key;
  std::string File;  // gdb: the file without folder; ours: the unit, or a header with its extension
  int Line = 0;
  std::uint64_t Address = 0;  // 0 when not shown
};


// The levels of each thread section of a report, by the thread's kernel id ("$1A4" in
// its name), innermost first, up to main; the creation line is left out. A trace's columns
// are as wide as their widest entry: the address, the module, the unit (one space when no
// line has one), the line (right-aligned, when any line has one), then the function.
std::map<long, std::vector<Level>> ReportLevels(const QByteArray& report) {
  std::map<long, std::vector<Level>> out;
  const QList<QByteArray> lines = report.split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray head = lines[i].trimmed();
    if (!lines[i - 1].trimmed().isEmpty() || !head.endsWith(':') || head.startsWith("modules")) continue;
    const qsizetype dollar = head.lastIndexOf('$');
    if (dollar < 0) continue;
    qsizetype end = dollar + 1;
    while (end < head.size() && std::isxdigit(static_cast<unsigned char>(head[end]))) ++end;
    const long id = std::stol(head.mid(dollar + 1, end - dollar - 1).toStdString(), nullptr, 16);
    std::vector<std::string> trace;
    for (qsizetype k = i + 1; k < lines.size(); ++k) {
      std::string text = lines[k].toStdString();
      while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
      if (text.empty() || text.rfind(">> created by", 0) == 0) break;
      if (text.rfind("- ???", 0) != 0) trace.push_back(text);
    }
    if (trace.empty()) {
      out[id];
      continue;
    }
    const std::size_t moduleStart = trace.front().find(' ') + 1;
    std::size_t moduleWidth = 0, unitWidth = 0;
    for (const auto& text : trace) moduleWidth = std::max(moduleWidth, text.find(' ', moduleStart) - moduleStart);
    const std::size_t unitStart = moduleStart + moduleWidth + 1;
    for (const auto& text : trace)
      if (unitStart < text.size() && text[unitStart] != ' ')
        unitWidth = std::max(unitWidth, text.find(' ', unitStart) - unitStart);
    const std::size_t lineStart = unitStart + unitWidth + 1;
    std::size_t functionStart = lineStart;
    for (const auto& text : trace) {
      std::size_t at = text.find_first_not_of(' ', lineStart);
      if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(text[at]))) continue;
      while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
      functionStart = at + 1;
    }
    std::vector<Level>& levels = out[id];
    for (const auto& text : trace) {
      Level level;
      level.Address = std::stoull(text.substr(1, moduleStart - 2), nullptr, 16);
      if (unitStart < text.size()) {
        level.File = text.substr(unitStart, unitWidth);
        level.File.erase(level.File.find_last_not_of(' ') + 1);
      }
      if (lineStart < text.size() && functionStart > lineStart)
        level.Line = std::atoi(text.substr(lineStart, functionStart - lineStart).c_str());
      level.Key = functionStart < text.size() ? velmora::qel::test::NameKey(text.substr(functionStart)) : std::string();
      levels.push_back(level);
      if (level.Key == "main") break;
    }
  }
  return out;
}

// gdb's frames of one thread, one level per physical frame (a frame of inlined code is
// named by the function it was inlined into and keeps the innermost file and line). A
// "<signal handler called>" frame is kept as the key "<signal>".
std::vector<Level> GdbLevels(const std::vector<std::string>& frames) {
  std::vector<Level> levels;
  for (const auto& text : frames) {
    std::istringstream words(text);
    std::string number, first;
    words >> number >> first;
    std::string rest;
    std::getline(words, rest);
    const bool hasAddress = first.rfind("0x", 0) == 0;
    rest = hasAddress ? rest.substr(rest.find(" in ") + 4) : first + rest;
    if (rest.rfind("<signal handler called>", 0) == 0) {
      levels.push_back({"<signal>", "", 0, 0});
      continue;
    }
    std::string file;
    int line = 0;
    if (const auto at = rest.rfind(" at "); at != std::string::npos) {
      const std::string place = rest.substr(at + 4);
      const auto colon = place.rfind(':');
      if (colon != std::string::npos) {
        line = std::atoi(place.c_str() + colon + 1);
        const std::string path = place.substr(0, colon);
        file = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
      }
      rest.erase(at);
    } else if (const auto from = rest.rfind(" from "); from != std::string::npos) {
      rest.erase(from);
    }
    // "name (arguments)": the arguments' parenthesis is the last one.
    std::string name = rest;
    if (!rest.empty() && rest.back() == ')') {
      int depth = 0;
      for (std::size_t k = rest.size(); k-- > 0;) {
        if (rest[k] == ')') ++depth;
        else if (rest[k] == '(' && --depth == 0) {
          name = rest.substr(0, k);
          break;
        }
      }
    }
    const bool physical = hasAddress || levels.empty() || levels.back().Key == "<signal>";
    if (physical) {
      levels.push_back({velmora::qel::test::NameKey(name), file, line, hasAddress ? std::stoull(first, nullptr, 16) : 0});
    } else {
      levels.back().Key = velmora::qel::test::NameKey(name);  // an inlined call: the outer function names the level
      if (!levels.back().Address && hasAddress) levels.back().Address = std::stoull(first, nullptr, 16);
    }
  }
  return levels;
}

struct GdbRun {
  std::map<long, std::vector<std::string>> Threads;  // by kernel id: the frames' lines at the report
  std::map<long, std::vector<std::string>> Throws;   // by kernel id: the last throw's frames
  QByteArray Report;
  std::string Output;
};

long LwpIn(const std::string& text) {
  const auto at = text.find("(LWP ");
  return at == std::string::npos ? 0 : std::atol(text.c_str() + at + 5);
}

// Runs a program under gdb, which lists every thread's stack where the report has just
// been composed (the other threads still stopped) and each thread's stack at its last throw
// before. The child writes its report itself; another program's report is the value the
// composition returned, which gdb writes to the file. `failure` goes to the program as
// QEL_TEST_FAILURE when given.
// gdb reads no separate debug information of the system's libraries: with it, it names
// their inlined code and makes up levels for tail calls, which no stack holds; without it,
// it knows what the report knows of them, their symbol tables.
GdbRun RunUnderGdb(const QString& program, const QStringList& arguments, const QString& failure = {}) {
  QTemporaryDir dir;
  const QString file = dir.filePath("report.txt");
  const QString script = dir.filePath("commands.gdb");
  const bool child = failure.isEmpty();
  {
    QFile f(script);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("set pagination off\nset width 0\nset confirm off\nset startup-with-shell off\n"
            "handle all nostop noprint pass\nset breakpoint pending on\n");
    if (!child) f.write(("set environment QEL_TEST_FAILURE " + failure + "\n").toUtf8());
    f.write("break velmora::qel::ComposeBugReport\nbreak __cxa_throw\ncommands 2\nsilent\necho THROW-BEGIN\\n\n"
            "thread\nbt\necho THROW-END\\n\ncontinue\nend\nrun\n");
    // The composed text lands in the string the caller passed for the result (a program's
    // line tables name no types): its first words are the text's address and length.
    if (!child) f.write("set $report = $rdi\n");
    f.write("finish\n");
    if (!child)
      f.write(("dump binary memory " + file + " *(char**)$report *(char**)$report+*(long*)($report+8)\n").toUtf8());
    f.write("echo REPORT-BEGIN\\n\nthread apply all bt\necho REPORT-END\\n\n");
    f.write(child ? "continue\nquit\n" : "kill\nquit\n");
  }
  GdbRun out;
  QStringList args = {"-batch", "-nx", "-iex", "set debug-file-directory /nonexistent", "-iex", "set debuginfod enabled off",
                      "-x", script, "--args", program};
  args << arguments;
  if (child) args << file;
  const velmora::test::ProgramRun gdb = velmora::test::RunProgram(QStringLiteral("gdb"), args, 300000);
  out.Output = gdb.Output.toStdString() + gdb.Errors.toStdString();
  QFile f(file);
  if (f.open(QIODevice::ReadOnly)) out.Report = f.readAll();
  std::istringstream in(out.Output);
  std::string line;
  enum { None, Throw, Report } block = None;
  std::vector<std::string>* frames = nullptr;
  while (std::getline(in, line)) {
    if (line == "THROW-BEGIN") {
      block = Throw;
      frames = nullptr;
    } else if (line == "THROW-END" || line == "REPORT-END") {
      block = None;
    } else if (line == "REPORT-BEGIN") {
      block = Report;
    } else if (block == Throw && line.rfind("[Current thread", 0) == 0) {
      frames = &out.Throws[LwpIn(line)];
      frames->clear();
    } else if (block == Report && line.rfind("Thread ", 0) == 0) {
      frames = &out.Threads[LwpIn(line)];
    } else if (block != None && frames && line.rfind("#", 0) == 0) {
      frames->push_back(line);
    }
  }
  return out;
}

std::string Listing(const std::vector<Level>& levels) {
  std::ostringstream text;
  for (const auto& l : levels) text << "  " << std::hex << l.Address << std::dec << " " << l.Key << " " << l.File << ":" << l.Line << "\n";
  return text.str();
}

// Whether our level and gdb's are the same call level: the same place (ours is the call
// instruction right before gdb's return address), the same function, and where gdb knows
// the line, the same file and line.
// One function's names: gdb names the C library's functions by their internal aliases
// ("__GI___nanosleep" for "nanosleep"), and with line tables only, a C++ function without
// its scope ("call" for "QtPrivate::FunctorCall::call").
bool SameFunction(std::string ours, std::string gdb) {
  // The address sanitizer's runtime gives each function it intercepts two names, its own
  // ("__interceptor_poll") and the one it stands in for ("poll"); gdb names the second.
  auto plain = [](std::string& name) {
    if (name.rfind("__GI_", 0) == 0) name.erase(0, 5);
    if (name.rfind("__interceptor_", 0) == 0) name.erase(0, 14);
    name.erase(0, name.find_first_not_of('_'));
  };
  auto scoped = [](const std::string& full, const std::string& bare) {
    return full.size() > bare.size() + 2 && full.compare(full.size() - bare.size() - 2, std::string::npos, "::" + bare) == 0;
  };
  // A scoped name keeps its underscores ("std::__invoke_impl" for "__invoke_impl").
  if (scoped(ours, gdb) || scoped(gdb, ours)) return true;
  plain(ours);
  plain(gdb);
  return ours == gdb || scoped(ours, gdb) || scoped(gdb, ours);
}

bool SameLevel(const Level& ours, const Level& gdb) {
  if (gdb.Address != 0 && ours.Address != gdb.Address && !(ours.Address < gdb.Address && gdb.Address - ours.Address <= 15))
    return false;
  // A place without a symbol is shown by its address alone (the place a signal
  // interrupted).
  if (gdb.Key != "??" && !ours.Key.empty() && !SameFunction(ours.Key, gdb.Key)) return false;
  // Lines come from the tables our build packs into its programs; the system's libraries
  // have none (gdb may have their debug information).
  if (gdb.Line != 0 && (ours.Line != 0 || !ours.File.empty())) {
    if (ours.Line != gdb.Line) return false;
    const auto dot = gdb.File.rfind('.');
    if (ours.File != gdb.File && ours.File != gdb.File.substr(0, dot)) return false;
  }
  return true;
}

struct GdbCrashCase {
  const char* Name;
  const char* Mode;
  bool Thrown;  // the failing thread's section comes from its throw
};

// The kernel id of the report's first thread section, the failing thread's.
long FirstSectionId(const QByteArray& report) {
  const QStringList sections = SectionNames(report);
  if (sections.isEmpty()) return 0;
  const QString& name = sections.first();
  const qsizetype dollar = name.lastIndexOf('$');
  qsizetype end = dollar + 1;
  while (end < name.size() && std::isxdigit(name[end].toLatin1())) ++end;
  return dollar < 0 ? 0 : name.mid(dollar + 1, end - dollar - 1).toLong(nullptr, 16);
}

// Compares each thread section of the report with gdb's stack of that thread; the failing
// thread's with its stack at the throw when `thrown`.
void ExpectEveryThreadAgrees(const GdbRun& run, bool thrown) {
  ASSERT_FALSE(run.Report.isEmpty()) << run.Output;
  const auto sections = ReportLevels(run.Report);
  const long failing = FirstSectionId(run.Report);
  // The failing or frozen thread, the main thread and the three workers at least.
  EXPECT_GE(sections.size(), 4u) << run.Report.constData();
  for (const auto& [id, ours] : sections) {
    std::vector<Level> gdb;
    const bool fromThrow = thrown && id == failing;
    if (fromThrow) {
      // At the throw: the levels below __cxa_throw.
      ASSERT_TRUE(run.Throws.count(id) && !run.Throws.at(id).empty()) << "no throw of thread " << id << "\n" << run.Output;
      gdb = GdbLevels(run.Throws.at(id));
      while (!gdb.empty() && gdb.front().Key == "__cxa_throw") gdb.erase(gdb.begin());
    } else {
      ASSERT_TRUE(run.Threads.count(id)) << "no gdb thread " << id << "\n" << run.Output;
      // Stopped by the report's signal (or its own fault signal): the levels it interrupted.
      gdb = GdbLevels(run.Threads.at(id));
      const auto signal = std::find_if(gdb.begin(), gdb.end(), [](const Level& l) { return l.Key == "<signal>"; });
      ASSERT_NE(signal, gdb.end()) << id << "\n" << Listing(gdb);
      gdb.erase(gdb.begin(), signal + 1);
    }
    // A signal frame stands between the handler's levels and the interrupted ones, which we
    // list on. gdb names a level without a symbol "??"; we show its address alone.
    gdb.erase(std::remove_if(gdb.begin(), gdb.end(), [](const Level& l) { return l.Key == "<signal>"; }), gdb.end());
    if (const auto main = std::find_if(gdb.begin(), gdb.end(), [](const Level& l) { return l.Key == "main"; });
        main != gdb.end())
      gdb.erase(main + 1, gdb.end());
    // A recursion is listed once: gdb's levels that return to the same place as the next
    // outer one (an overflowed stack's thousands) fold into that one.
    gdb.erase(std::unique(gdb.begin(), gdb.end(),
                          [](const Level& a, const Level& b) { return a.Address != 0 && a.Address == b.Address; }),
              gdb.end());
    const std::string listing = "thread " + std::to_string(id) + (fromThrow ? " at its throw" : "") + "\nours:\n" +
                                Listing(ours) + "gdb:\n" + Listing(gdb);
    ASSERT_EQ(ours.size(), gdb.size()) << listing;
    for (std::size_t k = 0; k < ours.size(); ++k) EXPECT_TRUE(SameLevel(ours[k], gdb[k])) << "level " << k << "\n" << listing;
  }
}

class CrashReportAgainstGdb : public ::testing::TestWithParam<GdbCrashCase> {};

TEST_P(CrashReportAgainstGdb, EveryThreadsFramesAgreeWithGdb) {
  const GdbCrashCase& c = GetParam();
#if defined(VELMORA_THREAD_SANITIZER)
  GTEST_SKIP() << "ThreadSanitizer delivers the stop signal inside its runtime";
#endif
  if (!velmora::test::HaveProgram(QStringLiteral("gdb"))) GTEST_SKIP() << "gdb is not installed";
  ExpectEveryThreadAgrees(RunUnderGdb(CRASH_CHILD, {c.Mode}), c.Thrown);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CrashReportAgainstGdb,
    ::testing::Values(GdbCrashCase{"FrozenMainThread", "gdb-frozen", false},
                      GdbCrashCase{"SegfaultInAnEventHandler", "gdb-segfault", false},
                      GdbCrashCase{"AbortInAnEventHandler", "gdb-abort", false},
                      GdbCrashCase{"DoubleFreeInAnEventHandler", "gdb-double-free", false},
                      GdbCrashCase{"ExceptionInAnEventHandler", "gdb-event-handler", true},
                      GdbCrashCase{"ExceptionInAWorker", "gdb-worker-exception", true},
                      GdbCrashCase{"StackOverflowInAWorker", "gdb-stack-overflow", false},
                      GdbCrashCase{"TwoWorkersFaultAtOnce", "gdb-two-threads", false}),
    [](const ::testing::TestParamInfo<GdbCrashCase>& info) { return info.param.Name; });

// The same comparison for a real program, named by QEL_GDB_PROGRAM when it is run by hand on
// a display (Xvfb will do): the failures are made on purpose from its event loop. An
// overflowed stack is made small first, so that gdb lists its levels in a short while.
struct ProgramFailure {
  const char* Name;
  const char* Kind;  // QEL_TEST_FAILURE
  bool Thrown;
};

class ProgramReportAgainstGdb : public ::testing::TestWithParam<ProgramFailure> {};

TEST_P(ProgramReportAgainstGdb, EveryThreadsFramesAgreeWithGdb) {
  const ProgramFailure& c = GetParam();
  const char* program = std::getenv("QEL_GDB_PROGRAM");
  if (!program || !*program) GTEST_SKIP() << "QEL_GDB_PROGRAM names no program";
  if (!velmora::test::HaveProgram(QStringLiteral("gdb"))) GTEST_SKIP() << "gdb is not installed";
  rlimit old{};
  getrlimit(RLIMIT_STACK, &old);
  if (std::string(c.Kind) == "stack-overflow") {
    rlimit small = old;
    small.rlim_cur = 1024 * 1024;
    setrlimit(RLIMIT_STACK, &small);
  }
  const GdbRun run = RunUnderGdb(QString::fromLocal8Bit(program), {}, QString::fromLatin1(c.Kind));
  setrlimit(RLIMIT_STACK, &old);
  ExpectEveryThreadAgrees(run, c.Thrown);
  std::cout << run.Report.constData() << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ProgramReportAgainstGdb,
    ::testing::Values(ProgramFailure{"ExceptionInAnEventHandler", "exception", true},
                      ProgramFailure{"ExceptionInAWorker", "worker-exception", true},
                      ProgramFailure{"Segfault", "segfault", false}, ProgramFailure{"Abort", "abort", false},
                      ProgramFailure{"DoubleFree", "double-free", false},
                      ProgramFailure{"StackOverflow", "stack-overflow", false},
                      ProgramFailure{"TwoWorkersFaultAtOnce", "two-threads", false},
                      ProgramFailure{"FrozenMainThread", "freeze", false}),
    [](const ::testing::TestParamInfo<ProgramFailure>& info) { return info.param.Name; });

TEST(CrashReportUnderLoad, EveryBusyThreadHasASectionWithItsFrame) {
  const CrashRun run = RunChild("segfault", 8);
  EXPECT_EQ(run.Run.ExitCode, 70) << run.Run.Errors.constData();
  const QStringList sections = SectionNames(run.Report);
  EXPECT_GE(sections.size(), 9) << run.Report.constData();
  EXPECT_TRUE(sections.first().startsWith("main thread (")) << run.Report.constData();
#if !defined(VELMORA_THREAD_SANITIZER)
  // ThreadSanitizer holds an asynchronous signal back until the thread next enters its
  // runtime, so there a stopped thread's context lies in the runtime, not in its own loop.
  EXPECT_GE(run.Report.count("BusyLoop"), 8) << run.Report.constData();
#endif
  EXPECT_EQ(run.Report.count(">> created by main thread"), 8) << run.Report.constData();
}

TEST(CrashReportUnderLoad, ExceptionInWorkerStillReportsWithBusyThreads) {
  const CrashRun run = RunChild("worker-exception", 8);
  EXPECT_EQ(run.Run.ExitCode, 0) << run.Run.Errors.constData();
  EXPECT_TRUE(run.Report.contains("The worker gave up.")) << run.Report.constData();
  EXPECT_GE(SectionNames(run.Report).size(), 10) << run.Report.constData();
}

TEST(CrashReportTrace, AnOutsideToolGetsAReportOfTheWholeProcess) {
  const CrashRun run = RunChild("trace");
  EXPECT_EQ(run.Run.ExitCode, 0) << run.Run.Errors.constData();
  ExpectInOrder(run.Report, {"exception message : The application seems to be frozen.", "main thread ($", "main",
                             "modules:"});
  EXPECT_FALSE(run.Report.contains("exception class"));
  // The tool's own thread is named "-" and left out: it would be the one thread the program
  // made (a sanitizer's runtime may have a thread of its own, made by nobody we know).
  const QStringList sections = SectionNames(run.Report);
  ASSERT_FALSE(sections.isEmpty());
  EXPECT_TRUE(sections.first().startsWith("main thread (")) << run.Report.constData();
  EXPECT_FALSE(run.Report.contains(">> created by")) << run.Report.constData();
}

TEST(CrashReportRestart, TheProgramStartsAgainAfterTheOldOneEnded) {
  QTemporaryDir dir;
  const QString file = dir.filePath("report.txt");
  const velmora::test::ProgramRun run = velmora::test::RunProgram(CRASH_CHILD, {"restart", file}, 60000);
  EXPECT_EQ(run.ExitCode, 70) << run.Errors.constData();
  // The successor runs on its own; it writes its line once it may start.
  QByteArray text;
  for (int i = 0; i < 600 && !text.contains("restarted"); ++i) {
    QThread::msleep(50);
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) text = f.readAll();
  }
  EXPECT_TRUE(text.contains("restarted after the predecessor ended")) << text.constData();
}

// Whether the process is gone or ended (a zombie nobody reaped yet).
bool Ended(pid_t pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close < 0 || close + 2 >= text.size() || text[close + 2] == 'Z' || text[close + 2] == 'X';
}

TEST(CrashReportBox, TheBoxEndsWithTheFailedProgramAndLeavesNoReportFile) {
  QTemporaryDir dir;
  const QString report = dir.filePath("qelExceptReport");
  const QString boxPid = dir.filePath("box.pid");
  {
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("date/time         : now\r\n");
  }
  // A stand-in for the failed program: it starts the box and then waits as the report
  // thread does, until it is killed.
  const QString script = QStringLiteral("QT_QPA_PLATFORM=offscreen '%1' --report '%2' --parent $$ & echo $! > '%3'; exec sleep 120")
                             .arg(QStringLiteral(BOX_PROGRAM), report, boxPid);
  const QByteArray command = script.toUtf8();
  const pid_t parent = fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    execl("/bin/sh", "sh", "-c", command.constData(), static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_t box = 0;
  for (int i = 0; i < 1200 && (box == 0 || QFile::exists(report)); ++i) {
    QThread::msleep(50);
    QFile f(boxPid);
    if (box == 0 && f.open(QIODevice::ReadOnly)) box = f.readAll().trimmed().toInt();
  }
  ASSERT_GT(box, 0);
  EXPECT_FALSE(QFile::exists(report)) << "the box left its report file";
  kill(parent, SIGKILL);
  waitpid(parent, nullptr, 0);
  bool ended = false;
  for (int i = 0; i < 1200 && !(ended = Ended(box)); ++i) QThread::msleep(50);
  EXPECT_TRUE(ended) << "the box outlived the failed program";
  if (!ended) kill(box, SIGKILL);
}

TEST(CrashReportBox, TheBoxReadsTheCaptionTheReporterGivesIt) {
  // The program's name; the box program would otherwise be named by its own file name.
  TReporterSettings settings = DefaultSettings();
  BoxRequest request;
  std::vector<std::string> args = BoxProgramArguments(BOX_PROGRAM, request, settings, "/nonexistent", "Duzev");
  QStringList arguments;
  for (std::size_t i = 1; i < args.size(); ++i) arguments << QString::fromStdString(args[i]);
  arguments << "--print-title" << "1";
  // The X11 platform is the one that takes "--title" for its own; with a display the box
  // runs on it, as it does for the user.
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (!qgetenv("DISPLAY").isEmpty()) qputenv("QT_QPA_PLATFORM", "xcb");
  const velmora::test::ProgramRun run = velmora::test::RunProgram(BOX_PROGRAM, arguments, 60000);
  qputenv("QT_QPA_PLATFORM", platform);
  EXPECT_EQ(run.ExitCode, 0) << run.Errors.constData();
  EXPECT_EQ(run.Output.trimmed(), QByteArray("Duzev")) << run.Errors.constData();
}

TEST(CrashReportSecondFailure, AFaultInTheReportThreadEndsTheProcessWithOneLine) {
  const CrashRun run = RunChild("report-thread-crash");
  EXPECT_EQ(run.Run.ExitCode, 71);
  const QByteArray errors = run.Run.Errors.trimmed();
  EXPECT_TRUE(errors.endsWith("the program ends.")) << errors.constData();
  EXPECT_EQ(errors.split('\n').last().count("qelExcept"), 1);
}

}  // namespace
}  // namespace velmora::qel
