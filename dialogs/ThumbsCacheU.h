#pragma once
// TThumbsCacheForm: the size limit of the album thumbnail store and whether thumbnails are
// kept in a folder of their own between runs.
#include "dialogs/PersistentDialogU.h"

class QCheckBox;
class QSpinBox;

namespace velmora {

class TThumbsCacheForm : public TPersistentDialog {
  Q_OBJECT
 public:
  explicit TThumbsCacheForm(const QString& StateFolder = {}, QWidget* Parent = nullptr);

  QSpinBox* SpinEdit1 = nullptr;   // size limit in MB
  QCheckBox* CheckBox1 = nullptr;  // keep thumbnails permanently in a folder
};

}  // namespace velmora
