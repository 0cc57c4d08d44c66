#include "platform/Shell.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include "platform/Dialogs.h"
#include "platform/HelpLauncher.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

// An opener standing in for xdg-open: ends with Code, after writing its argument to a file.
QString Opener(test::TempFolder& Folder, int Code) {
  const QString program = Folder.File(QString("opener%1").arg(Code));
  test::WriteAll(program, QString("#!/bin/sh\nprintf '%s' \"$1\" > \"%1.arg\"\nexit %2\n").arg(program).arg(Code).toUtf8());
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return program;
}

// What the desktop's opener answers reaches the user: a browser that cannot be started is
// said when the opener ends, also after the shell that started it is gone.
TEST(DesktopShell, AnOpenerThatFailsLaterIsSaid) {
  struct Case {
    const char* name;
    int code;
    QString message;  // empty: nothing is said
  } cases[] = {
      {"opened", 0, ""},
      {"no browser", 3,
       "No program could open \"/h/help/Duzev.html\": no program on this computer opens it (no browser or viewer "
       "could be started)."},
      {"the browser failed", 4, "No program could open \"/h/help/Duzev.html\": the program chosen for it failed to start."},
  };
  for (const Case& c : cases) {
    test::TempFolder folder;
    test::FakeDialogs dialogs;
    ScopedDialogs scoped(dialogs);
    const QString program = Opener(folder, c.code);
    {
      DesktopShell shell;
      shell.Program = program;
      if (!c.message.isEmpty()) dialogs.Answer(mrOk);
      EXPECT_TRUE(shell.OpenUrl("file:///h/help/Duzev.html")) << c.name;
    }
    // Until the opener has ended and been heard.
    ASSERT_TRUE(test::PumpUntil([] { return QCoreApplication::instance()->findChildren<QProcess*>().isEmpty(); }))
        << c.name;
    EXPECT_EQ(test::ReadAll(program + ".arg"), "file:///h/help/Duzev.html") << c.name;
    EXPECT_EQ(dialogs.MessageTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.name;
  }
}

// An opener that cannot be started is a refusal at once, for the caller to say; the help
// commands say it.
TEST(DesktopShell, AMissingOpenerIsARefusal) {
  test::TempFolder folder;
  DesktopShell shell;
  shell.Program = folder.File("no-such-opener");
  EXPECT_FALSE(shell.OpenDocument("/h/Readme.txt"));
  HelpLauncher help(shell);
  help.ShowHelp("/h/Duzev.chm");
  EXPECT_EQ(help.Problem(), "No program could open \"/h/help/Duzev.html\": no browser or viewer could be started.");
  RecordingShell taking;
  HelpLauncher fine(taking);
  fine.ViewReadme("/h/");
  EXPECT_EQ(fine.Problem(), "");
}

}  // namespace
}  // namespace velmora
