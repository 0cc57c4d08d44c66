#pragma once
// TTransitionsForm ("Enabled Viewer Transitions"): the album-wide transitions of page
// changes outside conducted shows, one check item per transition kind, and their time.
#include "dialogs/PersistentDialogU.h"
#include "foundations/TransitionTypes.h"

class QListWidget;
class QSpinBox;

namespace velmora {

class TTransitionsForm : public TPersistentDialog {
  Q_OBJECT
 public:
  explicit TTransitionsForm(const QString& StateFolder = {}, QWidget* Parent = nullptr);

  // Checks exactly the items whose kind is in Set.
  void SetEnabledKinds(TTransitionSet Set);
  // The kinds of the checked items.
  TTransitionSet EnabledKinds() const;

  // The twelve kinds, each an item carrying its kind (Qt::UserRole).
  QListWidget* CheckListBox1 = nullptr;
  // Transition time in ms, 500..30000 in steps of 100.
  QSpinBox* UpDown1 = nullptr;

 protected:
  void FormCreate() override;
};

}  // namespace velmora
