#include "dialogs/EnterEdit.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace velmora {
namespace {

void Press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QCoreApplication::sendEvent(w, &press);
}

TEST(EnterEdit, EnterIsReportedAndBreaksNoLine) {
  struct Case {
    const char* name;
    int key;
  } cases[] = {{"Return", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}};
  for (const auto& c : cases) {
    QDialog dialog;
    auto* edit = new TEnterEdit(&dialog);
    auto* ok = new QPushButton("OK", &dialog);
    ok->setDefault(true);
    int accepted = 0;
    QObject::connect(&dialog, &QDialog::accepted, [&] { ++accepted; });
    int entered = 0;
    QObject::connect(edit, &TEnterEdit::OnEnterKey, [&] { ++entered; });
    edit->setPlainText("line");
    edit->moveCursor(QTextCursor::End);
    Press(edit, c.key, Qt::NoModifier, "\r");
    EXPECT_EQ(entered, 1) << c.name;
    EXPECT_EQ(edit->toPlainText(), "line") << c.name;
    EXPECT_EQ(accepted, 0) << c.name << ": the dialog's default button is not pressed";
  }
}

TEST(EnterEdit, OtherKeysTypeAsUsual) {
  TEnterEdit edit;
  int entered = 0;
  QObject::connect(&edit, &TEnterEdit::OnEnterKey, [&] { ++entered; });
  Press(&edit, Qt::Key_A, Qt::NoModifier, "a");
  Press(&edit, Qt::Key_B, Qt::ShiftModifier, "B");
  Press(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.toPlainText(), "a");
  EXPECT_EQ(entered, 0);
}

}  // namespace
}  // namespace velmora
