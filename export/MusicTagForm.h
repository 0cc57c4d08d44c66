#pragma once
// TMusicTagForm ("Background Music Tag"): which HTML tag the music pages of a web album
// play their music with, "BgSound" or "Embed".
#include "dialogs/PersistentDialogU.h"

class QRadioButton;

namespace velmora {

class TMusicTagForm : public TPersistentDialog {
  Q_OBJECT
 public:
  explicit TMusicTagForm(const QString& StateFolder = {}, QWidget* Parent = nullptr);

  // The tag the album uses: the dialog shows it, whatever was chosen at its last opening.
  void SetBgSound(bool BgSound);
  bool BgSound() const;

  QRadioButton* RadioButton1 = nullptr;  // "BgSound"
  QRadioButton* RadioButton2 = nullptr;  // "Embed"
};

}  // namespace velmora
