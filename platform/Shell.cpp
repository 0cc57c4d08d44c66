#include "platform/Shell.h"

#include <QCoreApplication>
#include <QProcess>
#include <QUrl>

#include "platform/Dialogs.h"

namespace velmora {

bool DesktopShell::OpenDocument(const QString& Path) { return Launch(Path, Path); }

bool DesktopShell::OpenUrl(const QString& Url) {
  const QUrl url(Url);
  return Launch(Url, url.isLocalFile() ? url.toLocalFile() : Url);
}

bool DesktopShell::Launch(const QString& Target, const QString& Shown) {
  // Owned by the application, not by this object: a dialog with its own shell may close
  // while the browser is still being looked for, and the answer must still be heard.
  auto* process = new QProcess(QCoreApplication::instance());
  process->setProgram(Program);
  process->setArguments({Target});
  // A browser started in the foreground inherits these: nothing of it piles up here.
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  process->start();
  if (!process->waitForStarted()) {
    delete process;
    return false;
  }
  QObject::connect(process, &QProcess::finished, process, [process, Shown](int Code, QProcess::ExitStatus Status) {
    process->deleteLater();
    if (Status == QProcess::NormalExit && Code == 0) return;
    CurrentDialogs().MessageDlg(OpenFailureText(Shown, Status == QProcess::NormalExit ? Code : -1), mtError, mbOK);
  });
  return true;
}

QString OpenFailureText(const QString& Shown, int ExitCode) {
  // xdg-open's exit codes (xdg-utils).
  QString why;
  switch (ExitCode) {
    case 1: why = QStringLiteral("the request was not understood"); break;
    case 2: why = QStringLiteral("the file does not exist"); break;
    case 3: why = QStringLiteral("no program on this computer opens it (no browser or viewer could be started)"); break;
    case 4: why = QStringLiteral("the program chosen for it failed to start"); break;
    case -1: why = QStringLiteral("xdg-open stopped unexpectedly"); break;
    default: why = QStringLiteral("xdg-open ended with code %1").arg(ExitCode); break;
  }
  return QStringLiteral("No program could open \"%1\": %2.").arg(Shown, why);
}

}  // namespace velmora
