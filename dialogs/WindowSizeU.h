#pragma once
// TWindowSizeForm: the page size of the album window, with an optional locked aspect.
//
// The arithmetic is kept apart from the controls so it can be checked by itself.
#include <QSize>
#include <optional>

#include "dialogs/PersistentDialogU.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace velmora {

// The aspect of the two aspect texts: first / second. A text that is not a positive
// number counts as 4 (first) or 3 (second), so a zero never divides.
double WindowAspect(const QString& First, const QString& Second);

// The page size after the aspect changed from OldAspect to NewAspect: a wider aspect
// keeps a width of more than half the screen and fits the height to it, else keeps the
// height; a narrower one keeps a height of more than half the screen, else the width.
// A recomputed side of 0 or less leaves the size as it was.
QSize SizeForAspectChange(QSize Current, double OldAspect, double NewAspect, QSize Screen);
// Height := width / aspect, width := height x aspect, to the nearest integer; none for a
// result of 0 or less (or no number at all).
std::optional<int> HeightForWidth(int Width, double Aspect);
std::optional<int> WidthForHeight(int Height, double Aspect);

class TWindowSizeForm : public TPersistentDialog {
  Q_OBJECT
 public:
  // Screen: the screen whose half decides which side an aspect change keeps.
  explicit TWindowSizeForm(QSize Screen, const QString& StateFolder = {}, QWidget* Parent = nullptr);

  QSpinBox* SpinEdit1 = nullptr;  // width
  QSpinBox* SpinEdit2 = nullptr;  // height
  QCheckBox* CheckBox1 = nullptr;  // lock aspect ratio
  QLineEdit* Edit3 = nullptr;      // aspect, first number
  QLineEdit* Edit4 = nullptr;      // aspect, second number
  QCheckBox* CheckBox2 = nullptr;  // keep aspect ratio on any resize

  double Aspect() const { return aspect_; }

 protected:
  void FormCreate() override;

 private:
  void AspectChanged();
  void WidthChanged();
  void HeightChanged();
  void LockChanged();
  void SetSize(QSize Size);

  QSize screen_;
  double aspect_ = 4.0 / 3.0;
  // Set while one field's change handler writes the other field.
  bool updating_ = false;
};

}  // namespace velmora
