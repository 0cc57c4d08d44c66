#pragma once
// Handing a message with attachments to the user's mail program, which shows it for the
// user to check and send. Behind an interface, so the dialogs that send can be tested
// without starting a mail program.
#include <QString>
#include <QStringList>
#include <functional>

namespace velmora {

struct MailMessage {
  QString Recipient;  // may be empty: the user fills it in the mail program
  QString Subject;
  QStringList Attachments;  // full paths
};

// What became of a message: sent, or why not, in words that name the program tried and
// what it answered ("xdg-email" could not be started: No such file or directory).
struct MailResult {
  bool Sent = false;
  QString Problem;
  // The mail program was still at the message when the wait ended: neither sent nor
  // failed yet. A failure then comes later, through the client's LateFailure.
  bool Pending = false;
};

class MailClient {
 public:
  virtual ~MailClient() = default;
  virtual MailResult Send(const MailMessage& Message) = 0;
};

// The arguments of xdg-email for a message, every value its own argument. Empty when the
// message cannot be passed safely (a recipient that would read as an option).
QStringList XdgEmailArguments(const MailMessage& Message);

// xdg-email from the desktop's utilities (Debian's xdg-utils), run without a shell. Send
// waits for it with the window painting (see ProgramWait.h), PatienceMs at most; a program
// still running then is watched on, and its failure handed to LateFailure.
class XdgMailClient final : public MailClient {
 public:
  // The program run; another one in tests.
  QString Program = QStringLiteral("xdg-email");
  int PatienceMs = 15000;
  std::function<void(const QString& Problem)> LateFailure;
  MailResult Send(const MailMessage& Message) override;
};

// Records what it was asked to send and answers Result.
class RecordingMailClient final : public MailClient {
 public:
  QList<MailMessage> Sent;
  MailResult Result{true, {}};
  MailResult Send(const MailMessage& Message) override {
    Sent << Message;
    return Result;
  }
};

}  // namespace velmora
