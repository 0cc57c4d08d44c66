#include "platform/MailClient.h"

#include <QProcess>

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

bool XdgMailClient::Send(const MailMessage& Message) {
  const QStringList args = XdgEmailArguments(Message);
  if (args.isEmpty()) return false;
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start("xdg-email", args);
  if (!process.waitForStarted(5000)) return false;
  // xdg-email returns once the mail program has the message; a mail program that keeps
  // it open past this wait has taken it.
  if (!process.waitForFinished(15000)) return process.state() == QProcess::Running;
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace velmora
