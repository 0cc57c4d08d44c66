#pragma once
// TClipBoardForm: whether "Copy to Clipboard" takes the picture file in its own size or the
// picture as the page shows it.
#include "dialogs/PersistentDialogU.h"

class QRadioButton;

namespace velmora {

class TClipBoardForm : public TPersistentDialog {
  Q_OBJECT
 public:
  explicit TClipBoardForm(const QString& StateFolder = {}, QWidget* Parent = nullptr);
  bool OriginalSize() const;

  QRadioButton* OriginalRB = nullptr;
  QRadioButton* ShownRB = nullptr;
};

}  // namespace velmora
