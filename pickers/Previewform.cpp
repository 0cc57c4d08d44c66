#include "pickers/Previewform.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <new>

#include "album/Picturelist.h"
#include "foundations/BitmapContainer.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/Resample.h"
#include "platform/Rounding.h"
#include "platform/ScreenInfo.h"

namespace velmora {

namespace {

constexpr std::array<int, kZoomStepCount + 1> kZoomPercents = {0, 6, 12, 25, 33, 50, 75, 100, 150, 200, 250, 300};

bool ValidZoomIndex(int Index) { return Index >= 1 && Index <= kZoomStepCount; }

bool QuarterTurned(uint8_t Rotation) { return Rotation == 1 || Rotation == 2 || Rotation == 6 || Rotation == 7; }

// Restores the cursor however the drawing ends.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

int ZoomPercent(int Index) { return ValidZoomIndex(Index) ? kZoomPercents[size_t(Index)] : 0; }

QString ZoomStepCaption(int Index) {
  // The smallest step has always been written with a blank before its sign.
  if (Index == 1) return "6 %";
  return QString::number(ZoomPercent(Index)) + "%";
}

int FitZoomIndex(int W, int H, QSize Screen) {
  int index = kZoomStepCount;
  auto exceeds = [&](int i) {
    const qint64 z = ZoomPercent(i);
    return qint64(W) * z > qint64(Screen.width()) * 100 || qint64(H) * z > qint64(Screen.height()) * 100;
  };
  while (index > 1 && exceeds(index)) --index;
  // Fit never enlarges.
  return std::min(index, kFullSizeZoomIndex);
}

QSize ShownSize(int W, int H, int Index) {
  const double z = ZoomPercent(Index);
  // A sliver of a picture still shows as one pixel, never as nothing.
  auto side = [z](int s) { return s > 0 ? std::max(1, Round(s * z / 100.0)) : 0; };
  return QSize(side(W), side(H));
}

bool ShownSizeRefused(QSize Shown) { return Shown.width() > kMaxShownSide || Shown.height() > kMaxShownSide; }

bool DecodeFullResolution(int Index, int ShownHeight) {
  return Index >= kFullSizeZoomIndex || ShownHeight > kReducedDecodeMaxHeight;
}

ViewPlacement PlaceView(const ViewPlacementInput& In) {
  const int w = In.Shown.width(), h = In.Shown.height();
  const float ratio = In.Ratio;
  ViewPlacement out;
  out.Client = In.OldClient;
  const int oldViewHeight = In.OldClient.height() - In.Chrome;
  if (In.FitWindow) {
    out.Client = QSize(std::min(w, In.Screen.width()), std::min(h + In.Chrome, In.Screen.height()));
    const int newViewHeight = out.Client.height() - In.Chrome;
    // The window changes size with the picture; a view centre taken from the window as it
    // was before the first drawing would shift a new picture by half that change.
    const int oldWidth = In.Fresh ? out.Client.width() : In.OldClient.width();
    const int oldHeight = In.Fresh ? newViewHeight : oldViewHeight;
    out.Offset.setX(out.Client.width() < w
                        ? Round((oldWidth * 0.5f + float(In.OldOffset.x())) * ratio - out.Client.width() * 0.5f)
                        : 0);
    out.Offset.setY(newViewHeight < h
                        ? Round((oldHeight * 0.5f + float(In.OldOffset.y())) * ratio - newViewHeight * 0.5f)
                        : 0);
  } else {
    const int clientWidth = In.OldClient.width();
    out.Offset.setX(w < clientWidth ? (w - clientWidth) / 2
                                    : Round((clientWidth * 0.5f + float(In.OldOffset.x())) * ratio - clientWidth * 0.5f));
    out.Offset.setY(h < oldViewHeight
                        ? (h - oldViewHeight) / 2
                        : Round((oldViewHeight * 0.5f + float(In.OldOffset.y())) * ratio - oldViewHeight * 0.5f));
  }
  return out;
}

QString ViewCaption(const QString& FileName, int Percent, QSize FileSize, QSize Shown) {
  return QString("%1 %2% of %3x%4 = %5x%6")
      .arg(FileName)
      .arg(Percent)
      .arg(FileSize.width())
      .arg(FileSize.height())
      .arg(Shown.width())
      .arg(Shown.height());
}

void RenderPreview(TBitmap& Loaded, uint8_t Rotation, QSize Shown, bool Enlarging, TBitmap& Target) {
  if (Shown.isEmpty() || Loaded.Empty()) {
    Target.Clear();
    return;
  }
  Loaded.SetPixelFormat(pf24bit);
  if (!Enlarging) {
    // Shrinking first leaves the turn fewer pixels to move.
    const QSize fileSide = QuarterTurned(Rotation) ? Shown.transposed() : Shown;
    TBitmap sized;
    NearestResize(&Loaded, &sized, fileSide.width(), fileSide.height());
    ApplyRotation(&sized, &Target, Rotation);
    return;
  }
  TBitmap turned;
  ApplyRotation(&Loaded, &turned, Rotation);
  TBitmap sized(Shown.width(), Shown.height(), pf24bit);
  {
    QPainter painter(&sized.Image());
    StretchDrawBitmap(painter, QRect(QPoint(0, 0), Shown), &turned, QRect(0, 0, turned.Width(), turned.Height()), true);
  }
  Target = sized;
}

// The two lines that stand in the view when a zoom is refused: yellow on black, in the
// view's top-left corner.
class TViewForm::RefusalNote : public QWidget {
 public:
  explicit RefusalNote(QWidget* Parent) : QWidget(Parent) {
    QFont font("Comic Sans MS", 10);
    font.setBold(true);
    setFont(font);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFontMetrics metrics(font);
    const int lineStep = metrics.boundingRect("I").height() + 2;
    const int width = std::max(metrics.horizontalAdvance(kFirst), metrics.horizontalAdvance(kSecond));
    setGeometry(2, 1, width + 2, lineStep + metrics.height());
    hide();
  }

