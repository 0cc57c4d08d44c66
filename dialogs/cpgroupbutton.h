#pragma once
// TColorPickGroupButton: the colour button of every colour setting. A push button whose
// glyph is filled with its colour; a click opens the shared colour dialog at that colour,
// and a small eyedropper button right of it picks a colour from the screen.
//
// Reading the screen is something only some desktops allow a program: under X11 the pixel
// under the cursor is read from the screen, so another program's window can be picked
// from; under Wayland and headless the eyedropper can read only this program's own
// windows, and its tooltip says so.
//
// TColorDialog is the colour dialog several buttons share: its colour, the user's custom
// colours and the Dialogs service it is shown through.
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QToolButton>
#include <array>
#include <functional>
#include <optional>

#include "platform/Colors.h"

class QGridLayout;

namespace velmora {

class Dialogs;

class TColorDialog : public QObject {
  Q_OBJECT

 public:
  // dialogs: nullptr takes CurrentDialogs() at each showing.
  explicit TColorDialog(Dialogs* dialogs = nullptr, QObject* parent = nullptr);

  TColor Color = clBlack;
  QString Title;
  // Shown beside the basic colours; the user's changes are kept when the dialog is
  // accepted.
  std::array<TColor, 16> CustomColors;

  // Shows the dialog at Color; true on OK, Color then holds the choice.
  bool Execute();

 private:
  Dialogs* dialogs_;
};

class TColorPickGroupButton : public QPushButton {
  Q_OBJECT
  // The colour is the button's value: a persistent dialog keeps it between openings.
  Q_PROPERTY(int Color READ Color WRITE SetColor USER true)
  Q_PROPERTY(QString Version READ Version CONSTANT)

 public:
  explicit TColorPickGroupButton(QWidget* parent = nullptr);
  ~TColorPickGroupButton() override;

  QString Version() const { return QStringLiteral("0.8 April 03"); }

  TColor Color() const { return color_; }
  // False until the first SetColor: that one always takes effect and is announced, whatever
  // colour it sets.
  bool ColorSet() const { return colorSet_; }
  // A colour equal to the current one (once one was set) changes nothing and announces
  // nothing. Else the glyph is filled with it, an attached dialog takes it, and
  // OnChangeColor runs.
  void SetColor(TColor colour);
  std::function<void(TColorPickGroupButton* Sender, TColor Colour)> OnChangeColor;

  TColorDialog* ColorDialog() const { return colorDialog_; }
  // Attaches a dialog (nullptr detaches); it takes the button's colour. A dialog that is
  // destroyed detaches itself.
  void SetColorDialog(TColorDialog* dialog);
  // What a click does after the clicked signal: with a dialog attached, show it at the
  // button's colour and take the colour chosen.
  void Click();

  // The eyedropper beside the button: a square as high as the button, right of it, in the
  // button's parent; enabled and shown with the button.
  QToolButton* Eyedropper() const { return eyedropper_; }
  bool Picking() const { return picking_; }
  // What the eyedropper's press does: the button takes the mouse with the eyedropper
  // cursor, and its next left press picks the pixel under it.
  void StartPicking();
  // Ends a pick without taking a colour.
  void CancelPicking();

  // The glyph for a colour on a button of that size: (width - 4) x (height - 4), at least
  // 1 x 1, every pixel opaque in the colour (system colours resolved), so that white shows
  // as white and not as a hole.
  static QImage GlyphImage(TColor colour, QSize buttonSize);
  // Whether the windowing system of that name lets a program read pixels of other
  // programs' windows ("xcb" does; "wayland", "offscreen" and the rest do not).
  static bool ScreenReadable(const QString& platformName);
  // The colour the eyedropper takes at a global point: read from the screen where that is
  // allowed, else from the program's own window under the point; none when neither has
  // a pixel there.
  static std::optional<TColor> PixelAt(QPoint global);
  // The same from the program's own windows only.
  static std::optional<TColor> OwnWindowPixelAt(QPoint global);

 protected:
  bool event(QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  void UpdateGlyph();
  void PlaceEyedropper();

  TColor color_ = clBlack;
  bool colorSet_ = false;
  QPointer<TColorDialog> colorDialog_;
  QPointer<QToolButton> eyedropper_;
  bool picking_ = false;
  // The press that ended a pick: its release is not a click.
  bool swallowRelease_ = false;
};

// A colour button as the option dialogs lay it out, in a row of Grid: the button in
// column 0, room for its eyedropper in column 1, Caption in column 2. It starts at Design
// and shows Dialog when clicked.
TColorPickGroupButton* AddColorButton(QGridLayout* Grid, int Row, const char* Name, const QString& Caption,
                                      TColor Design, TColorDialog* Dialog);

}  // namespace velmora
