#include "platform/MailClient.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <memory>

#include "platform/ProgramWait.h"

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

namespace {

// What the ended run of Program says: sent, or why not.
MailResult Verdict(QProcess& Process, QTemporaryFile& Complaints, const QString& Program) {
  if (Process.error() == QProcess::FailedToStart)
    return {false, QStringLiteral("%1 could not be started: %2").arg(Program, Process.errorString())};
  if (Process.exitStatus() == QProcess::NormalExit && Process.exitCode() == 0) return {true, {}};
  // xdg-email lists every helper it tried before its verdict; the verdict is its last line.
  Complaints.seek(0);
  const QStringList lines = QString::fromLocal8Bit(Complaints.read(64 * 1024)).split('\n', Qt::SkipEmptyParts);
  const QString answer = lines.isEmpty() ? QString() : lines.last().trimmed().left(500);
  QString problem = Process.exitStatus() == QProcess::NormalExit
                        ? QStringLiteral("%1 ended with exit code %2").arg(Program).arg(Process.exitCode())
                        : QStringLiteral("%1 crashed").arg(Program);
  if (!answer.isEmpty()) problem += QStringLiteral(", answering: ") + answer;
  return {false, problem};
}

}  // namespace

MailResult XdgMailClient::Send(const MailMessage& Message) {
  const QString program = QStringLiteral("\"%1\"").arg(Program);
  const QStringList args = XdgEmailArguments(Message);
  if (args.isEmpty())
    return {false, QStringLiteral("the recipient \"%1\" would be read by %2 as an option")
                       .arg(Message.Recipient.trimmed(), program)};
  // Its complaints are the answer shown to the user. They go to a file, not a pipe: a mail
  // program it starts inherits the channel and may outlive this call, and a pipe closed
  // under it would end it on its next message. What is printed on the output goes to ours.
  auto complaints = std::make_unique<QTemporaryFile>();
  if (!complaints->open())
    return {false, QStringLiteral("no temporary file for %1: %2").arg(program, complaints->errorString())};
  auto process = std::make_unique<QProcess>();
  process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
  process->setStandardErrorFile(complaints->fileName());
  process->start(Program, args);
  // xdg-email returns once the mail program has the message.
  if (WaitForProgram(*process, PatienceMs)) return Verdict(*process, *complaints, program);
  // Still at it (a mail program it runs in the foreground): the window goes on, and the
  // run is watched until it ends, so that a failure is still told.
  auto* watch = new QObject(QCoreApplication::instance());
  QProcess* running = process.release();
  QTemporaryFile* said = complaints.release();
  running->setParent(watch);
  said->setParent(watch);
  const auto late = LateFailure;
  QObject::connect(running, &QProcess::finished, watch, [watch, running, said, program, late] {
    const MailResult r = Verdict(*running, *said, program);
    if (!r.Sent && late) late(r.Problem);
    watch->deleteLater();
  });
  return {false, {}, true};
}

}  // namespace velmora
