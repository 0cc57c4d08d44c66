#include "export/PrnUtils.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace velmora {

TAbortDialog::TAbortDialog(QWidget* Parent) : QDialog(Parent) {
  setObjectName("AbortDialog");
  setWindowTitle("Printing");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint);
  setFixedSize(174, 98);
  btnCancel = new QPushButton("&Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry((174 - 75) / 2, 98 - 25 - 24, 75, 25);
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - QPoint(174 / 2, 98 / 2));
}

void TAbortDialog::btnCancelClick() { Cancelled = -1; }

void TAbortDialog::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

TAbortDialog* CreateAbortDialog(QWidget* Owner, const QString& Caption) {
  // A window of its own, modal to the whole application: nothing else takes input while
  // the job runs, and events still flow between bands for Cancel.
  auto* dialog = new TAbortDialog(nullptr);
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setWindowTitle(Caption);
  if (Owner) dialog->move(Owner->geometry().center() - dialog->rect().center());
  dialog->show();
  dialog->ProcessMessages();
  return dialog;
}

void SetAbortDialogCaption(TAbortDialog* Dialog, const QString& Caption) {
  if (!Dialog) return;
  Dialog->setWindowTitle(Caption);
  Dialog->ProcessMessages();
}

bool AbortDialogCancelled(TAbortDialog* Dialog) {
  if (!Dialog) return false;
  Dialog->ProcessMessages();
  return Dialog->Cancelled != 0;
}

void FreeAbortDialog(TAbortDialog* Dialog) { delete Dialog; }

}  // namespace velmora
