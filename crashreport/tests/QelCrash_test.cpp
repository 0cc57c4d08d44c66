// Real failures under the real signal machinery: a child program fails in each way with the
// reporter installed, its report goes to a file, and the report's sections and frames are
// checked. Children are started with posix_spawn (RunProgram).
#include "testsupport/SoundFixtures.h"
#include "testsupport/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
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
  test::ProgramRun Run;
  QByteArray Report;
};

CrashRun RunChild(const QString& mode, int busy = 0) {
  QTemporaryDir dir;
  const QString file = dir.filePath("report.txt");
  QStringList args = {mode, file};
  if (busy > 0) args << QString::number(busy);
  CrashRun out;
  out.Run = test::RunProgram(CRASH_CHILD, args, 60000);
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
  const CrashCase& c = GetParam();
#if defined(VELMORA_THREAD_SANITIZER)
  // ThreadSanitizer's runtime handles the fault signal on the overflowed stack itself.
  if (std::string(c.Mode) == "stack-overflow") GTEST_SKIP() << "not under ThreadSanitizer";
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
  const test::ProgramRun run = test::RunProgram(CRASH_CHILD, {"restart", file}, 60000);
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

TEST(CrashReportSecondFailure, AFaultInTheReportThreadEndsTheProcessWithOneLine) {
  const CrashRun run = RunChild("report-thread-crash");
  EXPECT_EQ(run.Run.ExitCode, 71);
  const QByteArray errors = run.Run.Errors.trimmed();
  EXPECT_TRUE(errors.endsWith("the program ends.")) << errors.constData();
  EXPECT_EQ(errors.split('\n').last().count("qelExcept"), 1);
}

}  // namespace
}  // namespace velmora::qel
