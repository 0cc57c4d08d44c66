#include "presentation/FullScreenViewForm.h"

#include <QAction>
#include <QPalette>
#include <algorithm>
#include <memory>

#include "album/Picturelist.h"
#include "foundations/BitmapContainer.h"
#include "platform/Rounding.h"

namespace velmora {

QSize FullScreenPictureSize(QSize Picture, QSize Screen) {
  const int w = std::max(Picture.width(), 1), h = std::max(Picture.height(), 1);
  const int sw = std::max(Screen.width(), 1), sh = std::max(Screen.height(), 1);
  if (w < sw && h < sh) return {w, h};
  const float ratio = float(w) / float(h);
  QSize size;
  if (ratio > float(sw) / float(sh)) size = QSize(sw, Round(float(sw) / ratio));
  else size = QSize(Round(ratio * float(sh)), sh);
  // A panorama of 30000 x 2 would round to no rows at all.
  return size.expandedTo(QSize(1, 1));
}

TFullScreenViewForm::TFullScreenViewForm(QRect Screen, QWidget* Parent) : QDialog(Parent), screen_(Screen) {
  setObjectName("FullScreenViewForm");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);

  BitmapContainer1 = new TBitmapContainer(this);
  BitmapContainer1->setObjectName("BitmapContainer1");
  BitmapContainer1->Transition = trNone;
  BitmapContainer1->OnDblClick = [this] { acExit->trigger(); };

  auto make = [this](const char* name, const QString& caption, QKeySequence key) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    return action;
  };
  acExit = make("acExit", QStringLiteral("Exit"), QKeySequence(Qt::Key_Escape));
  acNextPicture = make("acNextPicture", QStringLiteral("Next Image"), QKeySequence(Qt::Key_Right));
  acPreviousPicture = make("acPreviousPicture", QStringLiteral("Previous Image"), QKeySequence(Qt::Key_Left));
  connect(acExit, &QAction::triggered, this, [this] { acExitExecute(); });
  connect(acNextPicture, &QAction::triggered, this, [this] { acNextPictureExecute(); });
  connect(acPreviousPicture, &QAction::triggered, this, [this] { acPreviousPictureExecute(); });
  // The window's actions are its context menu.
  setContextMenuPolicy(Qt::ActionsContextMenu);

  setGeometry(screen_);
}

TFullScreenViewForm::~TFullScreenViewForm() = default;

void TFullScreenViewForm::SetAlbum(TPicturelist* Album, int Index) {
  album_ = Album;
  index_ = Index;
}

void TFullScreenViewForm::ShowPicture(const QString& FileName, uint8_t Rotation, float Sharpen) {
  // A picture object of its own: the album's stays as it is.
  TPictureObject picture(QString(), true, Rotation, nullptr, std::make_shared<TBitmap>(0, 20), false, 0, 20, 0,
                         FileName);
  picture.SetSharpen(Sharpen);
  // Reads the size from the file; a missing or unreadable one counts as its cross.
  picture.GetOriginalWidth();
  const QSize size =
      FullScreenPictureSize(QSize(picture.GetRotatedWidth(), picture.GetRotatedHeight()), screen_.size());
  BitmapContainer1->setGeometry((screen_.width() - size.width()) / 2, (screen_.height() - size.height()) / 2,
                                size.width(), size.height());
  TBitmap rendered;
  if (!picture.RenderBitmap(&rendered, size.width(), size.height(), 2)) rendered = MissingPictureBitmap();
  BitmapContainer1->SetBitmap(&rendered);
}

void TFullScreenViewForm::ShowAlbumPicture() {
  if (!album_ || index_ < 0 || index_ >= album_->Count()) return;
  const TPictureObject& p = *album_->GetPicture(index_);
  ShowPicture(p.FileName, p.Rotation, p.Sharpen);
}

int TFullScreenViewForm::ShowModal() {
  setGeometry(screen_);
  setWindowState(windowState() | Qt::WindowFullScreen);
  ShowAlbumPicture();
  return exec();
}

void TFullScreenViewForm::acExitExecute() { reject(); }

void TFullScreenViewForm::acNextPictureExecute() {
  if (!album_ || index_ + 1 >= album_->Count()) return;
  ++index_;
  ShowAlbumPicture();
}

void TFullScreenViewForm::acPreviousPictureExecute() {
  if (!album_ || index_ <= 0) return;
  --index_;
  ShowAlbumPicture();
}

void TFullScreenViewForm::done(int Result) {
  QDialog::done(Result);
  if (left_) return;
  left_ = true;
  if (OnLeave) OnLeave();
}

}  // namespace velmora
