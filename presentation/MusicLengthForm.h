#pragma once
// TMusicLengthForm ("Music fit options"): how the conductor fits show times to the music,
// keeping the music's start pages or letting them move, and the pause between two musics.
#include "dialogs/PersistentDialogU.h"

class QRadioButton;
class QSpinBox;

namespace velmora {

class TMusicLengthForm : public TPersistentDialog {
  Q_OBJECT
 public:
  explicit TMusicLengthForm(const QString& StateFolder = {}, QWidget* Parent = nullptr);

  bool AllowChange() const;
  int Pause() const;

  QRadioButton* RadioButton1 = nullptr;  // "Keep music start pages"
  QRadioButton* RadioButton2 = nullptr;  // "Allow change of music start pages"
  QSpinBox* SpinEdit1 = nullptr;         // pause in ms
};

}  // namespace velmora
