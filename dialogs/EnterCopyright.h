#pragma once
// TForm8: the copyright name put under the selected pictures and whether it is shown.
#include "dialogs/PersistentDialogU.h"

class QCheckBox;
class QLineEdit;

namespace velmora {

class TForm8 : public TPersistentDialog {
  Q_OBJECT
 public:
  explicit TForm8(const QString& StateFolder = {}, QWidget* Parent = nullptr);

  QLineEdit* Edit1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
};

}  // namespace velmora
