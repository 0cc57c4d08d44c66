#include "dialogs/NewBmSizeU.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>
#include <optional>

#include "platform/Rounding.h"

namespace velmora {

namespace {

QString Dimensions(QSize s) { return QString("%1 x %2").arg(s.width()).arg(s.height()); }

std::optional<double> Number(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

NewBmSize::NewBmSize(int Width, int Height, QSize Shown, TSizeUnit Unit)
    : width_(Width), height_(Height), ratio_(Height == 0 ? double(Width) : double(Width) / Height),
      shown_(Shown), unit_(Unit), new_(Width, Height) {
  if (unit_ == suPixels) {
    widthText_ = QString::number(Width);
    heightText_ = QString::number(Height);
  } else {
    widthText_ = heightText_ = "100";
  }
}

bool NewBmSize::Edit(const QString& Text, bool IsWidth) {
  const auto v = Number(Text);
  if (!v) return false;
  QSize next;
  if (unit_ == suPixels) {
    const double typed = *v;
    const double other = IsWidth ? typed / ratio_ : typed * ratio_;
    if (!std::isfinite(other)) return false;
    next = IsWidth ? QSize(Round(typed), Round(other)) : QSize(Round(other), Round(typed));
  } else {
    next = QSize(Round(width_ * *v / 100), Round(height_ * *v / 100));
  }
  // A side of 0 or less is no picture; the size stays the last good one.
  if (next.width() <= 0 || next.height() <= 0) return false;
  new_ = next;
  if (unit_ == suPixels) {
    (IsWidth ? heightText_ : widthText_) = QString::number(IsWidth ? new_.height() : new_.width());
    (IsWidth ? widthText_ : heightText_) = Text;
  } else {
    widthText_ = heightText_ = Text;
  }
  return true;
}

bool NewBmSize::EditWidth(const QString& Text) { return Edit(Text, true); }
bool NewBmSize::EditHeight(const QString& Text) { return Edit(Text, false); }

void NewBmSize::ShowNewSize() {
  if (unit_ == suPixels) {
    widthText_ = QString::number(new_.width());
    heightText_ = QString::number(new_.height());
  } else {
    const double p = width_ == 0 ? 100.0 : double(new_.width()) / width_ * 100;
    widthText_ = heightText_ = QString::number(p, 'g', 6);
  }
}

void NewBmSize::SetUnit(TSizeUnit Unit) {
  unit_ = Unit;
  ShowNewSize();
}

bool NewBmSize::AsShown() {
  if (!AsShownPossible()) return false;
  new_ = shown_;
  ShowNewSize();
  return true;
}

TNewBmSizeForm::TNewBmSizeForm(const QString& StateFolder, int Width, int Height, QSize Shown, TSizeUnit Unit,
                               QWidget* Parent)
    : TPersistentDialog(StateFolder, Parent), size_(Width, Height, Shown, Unit), designUnit_(Unit) {
  setWindowTitle("Image Dimensions");
  auto* grid = new QGridLayout(Body());
  int row = 0;
  CurrentLabel = new QLabel(Body());
  grid->addWidget(new QLabel("Current pixel dimensions:", Body()), row, 0);
  grid->addWidget(CurrentLabel, row++, 1, 1, 2);
  WidthEdit = new QLineEdit(Body());
  HeightEdit = new QLineEdit(Body());
  UnitBox = new QComboBox(Body());
  UnitBox->setObjectName("UnitBox");
  UnitBox->addItems({"percent", "pixels"});
  grid->addWidget(new QLabel("Width", Body()), row, 0);
  grid->addWidget(WidthEdit, row, 1);
  grid->addWidget(UnitBox, row++, 2, 2, 1, Qt::AlignVCenter);
  grid->addWidget(new QLabel("Height", Body()), row, 0);
  grid->addWidget(HeightEdit, row++, 1);
  grid->addWidget(new QLabel("(Proportions are constrained)", Body()), row++, 1, 1, 2);
  NewLabel = new QLabel(Body());
  grid->addWidget(new QLabel("New pixel dimensions:", Body()), row, 0);
  grid->addWidget(NewLabel, row++, 1, 1, 2);
  AsShownButton = new QPushButton("As shown in Duzev", Body());
  grid->addWidget(AsShownButton, row++, 1, 1, 2);
  ShowNewCheck = new QCheckBox("Duzev shows new picture", Body());
  ShowNewCheck->setObjectName("ShowNewCheck");
  ShowNewCheck->setChecked(true);
  grid->addWidget(ShowNewCheck, row++, 0, 1, 3);
  SharpenCheck = new QCheckBox("Sharpen downsampled images", Body());
  SharpenCheck->setObjectName("SharpenCheck");
  grid->addWidget(SharpenCheck, row++, 0, 1, 3);
  auto* quality = new QHBoxLayout;
  Updown1 = new QSpinBox(Body());
  Updown1->setObjectName("Updown1");
  Updown1->setRange(1, 100);
  Updown1->setValue(64);
  quality->addWidget(new QLabel("Compression Quality for JPeg: ", Body()));
  quality->addWidget(Updown1);
  quality->addStretch(1);
  grid->addLayout(quality, row++, 0, 1, 3);
  Finish();
}

void TNewBmSizeForm::FormCreate() {
  // The unit and sizes belong to this picture and this opener, not to the last opening.
  UnitBox->setCurrentIndex(designUnit_);
  CurrentLabel->setText(Dimensions(size_.Current()));
  AsShownButton->setEnabled(size_.AsShownPossible());
  Show();
  connect(WidthEdit, &QLineEdit::textEdited, this, &TNewBmSizeForm::WidthEdited);
  connect(HeightEdit, &QLineEdit::textEdited, this, &TNewBmSizeForm::HeightEdited);
  connect(UnitBox, &QComboBox::currentIndexChanged, this, [this](int i) {
    size_.SetUnit(i == suPixels ? suPixels : suPercent);
    Show();
  });
  connect(AsShownButton, &QPushButton::clicked, this, [this] {
    size_.AsShown();
    Show();
  });
}

void TNewBmSizeForm::Show() {
  editing_ = true;
  if (WidthEdit->text() != size_.WidthText()) WidthEdit->setText(size_.WidthText());
  if (HeightEdit->text() != size_.HeightText()) HeightEdit->setText(size_.HeightText());
  NewLabel->setText(Dimensions(size_.New()));
  editing_ = false;
}

void TNewBmSizeForm::WidthEdited() {
  if (editing_) return;
  if (!size_.EditWidth(WidthEdit->text())) {
    QApplication::beep();
    return;
  }
  Show();
}

void TNewBmSizeForm::HeightEdited() {
  if (editing_) return;
  if (!size_.EditHeight(HeightEdit->text())) {
    QApplication::beep();
    return;
  }
  Show();
}

}  // namespace velmora
