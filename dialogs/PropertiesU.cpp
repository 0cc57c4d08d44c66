#include "dialogs/PropertiesU.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace velmora {

TDescriptionForm::TDescriptionForm(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle("Description");
  setWindowFlag(Qt::Tool);
  setSizeGripEnabled(true);
  QFont f("Arial");
  f.setPixelSize(14);
  setFont(f);
  auto* layout = new QVBoxLayout(this);
  MainMenu1 = new QMenuBar(this);
  layout->setMenuBar(MainMenu1);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  layout->addWidget(Memo1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OKButton = new QPushButton("OK", this);
  OKButton->setDefault(true);
  CancelButton = new QPushButton("Cancel", this);
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  QMenu* edit = MainMenu1->addMenu("&Edit");
  auto add = [&](const QString& caption, const QKeySequence& key, auto handler) {
    QAction* a = edit->addAction(caption);
    a->setShortcut(key);
    // The memo keeps its own keys while it has the focus; the menu's keys are for the rest.
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  add("Copy", QKeySequence("Ctrl+C"), [this] { Memo1->copy(); });
  add("Cut", QKeySequence("Ctrl+X"), [this] { Memo1->cut(); });
  // Del with nothing selected still deletes the character after the cursor.
  add("Delete", QKeySequence(Qt::Key_Delete), [this] {
    QTextCursor c = Memo1->textCursor();
    c.deleteChar();
    Memo1->setTextCursor(c);
  });
  add("Paste", QKeySequence("Ctrl+V"), [this] { Memo1->paste(); });
  add("Select All", QKeySequence(), [this] { Memo1->selectAll(); });
  add("Undo", QKeySequence("Alt+Backspace"), [this] { Memo1->undo(); });
  edit->addSeparator();
  add("Accept and exit", QKeySequence(Qt::Key_Escape), [this] { accept(); });

  connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { changed_ = true; });
  resize(420, 260);
}

void TDescriptionForm::SetText(const QString& Text) {
  Memo1->setPlainText(Text);
  changed_ = false;
}

QString TDescriptionForm::Text() const { return Memo1->toPlainText(); }

}  // namespace velmora
