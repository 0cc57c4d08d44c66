#include "dialogs/SizeU.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

namespace velmora {

TSizeForm::TSizeForm(const QString& StateFolder, QWidget* Parent) : TPersistentDialog(StateFolder, Parent) {
  setWindowTitle("Size of Images");
  auto* row = new QHBoxLayout(Body());
  auto* label = Label1 = new QLabel("Width", Body());
  label->setObjectName("Label1");
  SpinEdit1 = new QSpinBox(Body());
  SpinEdit1->setObjectName("SpinEdit1");
  SpinEdit1->setRange(20, 2000);
  SpinEdit1->setSingleStep(10);
  SpinEdit1->setValue(640);
  label->setBuddy(SpinEdit1);
  row->addWidget(label);
  row->addWidget(SpinEdit1);
  row->addWidget(new QLabel("(Pixels)", Body()));
  row->addStretch(1);
  Finish();
}

}  // namespace velmora
