#pragma once
// What can be done with a finished bug report: mail it, append it to the bug-report file,
// and restart the program. Programs are started with argument lists (posix_spawn), never
// through a shell, since the report holds text nobody has checked.
#include "crashreport/QelSettings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace velmora::qel {

// Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") as "%XX" with
// upper-case digits: a mail client reads the text back exactly, whatever it holds.
std::string MailtoEscape(std::string_view text);
// "mailto:<address>?subject=<escaped>&body=<escaped>"; the address as it is.
std::string MailtoUrl(std::string_view address, std::string_view subject, std::string_view report);
// The longest mailto URL a mail program is given: the system takes no single argument
// longer than 128 KiB, and xdg-email hands the mail program the whole message as one URL.
inline constexpr std::size_t kMailtoLimit = 128 * 1024 - 1024;
// The length of the text in that URL, escaped as xdg-email escapes it (a line feed takes
// six characters, a mark three).
std::size_t MailtoLength(std::string_view text);
// What follows a body that had to be cut.
inline constexpr std::string_view kMailCutNote =
    "\r\n(The bug report was cut to fit into the mail; the whole report is on the clipboard.)\r\n";
// The report as a mail body: whole when its mailto URL fits in kMailtoLimit, else cut
// after its last whole line that lets the URL fit, and kMailCutNote appended.
std::string MailBody(std::string_view address, std::string_view subject, std::string_view report);
// The argument list that opens the user's mail client with the report as the body (see
// MailBody): xdg-email --utf8 --subject <subject> --body <body> <address>; without the
// address when it is empty or would read as an option.
std::vector<std::string> MailClientArguments(std::string_view address, std::string_view subject,
                                             std::string_view report);
// The message `sendmail -t` reads: To, Subject, an empty line, the report.
std::string SendmailMessage(std::string_view address, std::string_view subject, std::string_view report);

// Starts program with arguments (searched in PATH) and returns its process id, or -1. With
// `input`, the child's standard input is a socket that gets this text; otherwise /dev/null.
pid_t SpawnProgram(const std::vector<std::string>& arguments, const std::string* input = nullptr);
// The same, leaving the socket open: *inputFd is where to write the child's input (close it
// to end the input). Writes to it never raise SIGPIPE when the child has gone (use SendAll).
pid_t SpawnProgramWithInput(const std::vector<std::string>& arguments, int* inputFd);
bool SendAll(int fd, std::string_view data);
// Waits for a child that SpawnProgram started; its exit code, or -1.
int WaitProgram(pid_t pid);

// Opens the mail client (the box's mail action); true when it started and succeeded.
bool MailtoBugReport(std::string_view address, std::string_view subject, std::string_view report);
// Sends the report without a window (automatic mail); true when sendmail accepted it.
bool MailBugReport(std::string_view address, std::string_view subject, std::string_view report);

// The bug-report file: "%appname%" in the settings' name stands for the executable's name
// without extension; a relative name lies in `folder`.
std::string BugReportFileName(const TReporterSettings& settings, std::string_view folder,
                              std::string_view executableName);

// The exception box's caption: "%appname%" in the settings' title stands for the
// executable's file name.
std::string BoxCaption(const TReporterSettings& settings, std::string_view executableName);

// Limits of the bug-report file: past kCutAbove bytes, the file keeps only its tail of
// reports that start less than kKeepBelow bytes before its end.
inline constexpr std::size_t kCutAbove = 100000;
inline constexpr std::size_t kKeepBelow = 75000;

// The file's new contents after appending `report` (and an empty line) to `old`: cut, when
// longer than kCutAbove, at the first line that starts a report ("date/time" at the start
// of a line) less than kKeepBelow bytes before the end. When no report starts that late
// (the newest report alone is that long), the newest report is kept and cut after its
// last whole line below kKeepBelow bytes.
std::string AppendedBugReport(std::string_view old, std::string_view report);
// Appends the report to the file (made when missing, with the folders above it; written to
// a temporary of its own and renamed over it). A file larger than the limits is read only
// as far as the result needs.
bool SaveBugReport(const std::string& fileName, std::string_view report);

// Starts the program again with the arguments it was started with; the new instance waits
// until this one has ended. Returns false when it could not start one.
bool StartSuccessor(const std::vector<std::string>& arguments);
// The environment variable through which a restarted instance learns its predecessor.
inline constexpr const char* kRestartVariable = "QEL_EXCEPT_RESTART";
// In a restarted instance: waits until the predecessor named in the environment has ended.
void WaitForPredecessor();

}  // namespace velmora::qel
