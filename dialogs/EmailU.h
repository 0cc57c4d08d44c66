#pragma once
// TEmailForm: sends pictures as attachments through the user's mail program, with a
// recipient and a subject; the mail program shows the message before it goes.
#include <QStringList>
#include <memory>

#include "dialogs/PersistentDialogU.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace velmora {

class Dialogs;
class MailClient;

class TEmailForm : public TPersistentDialog {
  Q_OBJECT
 public:
  // Mail and Boxes: nullptr for xdg-email and the process's own dialogs.
  explicit TEmailForm(const QString& StateFolder = {}, MailClient* Mail = nullptr, Dialogs* Boxes = nullptr,
                      QWidget* Parent = nullptr);
  ~TEmailForm() override;

  // The files to attach, and the total size text shown for them.
  void SetAttachments(const QStringList& Files, const QString& SizeText);
  QStringList Attachments() const;

  // Stores the state, then sends; says so when sending failed, and closes either way.
  void accept() override;

  QLineEdit* Edit1 = nullptr;   // recipient
  QLineEdit* Edit2 = nullptr;   // subject
  QListWidget* ListBox1 = nullptr;
  QLabel* Label5 = nullptr;     // total attachment size

 private:
  std::unique_ptr<MailClient> ownMail_;
  MailClient* mail_;
  Dialogs* dialogs_;
};

}  // namespace velmora
