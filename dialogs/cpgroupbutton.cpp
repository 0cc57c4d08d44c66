#include "dialogs/cpgroupbutton.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>

#include "platform/Dialogs.h"
#include "platform/Exception.h"

namespace velmora {

namespace {

// A pipette from the bottom left (its tip) to the top right, drawn for the eyedropper
// button and its cursor, so no picture files are needed.
QPixmap PipettePixmap(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 16.0, size / 16.0);
  QPen outline(Qt::black, 1.0);
  p.setPen(outline);
  // Bulb.
  p.setBrush(QColor(60, 60, 60));
  p.drawEllipse(QRectF(10.5, 0.5, 5, 5));
  // Collar across the tube.
  p.drawLine(QPointF(9, 4), QPointF(12, 7));
  // Glass tube down to the tip.
  p.setBrush(Qt::white);
  QPolygonF glass;
  glass << QPointF(9.5, 4.5) << QPointF(11.5, 6.5) << QPointF(3.5, 14.5) << QPointF(1.5, 14.5)
        << QPointF(1.5, 12.5);
  p.drawPolygon(glass);
  return pixmap;
}

const QCursor& EyedropperCursor() {
  // The tip is the hot spot: the pixel under it is the one picked.
  static const QCursor cursor(PipettePixmap(32), 2, 29);
  return cursor;
}

QString EyedropperTip() {
  if (TColorPickGroupButton::ScreenReadable(QGuiApplication::platformName()))
    return QStringLiteral("Pick a colour from the screen: click here, then click the colour");
  return QStringLiteral(
      "Pick a colour from this program's windows: click here, then click the colour "
      "(this desktop does not let programs read the rest of the screen)");
}

}  // namespace

// ---------------------------------------------------------------- TColorDialog

TColorDialog::TColorDialog(Dialogs* dialogs, QObject* parent) : QObject(parent), dialogs_(dialogs) {
  CustomColors.fill(clWhite);
}

bool TColorDialog::Execute() {
  Dialogs& dialogs = dialogs_ ? *dialogs_ : CurrentDialogs();
  const std::optional<TColor> chosen = dialogs.ChooseColor({Color, Title, &CustomColors});
  if (!chosen) return false;
  Color = *chosen;
  return true;
}

// ---------------------------------------------------------------- TColorPickGroupButton

TColorPickGroupButton::TColorPickGroupButton(QWidget* parent) : QPushButton(parent) {
  eyedropper_ = new QToolButton(parent);
  eyedropper_->hide();
  eyedropper_->setIcon(QIcon(PipettePixmap(16)));
  eyedropper_->setToolTip(EyedropperTip());
  eyedropper_->setFocusPolicy(Qt::NoFocus);
  connect(eyedropper_, &QToolButton::pressed, this, [this] { StartPicking(); });
  connect(this, &QPushButton::clicked, this, [this] { Click(); });
  UpdateGlyph();
}

TColorPickGroupButton::~TColorPickGroupButton() {
  if (picking_) releaseMouse();
  delete eyedropper_.data();
}

void TColorPickGroupButton::SetColor(TColor colour) {
  if (colorSet_ && colour == color_) return;
  colorSet_ = true;
  color_ = colour;
  UpdateGlyph();
  if (colorDialog_) colorDialog_->Color = colour;
  if (OnChangeColor) OnChangeColor(this, colour);
}

void TColorPickGroupButton::SetColorDialog(TColorDialog* dialog) {
  colorDialog_ = dialog;
  if (dialog) dialog->Color = color_;
}

void TColorPickGroupButton::Click() {
  if (!colorDialog_) return;
  colorDialog_->Color = color_;
  if (colorDialog_->Execute()) SetColor(colorDialog_->Color);
}

QImage TColorPickGroupButton::GlyphImage(TColor colour, QSize buttonSize) {
  QImage glyph(std::max(1, buttonSize.width() - 4), std::max(1, buttonSize.height() - 4), QImage::Format_RGB32);
  glyph.fill(ToQColor(colour));
  return glyph;
}

void TColorPickGroupButton::UpdateGlyph() {
  const QImage glyph = GlyphImage(color_, size());
  setIcon(QIcon(QPixmap::fromImage(glyph)));
  setIconSize(glyph.size());
}

// ---------------------------------------------------------------- the eyedropper

bool TColorPickGroupButton::ScreenReadable(const QString& platformName) {
  return platformName == QLatin1String("xcb");
}

std::optional<TColor> TColorPickGroupButton::OwnWindowPixelAt(QPoint global) {
  QWidget* under = QApplication::widgetAt(global);
  if (!under) return std::nullopt;
  QWidget* top = under->window();
  const QPoint local = top->mapFromGlobal(global);
  if (!top->rect().contains(local)) return std::nullopt;
  const QImage pixel = top->grab(QRect(local, QSize(1, 1))).toImage();
  if (pixel.isNull()) return std::nullopt;
  return FromQColor(pixel.pixelColor(0, 0));
}

