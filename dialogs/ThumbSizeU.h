#pragma once
// TThumbSizeForm: the album's thumbnail size and whether thumbnails are made the slow,
// pretty way. Opens in the middle of the desktop.
#include "dialogs/PersistentDialogU.h"

class QCheckBox;
class QSpinBox;

namespace velmora {

class TThumbSizeForm : public TPersistentDialog {
  Q_OBJECT
 public:
  explicit TThumbSizeForm(const QString& StateFolder = {}, QWidget* Parent = nullptr);

  QSpinBox* Updown1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
};

}  // namespace velmora
