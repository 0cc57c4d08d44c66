#include "presentation/MusicLengthForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velmora {

TMusicLengthForm::TMusicLengthForm(const QString& StateFolder, QWidget* Parent)
    : TPersistentDialog(StateFolder, Parent) {
  setWindowTitle("Music fit options");
  auto* body = new QVBoxLayout(Body());
  RadioButton1 = new QRadioButton("Keep music start pages", Body());
  RadioButton1->setObjectName("RadioButton1");
  RadioButton1->setChecked(true);
  RadioButton2 = new QRadioButton("Allow change of music start pages", Body());
  RadioButton2->setObjectName("RadioButton2");
  body->addWidget(RadioButton1);
  body->addWidget(RadioButton2);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel("Pause between music items [ms]: ", Body());
  SpinEdit1 = new QSpinBox(Body());
  SpinEdit1->setObjectName("SpinEdit1");
  SpinEdit1->setRange(0, 30000);
  SpinEdit1->setSingleStep(100);
  SpinEdit1->setValue(2000);
  label->setBuddy(SpinEdit1);
  row->addWidget(label);
  row->addWidget(SpinEdit1);
  row->addStretch(1);
  body->addLayout(row);
  Finish();
}

bool TMusicLengthForm::AllowChange() const { return RadioButton2->isChecked(); }
int TMusicLengthForm::Pause() const { return SpinEdit1->value(); }

}  // namespace velmora
