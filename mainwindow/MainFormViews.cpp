// The two views of an album (the light table and the album view), moving through the
// album by picture, page and row, moving a picture on the light table, and the window
// toggles (full screen, menu, caption bar).
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "album/ThumbImage.h"
#include "foundations/MyHandles.h"
#include "foundations/PictureControls.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainFormShow.h"
#include "mainwindow/MainForm.h"
#include "page/Navigation.h"
#include "pickers/Previewform.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/ScreenInfo.h"

namespace velmora {

namespace {

const char kNoAlbum[] = "You need to either open or create an album first.";

}  // namespace

void TMainForm::WireViewActions() {
  actions_->Wire("acLightTable", [this] { acLightTableExecute(); });
  actions_->Wire("acSequence", [this] { acSequenceExecute(); });
  actions_->Wire("acNextPicture", [this] { acNextPictureExecute(); });
  actions_->Wire("acAltNext", [this] { acNextPictureExecute(); });
  actions_->Wire("acPreviousPicture", [this] { acPreviousPictureExecute(); });
  actions_->Wire("acAltPrevious", [this] { acPreviousPictureExecute(); });
  actions_->Wire("acFirstPicture", [this] { acFirstPictureExecute(); });
  actions_->Wire("acLastPicture", [this] { acLastPictureExecute(); });
  actions_->Wire("acNext", [this] { acNextExecute(); });
  actions_->Wire("acPrevious", [this] { acPreviousExecute(); });
  actions_->Wire("acDown", [this] { acDownExecute(); });
  actions_->Wire("acUp", [this] { acUpExecute(); });
  actions_->Wire("acMoveUp", [this] { acMoveUpExecute(); });
  actions_->Wire("acMoveDown", [this] { acMoveDownExecute(); });
  actions_->Wire("acFullScreen", [this] { acFullScreenExecute(); });
  actions_->Wire("acHideMenu", [this] { acHideMenuExecute(); });
  actions_->Wire("acHideCaptionBar", [this] { acHideCaptionBarExecute(); });
  actions_->Wire("acQuitSequence", [this] { acQuitSequenceExecute(); });
  connect(Page.BitBtn1, &QToolButton::clicked, this, [this] { BitBtn1_OldClick(); });
  connect(Page.BitBtn2, &QToolButton::clicked, this, [this] { BitBtn2_OldClick(); });
  WireMenuActions();
}

void TMainForm::StopAutoShow() {
  if (show_->State.AutoShow) AutoShowOff();
}

CaptionState TMainForm::CurrentCaptionState() const {
  CaptionState state{Document.LightTableView, Run.ViewerMode, Document.AlbumName, PageWidth(), PageHeight()};
  if (services_.configuration == WindowConfiguration::Viewer) state.Program = QStringLiteral("Trellan");
  return state;
}

// ---------------------------------------------------------------- the two views

void TMainForm::acLightTableExecute() {
  TPicturelist* list = Document.Picturelist.get();
  if (!list || !Document.LightTable) {
    dialogs_->ShowMessage(QString::fromLatin1(kNoAlbum));
    return;
  }
  StopAutoShow();
  ProcessMessages();
  ResetPageScroll();

  HidePageControls();
  Page.BorderBevel->hide();
  Page.BitBtn1->hide();
  Page.BitBtn2->hide();
  Document.LightTableView = true;

  TBackBmpScrollbox* box = Page.Scrollbox1;
  box->setGeometry(Page.ClientArea->rect());
  box->unsetCursor();
  box->show();
  QPalette hint = Page.Panel1->palette();
  hint.setColor(QPalette::Window, ToQColor(list->SlideColor));
  Page.Panel1->setPalette(hint);
  Page.Panel1->setAutoFillBackground(true);
  Page.Panel1->adjustSize();
  Page.Panel1->move(8, Page.ClientArea->height() - Page.Panel1->height() - 8);
  Page.Panel1->show();
  Page.Panel1->raise();
  Document.LightTable->SelectionPopupMenu = PopupMenu6;
  const int last = list->Count() - 1;
  Document.LightTable->PrepareLightTable(0, last, ViewImageOnDblClick());

  setWindowTitle(GetCaptionText());
  Document.LightTable->ArrangeLightTable(0, last);

  actions_->EnterLightTable(Run.ViewerMode);
  ShowLayoutMenus(false);
  unsetCursor();
  if (list->GetSelectedCount() > 0) ScrollThumbInView(list->GetSelectedIndex());
}

void TMainForm::acSequenceExecute() {
  TPicturelist* list = Document.Picturelist.get();
  if (!list || !Document.LightTable) {
    dialogs_->ShowMessage(QString::fromLatin1(kNoAlbum));
    return;
  }
  Run.ShowPageOnEntry = Run.ShowPageOnEntry || Document.LightTableView;
  Document.LightTableView = false;
  ProcessMessages();

  actions_->EnterAlbumView(Run.ViewerMode);
  ShowLayoutMenus(true);
  // The viewer edits no page.
  if (!Run.ViewerMode && !Album.DisableSizeMove)
    for (const char* name : {"acSizeMoveImage", "acSizeMoveDescription"}) actions_->Enable((*actions_)[name]);

  if (Run.ShowPageOnEntry) {
    Page.Panel1->hide();
    Document.LightTable->DetachControls();
  }
  Document.LightTable->SelectionPopupMenu = PopupMenu1;
  if (list->Count() > 0) {
    const int first = list->GetSelectedCount() > 0 ? list->GetSelectedIndex() : 0;
    list->SelectThumb(&list->GetPicture(first)->Thumb);
    Document.LightTable->RefreshThumbs();
  }
  Page.Label1->show();
  Page.TitleShadowLabel->show();
  Page.Scrollbox1->setCursor(Qt::PointingHandCursor);
  Page.BorderBevel->show();
  Page.BitBtn2->show();
  FormResize();
  ArrangeThumbColumn();
  MenuItem("SaveasWebpage1")->setEnabled(true);
  setWindowTitle(GetCaptionText());
  if (Run.ShowPageOnEntry && list->GetSelectedCount() > 0) {
    ScrollThumbInView(list->GetSelectedIndex());
    ShowCurrentPage();
  }
  Run.ShowPageOnEntry = false;
}

void TMainForm::ShowLayoutMenus(bool Shown) {
  // They lay out the page shown; the light table shows none, and the viewer never has them.
  if (services_.configuration == WindowConfiguration::Viewer) Shown = false;
  for (const char* name : {"DoAutoLayoutforthisPageMenu", "DoAutoLayoutforallPagesMenu"})
    if (auto* menu = menuBar()->findChild<QMenu*>(name)) menu->menuAction()->setVisible(Shown);
}

// ---------------------------------------------------------------- showing a picture

void TMainForm::ShowCurrentPage() {
  if (!Document.Picturelist || Document.Picturelist->GetSelectedCount() == 0) return;
  // The selection has already moved, so the page shown cannot be told from it: compose.
  acShowImageExecute(nullptr, {.Force = true});
}

void TMainForm::SelectAlone(int Index) {
  TPicturelist* list = Document.Picturelist.get();
  if (!list || Index < 0 || Index >= list->Count()) return;
  list->SelectThumb(&list->GetPicture(Index)->Thumb);
  if (Document.LightTable) Document.LightTable->RefreshThumbs();
}

void TMainForm::SelectAndShowPicture(int Index, PageShowOptions Options) {
  TPicturelist* list = Document.Picturelist.get();
  if (!list || Index < 0 || Index >= list->Count()) return;
  // In the album view the page is composed again only when the picture lies on another.
  if (Document.LightTableView) SelectAlone(Index);
  else acShowImageExecute(&list->GetPicture(Index)->Thumb, Options);
}

void TMainForm::ThumbColumnClick() {
  if (Document.LightTableView || !Document.LightTable) return;
  SelectAndShowPicture(Document.LightTable->SenderTag());
}

void TMainForm::PageLabelClick() {
  TPicturelist* list = Document.Picturelist.get();
  if (Document.LightTableView || !list || !Document.LightTable) return;
  const int page = Document.LightTable->SenderTag();
  if (page < 0 || page >= list->GetPageCount()) return;
  const TPage* p = list->GetPage(page);
  if (p->PictureCount > 0) SelectAndShowPicture(p->FirstPicture);
}

void TMainForm::ScrollThumbInView(int Index) {
  if (!Document.LightTable || Index < 0) return;
  if (TThumbImage* thumb = Document.LightTable->Thumb(Index)) Page.Scrollbox1->ScrollInView(thumb);
}

QRect TMainForm::ThumbBounds(int Index) const {
  if (!Document.LightTable || Index < 0) return {};
  TThumbImage* thumb = Document.LightTable->Thumb(Index);
  return thumb ? thumb->geometry() : QRect();
}

void TMainForm::BringToFront() {
  raise();
  activateWindow();
}

// ---------------------------------------------------------------- pictures

void TMainForm::StepPicture(bool Forward) {
  BringToFront();
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return;
  const int selected = list->GetSelectedIndex();
  const int target = Forward ? NextPictureTarget(list->Count(), selected) : PreviousPictureTarget(list->Count(), selected);
  if (target < 0) return;
  if (Document.LightTableView) {
    SelectAlone(target);
    ScrollThumbInView(target);
    return;
  }
  // Near the end of the column a few thumbnails beyond come into view, so that the
  // column does not scroll by one row at every key press.
  const QRect bounds = ThumbBounds(target);
  if (Forward && bounds.top() > Page.Scrollbox1->ClientHeight())
    ScrollThumbInView(ScrollAheadTarget(list->Count(), target, 5));
  if (!Forward && bounds.top() - bounds.height() < 0) ScrollThumbInView(ScrollBehindTarget(target, 4));
  ScrollThumbInView(target);
  SelectAndShowPicture(target);
}

void TMainForm::acNextPictureExecute() { StepPicture(true); }

void TMainForm::acPreviousPictureExecute() { StepPicture(false); }

void TMainForm::GoToPicture(int Index) {
  if (Index < 0) return;
  SelectAlone(Index);
  if (!Document.LightTableView) ShowCurrentPage();
  ScrollThumbInView(Index);
}

void TMainForm::acFirstPictureExecute() {
  if (Document.Picturelist) GoToPicture(FirstPictureTarget(Document.Picturelist->Count()));
}

void TMainForm::acLastPictureExecute() {
  if (Document.Picturelist) GoToPicture(LastPictureTarget(Document.Picturelist->Count()));
}

// ---------------------------------------------------------------- pages

std::vector<int> TMainForm::PagePictureCounts() const {
  std::vector<int> counts;
  if (!Document.Picturelist) return counts;
  counts.reserve(size_t(Document.Picturelist->GetPageCount()));
  for (int p = 0; p < Document.Picturelist->GetPageCount(); ++p)
    counts.push_back(Document.Picturelist->GetPage(p)->PictureCount);
  return counts;
}

void TMainForm::TurnPage(bool Forward) {
  // A rehearsal turns the pages from the conductor, which stays in front.
  if (!Shown.Rehearsing) BringToFront();
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return;
  const int target = PageTurnTarget(PagePictureCounts(), list->GetSelectedIndex(), Forward);
  if (target < 0) return;
  const QRect bounds = ThumbBounds(target);
  if (Forward) {
    if (Page.Scrollbox1->ClientHeight() < bounds.top() + 2 * bounds.height()) {
      ScrollThumbInView(ScrollAheadTarget(list->Count(), target, 4));
      ProcessMessages();
    }
  } else if (bounds.top() - bounds.height() < 0) {
    ScrollThumbInView(ScrollBehindTarget(target, 4));
    ProcessMessages();
  }
  ScrollThumbInView(target);
  SelectAndShowPicture(target);
}

void TMainForm::acNextExecute() { TurnPage(true); }

void TMainForm::acPreviousExecute() { TurnPage(false); }

void TMainForm::BitBtn1_OldClick() {
  if (Document.Picturelist && Document.Picturelist->Count() > 0 && Document.Picturelist->GetSelectedCount() > 0)
    acPreviousExecute();
}

void TMainForm::BitBtn2_OldClick() {
  if (Document.Picturelist && Document.Picturelist->Count() > 0 && Document.Picturelist->GetSelectedCount() > 0)
    acNextExecute();
}

// ---------------------------------------------------------------- rows of the light table

void TMainForm::StepRow(bool Down) {
  TPicturelist* list = Document.Picturelist.get();
  if (!list || !Document.LightTable || list->GetSelectedCount() == 0) return;
  const int target = Document.LightTable->RowStep(list->GetSelectedIndex(), Down);
  if (target < 0) return;
  SelectAlone(target);
  ScrollThumbInView(target);
}

void TMainForm::acDownExecute() { StepRow(true); }

void TMainForm::acUpExecute() { StepRow(false); }

// ---------------------------------------------------------------- moving a picture

void TMainForm::MovePicture(bool Up) {
  BringToFront();
  TPicturelist* list = Document.Picturelist.get();
  if (!list || !Document.LightTable || list->GetSelectedCount() == 0) return;
  const std::optional<PictureMove> move = MovePictureStep(list->Count(), list->GetSelectedIndex(), Up);
  if (!move) return;
  list->ExchangePictures(move->From, move->To);
  Document.Modified = true;
  SelectAlone(move->To);
  Document.LightTable->ArrangeLightTable(move->ArrangeFrom, list->Count() - 1);
  ScrollThumbInView(move->ScrollTo);
  ProcessMessages();
}

void TMainForm::acMoveUpExecute() { MovePicture(true); }

void TMainForm::acMoveDownExecute() { MovePicture(false); }

// ---------------------------------------------------------------- window toggles

void TMainForm::ShowWindowChecks() {
  (*actions_)["acFullScreen"]->setChecked(Arrangement.FullScreen);
  (*actions_)["acHideMenu"]->setChecked(Arrangement.MenuHidden);
  (*actions_)["acHideCaptionBar"]->setChecked(Arrangement.CaptionBarHidden);
}

void TMainForm::acFullScreenExecute() {
  // The click has toggled the check; what is in force is the value, and the checks are set
  // from the values.
  const bool entering = !Arrangement.FullScreen;
  Arrangement.FullScreen = entering;
  Arrangement.MenuHidden = Arrangement.CaptionBarHidden = entering;
  ShowWindowChecks();
  if (entering) {
    if (InfoMessagesShown()) dialogs_->ShowMessage(QStringLiteral("Hit F10 or Esc for windowed view."));
    savedPlacement_ = {NormalBounds(), WindowMaximized()};
    Arrangement.ArrangingWindow = true;
    menuBar()->hide();
    setWindowFlag(Qt::FramelessWindowHint, true);
    LockUpdates();
    setWindowState(Qt::WindowNoState);
    SetWindowBounds(QPoint(0, 0), screen_->ScreenSize());
    show();
    UnlockUpdates();
  } else {
    Arrangement.ArrangingWindow = true;
    setWindowFlag(Qt::FramelessWindowHint, false);
    setWindowState(Qt::WindowNoState);
    LockUpdates();
    if (savedPlacement_.Normal.isValid()) SetWindowBounds(savedPlacement_.Normal.topLeft(), savedPlacement_.Normal.size());
    show();
    if (savedPlacement_.Maximized) showMaximized();
    UnlockUpdates();
    menuBar()->show();
  }
  Arrangement.ArrangingWindow = false;
  Arrangement.ForceRearrange = true;
  FormResize();
  ProcessMessages();
}

void TMainForm::acQuitSequenceExecute() {
  // The first that applies: the stretch handle's editing ends, the auto show ends, the
  // full screen is left, the preview goes.
  for (TMyHandle* handle : findChildren<TMyHandle*>()) {
    if (!handle->isVisible()) continue;
    if (stretchHandleExit_) stretchHandleExit_();
    else handle->Detach();
    return;
  }
  if (show_->State.AutoShow) {
    AutoShowOff();
    return;
  }
  if (Arrangement.FullScreen) {
    (*actions_)["acFullScreen"]->trigger();
    return;
  }
  if (auto* preview = findChild<TViewForm*>(QString(), Qt::FindDirectChildrenOnly); preview && preview->isVisible())
    preview->hide();
}

void TMainForm::KeepClientHeight(const std::function<void()>& Change) {
  const int clientHeight = Page.ClientArea->height();
  Change();
  const int menuHeight = menuBar()->isVisible() ? menuBar()->sizeHint().height() : 0;
  SetWindowBounds(std::nullopt, QSize(width(), clientHeight + menuHeight));
  Arrangement.ForceRearrange = true;
  RelayoutAfterResize();
}

bool TMainForm::FormMouseWheel(const QWheelEvent& Event) {
  if (Document.LightTableView) return false;
  // The thumbnail column scrolls itself; a turn it passes on at its end moves nothing else.
  if (Page.Scrollbox1->isVisible() && Page.Scrollbox1->geometry().contains(Event.position().toPoint())) return true;
  const QPoint step = WheelScrollStep(Event.angleDelta(), Event.modifiers() & Qt::ShiftModifier,
                                      QApplication::wheelScrollLines(), kPageLineStep);
  bool taken = false;
  // The bars hold the positions to their ranges; their change moves the page.
  if (step.x() != 0 && Arrangement.HorzBarShown) {
    Page.HorzScrollBar->setValue(Page.HorzScrollBar->value() + step.x());
    taken = true;
  }
  if (step.y() != 0 && Arrangement.VertBarShown) {
    Page.VertScrollBar->setValue(Page.VertScrollBar->value() + step.y());
    taken = true;
  }
  return taken;
}

void TMainForm::acHideMenuExecute() {
  const bool hide = Arrangement.MenuHidden = !Arrangement.MenuHidden;
  ShowWindowChecks();
  KeepClientHeight([this, hide] { menuBar()->setVisible(!hide); });
}

void TMainForm::acHideCaptionBarExecute() {
  const bool hide = Arrangement.CaptionBarHidden = !Arrangement.CaptionBarHidden;
  ShowWindowChecks();
  KeepClientHeight([this, hide] {
    const bool shown = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, hide);
    // Changing the flags hides the window.
    if (shown) show();
  });
}

}  // namespace velmora
