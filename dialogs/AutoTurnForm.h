#pragma once
// TAutoTurnForm ("Auto Show Options"): how often the auto show turns the page, in seconds
// or milliseconds, and whether it loops, draws pages at random and hides the mouse.
#include <optional>

#include "dialogs/PersistentDialogU.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace velmora {

// The dialog's answer.
struct AutoShowOptions {
  int Number = 5;
  bool Milliseconds = false;
  bool Loop = true;
  bool Random = false;
  bool HideMouse = false;
};

// The interval in milliseconds for a number in the unit; none below the unit's minimum
// (1 s, 100 ms), which AutoShowIntervalMessage names.
std::optional<int> AutoShowInterval(int Number, bool Milliseconds);
QString AutoShowIntervalMessage(bool Milliseconds);

class TAutoTurnForm : public TPersistentDialog {
  Q_OBJECT
 public:
  explicit TAutoTurnForm(const QString& StateFolder = {}, QWidget* Parent = nullptr);

  QSpinBox* UpDown1 = nullptr;  // with its edit
  QComboBox* ComboBox1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;  // Loop
  QCheckBox* CheckBox3 = nullptr;  // Random Order
  QCheckBox* CheckBox2 = nullptr;  // Hide Mouse

  AutoShowOptions Options() const;
  // Switching the unit converts the number (5 s <-> 5000 ms) and the range.
  void ComboBox1Change();
  // Refuses an interval below the unit's minimum with its message.
  void accept() override;

 protected:
  void FormCreate() override;

 private:
  int unitIndex_ = 0;
};

}  // namespace velmora
