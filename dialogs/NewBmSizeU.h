#pragma once
// TNewBmSizeForm: the new pixel size of a picture saved resized, typed as a width or a
// height in pixels or in percent, the other side following the picture's proportions.
//
// NewBmSize holds the arithmetic apart from the controls so it can be checked by itself.
#include <QSize>
#include <QString>

#include "dialogs/PersistentDialogU.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace velmora {

enum TSizeUnit { suPercent = 0, suPixels = 1 };

class NewBmSize {
 public:
  // Width x Height: the picture as shown (rotation applied); Shown: its size on the page.
  NewBmSize(int Width, int Height, QSize Shown, TSizeUnit Unit);

  // A typed width or height. False (the caller beeps, nothing changes) for a text that is
  // not a number, or a number that would make either side 0 or less. Otherwise the new
  // size and the other field's text change.
  bool EditWidth(const QString& Text);
  bool EditHeight(const QString& Text);
  // Shows the new size in the other unit.
  void SetUnit(TSizeUnit Unit);
  // The size on the page becomes the new size; false when it has a zero.
  bool AsShown();
  bool AsShownPossible() const { return shown_.width() > 0 && shown_.height() > 0; }

  QSize Current() const { return {width_, height_}; }
  QSize New() const { return new_; }
  TSizeUnit Unit() const { return unit_; }
  QString WidthText() const { return widthText_; }
  QString HeightText() const { return heightText_; }

 private:
  bool Edit(const QString& Text, bool IsWidth);
  void ShowNewSize();

  int width_;
  int height_;
  double ratio_;
  QSize shown_;
  TSizeUnit unit_;
  QSize new_;
  QString widthText_;
  QString heightText_;
};

class TNewBmSizeForm : public TPersistentDialog {
  Q_OBJECT
 public:
  TNewBmSizeForm(const QString& StateFolder, int Width, int Height, QSize Shown, TSizeUnit Unit,
                 QWidget* Parent = nullptr);

  const NewBmSize& Size() const { return size_; }
  QSize NewSize() const { return size_.New(); }

  QLineEdit* WidthEdit = nullptr;
  QLineEdit* HeightEdit = nullptr;
  QComboBox* UnitBox = nullptr;
  QLabel* CurrentLabel = nullptr;
  QLabel* NewLabel = nullptr;
  QPushButton* AsShownButton = nullptr;
  QCheckBox* ShowNewCheck = nullptr;
  QCheckBox* SharpenCheck = nullptr;
  QSpinBox* Updown1 = nullptr;

 protected:
  void FormCreate() override;

 private:
  void Show();
  void WidthEdited();
  void HeightEdited();

  NewBmSize size_;
  TSizeUnit designUnit_;
  bool editing_ = false;
};

}  // namespace velmora
