#include "dialogs/EmailU.h"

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

TEST(EmailForm, AFailureIsSaid) {
  RecordingMailClient mail;
  mail.Result = false;
  test::FakeDialogs dialogs;
  dialogs.Answer(mrOk);
  TEmailForm d({}, &mail, &dialogs);
  d.SetAttachments({"/p/a.jpg"}, "1 KB");
  d.accept();
  EXPECT_EQ(dialogs.MessageTexts(),
            QStringList{"E-mail failed. By experience, this works reliably only if you have either Outlook "
                        "Express or Outlook set up to handle your e-mail."});
}

}  // namespace
}  // namespace velmora
