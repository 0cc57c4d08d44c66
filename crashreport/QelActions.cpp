#include "crashreport/QelActions.h"

#include "crashreport/QelStrings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmora::qel {

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Makes the folder and those above it that are missing, for the user alone.
void MakeFolders(const std::string& folder) {
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    mkdir(folder.substr(0, at).c_str(), 0700);  // one that is there already is fine
  }
}

// What a character costs in the mailto URL xdg-email makes: letters, digits and a few
// marks stay, a line feed becomes "%0D%0A", every other byte "%XX".
std::size_t MailtoCost(char c) {
  const auto u = static_cast<unsigned char>(c);
  if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '@' || c == '.' ||
      c == '-' || c == '\\' || c == '/')
    return 1;
  return c == '\n' ? 6 : 3;
}

bool LineStartsReport(std::string_view text, std::size_t at) {
  return (at == 0 || text[at - 1] == '\n') && text.substr(at, 9) == "date/time";
}

}  // namespace

std::string MailtoEscape(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

std::string MailtoUrl(std::string_view address, std::string_view subject, std::string_view report) {
  return "mailto:" + std::string(address) + "?subject=" + MailtoEscape(subject) + "&body=" + MailtoEscape(report);
}

std::size_t MailtoLength(std::string_view text) {
  std::size_t length = 0;
  for (const char c : text) length += MailtoCost(c);
  return length;
}

std::string MailBody(std::string_view address, std::string_view subject, std::string_view report) {
  const std::size_t fixed = MailtoLength("mailto:?subject=&body=") + MailtoLength(address) +
                            MailtoLength(subject);
  if (fixed + MailtoLength(report) <= kMailtoLimit) return std::string(report);
  // Cut after the last whole line whose escaped text still leaves room for the note.
  const std::size_t room = kMailtoLimit - std::min(kMailtoLimit, fixed + MailtoLength(kMailCutNote));
  std::size_t used = 0, keep = 0;
  for (std::size_t i = 0; i < report.size(); ++i) {
    used += MailtoCost(report[i]);
    if (used > room) break;
    if (report[i] == '\n') keep = i + 1;
  }
  return std::string(report.substr(0, keep)) + std::string(kMailCutNote);
}

std::vector<std::string> MailClientArguments(std::string_view address, std::string_view subject,
                                             std::string_view report) {
  // An address that would read as an option is left for the user to fill in.
  if (!address.empty() && address[0] == '-') address = {};
  std::string body = MailBody(address, subject, report);
  if (address.empty()) return {"xdg-email", "--utf8", "--subject", std::string(subject), "--body", std::move(body)};
  return {"xdg-email", "--utf8", "--subject", std::string(subject), "--body", std::move(body), std::string(address)};
}

std::string SendmailMessage(std::string_view address, std::string_view subject, std::string_view report) {
  // Header lines end at a line break of their own; one inside a value would start a header
  // the report never meant.
  auto oneLine = [](std::string_view v) {
    std::string s(v);
    for (char& c : s)
      if (c == '\r' || c == '\n') c = ' ';
    return s;
  };
  return "To: " + oneLine(address) + "\nSubject: " + oneLine(subject) + "\n\n" + std::string(report) + "\n";
}

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

namespace {

pid_t Spawn(const std::vector<std::string>& arguments, int* inputFd) {
  if (arguments.empty()) return -1;
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2] = {-1, -1};
  if (inputFd && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (inputFd) {
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (inputFd) {
    close(fds[0]);
    if (failed != 0) close(fds[1]);
    *inputFd = failed == 0 ? fds[1] : -1;
  }
  return failed == 0 ? pid : -1;
}

}  // namespace

pid_t SpawnProgramWithInput(const std::vector<std::string>& arguments, int* inputFd) {
  return Spawn(arguments, inputFd);
}

pid_t SpawnProgram(const std::vector<std::string>& arguments, const std::string* input) {
  if (!input) return Spawn(arguments, nullptr);
  int fd = -1;
  const pid_t pid = Spawn(arguments, &fd);
  if (pid > 0) {
    SendAll(fd, *input);
    close(fd);
  }
  return pid;
}

int WaitProgram(pid_t pid) {
  if (pid <= 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool MailtoBugReport(std::string_view address, std::string_view subject, std::string_view report) {
  return WaitProgram(SpawnProgram(MailClientArguments(address, subject, report))) == 0;
}

bool MailBugReport(std::string_view address, std::string_view subject, std::string_view report) {
  if (address.empty()) return false;
  const std::string message = SendmailMessage(address, subject, report);
  return WaitProgram(SpawnProgram({"sendmail", "-t"}, &message)) == 0;
}

std::string BugReportFileName(const TReporterSettings& settings, std::string_view folder,
                              std::string_view executableName) {
  std::string name = settings.BugReportFile;
  std::string app(executableName);
  if (const auto dot = app.rfind('.'); dot != std::string::npos && dot > 0) app.resize(dot);
  ReplaceAll(name, "%appname%", app, true);
  if (!name.empty() && name[0] == '/') return name;
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

std::string BoxCaption(const TReporterSettings& settings, std::string_view executableName) {
  std::string caption = settings.BoxTitle;
  ReplaceAll(caption, "%appname%", std::string(executableName), true);
  return caption;
}

std::string AppendedBugReport(std::string_view old, std::string_view report) {
  std::string text(old);
  text += report;
  text += "\r\n\r\n";
  if (text.size() <= kCutAbove) return text;
  const std::string_view all(text);
  std::size_t newest = std::string::npos;
  for (std::size_t at = all.find("date/time"); at != std::string_view::npos; at = all.find("date/time", at + 1)) {
    if (!LineStartsReport(all, at)) continue;
    if (all.size() - at < kKeepBelow) return text.substr(at);
    newest = at;
  }
  // The newest report alone is too long: keep its beginning (the header and the failing
  // thread come first), cut after the last whole line that fits.
  const std::size_t from = newest == std::string::npos ? old.size() : newest;
  std::string_view tail = all.substr(from);
  std::size_t keep = tail.size() < kKeepBelow ? tail.size() : tail.rfind('\n', kKeepBelow - 1);
  if (keep == std::string_view::npos) keep = 0;
  else if (keep != tail.size()) ++keep;
  return std::string(tail.substr(0, keep));
}

bool SaveBugReport(const std::string& fileName, std::string_view report) {
  // Only the end of a long file can survive the cut; reading more of it would only cost.
  std::string old;
  const int in = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (in >= 0) {
    struct stat st {};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(in);
      return false;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    const std::size_t want = std::min(size, kCutAbove + kKeepBelow);
    old.resize(want);
    std::size_t got = 0;
    while (got < want) {
      const ssize_t n = pread(in, old.data() + got, want - got, static_cast<off_t>(size - want + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    close(in);
    if (got != want) return false;
    if (want < size) {
      // Start the kept part at a line, as a cut would.
      const auto nl = old.find('\n');
      old.erase(0, nl == std::string::npos ? old.size() : nl + 1);
    }
  } else if (errno != ENOENT) {
    return false;
  }
  const std::string text = AppendedBugReport(old, report);
  // On a first run the settings folder the file belongs in may not be there yet.
  if (in < 0) MakeFolders(fileName.substr(0, fileName.rfind('/') == std::string::npos ? 0 : fileName.rfind('/')));
  // A new file of our own: never one that is there already, nor one a link points to.
  std::string temp;
  int out = -1;
  for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
    temp = fileName + ".tmp" + std::to_string(getpid()) + "." + std::to_string(attempt);
    out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0 && errno != EEXIST) return false;
  }
  if (out < 0) return false;
  const bool ok = WriteAll(out, text) && fsync(out) == 0;
  close(out);
  if (!ok || rename(temp.c_str(), fileName.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool StartSuccessor(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return false;
  const std::string self = "/proc/self/exe";
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env;
  const std::string key = std::string(kRestartVariable) + "=";
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, key.c_str(), key.size()) != 0) env.emplace_back(*e);
  env.push_back(key + std::to_string(getpid()));
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char exe[4096];
  const ssize_t n = readlink(self.c_str(), exe, sizeof exe - 1);
  if (n <= 0) return false;
  exe[n] = 0;
  pid_t pid = -1;
  return posix_spawn(&pid, exe, nullptr, nullptr, argv.data(), envp.data()) == 0;
}

void WaitForPredecessor() {
  const char* value = std::getenv(kRestartVariable);
  if (!value || !*value) return;
  const pid_t pid = static_cast<pid_t>(std::atol(value));
  unsetenv(kRestartVariable);
  if (pid <= 1 || pid == getpid()) return;
  // A process descriptor tells the end of that very process, not of a later one that got
  // its id; where the kernel has none, the id is polled.
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    close(fd);
    return;
  }
  while (kill(pid, 0) == 0 || errno == EPERM) usleep(20000);
}

}  // namespace velmora::qel
