#pragma once
// TFilePropertiesForm: where a picture file is, its type, its pixels and its size, filled
// in by the opener. A sizeable tool window with "OK" only; its size is kept like the
// option dialogs' state.
#include "dialogs/PersistentDialogU.h"

class QLabel;

namespace velmora {

class TFilePropertiesForm : public TPersistentDialog {
  Q_OBJECT
 public:
  explicit TFilePropertiesForm(const QString& StateFolder = {}, QWidget* Parent = nullptr);

  QLabel* Locationlabel = nullptr;
  QLabel* Typelabel = nullptr;
  QLabel* PixelsLabel = nullptr;
  QLabel* FilesizeLabel = nullptr;
};

}  // namespace velmora
