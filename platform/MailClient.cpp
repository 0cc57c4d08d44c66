#include "platform/MailClient.h"

#include <QProcess>
#include <QTemporaryFile>

namespace velmora {

QStringList XdgEmailArguments(const MailMessage& Message) {
  // xdg-email takes anything after its options as an address or a mailto: link; a
  // recipient beginning with "-" would be taken for an option instead.
  const QString to = Message.Recipient.trimmed();
  if (to.startsWith('-')) return {};
  QStringList args{"--utf8"};
  if (!Message.Subject.isEmpty()) args << "--subject" << Message.Subject;
  for (const QString& file : Message.Attachments) args << "--attach" << file;
  if (!to.isEmpty()) args << to;
  return args;
}

MailResult XdgMailClient::Send(const MailMessage& Message) {
  const QString program = QStringLiteral("\"%1\"").arg(Program);
  const QStringList args = XdgEmailArguments(Message);
  if (args.isEmpty())
    return {false, QStringLiteral("the recipient \"%1\" would be read by %2 as an option")
                       .arg(Message.Recipient.trimmed(), program)};
  // Its complaints are the answer shown to the user. They go to a file, not a pipe: a mail
  // program it starts inherits the channel and may outlive this call, and a pipe closed
  // under it would end it on its next message. What is printed on the output goes to ours.
  QTemporaryFile complaints;
  if (!complaints.open()) return {false, QStringLiteral("no temporary file for %1: %2").arg(program, complaints.errorString())};
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
  process.setStandardErrorFile(complaints.fileName());
  process.start(Program, args);
  if (!process.waitForStarted(5000))
    return {false, QStringLiteral("%1 could not be started: %2").arg(program, process.errorString())};
  // xdg-email returns once the mail program has the message; a mail program that keeps
  // it open past this wait has taken it.
  if (!process.waitForFinished(15000)) {
    if (process.state() == QProcess::Running) return {true, {}};
    return {false, QStringLiteral("%1 failed: %2").arg(program, process.errorString())};
  }
  if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {true, {}};
  // xdg-email lists every helper it tried before its verdict; the verdict is its last line.
  const QStringList lines = QString::fromLocal8Bit(complaints.read(64 * 1024)).split('\n', Qt::SkipEmptyParts);
  const QString answer = lines.isEmpty() ? QString() : lines.last().trimmed().left(500);
  QString problem = process.exitStatus() == QProcess::NormalExit
                        ? QStringLiteral("%1 ended with exit code %2").arg(program).arg(process.exitCode())
                        : QStringLiteral("%1 crashed").arg(program);
  if (!answer.isEmpty()) problem += QStringLiteral(", answering: ") + answer;
  return {false, problem};
}

}  // namespace velmora
