#pragma once
// TPrintOptionsForm "Print Options": the printed width of a picture and whether its
// description is printed under it.
#include <array>

#include "dialogs/PersistentDialogU.h"

class QCheckBox;
class QGroupBox;
class QRadioButton;

namespace velmora {

class TPrintOptionsForm : public TPersistentDialog {
  Q_OBJECT
 public:
  explicit TPrintOptionsForm(const QString& StateFolder = {}, QWidget* Parent = nullptr);

  QGroupBox* RadioGroup1 = nullptr;
  std::array<QRadioButton*, 3> RadioGroup1Items{};
  QCheckBox* CheckBox1 = nullptr;

  int ItemIndex() const;  // -1 when none is chosen
  void SetItemIndex(int Index);
  // The width of the chosen item in inches; 6 for anything else.
  double ImageWidthInches() const;
};

// The printed width in inches of RadioGroup1's item Index.
double ImageWidthForItem(int Index);

}  // namespace velmora
