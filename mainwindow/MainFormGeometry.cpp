// The page's geometry in the window: the side of the thumbnail column, the album's
// placement units, the scroll ranges and sizing the window for a page size. The
// arithmetic lives in WindowGeometry; this file reads the window's state into it and
// applies what comes out.
#include <QAction>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>

#include "album/Picturelist.h"
#include "foundations/BitmapContainer.h"
#include "foundations/PictureControls.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainFormShow.h"
#include "mainwindow/MainForm.h"
#include "platform/ScreenInfo.h"

namespace velmora {

void TMainForm::WireGeometryActions() {
  actions_->Wire("acThumbsLeft", [this] { acThumbsLeftExecute(); });
  actions_->Wire("acDisableSizeMove", [this] {
    Album.DisableSizeMove = !Album.DisableSizeMove;
    ShowAlbumChecks();
  });
  connect(MenuItem("Scaled2"), &QAction::triggered, this, [this] { Scaled2Click(); });
  connect(MenuItem("Fixed2"), &QAction::triggered, this, [this] { Fixed2Click(); });
}

QSize TMainForm::GetFullClientSize() const {
  // Only a bar that stands takes room from the client: counting the room of a bar that is
  // merely allowed would leave a page up to a bar's width too wide without a bar.
  return FullClientSize(ClientSize(), Arrangement.ScrollBarWidth, Arrangement.VertBarShown,
                        Arrangement.HorzBarShown);
}

void TMainForm::acThumbsLeftExecute() {
  // The click has toggled the check; what is in force is the value, and the check is set
  // from it.
  Album.ThumbsRight = !Album.ThumbsRight;
  ShowAlbumChecks();
  Document.Modified = true;
  if (Document.LightTableView) return;
  FormResize();
  Arrangement.ForceRearrange = true;
  RelayoutAfterResize();
  Page.ClientArea->update();
  Page.Scrollbox1->viewport()->update();
}

void TMainForm::SwitchUnitSystem(bool ToScaled) {
  QAction* chosen = MenuItem(ToScaled ? "Scaled2" : "Fixed2");
  TPicturelist* list = Document.Picturelist.get();
  // The viewer converts nothing either.
  if (!list || list->GetSelectedCount() == 0 || Run.ViewerMode) {
    // Nothing to convert: the click's toggle of the check mark is taken back.
    chosen->setChecked(!chosen->isChecked());
    return;
  }
  // Pictures still to come from the loader would keep the old units under the new flag.
  list->WaitForThreads();
  const bool converted = ConvertAlbumUnits(*list, ToScaled, PageWidth());
  ShowUnitSystem();
  if (!converted) return;
  Document.Modified = true;
  if (!Document.LightTableView) ShowPageAgain();
}

void TMainForm::ShowUnitSystem() {
  const bool scaled = !Document.Picturelist || Document.Picturelist->Scaled;
  MenuItem("Scaled2")->setChecked(scaled);
  MenuItem("Fixed2")->setChecked(!scaled);
}

void TMainForm::ShowPageAgain() {
  // The light table shows no page; the album view composes it when it is entered.
  if (Document.LightTableView || !Document.Picturelist || Document.Picturelist->GetSelectedCount() == 0) return;
  ArrangeThumbColumn();
  acShowImageExecute(nullptr, {.Force = true});
}

void TMainForm::UpdateScrollRanges() {
  // Pages that turn by themselves do not scroll: neither the auto show nor the conducted one.
  if (show_->State.AutoShow || show_->State.ShowActive) {
    ResetPageScroll();
    PlacePageNumber();
    return;
  }
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return;
  const int page = list->PageOfPicture(list->GetSelectedIndex());
  if (page < 0) return;
  Arrangement.ArrangingWindow = true;
  // The ranges for the bars they stand: a range computed beside a bar that then goes (or
  // without one that then comes) would scroll nothing, or leave the page's edge unreached.
  Arrangement.ScrollRange = SettleScrollBars(ScrollInput(Measures(), page), PageAreaSize(), ScrollBarsShown()).Ranges;
  // A bar that came or went changed the client area: the window is arranged for it as for
  // any resize (the relayout is held back meanwhile).
  if (ApplyScrollBars()) FormResize();
  else ArrangeStrip();
  // The page show stood the page number at the right edge of what is seen; a position the
  // new range pulled back, or a bar that came, must not carry it off that edge.
  PlacePageNumber();
  Arrangement.ArrangingWindow = false;
}

ScrollRangeInput TMainForm::ScrollInput(const PageMeasures& Measures, int PageIndex) const {
  ScrollRangeInput in;
  in.Measures = Measures;
  in.Position = Arrangement.ScrollPosition;
  // The album's flag, which the "Fixed Sizes" check shows once the page is shown.
  in.Fixed = !Document.Picturelist->Scaled;
  in.FramesOn = Display.FramesOn;
  in.FrameWidth = Display.FrameWidth;
  // The boxes of the page as shown, dragged ones included, where they stand in the client
  // area of Measures now.
  if (PageIndex == Shown.Scene.PageIndex) {
    const QPoint origin(Measures.PageLeft() - Arrangement.ScrollPosition.x(), -Arrangement.ScrollPosition.y());
    for (const SceneSlot& s : Shown.Scene.Slots)
      in.Slots.push_back({s.Box.translated(origin), s.Description.Bounds.translated(origin)});
  }
  return in;
}

void TMainForm::PlacePageNumber() {
  // No page shown yet: the number is hidden and has no place.
  if (!Shown.Scene.PageNumber.Shown) return;
  Page.Label3->setGeometry(PageNumberBounds(Shown.Scene.PageNumber.Bounds.size()));
}

QRect TMainForm::PageNumberBounds(QSize Size) const {
  const int right = Measures().ThumbsAtRight() ? UsableWidth() : ClientSize().width();
  return QRect(QPoint(right - Size.width() - ScreenScaled(5), kScenePageNumberTop - Arrangement.ScrollPosition.y()), Size);
}

bool TMainForm::ScrollBarsShown() const {
  // The light table scrolls its own box, which fills the window.
  return Arrangement.ScrollBarsVisible && !Document.LightTableView;
}

bool TMainForm::ApplyScrollBars() {
  const int bar = Arrangement.ScrollBarWidth;
  const QSize area = PageAreaSize();
  const PageScrollBars bars =
      LayOutScrollBars(area, bar, ScrollBarsShown(), Arrangement.ScrollRange, Arrangement.ScrollPosition);
  const bool changed =
      bars.Horizontal.Shown != Arrangement.HorzBarShown || bars.Vertical.Shown != Arrangement.VertBarShown;
  Arrangement.HorzBarShown = bars.Horizontal.Shown;
  Arrangement.VertBarShown = bars.Vertical.Shown;
  Page.HorzScrollBar->setGeometry(0, area.height() - bar, area.width() - (bars.Vertical.Shown ? bar : 0), bar);
  Page.VertScrollBar->setGeometry(area.width() - bar, 0, bar, area.height() - (bars.Horizontal.Shown ? bar : 0));
  for (auto [scrollBar, state] : {std::pair{Page.HorzScrollBar, bars.Horizontal}, std::pair{Page.VertScrollBar, bars.Vertical}}) {
    // The page follows below, once, for both positions.
    const QSignalBlocker quiet(scrollBar);
    scrollBar->setRange(0, state.Maximum);
    scrollBar->setPageStep(state.PageStep);
    scrollBar->setValue(state.Position);
    scrollBar->setVisible(state.Shown);
  }
  Page.ScrollCorner->setGeometry(area.width() - bar, area.height() - bar, bar, bar);
  Page.ScrollCorner->setVisible(bars.Horizontal.Shown && bars.Vertical.Shown);
  RaiseWindowControls();
  ScrollPageTo({bars.Horizontal.Position, bars.Vertical.Position});
  // A page composed while scrolled gave its shadow frames the unscrolled origin.
  AlignShadowTextures();
  return changed;
}

bool TMainForm::ScrollsWithPage(const QWidget* Control) const {
  for (const QWidget* fixed : std::initializer_list<const QWidget*>{
           Page.Scrollbox1, Page.BorderBevel, Page.BitBtn1, Page.BitBtn2, Page.Panel1, Page.Panel2,
           Page.HorzScrollBar, Page.VertScrollBar, Page.ScrollCorner})
    if (Control == fixed) return false;
  return true;
}

void TMainForm::ScrollPageTo(QPoint Position) {
  if (Arrangement.Scrolling) return;
  const QPoint delta = Arrangement.ScrollPosition - Position;
  if (delta.isNull()) return;
  Arrangement.Scrolling = true;
  struct Restore {
    TMainForm* form;
    ~Restore() {
      form->Page.ClientArea->setUpdatesEnabled(true);
      form->Page.ClientArea->update();
      form->Arrangement.Scrolling = false;
    }
  } restore{this};
  Page.ClientArea->setUpdatesEnabled(false);
  // Every control on the page moves by the change: pictures, frames, bevels, labels, the
  // title and whatever is being edited on it. Their pictures stay as they were rendered.
  for (QWidget* w : Page.ClientArea->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (ScrollsWithPage(w)) w->move(w->pos() + delta);
  Arrangement.ScrollPosition = Position;
  for (auto [scrollBar, value] : {std::pair{Page.HorzScrollBar, Position.x()}, std::pair{Page.VertScrollBar, Position.y()}}) {
    const QSignalBlocker quiet(scrollBar);
    scrollBar->setValue(value);
  }
  ArrangeStrip();
  RaiseWindowControls();
  AlignShadowTextures();
}

void TMainForm::RaiseWindowControls() {
  // A page scrolled or placed beyond its area reaches under the column, the page-turn
  // buttons and the bars; they stay in front of it.
  for (QWidget* w : std::initializer_list<QWidget*>{Page.Scrollbox1, Page.BitBtn1, Page.BitBtn2, Page.HorzScrollBar,
                                                   Page.VertScrollBar, Page.ScrollCorner})
    w->raise();
}

void TMainForm::ResetPageScroll() {
  Arrangement.ScrollRange = {};
  ScrollPageTo({0, 0});
  if (ApplyScrollBars()) ArrangeStrip();
}

void TMainForm::AlignShadowTextures() {
  const QPoint origin = PageBackgroundOrigin(PageLeft(), Arrangement.ScrollPosition);
  for (const SlotControl& s : Page.SlotControls) {
    if (!s.PictureBorder || (s.PictureBorder->ParentX == origin.x() && s.PictureBorder->ParentY == origin.y()))
      continue;
    s.PictureBorder->ParentX = origin.x();
    s.PictureBorder->ParentY = origin.y();
    s.PictureBorder->update();
  }
}

// The page area is sized without the scroll bars: a bar that stands now is no part of
// the window's frame, and the page of the size asked for needs none.
void TMainForm::SetPageClientWidth(int Value) {
  const QRect work = screen_->WorkArea(), outer = frameGeometry();
  const int frame = outer.width() - PageAreaSize().width();
  const int most = MaxWindowExtent(work.left(), work.width(), outer.left()) - frame;
  SetWindowBounds(std::nullopt, QSize(std::clamp(PageClientWidth(Measures(), Value), 1, std::max(1, most)) + width() -
                                         PageAreaSize().width(),
                                     height()));
}

void TMainForm::SetPageClientHeight(int Value) {
  const QRect work = screen_->WorkArea(), outer = frameGeometry();
  // Caption, borders and the menu bar.
  const int frame = outer.height() - PageAreaSize().height();
  const int most = MaxWindowExtent(work.top(), work.height(), outer.top()) - frame;
  SetWindowBounds(std::nullopt, QSize(width(), std::clamp(Value, 1, std::max(1, most)) + height() - PageAreaSize().height()));
}

PageSizeValues TMainForm::PageSizeDialogValues() const { return InitialPageSizeValues(Measures()); }

bool TMainForm::ApplyPageSize(const PageSizeValues& Values) {
  const std::optional<float> aspect = KeptPageAspect(Values.Width, Values.Height);
  if (!aspect) return false;
  const QSize before(UsableWidth(), UsableHeight());
  const bool keptBefore = Album.KeepAspect;
  const float aspectBefore = Album.PageAspect;
  Arrangement.ArrangingWindow = true;
  setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
  if (Values.KeepAspect) {
    Album.KeepAspect = true;
    Album.PageAspect = *aspect;
    SetAspectMaxInfo(Album.PageAspect);
  } else {
    Album.KeepAspect = false;
    SetWorkAreaMaxInfo();
  }
  SetPageClientWidth(Values.Width);
  SetPageClientHeight(Values.Height);
  Arrangement.ArrangingWindow = false;
  // A new kept aspect changes every page even where the page area stays as it was.
  if (Album.KeepAspect != keptBefore || (Album.KeepAspect && Album.PageAspect != aspectBefore))
    Document.Modified = true;
  if (QSize(UsableWidth(), UsableHeight()) != before) {
    FormResize();
    RelayoutAfterResize();
    Document.Modified = true;
  }
  return true;
}

}  // namespace velmora