std::optional<TColor> TColorPickGroupButton::PixelAt(QPoint global) {
  if (ScreenReadable(QGuiApplication::platformName())) {
    if (QScreen* screen = QGuiApplication::screenAt(global)) {
      const QPoint at = global - screen->geometry().topLeft();
      const QImage pixel = screen->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
      if (!pixel.isNull()) return FromQColor(pixel.pixelColor(0, 0));
    }
  }
  return OwnWindowPixelAt(global);
}

void TColorPickGroupButton::StartPicking() {
  if (!isEnabled() || picking_) return;
  picking_ = true;
  // The grab's cursor is shown while it lasts and the one before comes back with it.
  grabMouse(EyedropperCursor());
  // The eyedropper's own release now goes to this button: it would stay drawn pressed.
  if (eyedropper_) eyedropper_->setDown(false);
}

void TColorPickGroupButton::CancelPicking() {
  if (!picking_) return;
  picking_ = false;
  releaseMouse();
}

void TColorPickGroupButton::mousePressEvent(QMouseEvent* e) {
  if (!picking_) {
    QPushButton::mousePressEvent(e);
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  // The press ends the pick; it is no press of the button, so its release clicks nothing.
  picking_ = false;
  swallowRelease_ = true;
  releaseMouse();
  if (const std::optional<TColor> picked = PixelAt(e->globalPosition().toPoint())) SetColor(*picked);
  e->accept();
}

void TColorPickGroupButton::mouseReleaseEvent(QMouseEvent* e) {
  // The release of the eyedropper press itself reaches the button once it holds the mouse.
  if (picking_ || swallowRelease_) {
    if (!picking_ && e->button() == Qt::LeftButton) swallowRelease_ = false;
    e->accept();
    return;
  }
  QPushButton::mouseReleaseEvent(e);
}

void TColorPickGroupButton::mouseMoveEvent(QMouseEvent* e) {
  if (picking_) {
    e->accept();
    return;
  }
  QPushButton::mouseMoveEvent(e);
}

// ---------------------------------------------------------------- placement

void TColorPickGroupButton::PlaceEyedropper() {
  if (!eyedropper_) return;
  QWidget* parent = parentWidget();
  if (!parent) return;
  if (eyedropper_->parentWidget() != parent) {
    eyedropper_->setParent(parent);
    eyedropper_->setVisible(isVisibleTo(parent));
  }
  eyedropper_->setGeometry(x() + width(), y(), height(), height());
}

bool TColorPickGroupButton::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange) PlaceEyedropper();
  return QPushButton::event(e);
}

void TColorPickGroupButton::changeEvent(QEvent* e) {
  // Only this button's own enabling is passed on: a disabled parent disables both anyway.
  if (e->type() == QEvent::EnabledChange && eyedropper_) {
    eyedropper_->setEnabled(!testAttribute(Qt::WA_ForceDisabled));
    if (!isEnabled()) CancelPicking();
  }
  QPushButton::changeEvent(e);
}

void TColorPickGroupButton::resizeEvent(QResizeEvent* e) {
  QPushButton::resizeEvent(e);
  UpdateGlyph();
  PlaceEyedropper();
}

void TColorPickGroupButton::moveEvent(QMoveEvent* e) {
  QPushButton::moveEvent(e);
  PlaceEyedropper();
}

void TColorPickGroupButton::showEvent(QShowEvent* e) {
  QPushButton::showEvent(e);
  PlaceEyedropper();
  if (eyedropper_ && eyedropper_->parentWidget()) eyedropper_->show();
}

void TColorPickGroupButton::hideEvent(QHideEvent* e) {
  QPushButton::hideEvent(e);
  CancelPicking();
  // Hidden with its window, the button keeps its eyedropper visible to the window; hidden
  // on its own, the eyedropper goes with it.
  if (eyedropper_ && isHidden()) eyedropper_->hide();
}

// ---------------------------------------------------------------- in a dialog

TColorPickGroupButton* AddColorButton(QGridLayout* Grid, int Row, const char* Name, const QString& Caption,
                                      TColor Design, TColorDialog* Dialog) {
  QWidget* parent = Grid->parentWidget();
  Assert(parent != nullptr, "A colour button's grid must belong to a widget");
  auto* button = new TColorPickGroupButton(parent);
  button->setObjectName(Name);
  button->setFixedSize(44, 24);
  button->SetColor(Design);
  button->SetColorDialog(Dialog);
  Grid->addWidget(button, Row, 0);
  // The eyedropper stands right of the button, outside the layout: its room is kept.
  Grid->addItem(new QSpacerItem(button->height(), button->height(), QSizePolicy::Fixed, QSizePolicy::Fixed), Row, 1);
  auto* label = new QLabel(Caption, parent);
  label->setBuddy(button);
  Grid->addWidget(label, Row, 2);
  return button;
}

}  // namespace velmora
