#pragma once
// TDescriptionForm: a picture's description edited in a sizeable tool window with an
// edit menu; Esc accepts, as the menu's "Accept and exit" says.
#include <QDialog>

class QMenuBar;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class TDescriptionForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDescriptionForm(QWidget* Parent = nullptr);

  // Whether the memo changed since the dialog was made (or SetText).
  bool Changed() const { return changed_; }
  // Sets the text without counting it as a change.
  void SetText(const QString& Text);
  QString Text() const;

  QPlainTextEdit* Memo1 = nullptr;
  QMenuBar* MainMenu1 = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  bool changed_ = false;
};

}  // namespace velmora
