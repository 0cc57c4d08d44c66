#pragma once
// TAbortDialog "Printing": shows how far a print job is and lets the user stop it. The job
// runs in the GUI thread; the dialog's events are processed between bands, so Cancel is
// seen without a second thread.
#include <QDialog>

class QPushButton;

namespace velmora {

class TAbortDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TAbortDialog(QWidget* Parent = nullptr);

  // 0 while printing, -1 once Cancel was pressed.
  int Cancelled = 0;
  QPushButton* btnCancel = nullptr;

  void btnCancelClick();
  // Handles the events waiting for the dialog (a Cancel click among them).
  void ProcessMessages();
};

// The dialog with that caption, shown over Owner and owned by the caller (FreeAbortDialog).
TAbortDialog* CreateAbortDialog(QWidget* Owner, const QString& Caption);
void SetAbortDialogCaption(TAbortDialog* Dialog, const QString& Caption);
bool AbortDialogCancelled(TAbortDialog* Dialog);
void FreeAbortDialog(TAbortDialog* Dialog);

}  // namespace velmora
