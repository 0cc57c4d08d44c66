#include "apps/oskel/MenuItemFrame.h"

#include <QApplication>
#include <QFont>

#include "apps/oskel/OskelMenu.h"
#include "foundations/BitmapContainer.h"
#include "foundations/PictureControls.h"
#include "foundations/ThumbFile.h"
#include "platform/Exception.h"

namespace velmora {

namespace {

TFrameLabel* MakeLabel(QWidget* Parent, const QRect& Place, int Pixels, TColor FontColor) {
  auto* label = new TFrameLabel(Parent);
  label->setGeometry(Place);
  label->SetFont(MenuFont(Pixels, true));
  label->SetFontColor(FontColor);
  label->SetColor(kMenuItemColor);
  // The labels show the user's text as written: an "&" is no access key.
  label->ShowAccelChar = false;
  label->setCursor(Qt::PointingHandCursor);
  return label;
}

}  // namespace

TMenuItemFrame::TMenuItemFrame(QWidget* Parent) : QWidget(Parent) {
  resize(kEntryWidth, kEntryHeight);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ToQColor(kMenuItemColor));
  setPalette(palette);
  // A child of the scroll box's client would take its role (the white of a view) otherwise.
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(true);

  FrameLabel2 = MakeLabel(this, QRect(2, 3, 188, 38), 12, RGBColor(68, 102, 88));
  FrameLabel2->setObjectName(QStringLiteral("FrameLabel2"));
  FrameLabel2->SetAlignment(taCenter);
  FrameLabel2->SetFramed(true);
  FrameLabel2->SetFrameColor(kMenuItemColor);

  BitmapContainer1 = new TBitmapContainer(this);
  BitmapContainer1->setObjectName(QStringLiteral("BitmapContainer1"));
  BitmapContainer1->setGeometry(36, 45, 120, 90);
  BitmapContainer1->setCursor(Qt::PointingHandCursor);
  // It paints nothing until it has a picture; hidden, the card's colour shows there.
  BitmapContainer1->hide();

  FrameLabel3 = MakeLabel(this, QRect(3, 72, 30, 24), 13, RGBColor(99, 99, 99));
  FrameLabel3->setObjectName(QStringLiteral("FrameLabel3"));
  FrameLabel3->SetFramed(true);
  FrameLabel3->SetFrameColor(kMenuItemColor);

  FrameLabel1 = MakeLabel(this, QRect(2, 136, 188, 29), 10, clGray);
  FrameLabel1->setObjectName(QStringLiteral("FrameLabel1"));

  for (TFrameLabel* label : {FrameLabel1, FrameLabel2, FrameLabel3})
    label->Events.OnClick = [this] { FrameLabel1Click(); };
  BitmapContainer1->OnClick = [this] { FrameLabel1Click(); };
}

void TMenuItemFrame::ShowThumb(TThumbFile& Store, int Index) {
  if (Index < 0 || Index >= Store.Count()) return;
  TBitmap record;
  try {
    Store.GetThumb(&record, Index);
  } catch (const Exception&) {
    // A damaged record leaves the entry without its picture.
    return;
  }
  if (record.Height() == 0) return;
  ShowPicture(MenuThumbnail(record, kMenuItemColor));
}

void TMenuItemFrame::ShowPicture(const TBitmap& Thumb) {
  if (Thumb.Empty()) return;
  BitmapContainer1->SetBitmap(&Thumb);
  BitmapContainer1->show();
}

void TMenuItemFrame::FrameLabel1Click() {
  if (!StartViewer) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The hourglass shows before the viewer is looked for and started.
  QApplication::processEvents();
  StartViewer();
}

}  // namespace velmora
