#include "platform/MailClient.h"

#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

TEST(MailClient, EveryValueIsItsOwnArgument) {
  struct Case {
    const char* name;
    MailMessage message;
    QStringList expected;
  } cases[] = {
      {"recipient, subject and two files",
       {"anna@example.org", "Holiday", {"/home/a/one.jpg", "/home/a/two words.jpg"}},
       {"--utf8", "--subject", "Holiday", "--attach", "/home/a/one.jpg", "--attach", "/home/a/two words.jpg",
        "anna@example.org"}},
      {"no recipient: the mail program asks", {"", "Pictures", {"/p.jpg"}},
       {"--utf8", "--subject", "Pictures", "--attach", "/p.jpg"}},
      {"no subject", {"b@example.org", "", {}}, {"--utf8", "b@example.org"}},
      {"shell characters stay text", {"c@example.org", "$(rm -rf ~); `x` 'y'", {"/a;b|c.jpg"}},
       {"--utf8", "--subject", "$(rm -rf ~); `x` 'y'", "--attach", "/a;b|c.jpg", "c@example.org"}},
      {"a subject that looks like an option stays the subject's value", {"", "--attach", {}},
       {"--utf8", "--subject", "--attach"}},
      {"blanks around the recipient are dropped", {"  d@example.org ", "", {}}, {"--utf8", "d@example.org"}},
      {"a recipient that reads as an option is refused", {"--help", "x", {"/p.jpg"}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(XdgEmailArguments(c.message), c.expected) << c.name;
}

// A stand-in for xdg-email: a script that answers as told and notes its arguments.
QString MakeMailProgram(const test::TempFolder& folder, const QByteArray& body) {
  const QString path = folder.File("mailer");
  test::WriteAll(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\n" + body);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

TEST(MailClient, AFailureNamesTheProgramAndWhatItAnswered) {
  struct Case {
    const char* name;
    QByteArray script;  // empty: no such program
    bool sent;
    QStringList problemHolds;
  } cases[] = {
      {"the program is missing", {}, false, {"\"%1\" could not be started", "No such file or directory"}},
      {"no mail program is set up", "echo 'xdg-email: 786: lynx: not found' >&2\n"
       "echo \"xdg-email: no method available for opening 'mailto:'\" >&2\nexit 3\n",
       false, {"\"%1\" ended with exit code 3", "answering: xdg-email: no method available for opening 'mailto:'"}},
      {"it fails without a word", "exit 4\n", false, {"\"%1\" ended with exit code 4"}},
      {"the mail program took the message", "exit 0\n", true, {}},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    XdgMailClient mail;
    mail.Program = c.script.isEmpty() ? folder.File("no-such-mailer") : MakeMailProgram(folder, c.script);
    const MailResult result = mail.Send({"anna@example.org", "Holiday", {"/p/a.jpg"}});
    EXPECT_EQ(result.Sent, c.sent) << c.name;
    EXPECT_EQ(result.Problem.isEmpty(), c.sent) << c.name << ": " << result.Problem.toStdString();
    for (const QString& part : c.problemHolds)
      EXPECT_TRUE(result.Problem.contains(part.contains("%1") ? part.arg(mail.Program) : part))
          << c.name << ": " << result.Problem.toStdString();
    if (!c.script.isEmpty()) {
      EXPECT_EQ(test::ReadAll(folder.File("arguments")), "--utf8\n--subject\nHoliday\n--attach\n/p/a.jpg\nanna@example.org\n")
          << c.name;
    }
  }
}

// A mail program that waits for the test's word (a file "go" beside it) before it answers.
const QByteArray kWaitForGo = "while [ ! -f \"$(dirname \"$0\")/go\" ]; do sleep 0.02; done\n";

// While the mail program runs the window goes on: the GUI thread's timers run, so the
// timer that gives the program its word fires while Send waits.
TEST(MailClient, TheWindowGoesOnWhileTheMailProgramRuns) {
  test::TempFolder folder;
  XdgMailClient mail;
  mail.Program = MakeMailProgram(folder, kWaitForGo + "exit 0\n");
  QTimer go;
  int fired = 0;
  QObject::connect(&go, &QTimer::timeout, [&] {
    if (fired++ == 0) test::WriteAll(folder.File("go"), "go");
  });
  go.start(10);
  const MailResult result = mail.Send({"anna@example.org", "Holiday", {"/p/a.jpg"}});
  EXPECT_GE(fired, 1) << "the GUI thread stood still";
  EXPECT_TRUE(result.Sent) << result.Problem.toStdString();
  EXPECT_FALSE(result.Pending);
}

// A mail program still running when the wait ends is not counted as sent; when it fails
// later, the failure is still told.
TEST(MailClient, AMailProgramStillRunningIsNotSentAndItsLateFailureIsTold) {
  test::TempFolder folder;
  QString late;
  int told = 0;
  {
    XdgMailClient mail;
    mail.Program = MakeMailProgram(folder, kWaitForGo + "echo 'no mail program answered' >&2\nexit 3\n");
    mail.PatienceMs = 0;
    mail.LateFailure = [&](const QString& Problem) {
      late = Problem;
      ++told;
    };
    const MailResult result = mail.Send({"anna@example.org", "Holiday", {"/p/a.jpg"}});
    EXPECT_FALSE(result.Sent);
    EXPECT_TRUE(result.Pending);
    EXPECT_TRUE(result.Problem.isEmpty()) << result.Problem.toStdString();
  }
  // The client is gone (the dialog closed); the run is still watched.
  test::WriteAll(folder.File("go"), "go");
  ASSERT_TRUE(test::PumpUntil([&] { return told > 0; }, 20000));
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(late.contains("ended with exit code 3")) << late.toStdString();
  EXPECT_TRUE(late.contains("answering: no mail program answered")) << late.toStdString();
}

}  // namespace
}  // namespace velmora
