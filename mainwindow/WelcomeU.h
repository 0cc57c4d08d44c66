#pragma once
// TWelcomeForm: the first start's window: how to begin, and where the tutorial and the
// help are.
#include "dialogs/PersistentDialogU.h"

namespace velmora {

class TWelcomeForm : public TPersistentDialog {
  Q_OBJECT
 public:
  explicit TWelcomeForm(const QString& StateFolder = {}, QWidget* Parent = nullptr);
};

}  // namespace velmora
