#pragma once
// TSizeForm: a width in pixels for pictures made smaller.
#include "dialogs/PersistentDialogU.h"

class QLabel;
class QSpinBox;

namespace velmora {

class TSizeForm : public TPersistentDialog {
  Q_OBJECT
 public:
  explicit TSizeForm(const QString& StateFolder = {}, QWidget* Parent = nullptr);

  QLabel* Label1 = nullptr;  // what is sized: "Width" or "Height"
  QSpinBox* SpinEdit1 = nullptr;
};

}  // namespace velmora
