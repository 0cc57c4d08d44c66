// The page's geometry in the window: the side of the thumbnail column, the album's
// placement units, the scroll ranges and sizing the window for a page size. The
// arithmetic lives in WindowGeometry; this file reads the window's state into it and
// applies what comes out.
#include <QAction>
#include <QLabel>

#include "album/Picturelist.h"
#include "foundations/BitmapContainer.h"
#include "foundations/PictureControls.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "platform/ScreenInfo.h"

namespace velmora {

void TMainForm::WireGeometryActions() {
  actions_->Wire("acThumbsLeft", [this] { acThumbsLeftExecute(); });
  connect(MenuItem("Scaled2"), &QAction::triggered, this, [this] { Scaled2Click(); });
  connect(MenuItem("Fixed2"), &QAction::triggered, this, [this] { Fixed2Click(); });
}

QSize TMainForm::GetFullClientSize() const {
  return FullClientSize(ClientSize(), Arrangement.ScrollBarWidth, Arrangement.ScrollBarsVisible,
                        Arrangement.ScrollBarsVisible);
}

void TMainForm::acThumbsLeftExecute() {
  // The action is checkable: its check mark has toggled already.
  Album.ThumbsRight = !(*actions_)["acThumbsLeft"]->isChecked();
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
  if (!list || list->GetSelectedCount() == 0) {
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
  ArrangeThumbColumn();
  Arrangement.ForceShow = true;
  acShowImageExecute(nullptr);
}

void TMainForm::UpdateScrollRanges() {
  if ((*actions_)["acAutoTurn"]->isChecked()) {
    Arrangement.ScrollRange = {};
    return;
  }
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return;
  const int page = list->PageOfPicture(list->GetSelectedIndex());
  if (page < 0) return;
  Arrangement.ArrangingWindow = true;
  ScrollRangeInput in;
  in.Measures = Measures();
  in.FullClient = GetFullClientSize();
  in.Position = Arrangement.ScrollPosition;
  // The album's flag, which the "Fixed Sizes" check shows once the page is shown.
  in.Fixed = !list->Scaled;
  in.FramesOn = Display.FramesOn;
  in.FrameWidth = Display.FrameWidth;
  const int count = std::min(list->GetPage(page)->PictureCount, int(Page.SlotControls.size()));
  for (int i = 0; i < count; ++i) {
    const SlotControl& s = Page.SlotControls[size_t(i)];
    in.Slots.push_back({s.Image->geometry(), s.Descriptionlabel->geometry()});
  }
  Arrangement.ScrollRange = ComputeScrollRanges(in);
  ArrangeStrip();
  Arrangement.ArrangingWindow = false;
}

void TMainForm::SetPageClientWidth(int Value) {
  const QRect work = screen_->WorkArea(), outer = frameGeometry();
  const int frame = outer.width() - ClientSize().width();
  const int most = MaxWindowExtent(work.left(), work.width(), outer.left()) - frame;
  resize(std::clamp(PageClientWidth(Measures(), Value), 1, std::max(1, most)), height());
}

void TMainForm::SetPageClientHeight(int Value) {
  const QRect work = screen_->WorkArea(), outer = frameGeometry();
  // Caption, borders and the menu bar.
  const int frame = outer.height() - ClientSize().height();
  const int most = MaxWindowExtent(work.top(), work.height(), outer.top()) - frame;
  resize(width(), std::clamp(Value, 1, std::max(1, most)) + height() - ClientSize().height());
}

PageSizeValues TMainForm::PageSizeDialogValues() const { return InitialPageSizeValues(Measures()); }

bool TMainForm::ApplyPageSize(const PageSizeValues& Values) {
  const std::optional<float> aspect = KeptPageAspect(Values.Width, Values.Height);
  if (!aspect) return false;
  const QSize before(UsableWidth(), UsableHeight());
  const bool keptBefore = Album.KeepAspect;
  const float aspectBefore = Album.PageAspect;
  Arrangement.ArrangingWindow = true;
  if (WindowMaximized()) aspectMaximized_ = false;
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
