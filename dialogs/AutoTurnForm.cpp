#include "dialogs/AutoTurnForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>

namespace velmora {

std::optional<int> AutoShowInterval(int Number, bool Milliseconds) {
  if (Milliseconds) return Number >= 100 ? std::optional<int>(Number) : std::nullopt;
  // Beyond this the milliseconds would not fit the timer.
  if (Number < 1 || Number > 2000000) return std::nullopt;
  return Number * 1000;
}

QString AutoShowIntervalMessage(bool Milliseconds) {
  return Milliseconds ? QStringLiteral("The next page comes after at least 100 milliseconds.")
                      : QStringLiteral("The next page comes after at least 1 second.");
}

TAutoTurnForm::TAutoTurnForm(const QString& StateFolder, QWidget* Parent) : TPersistentDialog(StateFolder, Parent) {
  setWindowTitle("Auto Show Options");
  auto* grid = new QGridLayout(Body());
  grid->addWidget(new QLabel("Next page after", Body()), 0, 0);
  UpDown1 = new QSpinBox(Body());
  UpDown1->setObjectName("UpDown1");
  // Wide while the stored state comes back; FormCreate narrows it to the stored unit's.
  UpDown1->setRange(1, 20000);
  UpDown1->setValue(5);
  UpDown1->setGroupSeparatorShown(false);
  grid->addWidget(UpDown1, 0, 1);
  ComboBox1 = new QComboBox(Body());
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->addItems({"Seconds", "Milliseconds"});
  grid->addWidget(ComboBox1, 0, 2);
  CheckBox1 = new QCheckBox("Loop", Body());
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setChecked(true);
  CheckBox3 = new QCheckBox("Random Order", Body());
  CheckBox3->setObjectName("CheckBox3");
  CheckBox2 = new QCheckBox("Hide Mouse", Body());
  CheckBox2->setObjectName("CheckBox2");
  grid->addWidget(CheckBox1, 1, 0);
  grid->addWidget(CheckBox3, 2, 0);
  grid->addWidget(CheckBox2, 3, 0);
  grid->addWidget(new QLabel("Hit the a-key or Esc to turn off auto show", Body()), 4, 0, 1, 3);
  Finish();
}

void TAutoTurnForm::FormCreate() {
  // The restored unit decides the range the restored number lies in.
  unitIndex_ = ComboBox1->currentIndex();
  if (unitIndex_ == 1) UpDown1->setRange(100, 20000), UpDown1->setSingleStep(100);
  else UpDown1->setRange(1, 30);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
}

void TAutoTurnForm::ComboBox1Change() {
  const int index = ComboBox1->currentIndex();
  if (index == unitIndex_) return;
  const int value = UpDown1->value();
  if (index == 1) {
    UpDown1->setMaximum(20000);
    UpDown1->setSingleStep(100);
    UpDown1->setValue(value * 1000);
    UpDown1->setMinimum(100);
  } else {
    UpDown1->setMinimum(1);
    UpDown1->setSingleStep(1);
    UpDown1->setValue(value / 1000);
    UpDown1->setMaximum(20);
  }
  unitIndex_ = index;
}

AutoShowOptions TAutoTurnForm::Options() const {
  return {UpDown1->value(), ComboBox1->currentIndex() == 1, CheckBox1->isChecked(), CheckBox3->isChecked(),
          CheckBox2->isChecked()};
}

void TAutoTurnForm::accept() {
  const AutoShowOptions o = Options();
  if (!AutoShowInterval(o.Number, o.Milliseconds)) {
    QMessageBox::information(this, windowTitle(), AutoShowIntervalMessage(o.Milliseconds));
    return;
  }
  TPersistentDialog::accept();
}

}  // namespace velmora
