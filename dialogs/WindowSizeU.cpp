#include "dialogs/WindowSizeU.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <cmath>

#include "platform/Rounding.h"

namespace velmora {

namespace {

double PositiveNumber(const QString& text, double fallback) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(v) && v > 0 ? v : fallback;
}

std::optional<int> Positive(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  const int r = Round(v);
  if (r <= 0) return std::nullopt;
  return r;
}

}  // namespace

double WindowAspect(const QString& First, const QString& Second) {
  return PositiveNumber(First, 4) / PositiveNumber(Second, 3);
}

std::optional<int> HeightForWidth(int Width, double Aspect) {
  if (!(Aspect > 0)) return std::nullopt;
  return Positive(Width / Aspect);
}

std::optional<int> WidthForHeight(int Height, double Aspect) {
  if (!(Aspect > 0)) return std::nullopt;
  return Positive(Height * Aspect);
}

QSize SizeForAspectChange(QSize Current, double OldAspect, double NewAspect, QSize Screen) {
  QSize result = Current;
  const bool fromWidth = NewAspect > OldAspect ? Current.width() > Screen.width() / 2
                                               : !(Current.height() > Screen.height() / 2);
  if (fromWidth) {
    if (auto h = HeightForWidth(Current.width(), NewAspect)) result.setHeight(*h);
  } else {
    if (auto w = WidthForHeight(Current.height(), NewAspect)) result.setWidth(*w);
  }
  return result;
}

TWindowSizeForm::TWindowSizeForm(QSize Screen, const QString& StateFolder, QWidget* Parent)
    : TPersistentDialog(StateFolder, Parent), screen_(Screen) {
  setWindowTitle("Duzev Page Size");
  auto* grid = new QGridLayout(Body());
  auto spin = [this](const char* name, int value) {
    auto* s = new QSpinBox(Body());
    s->setObjectName(name);
    s->setRange(1, 5000);
    s->setValue(value);
    return s;
  };
  SpinEdit1 = spin("SpinEdit1", 640);
  SpinEdit2 = spin("SpinEdit2", 480);
  grid->addWidget(new QLabel("Width", Body()), 0, 0);
  grid->addWidget(SpinEdit1, 0, 1);
  grid->addWidget(new QLabel("Height", Body()), 1, 0);
  grid->addWidget(SpinEdit2, 1, 1);
  CheckBox1 = new QCheckBox("Lock Aspect Ratio", Body());
  CheckBox1->setObjectName("CheckBox1");
  grid->addWidget(CheckBox1, 2, 0, 1, 2);
  auto* aspect = new QHBoxLayout;
  Edit3 = new QLineEdit("4", Body());
  Edit3->setObjectName("Edit3");
  Edit4 = new QLineEdit("3", Body());
  Edit4->setObjectName("Edit4");
  for (QLineEdit* e : {Edit3, Edit4}) e->setMaximumWidth(60);
  aspect->addWidget(Edit3);
  aspect->addWidget(new QLabel(":", Body()));
  aspect->addWidget(Edit4);
  aspect->addStretch(1);
  grid->addLayout(aspect, 3, 0, 1, 2);
  CheckBox2 = new QCheckBox("Keep Aspect Ratio on any Resize", Body());
  CheckBox2->setObjectName("CheckBox2");
  grid->addWidget(CheckBox2, 4, 0, 1, 2);
  Finish();
}

void TWindowSizeForm::FormCreate() {
  aspect_ = WindowAspect(Edit3->text(), Edit4->text());
  connect(Edit3, &QLineEdit::textChanged, this, &TWindowSizeForm::AspectChanged);
  connect(Edit4, &QLineEdit::textChanged, this, &TWindowSizeForm::AspectChanged);
  connect(SpinEdit1, &QSpinBox::valueChanged, this, &TWindowSizeForm::WidthChanged);
  connect(SpinEdit2, &QSpinBox::valueChanged, this, &TWindowSizeForm::HeightChanged);
  connect(CheckBox1, &QCheckBox::toggled, this, &TWindowSizeForm::LockChanged);
}

void TWindowSizeForm::SetSize(QSize Size) {
  updating_ = true;
  SpinEdit1->setValue(Size.width());
  SpinEdit2->setValue(Size.height());
  updating_ = false;
}

void TWindowSizeForm::AspectChanged() {
  const double old = aspect_;
  aspect_ = WindowAspect(Edit3->text(), Edit4->text());
  SetSize(SizeForAspectChange({SpinEdit1->value(), SpinEdit2->value()}, old, aspect_, screen_));
}

void TWindowSizeForm::WidthChanged() {
  if (updating_ || !CheckBox1->isChecked()) return;
  if (auto h = HeightForWidth(SpinEdit1->value(), aspect_)) SetSize({SpinEdit1->value(), *h});
}

void TWindowSizeForm::HeightChanged() {
  if (updating_ || !CheckBox1->isChecked()) return;
  if (auto w = WidthForHeight(SpinEdit2->value(), aspect_)) SetSize({*w, SpinEdit2->value()});
}

void TWindowSizeForm::LockChanged() {
  // Locking fits the height to the width at once; unlocking changes nothing.
  WidthChanged();
}

}  // namespace velmora
