#pragma once
// TViewForm: the preview window. It shows one picture at one of eleven zoom steps (6 % to
// 300 %) or at "fit", lets the user pan by dragging, and can size itself to the picture.
// The main window shows it without modality for the selected album picture; the image file
// picker shows it modally with a note panel on top.
//
// The arithmetic (zoom steps, fit, shown size, offsets, caption) is kept in free functions
// so it can be checked without a window. Decoding happens in the GUI thread: the window
// draws synchronously under the hourglass, and the scaled JPEG decode keeps that short.
#include <QDateTime>
#include <QDialog>
#include <QPoint>
#include <QSize>
#include <QString>

#include "platform/Bitmap.h"
#include "platform/Notifier.h"

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;

namespace velmora {

class ScreenInfo;
class TBitmapContainer;
class TPictureObject;

// --- zoom steps: index 1..11; 0 (or anything outside) stands for "fit"
constexpr int kZoomStepCount = 11;
constexpr int kFullSizeZoomIndex = 7;  // 100 %
// Pictures zoomed beyond this many pixels on either side are not drawn.
constexpr int kMaxShownSide = 5600;
// Above this shown height the picture is decoded at full resolution even below 100 %.
constexpr int kReducedDecodeMaxHeight = 2299;

// The percentage of a step; 0 for an index outside 1..11.
int ZoomPercent(int Index);
// The "Zoom To" menu caption of a step.
QString ZoomStepCaption(int Index);
// The largest step not above 100 % at which a W x H picture fits the screen (not the
// window); step 1 when even 6 % does not fit.
int FitZoomIndex(int W, int H, QSize Screen);
// W x H at the step's percentage, each side to the nearest integer.
QSize ShownSize(int W, int H, int Index);
bool ShownSizeRefused(QSize Shown);
// Full resolution from 100 % up and for tall results; else the reduced decode suffices.
bool DecodeFullResolution(int Index, int ShownHeight);

// Where the view goes after a zoom: the window's client size and the picture offsets. The
// offsets keep the view's centre on the same picture point (Ratio = new shown height / old
// shown height); a picture smaller than the view is centred by a negative offset.
struct ViewPlacementInput {
  QSize Shown;            // w x h of the new drawing
  bool FitWindow = true;  // "Fit Window to Image"
  QSize Screen;
  QSize OldClient;        // the window's client area now
  int Chrome = 0;         // tool bar and, when shown, note panel above the view
  QPoint OldOffset;
  float Ratio = 1.0f;
  // Nothing was drawn before (a new picture): there is no old view centre to keep, and
  // the picture starts at its top-left corner.
  bool Fresh = false;
};
struct ViewPlacement {
  QSize Client;  // unchanged unless the window fits itself to the picture
  QPoint Offset;
};
ViewPlacement PlaceView(const ViewPlacementInput& In);

// "<file> <z>% of <file width>x<file height> = <w>x<h>": the file's own size, unrotated.
QString ViewCaption(const QString& FileName, int Percent, QSize FileSize, QSize Shown);

// Renders Loaded (the decoded file, unrotated, any size) turned by Rotation into Target at
// Shown (as displayed). Up to 100 %: a plain stretch in file orientation, then the turn;
// above: the turn, then a smooth stretch.
void RenderPreview(TBitmap& Loaded, uint8_t Rotation, QSize Shown, bool Enlarging, TBitmap& Target);

class TViewForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kNoteHeight = 25;
  static constexpr int kToolBarHeight = 24;

  explicit TViewForm(ScreenInfo& Screen, QWidget* Parent = nullptr);
  ~TViewForm() override;

  // The picture shown (not owned); nil shows nothing. Setting the same picture again does
  // nothing; a new one starts at "fit". A picture of an album is let go when the album
  // frees it.
  void SetPicture(TPictureObject* Value);
  TPictureObject* Picture() const { return picture_; }
  // Draws the picture at the current zoom; call again after showing the window.
  void UpdateImage();

  // Shows the picture without modality and raises the window.
  void ShowPicture(TPictureObject* Value);
  // Shows the picture modally under the note panel and returns the dialog's result. The
  // picture is let go afterwards: the caller owns it and may free it.
  int ShowModalWithNote(TPictureObject* Value);
  void SetNoteVisible(bool Visible);
  bool NoteVisible() const { return noteVisible_; }

  // --- zoom commands
  void StepZoom(int NewIndex);
  void acZoominExecute();
  void acZoomOutExecute();
  void ToolButton3Click();  // Full Size
  void sixClick(int Tag);   // a "Zoom To" item
  void ToolButton4Click();  // Fit Window to Image
  void acCloseModalExecute();

  int ZoomIndex() const { return zoomIndex_; }
  int PreviousZoomIndex() const { return previousZoomIndex_; }
  bool FitWindowToImage() const;
  // True while the refusal text stands in the view.
  bool Refused() const { return refused_; }
  TBitmapContainer* View() const { return Image1; }
  QToolBar* ToolBar() const { return ToolBar1; }

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  class RefusalNote;

  void FormResize();
  void ArrangeControls();
  int Chrome() const;
  // The file decoded at the wanted resolution; kept while the file stays the same, so
  // resizing the window does not decode again.
  TBitmap& LoadedPicture(bool Full);

  ScreenInfo& screen_;
  TPictureObject* picture_ = nullptr;
  Subscription pictureFreed_;
  int zoomIndex_ = 0;
  int previousZoomIndex_ = kFullSizeZoomIndex;
  bool updating_ = false;
  bool refused_ = false;
  bool noteVisible_ = false;
  QPoint lastMouse_;
  QSize drawnClient_;  // the client size the last drawing was made for

  struct LoadedFile {
    bool Valid = false;
    QString FileName;
    QDateTime Modified;
    qint64 Size = -1;
    bool Full = false;
    TBitmap Bitmap;
  };
  LoadedFile loaded_;

  QLabel* Panel1 = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QAction* acZoomin = nullptr;
  QAction* acZoomOut = nullptr;
  QAction* acCloseModal = nullptr;
  QAction* ToolButton3 = nullptr;  // Full Size
  QToolButton* ZoomToButton = nullptr;
  QMenu* ZoomMenu = nullptr;
  QAction* ToolButton5 = nullptr;  // Fit Window to Image
  TBitmapContainer* Image1 = nullptr;
  RefusalNote* refusalNote_ = nullptr;
};

}  // namespace velmora
