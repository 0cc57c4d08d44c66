#include "dialogs/EmailU.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

#include "platform/MailClient.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

TEST(EmailForm, OkHandsTheMessageToTheMailProgram) {
  test::TempFolder folder;
  RecordingMailClient mail;
  test::FakeDialogs dialogs;
  TEmailForm d(folder.Path(), &mail, &dialogs);
  EXPECT_EQ(d.windowTitle(), "Send Images via Email");
  d.SetAttachments({"/p/b.jpg", "/p/a b.jpg"}, "12 KB");
  EXPECT_EQ(d.Label5->text(), "12 KB");
  d.Edit1->setText("anna@example.org");
  d.Edit2->setText("Holiday");
  d.accept();
  ASSERT_EQ(mail.Sent.size(), 1);
  EXPECT_EQ(mail.Sent[0].Recipient, "anna@example.org");
  EXPECT_EQ(mail.Sent[0].Subject, "Holiday");
  EXPECT_EQ(mail.Sent[0].Attachments, (QStringList{"/p/b.jpg", "/p/a b.jpg"}));
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

// The note says what happens on this desktop, not on another system.
TEST(EmailForm, TheNoteSpeaksOfThisDesktop) {
  test::TempFolder folder;
  RecordingMailClient mail;
  TEmailForm d(folder.Path(), &mail);
  QStringList texts;
  for (const QLabel* label : d.findChildren<QLabel*>()) texts << label->text();
  const QString all = texts.join('\n');
  EXPECT_FALSE(all.contains("Outlook")) << all.toStdString();
  EXPECT_TRUE(all.contains("xdg-email")) << all.toStdString();
  EXPECT_TRUE(all.contains("'Copy image file names to clipboard'")) << "the menu item's own name";
}

TEST(EmailForm, AFailureIsSaid) {
  RecordingMailClient mail;
  mail.Result = {false, "\"xdg-email\" could not be started: No such file or directory"};
  test::FakeDialogs dialogs;
  dialogs.Answer(mrOk);
  TEmailForm d({}, &mail, &dialogs);
  d.SetAttachments({"/p/a.jpg"}, "1 KB");
  d.accept();
  EXPECT_EQ(dialogs.MessageTexts(),
            QStringList{"E-mail failed: \"xdg-email\" could not be started: No such file or directory."});
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

// Notes whether the dialog's state was on disk when the message went out.
class StateCheckingMailClient final : public MailClient {
 public:
  explicit StateCheckingMailClient(QString stateFile) : stateFile_(std::move(stateFile)) {}
  int Sends = 0;
  bool StateWasStored = false;
  MailResult Send(const MailMessage&) override {
    ++Sends;
    StateWasStored = QFile::exists(stateFile_);
    return {true, {}};
  }

 private:
  QString stateFile_;
};

TEST(EmailForm, OkStoresTheStateFirstAndSendsOnceWhateverTheFieldsHold) {
  struct Case {
    const char* name;
    QString recipient;
    QString subject;
  } cases[] = {
      {"plain fields", "anna@example.org", "Holiday"},
      {"a subject pasted with a line break", "anna@example.org", "Holiday\nPart two"},
      {"a recipient pasted with a line break", "anna@example.org\r\n", "Holiday"},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    StateCheckingMailClient mail(folder.File("TEmailForm.dfm"));
    test::FakeDialogs dialogs;
    {
      TEmailForm d(folder.Path(), &mail, &dialogs);
      d.SetAttachments({"/p/a.jpg"}, "1 KB");
      d.Edit1->setText(c.recipient);
      d.Edit2->setText(c.subject);
      ASSERT_NO_THROW(d.accept()) << c.name;
      EXPECT_EQ(d.result(), QDialog::Accepted) << c.name;
    }
    EXPECT_EQ(mail.Sends, 1) << c.name;
    EXPECT_TRUE(mail.StateWasStored) << c.name;
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << c.name;
    TEmailForm again(folder.Path(), &mail, &dialogs);
    EXPECT_EQ(again.Edit2->text().simplified(), QString(c.subject).simplified()) << c.name;
  }
}

}  // namespace
}  // namespace velmora
