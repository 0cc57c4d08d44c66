#include "presentation/TransitionsForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>
#include <vector>

#include "presentation/ConductorTimings.h"

namespace velmora {

namespace {

struct KindItem {
  const char* Caption;
  TTransitions Kind;
};
// In the order the list shows them; trNone is no choice here.
constexpr KindItem kKindItems[] = {
    {"LeftRight", trLeftRight},       {"RightLeft", trRightLeft},     {"TopBottom", trTopBottom},
    {"BottomTop", trBottomTop},       {"RectangleOut", trRectOut},    {"RectangleIn", trRectIn},
    {"PaintDrop", trPaintDrop},       {"RandomPixels", trRandomPix},  {"RandomBlocks", trRandomBlocks},
    {"Fade", trFade},                 {"SpotFade", trSpotFade},       {"ZoomFade", trZoomFade},
};

}  // namespace

TTransitionsForm::TTransitionsForm(const QString& StateFolder, QWidget* Parent)
    : TPersistentDialog(StateFolder, Parent) {
  setWindowTitle("Enabled Viewer Transitions");
  auto* body = new QVBoxLayout(Body());
  CheckListBox1 = new QListWidget(Body());
  CheckListBox1->setObjectName("CheckListBox1");
  for (const KindItem& k : kKindItems) {
    auto* item = new QListWidgetItem(k.Caption, CheckListBox1);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  CheckListBox1->setMinimumHeight(CheckListBox1->sizeHintForRow(0) * 12 + 8);
  body->addWidget(CheckListBox1);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel("Transition Time [ms]: ", Body());
  UpDown1 = new QSpinBox(Body());
  UpDown1->setObjectName("UpDown1");
  UpDown1->setRange(500, 30000);
  UpDown1->setSingleStep(100);
  UpDown1->setValue(1000);
  UpDown1->setGroupSeparatorShown(false);
  UpDown1->setWrapping(false);
  label->setBuddy(UpDown1);
  row->addWidget(label);
  row->addWidget(UpDown1);
  row->addStretch(1);
  body->addLayout(row);
  Finish();
}

void TTransitionsForm::FormCreate() {
  for (int i = 0; i < CheckListBox1->count(); ++i)
    CheckListBox1->item(i)->setData(Qt::UserRole, int(kKindItems[i].Kind));
}

void TTransitionsForm::SetEnabledKinds(TTransitionSet Set) {
  for (int i = 0; i < CheckListBox1->count(); ++i) {
    QListWidgetItem* item = CheckListBox1->item(i);
    item->setCheckState(Set.Contains(TTransitions(item->data(Qt::UserRole).toInt())) ? Qt::Checked : Qt::Unchecked);
  }
}

TTransitionSet TTransitionsForm::EnabledKinds() const {
  std::vector<int> kinds;
  for (int i = 0; i < CheckListBox1->count(); ++i) {
    const QListWidgetItem* item = CheckListBox1->item(i);
    if (item->checkState() == Qt::Checked) kinds.push_back(item->data(Qt::UserRole).toInt());
  }
  return TransitionSetOfKinds(kinds);
}

}  // namespace velmora
