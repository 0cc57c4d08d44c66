#include "export/ImagePrintU.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velmora {

double ImageWidthForItem(int Index) {
  switch (Index) {
    case 0: return 4.5;
    case 2: return 8.0;
    default: return 6.0;
  }
}

TPrintOptionsForm::TPrintOptionsForm(const QString& StateFolder, QWidget* Parent)
    : TPersistentDialog(StateFolder, Parent) {
  setObjectName("PrintOptionsForm");
  setWindowTitle("Print Options");
  auto* layout = new QVBoxLayout(Body());
  layout->setContentsMargins(0, 0, 0, 0);
  RadioGroup1 = new QGroupBox("Image Width (inches)", Body());
  RadioGroup1->setObjectName("RadioGroup1");
  auto* items = new QVBoxLayout(RadioGroup1);
  const char* const captions[] = {"4.5\"", "6\"", "8\""};
  for (int i = 0; i < 3; ++i) {
    auto* item = new QRadioButton(captions[i], RadioGroup1);
    item->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
    items->addWidget(item);
    RadioGroup1Items[size_t(i)] = item;
  }
  RadioGroup1Items[1]->setChecked(true);
  layout->addWidget(RadioGroup1);
  CheckBox1 = new QCheckBox("Print Description", Body());
  CheckBox1->setObjectName("CheckBox1");
  layout->addWidget(CheckBox1);
  Finish();
}

int TPrintOptionsForm::ItemIndex() const {
  for (int i = 0; i < 3; ++i)
    if (RadioGroup1Items[size_t(i)]->isChecked()) return i;
  return -1;
}

void TPrintOptionsForm::SetItemIndex(int Index) {
  if (Index >= 0 && Index < 3) RadioGroup1Items[size_t(Index)]->setChecked(true);
}

double TPrintOptionsForm::ImageWidthInches() const { return ImageWidthForItem(ItemIndex()); }

}  // namespace velmora