  static constexpr const char* kFirst = "We cannot display such large ";
  static constexpr const char* kSecond = "image sizes presently.";

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(QColor(255, 255, 0));
    const QFontMetrics metrics(font());
    const int lineStep = metrics.boundingRect("I").height() + 2;
    painter.drawText(0, metrics.ascent(), kFirst);
    painter.drawText(0, lineStep + metrics.ascent(), kSecond);
  }
};

TViewForm::TViewForm(ScreenInfo& Screen, QWidget* Parent) : QDialog(Parent), screen_(Screen) {
  setObjectName("ViewForm");
  setWindowTitle("Preview");
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);
  setSizeGripEnabled(false);

  Panel1 = new QLabel("Close the window to get back to the file picker", this);
  Panel1->setObjectName("Panel1");
  Panel1->setAlignment(Qt::AlignCenter);
  Panel1->setAutoFillBackground(true);
  QPalette note = Panel1->palette();
  note.setColor(QPalette::Window, QColor(255, 255, 225));
  note.setColor(QPalette::WindowText, Qt::black);
  Panel1->setPalette(note);
  Panel1->hide();

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
  ToolBar1->setAutoFillBackground(true);
  QPalette bar = ToolBar1->palette();
  bar.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
  bar.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ButtonText));
  bar.setColor(QPalette::ButtonText, QApplication::palette().color(QPalette::ButtonText));
  ToolBar1->setPalette(bar);

  acZoomin = new QAction("Zoom in [num +]", this);
  acZoomin->setObjectName("acZoomin");
  acZoomin->setShortcut(QKeySequence(Qt::KeypadModifier | Qt::Key_Plus));
  connect(acZoomin, &QAction::triggered, this, [this] { acZoominExecute(); });
  acZoomOut = new QAction("Zoom Out [num -]", this);
  acZoomOut->setObjectName("acZoomOut");
  acZoomOut->setShortcut(QKeySequence(Qt::KeypadModifier | Qt::Key_Minus));
  connect(acZoomOut, &QAction::triggered, this, [this] { acZoomOutExecute(); });
  ToolButton3 = new QAction("Full Size", this);
  ToolButton3->setObjectName("ToolButton3");
  connect(ToolButton3, &QAction::triggered, this, [this] { ToolButton3Click(); });

  ZoomMenu = new QMenu(this);
  ZoomMenu->setObjectName("ZoomMenu");
  for (int i = 1; i <= kZoomStepCount; ++i) {
    QAction* item = ZoomMenu->addAction(ZoomStepCaption(i));
    item->setData(i);
    connect(item, &QAction::triggered, this, [this, i] { sixClick(i); });
  }
  ZoomToButton = new QToolButton(ToolBar1);
  ZoomToButton->setObjectName("ZoomToButton");
  ZoomToButton->setText("Zoom To");
  ZoomToButton->setMenu(ZoomMenu);
  ZoomToButton->setPopupMode(QToolButton::InstantPopup);
  ZoomToButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Room for the drop-down arrow, which the style otherwise draws over the last letter.
  ZoomToButton->setStyleSheet("QToolButton { padding-right: 10px; }");

  ToolButton5 = new QAction("Fit Window to Image", this);
  ToolButton5->setObjectName("ToolButton5");
  ToolButton5->setCheckable(true);
  ToolButton5->setChecked(true);
  connect(ToolButton5, &QAction::triggered, this, [this] { ToolButton4Click(); });

  ToolBar1->addAction(acZoomin);
  ToolBar1->addAction(acZoomOut);
  ToolBar1->addAction(ToolButton3);
  ToolBar1->addWidget(ZoomToButton);
  ToolBar1->addAction(ToolButton5);
  for (QAction* action : {acZoomin, acZoomOut, ToolButton3, ToolButton5}) action->setToolTip(action->text());

  acCloseModal = new QAction("Close", this);
  acCloseModal->setObjectName("acCloseModal");
  acCloseModal->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(acCloseModal, &QAction::triggered, this, [this] { acCloseModalExecute(); });
  addAction(acCloseModal);

  Image1 = new TBitmapContainer(this);
  Image1->setObjectName("Image1");
  Image1->setCursor(Qt::OpenHandCursor);
  Image1->Transition = trNone;
  Image1->OnMouseDown = [this](QMouseEvent* e) { lastMouse_ = e->position().toPoint(); };
  Image1->OnMouseMove = [this](QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    // The picture follows the mouse, without bounds: it may be dragged out of sight.
    const QPoint now = e->position().toPoint();
    Image1->OffsetX += lastMouse_.x() - now.x();
    Image1->OffsetY += lastMouse_.y() - now.y();
    lastMouse_ = now;
    Image1->update();
  };
  refusalNote_ = new RefusalNote(Image1);

  zoomIndex_ = 0;
  previousZoomIndex_ = kFullSizeZoomIndex;
  resize(645, 467);
  ArrangeControls();
}

