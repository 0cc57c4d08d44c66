#include "dialogs/EmailU.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "platform/Dialogs.h"
#include "platform/MailClient.h"
#include "platform/ScreenInfo.h"

namespace velmora {

namespace {

void ReportMailFailure(Dialogs& Boxes, const QString& Problem) {
  QString text = "E-mail failed: " + Problem;
  if (!text.endsWith('.')) text += '.';
  Boxes.MessageDlg(text, mtError, mbOK);
}

}  // namespace

TEmailForm::TEmailForm(const QString& StateFolder, MailClient* Mail, Dialogs* Boxes, QWidget* Parent)
    : TPersistentDialog(StateFolder, Parent), mail_(Mail), dialogs_(Boxes ? Boxes : &CurrentDialogs()) {
  if (!mail_) {
    auto own = std::make_unique<XdgMailClient>();
    // The mail program may answer after this dialog has gone: its failure is still told.
    own->LateFailure = [boxes = dialogs_](const QString& Problem) { ReportMailFailure(*boxes, Problem); };
    ownMail_ = std::move(own);
    mail_ = ownMail_.get();
  }
  setWindowTitle("Send Images via Email");
  auto* grid = new QGridLayout(Body());
  Edit1 = new QLineEdit(Body());
  Edit1->setObjectName("Edit1");
  Edit2 = new QLineEdit(Body());
  Edit2->setObjectName("Edit2");
  grid->addWidget(new QLabel("Recipient: ", Body()), 0, 0);
  grid->addWidget(Edit1, 0, 1);
  grid->addWidget(new QLabel("Subject:", Body()), 1, 0);
  grid->addWidget(Edit2, 1, 1);
  grid->addWidget(new QLabel("List of attached image files: ", Body()), 2, 0, 1, 2);
  // The list belongs to this sending, not to the dialog's kept state: no object name.
  ListBox1 = new QListWidget(Body());
  ListBox1->setMinimumHeight(120);
  grid->addWidget(ListBox1, 3, 0, 1, 2);
  Label5 = new QLabel(Body());
  grid->addWidget(new QLabel("Total Attachment Size: ", Body()), 4, 0);
  grid->addWidget(Label5, 4, 1);
  auto* note = new QLabel(
      "Note: The message opens in your desktop's e-mail program (through xdg-email), where you check and send "
      "it. Some e-mail programs, web mail in particular, take no attachments this way: then use the menu item "
      "'Copy image file names to clipboard' and attach the files in your e-mail program.",
      Body());
  note->setWordWrap(true);
  grid->addWidget(note, 5, 0, 1, 2);
  Body()->setMinimumWidth(460);
  Finish();
  const QRect work = QtScreenInfo().WorkArea();
  move(work.center() - QPoint(width() / 2, height() / 2));
}

TEmailForm::~TEmailForm() = default;

void TEmailForm::SetAttachments(const QStringList& Files, const QString& SizeText) {
  ListBox1->clear();
  ListBox1->addItems(Files);
  Label5->setText(SizeText);
}

QStringList TEmailForm::Attachments() const {
  QStringList files;
  for (int i = 0; i < ListBox1->count(); ++i) files << ListBox1->item(i)->text();
  return files;
}

void TEmailForm::accept() {
  // The state is stored before anything is sent: should storing or sending go wrong, this
  // OK has still happened once, and a second OK would send the message a second time.
  SaveState();
  const MailResult result = mail_->Send({Edit1->text(), Edit2->text(), Attachments()});
  if (!result.Sent && !result.Pending) ReportMailFailure(*dialogs_, result.Problem);
  QDialog::accept();
}

}  // namespace velmora
