#pragma once
// One album of the start menu: its title, its first picture, its number and its file name
// on a light card of 192 x 168 pixels. A click on any of the four starts the viewer on it.
#include <QWidget>
#include <functional>

#include "platform/Bitmap.h"
#include "platform/Colors.h"

namespace velmora {

class TBitmapContainer;
class TFrameLabel;
class TThumbFile;

// The card's colour.
constexpr TColor kMenuItemColor = RGBColor(238, 239, 240);

class TMenuItemFrame : public QWidget {
  Q_OBJECT

 public:
  explicit TMenuItemFrame(QWidget* Parent = nullptr);

  // The album file as "Oskel.ini" names it.
  QString AlbumFile;
  // Closes a running viewer and starts one on the album (the window gives it); empty for an
  // album the menu does not start, whose clicks then do nothing.
  std::function<void()> StartViewer;

  // Shows record Index of Store, cut or pillar-boxed to 120 x 90; nothing for a record the
  // store does not hold or cannot read.
  void ShowThumb(TThumbFile& Store, int Index);
  // Shows a thumbnail made already (another entry of the same album made it).
  void ShowPicture(const TBitmap& Thumb);
  // The click on any of the card's controls: the hourglass, then the viewer.
  void FrameLabel1Click();

  TFrameLabel* FrameLabel1;  // the file name
  TFrameLabel* FrameLabel2;  // the title
  TFrameLabel* FrameLabel3;  // the number
  TBitmapContainer* BitmapContainer1;
};

}  // namespace velmora