TViewForm::~TViewForm() {
  pictureFreed_.Disconnect();
  zoomIndex_ = 0;
}

bool TViewForm::FitWindowToImage() const { return ToolButton5->isChecked(); }

int TViewForm::Chrome() const { return kToolBarHeight + (noteVisible_ ? kNoteHeight : 0); }

void TViewForm::ArrangeControls() {
  int top = 0;
  if (noteVisible_) {
    Panel1->setGeometry(0, 0, width(), kNoteHeight);
    top = kNoteHeight;
  }
  ToolBar1->setGeometry(0, top, width(), kToolBarHeight);
  top += kToolBarHeight;
  Image1->setGeometry(0, top, width(), std::max(0, height() - top));
}

void TViewForm::SetNoteVisible(bool Visible) {
  noteVisible_ = Visible;
  Panel1->setVisible(Visible);
  ArrangeControls();
}

void TViewForm::SetPicture(TPictureObject* Value) {
  if (Value == picture_) return;
  pictureFreed_.Disconnect();
  picture_ = Value;
  zoomIndex_ = 0;
  previousZoomIndex_ = kFullSizeZoomIndex;
  Image1->OffsetX = 0;
  Image1->OffsetY = 0;
  Image1->SetBitmap(nullptr);
  refused_ = false;
  refusalNote_->hide();
  loaded_ = LoadedFile();
  drawnClient_ = QSize();
  if (!picture_) return;
  // An album frees its pictures when it closes or loses one: the window must not keep
  // pointing at it.
  if (picture_->Owner) {
    pictureFreed_ = picture_->Owner->OnPictureFreed.Connect([this](TPictureObject* freed) {
      // Pictures freed by a loader thread never reached the main thread, nor this window.
      if (QThread::currentThread() == thread() && freed == picture_) SetPicture(nullptr);
    });
  }
  UpdateImage();
}

void TViewForm::ShowPicture(TPictureObject* Value) {
  // The same picture again is drawn again: it may have been turned meanwhile.
  if (Value == picture_)
    UpdateImage();
  else
    SetPicture(Value);
  show();
  raise();
  activateWindow();
}

int TViewForm::ShowModalWithNote(TPictureObject* Value) {
  // A window shown without modality becomes modal only after it was hidden.
  if (isVisible()) hide();
  SetNoteVisible(true);
  if (Value == picture_)
    UpdateImage();
  else
    SetPicture(Value);
  const int result = exec();
  SetNoteVisible(false);
  SetPicture(nullptr);
  return result;
}

