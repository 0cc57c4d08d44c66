#pragma once
// TEnterEdit: a multi-line edit that hands the Enter key to its owner instead of starting a
// new line, for text fields where Enter means "done".
#include <QPlainTextEdit>

namespace velmora {

class TEnterEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TEnterEdit(QWidget* Parent = nullptr);

 signals:
  void OnEnterKey();

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
};

}  // namespace velmora
