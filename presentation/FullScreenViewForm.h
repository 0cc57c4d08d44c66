#pragma once
// TFullScreenViewForm: one picture of an album at a time on a black, borderless window that
// covers a screen. Esc (or a double click on the picture) leaves it, Right and Left step
// through the album; the same three commands stand in its context menu. The caller gives
// it the album and the picture to start with, shows it modally and reads back where the
// user left it. The window only reads the album.
#include <QDialog>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>

class QAction;

namespace velmora {

class TBitmapContainer;
class TPicturelist;

// The size a picture of Picture pixels (as shown, after rotation) gets on a screen of
// Screen pixels: its own when it is smaller than the screen both ways, else scaled to the
// screen's width (a wider aspect than the screen's) or height, keeping its aspect. Never
// below one pixel either way, so a sliver of a picture still shows as a line.
QSize FullScreenPictureSize(QSize Picture, QSize Screen);

class TFullScreenViewForm : public QDialog {
  Q_OBJECT

 public:
  // Screen: the screen to cover, in global coordinates.
  explicit TFullScreenViewForm(QRect Screen, QWidget* Parent = nullptr);
  ~TFullScreenViewForm() override;

  // The album (not owned; it outlives the window) and the index of the shown picture.
  void SetAlbum(TPicturelist* Album, int Index);
  TPicturelist* Album() const { return album_; }
  int Index() const { return index_; }

  // Renders the file (turned by the rotation code, sharpened by the factor) at the size of
  // FullScreenPictureSize, centred. A missing or unreadable file shows the cross that
  // stands for it.
  void ShowPicture(const QString& FileName, uint8_t Rotation, float Sharpen);
  // Shows the album's picture at Index (nothing for an index outside the album).
  void ShowAlbumPicture();

  // Covers the screen, shows the album's picture and runs modally; the result is
  // Rejected when the user left with Exit.
  int ShowModal();

  // Run once when the window is left, however it closes (the main window takes its
  // actions back).
  std::function<void()> OnLeave;

  TBitmapContainer* BitmapContainer1 = nullptr;
  QAction* acExit = nullptr;
  QAction* acNextPicture = nullptr;
  QAction* acPreviousPicture = nullptr;

  void acExitExecute();
  void acNextPictureExecute();
  void acPreviousPictureExecute();

  void done(int Result) override;

 private:
  QRect screen_;
  TPicturelist* album_ = nullptr;
  int index_ = -1;
  bool left_ = false;
};

}  // namespace velmora