TBitmap& TViewForm::LoadedPicture(bool Full) {
  const QFileInfo info(picture_->FileName);
  const QDateTime modified = info.lastModified();
  const qint64 size = info.exists() ? info.size() : -1;
  if (loaded_.Valid && loaded_.FileName == picture_->FileName && loaded_.Modified == modified &&
      loaded_.Size == size && loaded_.Full == Full)
    return loaded_.Bitmap;
  loaded_ = LoadedFile();
  // A missing or unreadable file gives the missing-picture cross.
  picture_->LoadPicture(&loaded_.Bitmap, !Full, std::max(1, screen_.ScreenSize().height()));
  loaded_.Valid = true;
  loaded_.FileName = picture_->FileName;
  loaded_.Modified = modified;
  loaded_.Size = size;
  loaded_.Full = Full;
  return loaded_.Bitmap;
}

void TViewForm::UpdateImage() {
  if (!picture_ || updating_) return;
  updating_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{updating_};

  const QSize fileSize(picture_->GetOriginalWidth(), picture_->GetOriginalHeight());
  const int W = picture_->GetRotatedWidth(), H = picture_->GetRotatedHeight();
  const QSize screen = screen_.ScreenSize();
  if (!ValidZoomIndex(zoomIndex_)) zoomIndex_ = FitZoomIndex(W, H, screen);
  const QSize shown = ShownSize(W, H, zoomIndex_);
  const bool fresh = !Image1->HasPicture();
  float ratio = 1.0f;
  if (!fresh && Image1->Bitmap()->Height() >= 1)
    ratio = float(shown.height()) / float(Image1->Bitmap()->Height());

  if (ShownSizeRefused(shown)) {
    refused_ = true;
    refusalNote_->show();
    refusalNote_->raise();
    zoomIndex_ = previousZoomIndex_;
    return;
  }
  refused_ = false;
  refusalNote_->hide();

  WaitCursor hourglass;
  TBitmap rendered;
  try {
    TBitmap& loaded = LoadedPicture(DecodeFullResolution(zoomIndex_, shown.height()));
    RenderPreview(loaded, picture_->Rotation, shown, zoomIndex_ > kFullSizeZoomIndex, rendered);
  } catch (const std::bad_alloc&) {
    // Too large for the memory left: shown as unreadable rather than ending the program.
    rendered = MissingPictureBitmap();
  }

  Image1->BeginUpdate();
  ViewPlacementInput in;
  in.Shown = shown;
  in.FitWindow = FitWindowToImage();
  in.Screen = screen;
  in.OldClient = size();
  in.Chrome = Chrome();
  in.OldOffset = QPoint(Image1->OffsetX, Image1->OffsetY);
  in.Ratio = ratio;
  in.Fresh = fresh;
  const ViewPlacement place = PlaceView(in);
  if (place.Client != size()) resize(place.Client);
  Image1->OffsetX = place.Offset.x();
  Image1->OffsetY = place.Offset.y();
  *Image1->Bitmap() = rendered;
  ArrangeControls();
  Image1->EndUpdate();
  drawnClient_ = size();

  setWindowTitle(ViewCaption(picture_->FileName, ZoomPercent(zoomIndex_), fileSize, shown));
  previousZoomIndex_ = zoomIndex_;
}

void TViewForm::StepZoom(int NewIndex) {
  const int old = zoomIndex_;
  previousZoomIndex_ = old;
  zoomIndex_ = NewIndex;
  if (zoomIndex_ != old) UpdateImage();
}

void TViewForm::acZoominExecute() { StepZoom(std::min(zoomIndex_ + 1, kZoomStepCount)); }

void TViewForm::acZoomOutExecute() { StepZoom(std::max(zoomIndex_ - 1, 1)); }

void TViewForm::ToolButton3Click() { StepZoom(kFullSizeZoomIndex); }

void TViewForm::sixClick(int Tag) {
  if (ValidZoomIndex(Tag)) StepZoom(Tag);
}

void TViewForm::ToolButton4Click() {
  drawnClient_ = QSize();
  UpdateImage();
}

void TViewForm::acCloseModalExecute() {
  if (isModal())
    reject();
  else
    hide();
}

void TViewForm::FormResize() {
  // Moving to the size the last drawing chose needs no second drawing.
  if (size() == drawnClient_) return;
  UpdateImage();
}

void TViewForm::resizeEvent(QResizeEvent* Event) {
  QDialog::resizeEvent(Event);
  ArrangeControls();
  FormResize();
}

}  // namespace velmora
