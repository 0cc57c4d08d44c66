#pragma once
// The reporter's behaviour, fixed when the program is built. Nothing changes it at run time
// but the exception box's two adjustments (a report shown at once hides its show button, an
// automatic restart moves the focus to the restart button), which work on a copy.
#include <array>
#include <cstdint>
#include <string>

namespace velmora::qel {

enum TExceptAction {
  eaMailBugReport = 0,
  eaSaveBugReport = 1,
  eaShowBugReport = 2,
  eaContinueApplication = 3,
  eaRestartApplication = 4,
  eaCloseApplication = 5,
};

struct TReporterSettings {
  bool ShowBox = true;
  bool AutoMail = false;
  bool AutoSave = false;
  bool AutoRestart = false;
  std::string MailAddress = "bugs@velmora.example";
  std::string MailSubject;  // "bug report Velmora " and the build's version
  std::string BugReportFile = "bugreportVelmora.txt";
  std::string BoxTitle = "%appname%";
  std::string ErrorText = "An error occurred in the application.";
  std::string FrozenText = "The application seems to be frozen.";
  std::array<std::string, 6> ButtonCaptions = {"mail bug report",      "save bug report",     "show bug report",
                                               "continue application", "restart application", "close application"};
  int FocusedButton = eaShowBugReport;
  bool ShowReportAtOnce = false;
  bool Enabled = true;
  // Milliseconds; positive runs the freeze watchdog.
  int FreezeTimeout = 0;
  // Empty: the report's version line shows the program's file version.
  std::string VersionText;
};

// The settings of this program, with the lengths the record allows (longer texts are cut).
TReporterSettings DefaultSettings();
// Cuts each text to the length its field holds.
void LimitLengths(TReporterSettings& settings);

// The exit code of every end the reporter makes: a program that ended through a bug report
// did not succeed, whatever button closed it.
constexpr int kReportedExitCode = 70;

}  // namespace velmora::qel
