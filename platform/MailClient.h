#pragma once
// Handing a message with attachments to the user's mail program, which shows it for the
// user to check and send. Behind an interface, so the dialogs that send can be tested
// without starting a mail program.
#include <QString>
#include <QStringList>

namespace velmora {

struct MailMessage {
  QString Recipient;  // may be empty: the user fills it in the mail program
  QString Subject;
  QStringList Attachments;  // full paths
};

class MailClient {
 public:
  virtual ~MailClient() = default;
  // False when no mail program took the message.
  virtual bool Send(const MailMessage& Message) = 0;
};

// The arguments of xdg-email for a message, every value its own argument. Empty when the
// message cannot be passed safely (a recipient that would read as an option).
QStringList XdgEmailArguments(const MailMessage& Message);

// xdg-email from the desktop's utilities, run without a shell.
class XdgMailClient final : public MailClient {
 public:
  bool Send(const MailMessage& Message) override;
};

// Records what it was asked to send and answers Result.
class RecordingMailClient final : public MailClient {
 public:
  QList<MailMessage> Sent;
  bool Result = true;
  bool Send(const MailMessage& Message) override {
    Sent << Message;
    return Result;
  }
};

}  // namespace velmora
