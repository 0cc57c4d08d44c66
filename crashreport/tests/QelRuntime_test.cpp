// The reporter's pieces at run time that do not need a failing process: the report's lines,
// thread names, the mail and file actions, the box's layout and the message windows.
#include "crashreport/QelActions.h"
#include "crashreport/QelBoxLayout.h"
#include "crashreport/QelReport.h"
#include "crashreport/QelSettings.h"
#include "crashreport/QelThreadNames.h"
#include "crashreport/QelWatchdog.h"
#include "platform/Messages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <cctype>
#include <cstring>
#include <future>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace velmora::qel {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A report of about `size` bytes in the form the reporter writes: its first line starts
// with "date/time", an "exec. date/time" line follows, then lines of filler.
std::string FakeReport(char tag, std::size_t size) {
  std::string r = "date/time         : 2026-01-01 10:0";
  r += tag;
  r += "\r\nexec. date/time   : 2026-01-01 09:00\r\n";
  while (r.size() + 40 < size) r += "$00401000 Duzev  Unit  12 Function" + std::string(1, tag) + "\r\n";
  return r;
}

// ---- Report lines ----

struct FullStopCase {
  const char* Name;
  const char* Message;
  const char* Expected;
};

TEST(ReportLines, MessagesEndWithOneFullStop) {
  const FullStopCase cases[] = {
      {"PlainGetsStop", "Out of memory", "Out of memory."},
      {"ExclamationKept", "Disk full!", "Disk full!"},
      {"EllipsisShrinks", "Error...", "Error."},
      {"QuestionThenRun", "Really?!.", "Really?!"},
      {"Empty", "", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(FullStopMessage(c.Message), c.Expected) << c.Name;
}

TEST(ReportLines, LabelsArePaddedTo18AndLinesEndInCrLf) {
  EXPECT_EQ(LabelLine("date/time", "2026-01-02 03:04"), "date/time         : 2026-01-02 03:04\r\n");
  EXPECT_EQ(ExceptionLines(false, std::nullopt, "frozen"),
            "exception class   : Exception\r\nexception message : Unknown Exception.\r\n");
  EXPECT_EQ(ExceptionLines(true, ExceptionDescription{"X", "y"}, "The application seems to be frozen."),
            "exception message : The application seems to be frozen.\r\n");
  EXPECT_EQ(ExceptionLines(false, ExceptionDescription{"std::runtime_error", "Broken"}, "f"),
            "exception class   : std::runtime_error\r\nexception message : Broken.\r\n");
}

TEST(ReportLines, HeaderNamesTheProgramAndLeavesOutAnUnknownDate) {
  ReportFacts facts{"pc", "anna", "Linux", "Duzev", "/opt/Duzev", "2026-02-03 04:05", "2.0.1.5"};
  const std::string header = HeaderText(facts, "2026-03-04 05:06", "5,00 GB");
  EXPECT_EQ(header,
            "date/time         : 2026-03-04 05:06\r\ncomputer name     : pc\r\nuser name         : anna\r\n"
            "operating system  : Linux\r\nfree disk space   : 5,00 GB\r\nexecutable        : Duzev\r\n"
            "exec. date/time   : 2026-02-03 04:05\r\nversion           : 2.0.1.5\r\n");
  facts.ExecDateTime.clear();
  EXPECT_EQ(HeaderText(facts, "d", "s").find("exec."), std::string::npos);
  EXPECT_EQ(HeaderText(facts, "d", "s").find("version"), std::string::npos);
}

struct SignalCase {
  const char* Name;
  int Signal, Code;
  bool Write;
  const char* Module;
  const char* Expected;
  pid_t Sender = 0;
  bool StackOverflow = false;
};

TEST(ReportLines, FaultSignalsAreNamed) {
  const SignalCase cases[] = {
      {"ReadOfNull", SIGSEGV, SEGV_MAPERR, false, "Duzev",
       "Access violation at address $40A1B2 in module 'Duzev'. Read of address $0"},
      {"WriteBusError", SIGBUS, BUS_ADRERR, true, "Duzev",
       "Access violation at address $40A1B2 in module 'Duzev'. Write of address $0"},
      {"OutsideEveryModule", SIGSEGV, SEGV_MAPERR, false, "", "Access Violation"},
      {"IntegerDivision", SIGFPE, FPE_INTDIV, false, "", "Division by zero"},
      {"FloatOverflow", SIGFPE, FPE_FLTOVF, false, "", "Floating point overflow"},
      {"FloatInvalid", SIGFPE, FPE_FLTINV, false, "", "Invalid floating point operation"},
      {"Privileged", SIGILL, ILL_PRVOPC, false, "", "Privileged instruction"},
      {"Aborted", SIGABRT, 0, false, "", "The program was aborted"},
      {"AbortedThroughTgkill", SIGABRT, SI_TKILL, false, "", "The program was aborted"},
      {"SentByKill", SIGSEGV, SI_USER, false, "Duzev", "Signal SIGSEGV sent by process 4242", 4242},
      {"QueuedBusError", SIGBUS, SI_QUEUE, false, "Duzev", "Signal SIGBUS sent by process 17", 17},
      {"StackOverflow", SIGSEGV, SEGV_MAPERR, true, "Duzev", "Stack overflow", 0, true},
      {"GuardPageHit", SIGSEGV, SEGV_ACCERR, true, "Duzev", "Stack overflow", 0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SignalMessage(c.Signal, c.Code, 0x40A1B2, 0, c.Write, c.Module, c.Sender, c.StackOverflow), c.Expected)
        << c.Name;
}

// A worker's stack with its guard page below, and the main thread's stack with the gap the
// kernel keeps free below it.
constexpr const char* kStackMaps =
    "7f0000000000-7f0000001000 ---p 00000000 00:00 0 \n"
    "7f0000001000-7f0000801000 rw-p 00000000 00:00 0 \n"
    "7ffd00000000-7ffd00800000 rw-p 00000000 00:00 0                          [stack]\n";

TEST(ReportLines, TheStackOfAThreadThatRanIntoItsGuardIsWalkedFromTheMappingAbove) {
  struct Case {
    const char* Name;
    std::uint64_t Sp;
    std::uint64_t Begin, End;
  } cases[] = {
      {"InsideTheStack", 0x7f0000400000, 0x7f0000400000, 0x7f0000801000},
      {"InTheGuardPage", 0x7f0000000ff8, 0x7f0000001000, 0x7f0000801000},
      {"InTheGapBelowTheMainStack", 0x7ffcfffffff0, 0x7ffd00000000, 0x7ffd00800000},
      {"AboveEveryMapping", 0x7fff00000000, 0, 0},
  };
  for (const auto& c : cases) {
    const StackRange r = StackRangeIn(kStackMaps, c.Sp);
    EXPECT_EQ(r.Begin, c.Begin) << c.Name;
    EXPECT_EQ(r.End, c.End) << c.Name;
  }
}

TEST(ReportLines, AFaultNearTheStackPointerOutsideReadableMemoryIsAStackOverflow) {
  struct Case {
    const char* Name;
    std::uint64_t Sp, Fault;
    bool Overflow;
  } cases[] = {
      {"PushIntoTheGuardPage", 0x7f0000001000, 0x7f0000000ff8, true},
      {"PushIntoTheMainStacksGap", 0x7ffd00000000, 0x7ffcfffffff8, true},
      {"LargeFrameProbe", 0x7ffd00000100, 0x7ffcffff8000, true},
      {"NullPointer", 0x7ffd00004000, 0x0, false},
      {"ReadableStackMemory", 0x7f0000400000, 0x7f00003ffff8, false},
      {"FarBelowTheStack", 0x7ffd00000000, 0x7ffc00000000, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsStackOverflowIn(kStackMaps, c.Sp, c.Fault), c.Overflow) << c.Name;
}

TEST(ReportLines, ThreadSectionPutsTheCreatorAboveTheLastLine) {
  EXPECT_EQ(ThreadSectionText("ReadThread ($1F4)", false, 0, "a\nb\nc\n", "main thread ($1A4)"),
            "\r\nReadThread ($1F4):\r\na\r\nb\r\n>> created by main thread ($1A4) at:\r\nc\r\n\r\n");
  // Nothing goes into a one-line trace.
  EXPECT_EQ(ThreadSectionText("thread $2F0", false, 0, "a\n", "main thread ($1A4)"), "\r\nthread $2F0:\r\na\r\n\r\n");
  EXPECT_EQ(ThreadSectionText("thread $2F0", false, 0, "", ""), "\r\nthread $2F0:\r\n- ???\r\n");
  EXPECT_EQ(ThreadSectionText("main thread ($1)", true, 0x401000, "", ""),
            "\r\nmain thread ($1):\r\n- ??? ($401000)\r\n");
}

TEST(ReportLines, ProgressPopupComesForLongReportsThatAreNotHalfDone) {
  const struct {
    const char* Name;
    long long Elapsed;
    int Permille;
    bool Show;
  } cases[] = {
      {"Quick", 750, 0, false}, {"LongAndEarly", 751, 499, true}, {"LongButHalfDone", 2000, 500, false}};
  for (const auto& c : cases) EXPECT_EQ(ShowProgressNow(c.Elapsed, c.Permille), c.Show) << c.Name;
  EXPECT_EQ(ProgressPercent(994), 99);
  EXPECT_EQ(ProgressPercent(995), 100);
}

TEST(ReportLines, ModuleListPadsNamesAndVersions) {
  const std::vector<TModule> modules = {{0x400000, "Duzev", "/opt/v", "2.0.1.5"}, {0x7F0000000000, "libc.so.6", "/lib", ""}};
  EXPECT_EQ(ModuleListText(modules),
            "modules:\r\n$00400000 Duzev     2.0.1.5 /opt/v\r\n$7F0000000000 libc.so.6         /lib");
}

TEST(ReportLines, TheProgramIsTheFirstModuleAndThreadsAreListed) {
  const std::vector<TModule> modules = GetModuleList(false);
  ASSERT_FALSE(modules.empty());
  EXPECT_EQ(modules.front().Name, "QelRuntime_tests");
  EXPECT_FALSE(GetProcessThreads().empty());
}

// ---- Thread names ----

TEST(ThreadNames, DisplayNamesFollowTheEntry) {
  ClearThreadNames();
  SetThreadName(0x1A4, "main thread");
  UpdateThreadEntry(0x2F0, "", "TReadThread", 0x1A4, 0x401000);
  UpdateThreadEntry(0x1F4, "ReadThread", "", 0x1A4, 0x402000);
  SetThreadName(0x300, kHiddenThreadName);
  struct Case {
    const char* Name;
    pid_t Id;
    bool ShowHidden;
    const char* Expected;
  } cases[] = {
      {"Named", 0x1A4, false, "main thread ($1A4)"},
      {"CreatorClass", 0x2F0, false, "thread $2F0 (TReadThread)"},
      {"NamedWorker", 0x1F4, false, "ReadThread ($1F4)"},
      {"HiddenLeftOut", 0x300, false, ""},
      {"HiddenShownWhenFailing", 0x300, true, "thread $300"},
      {"Unknown", 0x999, false, "thread $999"},
  };
  for (const auto& c : cases) EXPECT_EQ(ThreadDisplayName(c.Id, c.ShowHidden).Name, c.Expected) << c.Name;
  EXPECT_EQ(ThreadDisplayName(0x1F4, false).CreationAddress, 0x402000u);
  EXPECT_EQ(ThreadDisplayName(0x1F4, false).CreatorThreadId, 0x1A4);
  ClearThreadNames();
}

TEST(ThreadNames, ThreadsWithoutEntryShowTheKernelsNameWhenTheyHaveOne) {
  ClearThreadNames();
  struct Case {
    const char* Name;
    const char* KernelName;  // nullptr: the thread keeps the program's name
    const char* Expected;    // "%s" stands for "$" and the id
  } cases[] = {
      {"NamedByALibrary", "QXcbEventQueue", "QXcbEventQueue (%s)"},
      {"NeverNamed", nullptr, "thread %s"},
  };
  for (const auto& c : cases) {
    std::promise<pid_t> id;
    std::promise<void> done;
    std::thread thread([&] {
      if (c.KernelName) pthread_setname_np(pthread_self(), c.KernelName);
      id.set_value(CurrentThreadId());
      done.get_future().wait();
    });
    const pid_t tid = id.get_future().get();
    const QString expected =
        QString::fromUtf8(c.Expected).replace("%s", QStringLiteral("$") + QString::number(tid, 16).toUpper());
    EXPECT_EQ(ThreadDisplayName(tid, false).Name, expected.toStdString()) << c.Name;
    done.set_value();
    thread.join();
  }
}

TEST(ThreadNames, RenamingKeepsCreationDataAndAnEmptyNameRemovesAll) {
  ClearThreadNames();
  UpdateThreadEntry(0x2F0, "", "TReadThread", 0x1A4, 0x401000);
  SetThreadName(0x2F0, "ReadThread");
  EXPECT_EQ(ThreadDisplayName(0x2F0, false).Name, "ReadThread ($2F0)");
  EXPECT_EQ(ThreadDisplayName(0x2F0, false).CreationAddress, 0x401000u);
  SetThreadName(0x2F0, "");
  EXPECT_EQ(ThreadNameCount(), 0u);
  EXPECT_EQ(ThreadDisplayName(0x2F0, false).Name, "thread $2F0");
}

// ---- Mail ----

TEST(MailAction, EverythingButUnreservedCharactersIsEscaped) {
  const struct {
    const char* Name;
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"Subject", "bug report Velmora 2.0.1.5", "bug%20report%20Velmora%202.0.1.5"},
      {"LineBreaks", "a\r\nb", "a%0D%0Ab"},
      {"QueryCharacters", "&=?#%+", "%26%3D%3F%23%25%2B"},
      {"Unreserved", "AZaz09-._~", "AZaz09-._~"},
      {"Utf8Bytes", "\xC3\xA4", "%C3%A4"},
  };
  for (const auto& c : cases) EXPECT_EQ(MailtoEscape(c.Text), c.Expected) << c.Name;
  EXPECT_EQ(MailtoUrl("bugs@x.example", "a b", "c&d"), "mailto:bugs@x.example?subject=a%20b&body=c%26d");
}

TEST(MailAction, TheMailClientGetsAnArgumentList) {
  EXPECT_EQ(MailClientArguments("bugs@x.example", "s", "r; rm -rf ~"),
            (std::vector<std::string>{"xdg-email", "--utf8", "--subject", "s", "--body", "r; rm -rf ~",
                                      "bugs@x.example"}));
  // An address that would read as an option is not passed.
  EXPECT_EQ(MailClientArguments("--help", "s", "r").size(), 6u);
  EXPECT_EQ(SendmailMessage("a@b", "x\ny", "body"), "To: a@b\nSubject: x y\n\nbody\n");
}

TEST(MailAction, ALongReportIsCutAtALineSoThatTheMailProgramTakesIt) {
  // Report lines as the reports have them: many characters that escape to three.
  std::string line = "$7F9438907F77 libQt6Core.so.6.4.2  QEventDispatcherGlib::processEvents(QFlags<X>)\r\n";
  // xdg-email's escape, as its script writes it: each line feed "%0D%0A", letters, digits
  // and "@.-\/" as they are, every other byte "%XX".
  auto escaped = [](const std::string& text) {
    std::size_t n = 0;
    for (char c : text) n += c == '\n' ? 6 : (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("@.-\\/", c)) ? 1 : 3;
    return n;
  };
  struct Case {
    const char* Name;
    std::size_t Lines;
    bool Cut;
  } cases[] = {
      {"ShortReportWhole", 10, false},
      {"JustBelowTheLimit", 1000, false},
      {"FortyFiveKilobytesOfMarks", 0, true},
      {"AboveTheArgumentLimit", 2000, true},
  };
  for (const auto& c : cases) {
    std::string report;
    for (std::size_t i = 0; i < c.Lines; ++i) report += line;
    const std::string marks = std::string(88, '(') + "\r\n";
    if (c.Lines == 0)
      for (int i = 0; i < 500; ++i) report += marks;
    const std::string& unit = c.Lines == 0 ? marks : line;
    const auto args = MailClientArguments("bugs@x.example", "bug report Velmora 2.0.1.5", report);
    ASSERT_EQ(args.size(), 7u) << c.Name;
    const std::string& body = args[5];
    const std::size_t fixed = escaped("mailto:bugs@x.example?subject=bug report Velmora 2.0.1.5&body=");
    EXPECT_LE(fixed + escaped(body), kMailtoLimit) << c.Name;
    if (!c.Cut) {
      EXPECT_EQ(body, report) << c.Name;
      continue;
    }
    ASSERT_GT(body.size(), kMailCutNote.size()) << c.Name;
    const std::string kept = body.substr(0, body.size() - kMailCutNote.size());
    EXPECT_EQ(body.substr(kept.size()), kMailCutNote) << c.Name;
    EXPECT_EQ(report.rfind(kept, 0), 0u) << c.Name;  // the report's own beginning
    EXPECT_EQ(kept.size() % unit.size(), 0u) << c.Name;  // cut after a whole line
    EXPECT_GT(fixed + escaped(body + unit), kMailtoLimit) << c.Name;  // no further line would have fitted
  }
}

// ---- Bug-report file ----

TEST(SaveAction, FileNameStandsInTheSettingsFolder) {
  TReporterSettings s = DefaultSettings();
  EXPECT_EQ(BugReportFileName(s, "/home/a/.config/Velmora", "Duzev"), "/home/a/.config/Velmora/bugreportVelmora.txt");
  s.BugReportFile = "bugreport%APPNAME%.txt";
  EXPECT_EQ(BugReportFileName(s, "/cfg/", "Duzev.bin"), "/cfg/bugreportDuzev.txt");
  s.BugReportFile = "/var/tmp/r.txt";
  EXPECT_EQ(BugReportFileName(s, "/cfg", "Duzev"), "/var/tmp/r.txt");
}

TEST(BoxCaption, TheProgramsNameStandsForAppname) {
  TReporterSettings s = DefaultSettings();
  EXPECT_EQ(BoxCaption(s, "Duzev"), "Duzev");
  s.BoxTitle = "%APPNAME% failed (%appname%)";
  EXPECT_EQ(BoxCaption(s, "Duzev.bin"), "Duzev.bin failed (Duzev.bin)");
  s.BoxTitle = "Velmora";
  EXPECT_EQ(BoxCaption(s, "Duzev"), "Velmora");
}

TEST(SaveAction, AFirstRunMakesTheSettingsFolderAndNoLinkIsFollowed) {
  struct Case {
    const char* Name;
    const char* File;  // below the temporary folder
    bool LinkAtTheTemporaryName;
  } cases[] = {
      {"SettingsFolderMissing", "config/Velmora/bugreportVelmora.txt", false},
      {"LinkWhereTheTemporaryWouldGo", "bugreportVelmora.txt", true},
  };
  for (const auto& c : cases) {
    QTemporaryDir dir;
    const std::string file = dir.filePath(c.File).toStdString();
    const std::string victim = dir.filePath("victim").toStdString();
    { std::ofstream(victim) << "keep"; }
    if (c.LinkAtTheTemporaryName)
      ASSERT_EQ(symlink(victim.c_str(), (file + ".tmp" + std::to_string(getpid())).c_str()), 0);
    EXPECT_TRUE(SaveBugReport(file, FakeReport('a', 100))) << c.Name;
    std::ifstream saved(file);
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_EQ(text.str(), FakeReport('a', 100) + "\r\n\r\n") << c.Name;
    std::ifstream kept(victim);
    std::stringstream old;
    old << kept.rdbuf();
    EXPECT_EQ(old.str(), "keep") << c.Name;
    EXPECT_EQ(QFileInfo(QString::fromStdString(file)).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0)
        << c.Name;
  }
}

TEST(SaveAction, AppendAndCutRules) {
  const std::string a = FakeReport('a', 30000), b = FakeReport('b', 30000), c = FakeReport('c', 30000),
                    d = FakeReport('d', 30000);
  const std::string huge = FakeReport('h', 120000);
  const std::string sep = "\r\n\r\n";
  struct Case {
    const char* Name;
    std::string Old, Report, Expected;
  };
  const std::string three = a + sep + b + sep + c + sep;
  const std::string hugeExpected = [&] {
    std::string h = huge + sep;
    std::size_t cut = h.rfind('\n', kKeepBelow - 1) + 1;
    return h.substr(0, cut);
  }();
  const std::vector<Case> cases = {
      {"FirstReportWithEmptyLine", "", a, a + sep},
      {"SecondReportAppended", a + sep, b, a + sep + b + sep},
      {"BelowTheLimitNothingIsCut", a + sep + b + sep + c + sep, "date/time x", three + "date/time x" + sep},
      {"CutAtTheFirstReportWithinTheKeptTail", three, d, c + sep + d + sep},
      {"SingleReportLargerThanTheLimitIsCutAtALine", "", huge, hugeExpected},
      {"ATooLongNewestReportIsKeptAloneAndCut", a + sep, huge, hugeExpected},
  };
  for (const Case& c : cases) {
    const std::string got = AppendedBugReport(c.Old, c.Report);
    EXPECT_EQ(got.size(), c.Expected.size()) << c.Name;
    EXPECT_TRUE(got == c.Expected) << c.Name;
    EXPECT_LE(got.size(), kCutAbove) << c.Name;
    // A kept file always starts with a report's first line, never within "exec. date/time".
    EXPECT_EQ(got.rfind("date/time", 0), 0u) << c.Name;
  }
}

TEST(SaveAction, SavingTwiceAppendsTwoReportsAndATooLongFileIsCut) {
  QTemporaryDir dir;
  const std::string file = dir.filePath("bugreportVelmora.txt").toStdString();
  ASSERT_TRUE(SaveBugReport(file, "date/time one"));
  ASSERT_TRUE(SaveBugReport(file, "date/time two"));
  EXPECT_EQ(ReadFile(file), "date/time one\r\n\r\ndate/time two\r\n\r\n");
  for (char tag : {'a', 'b', 'c', 'd'}) ASSERT_TRUE(SaveBugReport(file, FakeReport(tag, 30000)));
  const std::string kept = ReadFile(file);
  EXPECT_EQ(kept, FakeReport('c', 30000) + "\r\n\r\n" + FakeReport('d', 30000) + "\r\n\r\n");
  // A folder where the file should be is refused, not replaced.
  EXPECT_FALSE(SaveBugReport(dir.path().toStdString(), "date/time x"));
}

TEST(RestartAction, TheSuccessorWaitsForItsPredecessor) {
  const pid_t predecessor = SpawnProgram({"sleep", "0.3"});
  ASSERT_GT(predecessor, 0);
  setenv(kRestartVariable, std::to_string(predecessor).c_str(), 1);
  WaitForPredecessor();
  EXPECT_EQ(getenv(kRestartVariable), nullptr);
  // It has ended by now: reaping it does not wait.
  int status = 0;
  EXPECT_EQ(waitpid(predecessor, &status, WNOHANG), predecessor);
}

// ---- Exception box layout ----

TEST(BoxLayout, AllSixButtonsUseTheColumnLayout) {
  const std::array<int, 6> w = {119, 119, 124, 149, 139, 134};
  const BoxLayout l = ComputeBoxLayout(w, 200, false);
  EXPECT_TRUE(l.Column);
  EXPECT_EQ(l.Width, 525);
  EXPECT_EQ(l.ClientHeight, 95);
  EXPECT_EQ(l.ExpandedHeight, 498);
  EXPECT_EQ(l.Buttons[eaMailBugReport], (BoxRect{6, 60, 115, 22}));
  EXPECT_EQ(l.Buttons[eaSaveBugReport], (BoxRect{125, 60, 115, 22}));
  EXPECT_EQ(l.Buttons[eaShowBugReport], (BoxRect{244, 60, 120, 22}));
  EXPECT_EQ(l.Buttons[eaContinueApplication], (BoxRect{368, 8, 145, 22}));
  EXPECT_EQ(l.Buttons[eaRestartApplication], (BoxRect{368, 34, 145, 22}));
  EXPECT_EQ(l.Buttons[eaCloseApplication], (BoxRect{368, 60, 145, 22}));
  const BoxLayout shown = ExpandedBoxLayout(l);
  EXPECT_EQ(shown.Width, 538);
  EXPECT_FALSE(shown.Buttons[eaShowBugReport].Present());
  for (int a : {eaContinueApplication, eaRestartApplication, eaCloseApplication})
    EXPECT_EQ(shown.Buttons[a].X + shown.Buttons[a].Width, 538 - 12) << a;
}

TEST(BoxLayout, OtherCaptionSetsFollowTheirRules) {
  struct Case {
    const char* Name;
    std::array<int, 6> Widths;
    int Message;
    bool AtOnce;
    bool Column;
    int Width, Height;
    BoxRect Close;
  } cases[] = {
      {"TwoOfTheColumnLeaveRoomAbove", {119, 0, 0, 149, 0, 134}, 200, false, true, 389, 79, {232, 44, 145, 22}},
      {"NoMailSaveShowIsOneRow", {0, 0, 0, 149, 0, 134}, 200, false, false, 297, 79, {155, 45, 130, 22}},
      {"WideMessageCentresTheRow", {0, 0, 0, 0, 0, 134}, 400, false, false, 432, 79, {142, 45, 130, 22}},
      {"ReportAtOnceWidensTo538", {0, 0, 0, 0, 0, 134}, 100, true, false, 538, 79, {6, 45, 130, 22}},
  };
  for (const auto& c : cases) {
    const BoxLayout l = ComputeBoxLayout(c.Widths, c.Message, c.AtOnce);
    EXPECT_EQ(l.Column, c.Column) << c.Name;
    EXPECT_EQ(l.Width, c.Width) << c.Name;
    EXPECT_EQ(l.ClientHeight, c.Height) << c.Name;
    EXPECT_EQ(l.Buttons[eaCloseApplication], c.Close) << c.Name;
  }
}

// ---- Message windows ----

TEST(MessageWindows, NumbersAreGivenFrom1024AndHandlersAnswerPostedMessages) {
  static int calls = 0;
  MessageHandlerFn count = [](void* data, int, qintptr w, qintptr) -> qintptr {
    calls += int(w);
    return reinterpret_cast<qintptr>(data);
  };
  int a = 0, b = 0;
  const int first = RegisterMessageHandler(count, &a);
  const int second = RegisterMessageHandler(count, &b);
  EXPECT_EQ(first, 1024);
  EXPECT_EQ(second, 1025);
  EXPECT_EQ(RegisterMessageHandler(count, &a, first), 0);  // the same registration twice
  MessageWindow* window = ThreadMessageWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SendMessage(window, second, 0, 0), reinterpret_cast<qintptr>(&b));
  PostMessage(window, first, 5, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 5);
  UnregisterMessageHandler(count, &a);
  EXPECT_EQ(RegisterMessageHandler(count, &a), 1024);  // the freed number comes back
  UnregisterMessageHandler(count, &a);
  UnregisterMessageHandler(count, &b);
}

TEST(Watchdog, IsOffWithThisProgramsSettings) {
  EXPECT_EQ(DefaultSettings().FreezeTimeout, 0);
  EXPECT_FALSE(StartWatchdog(0, [] {}));
  EXPECT_EQ(WatchdogThreadId(), 0);
}

TEST(Settings, ThisProgramsValues) {
  const TReporterSettings s = DefaultSettings();
  EXPECT_TRUE(s.ShowBox && s.Enabled);
  EXPECT_FALSE(s.AutoMail || s.AutoSave || s.AutoRestart || s.ShowReportAtOnce);
  EXPECT_EQ(s.MailSubject, "bug report Velmora 2.0.1.5");
  // The report's version line (the program's version block, made by the build) and the
  // mail subject name the same version.
  const ReportFacts facts = GatherFacts(s);
  ASSERT_FALSE(facts.Version.empty());
  EXPECT_EQ(s.MailSubject, "bug report Velmora " + facts.Version);
  EXPECT_EQ(s.BugReportFile, "bugreportVelmora.txt");
  EXPECT_EQ(s.FocusedButton, eaShowBugReport);
  EXPECT_EQ(s.ButtonCaptions[3], "continue application");
}

}  // namespace
}  // namespace velmora::qel
