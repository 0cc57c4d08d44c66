#pragma once
// TFrameForm "Frame Options": the frame drawn around the album's pictures (a border in a
// colour, a drop shadow, or none) and its width in tenths of a percent of the picture's
// height, with a preview of a sample picture on the album's background.
//
// The background comes in as values (the main window's background picture and window
// colour), so the dialog never reaches back into the window.
#include "dialogs/PersistentDialogU.h"
#include "platform/Bitmap.h"
#include "platform/Colors.h"

class QRadioButton;
class QSpinBox;

namespace velmora {

class TColorDialog;
class TColorPickGroupButton;
class TFocussedImage;
class TPictureBorder;

class TFrameForm : public TPersistentDialog {
  Q_OBJECT

 public:
  static constexpr int kMinBorderWidth = 1;
  static constexpr int kMaxBorderWidth = 500;
  static constexpr int kDefaultBorderWidth = 24;
  // The sample picture of the preview.
  static constexpr int kSampleWidth = 120;
  static constexpr int kSampleHeight = 90;

  // Background: the album's background picture (empty: none, the window colour shows).
  TFrameForm(const QString& stateFolder, const TBitmap& Background, TColor WindowColor,
             TColorDialog* colorDialog = nullptr, QWidget* parent = nullptr);

  QRadioButton* RadioButton1;  // "Border"
  QRadioButton* RadioButton2;  // "Shadow"
  QRadioButton* RadioButton3;  // "No Frame"
  QSpinBox* SpinEdit1;         // border width, 0.1 percent of the picture height
  TColorPickGroupButton* BorderColorButton;
  QWidget* Panel1;             // the preview
  TFocussedImage* Image1;      // the sample picture
  TPictureBorder* PictureBorder1;

  // The frame of a picture SampleHeight pixels high: BorderWidth tenths of a percent of
  // it, a part of a pixel counting as a whole one. Exact in integers, so 500 of 100 pixels
  // is 50, never 51.
  static int FrameWidthFor(int BorderWidth, int SampleHeight);

  // Lays the preview out for the current choices.
  void UpdatePreview();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  class Preview;
  TColor shadowColor_;
};

}  // namespace velmora
