#include "dialogs/EnterEdit.h"

#include <QKeyEvent>

namespace velmora {

TEnterEdit::TEnterEdit(QWidget* Parent) : QPlainTextEdit(Parent) {}

void TEnterEdit::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    // Swallowed here, so it neither breaks the line nor presses a dialog's default button.
    Event->accept();
    emit OnEnterKey();
    return;
  }
  QPlainTextEdit::keyPressEvent(Event);
}

}  // namespace velmora
