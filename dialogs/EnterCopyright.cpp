#include "dialogs/EnterCopyright.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace velmora {

TForm8::TForm8(const QString& StateFolder, QWidget* Parent) : TPersistentDialog(StateFolder, Parent) {
  setWindowTitle("Copyright Info");
  auto* body = new QVBoxLayout(Body());
  auto* label = new QLabel("Copyright by (enter Name)", Body());
  Edit1 = new QLineEdit(Body());
  Edit1->setObjectName("Edit1");
  Edit1->setMinimumWidth(260);
  label->setBuddy(Edit1);
  CheckBox1 = new QCheckBox("Show", Body());
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setChecked(true);
  body->addWidget(label);
  body->addWidget(Edit1);
  body->addWidget(CheckBox1);
  Finish();
}

}  // namespace velmora
