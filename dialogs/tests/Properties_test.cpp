#include "dialogs/PropertiesU.h"

#include <QAction>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace velmora {
namespace {

QAction* MenuAction(TDescriptionForm& d, const QString& caption) {
  for (QAction* a : d.MainMenu1->findChildren<QAction*>())
    if (a->text() == caption) return a;
  return nullptr;
}

TEST(DescriptionForm, ChangedOnlyByTheUser) {
  TDescriptionForm d;
  EXPECT_EQ(d.windowTitle(), "Description");
  EXPECT_FALSE(d.Changed());
  d.SetText("Harbour at dusk");
  EXPECT_FALSE(d.Changed());
  d.Memo1->insertPlainText("!");
  EXPECT_TRUE(d.Changed());
  EXPECT_EQ(d.Text(), "!Harbour at dusk");
}

TEST(DescriptionForm, EditMenuAndKeys) {
  struct Item {
    const char* caption;
    const char* key;
  } items[] = {{"Copy", "Ctrl+C"},  {"Cut", "Ctrl+X"},        {"Delete", "Del"},
               {"Paste", "Ctrl+V"}, {"Select All", ""},       {"Undo", "Alt+Backspace"},
               {"Accept and exit", "Esc"}};
  TDescriptionForm d;
  for (const auto& i : items) {
    QAction* a = MenuAction(d, i.caption);
    ASSERT_NE(a, nullptr) << i.caption;
    EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), i.key) << i.caption;
  }
}

TEST(DescriptionForm, EscapeAcceptsAndDeleteStillDeletes) {
  TDescriptionForm d;
  d.SetText("abc");
  QTextCursor c = d.Memo1->textCursor();
  c.setPosition(0);
  d.Memo1->setTextCursor(c);
  MenuAction(d, "Delete")->trigger();
  EXPECT_EQ(d.Text(), "bc") << "nothing selected: the character after the cursor";
  d.Memo1->selectAll();
  MenuAction(d, "Delete")->trigger();
  EXPECT_EQ(d.Text(), "");
  int result = -1;
  QObject::connect(&d, &QDialog::finished, [&](int r) { result = r; });
  MenuAction(d, "Accept and exit")->trigger();
  EXPECT_EQ(result, QDialog::Accepted);
}

}  // namespace
}  // namespace velmora
