// Editing the album page by hand. A click on a page picture or description puts the
// stretch handle over it; after a drag the new bounds go back into the picture's stored
// placement in the album's own units, so that the page composed again at any window size,
// or after saving and loading, shows the edit. The arithmetic is in PageEdit; this file
// reads the window's controls into it and applies what comes out.
#include "mainwindow/MainFormPageEdit.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "foundations/BitmapContainer.h"
#include "foundations/FileRoutines.h"
#include "foundations/MyHandles.h"
#include "foundations/PageLayout.h"
#include "foundations/PictureControls.h"
#include "foundations/ScreenRectsOverlay.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/LayoutU.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainFormShow.h"
#include "page/PageComposition.h"
#include "mainwindow/PageEdit.h"
#include "platform/Dialogs.h"

namespace velmora {

namespace {

// Presses on the page's labels, handed to the editor: Slot 1..4 for a description or its
// shadow, 0 for the page title. The press is passed on, so the label's own click handling
// (editing a text in place) still sees its release.
class LabelPresses : public QObject {
 public:
  LabelPresses(QObject* Parent, std::function<void(QObject*, QMouseEvent*)> Press)
      : QObject(Parent), press_(std::move(Press)) {}
  std::function<void()> DoubleClick;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::MouseButtonPress) press_(Watched, static_cast<QMouseEvent*>(Event));
    if (Event->type() == QEvent::MouseButtonDblClick && DoubleClick &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
      DoubleClick();
      return true;
    }
    return false;
  }

 private:
  std::function<void(QObject*, QMouseEvent*)> press_;
};

// A slot's number from the last character of its control's name; none when it is no digit.
int SlotOfName(const QString& Name) {
  if (Name.isEmpty() || !Name.back().isDigit()) return 0;
  return Name.back().digitValue();
}

bool ExactlyLeft(Qt::MouseButton Button, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers,
                 Qt::KeyboardModifiers With) {
  return Button == Qt::LeftButton && Buttons == Qt::LeftButton && Modifiers == With;
}

}  // namespace

PageEditor::PageEditor(TMainForm& Form) : form_(Form) {}

PageEditor::~PageEditor() {
  ClearOverlapMarks();
  delete StretchHandle1;  // detached it has no parent
  delete hintForm_;
}

void PageEditor::Wire() {
  ActionTable& actions = *form_.actions_;
  StretchHandle1 = new TMyHandle(form_.Page.ClientArea);
  StretchHandle1->setObjectName("StretchHandle1");
  StretchHandle1->SetColor(clFuchsia);
  StretchHandle1->SetSecondaryColor(clFuchsia);
  StretchHandle1->GridX = StretchHandle1->GridY = 1;
  StretchHandle1->aspect = 1.5;
  StretchHandle1->KeepAspect = true;
  StretchHandle1->BoxWidth = 8;
  StretchHandle1->CenteredResize = true;
  StretchHandle1->Detach();  // disabled and hidden until something is attached
  StretchHandle1->OnMouseDown = [this](QMouseEvent* e) { StretchHandle1MouseDown(e); };
  StretchHandle1->OnMouseMove = [this](QMouseEvent* e) { StretchHandle1MouseMove(e); };
  StretchHandle1->OnMouseUp = [this](QMouseEvent* e) { StretchHandle1MouseUp(e); };
  StretchHandle1->OnExit = [this] { acStretchhandleExitExecute(); };
  // Esc ("Quit whatever") ends the handle's editing first.
  form_.stretchHandleExit_ = [this] { acStretchhandleExitExecute(); };

  hintForm_ = new QLabel(nullptr, Qt::ToolTip | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
  hintForm_->setObjectName("HintForm");
  hintForm_->setAlignment(Qt::AlignCenter);
  hintForm_->setAutoFillBackground(true);

  for (int i = 0; i < 4; ++i) {
    TBitmapContainer* image = form_.Page.SlotControls[size_t(i)].Image;
    image->OnMouseDown = [this, image, slot = i + 1](QMouseEvent* e) {
      if (e->type() != QEvent::MouseButtonPress) return;
      Image1MouseDown(slot, e->button(), e->buttons(), e->modifiers(),
                      image->mapTo(form_.Page.ClientArea, e->position().toPoint()));
    };
  }
  // The handle lies over the picture it holds: a double click on it views that picture,
  // as one on the picture does.
  auto* handleClicks = new LabelPresses(StretchHandle1, [](QObject*, QMouseEvent*) {});
  handleClicks->DoubleClick = [this] {
    if (StretchHandle1->GetAttachedCount() != 1) return;
    for (const PageControls::SlotControl& s : form_.Page.SlotControls)
      if (StretchHandle1->GetAttached(0) == s.Image) {
        form_.ImageDblClick(s.Image);
        return;
      }
  };
  StretchHandle1->installEventFilter(handleClicks);
  auto* presses = new LabelPresses(&form_, [this](QObject* label, QMouseEvent* e) {
    if (label == form_.Page.Label1) Label1MouseDown(e->button(), e->modifiers());
    else if (const int slot = SlotOfName(label->objectName()); slot >= 1 && slot <= 4)
      Descriptionlabel1MouseDown(slot, e->button(), e->buttons(), e->modifiers());
  });
  form_.Page.Label1->installEventFilter(presses);
  for (const PageControls::SlotControl& s : form_.Page.SlotControls) {
    s.Descriptionlabel->installEventFilter(presses);
    s.DShadowLabel->installEventFilter(presses);
  }

  actions.Wire("acSizeMoveImage", [this] { acSizeMoveImageExecute(); });
  actions.Wire("acSizeMoveDescription", [this] { acSizeMoveDescriptionExecute(); });
  actions.Wire("acStretchhandleExit", [this] { acStretchhandleExitExecute(); });
  actions.Wire("acDisableSizeMove", [this] { acDisableSizeMoveExecute(); });
  actions.Wire("acCheckOverlay", [this] { acCheckOverlayExecute(); });
  actions.Wire("acSaveLayout", [this] { acSaveLayoutExecute(); });
  actions.Wire("acLoadLayout", [this] { acLoadLayoutExecute(); });
  // Choosing from a menu ends a drag that has not been released.
  for (QMenu* menu : form_.findChildren<QMenu*>())
    QObject::connect(menu, &QMenu::aboutToShow, StretchHandle1, [this] { HandleDragged = false; });
}

bool PageEditor::PageBusy() const {
  // Pages that turn by themselves are not edited.
  return form_.Shown.ShowPlaying || form_.show_->State.AutoShow || form_.show_->State.ShowActive;
}

bool PageEditor::SizeMoveDisabled() const { return form_.Album.DisableSizeMove; }

QRect PageEditor::PageBoxOf(const QWidget* Control) const {
  return BoxOnPage(Control->geometry(), form_.Arrangement.ScrollPosition, form_.PageLeft());
}

void PageEditor::acStretchhandleExitExecute() {
  if (StretchHandle1) StretchHandle1->Detach();
  HandleDragged = false;
}

// ---------------------------------------------------------------- clicks on the page

void PageEditor::Image1MouseDown(int Slot, Qt::MouseButton Button, Qt::MouseButtons Buttons,
                                 Qt::KeyboardModifiers Modifiers, QPoint Point) {
  if (PageBusy() || form_.Run.ViewerMode || Slot < 1 || Slot > 4) return;
  form_.acDoneEditingExecute();
  TPicturelist* list = form_.Document.Picturelist.get();
  if (list && list->Count() > 0 && list->GetSelectedCount() > 0) {
    const int page = list->PageOfPicture(list->GetSelectedIndex());
    if (page >= 0) {
      const int index = list->GetPage(page)->FirstPicture + Slot - 1;
      if (index < list->Count() && index < list->GetPage(page)->End()) form_.SelectAlone(index);
    }
  }
  const bool ctrl = ExactlyLeft(Button, Buttons, Modifiers, Qt::ControlModifier);
  const auto isPicture = [this](const QWidget* w) {
    for (const PageControls::SlotControl& s : form_.Page.SlotControls)
      if (w == s.Image) return true;
    return false;
  };
  if (!ctrl || (StretchHandle1->HasAttached() && !isPicture(StretchHandle1->GetAttached(0))))
    StretchHandle1->Detach();
  const bool left = ExactlyLeft(Button, Buttons, Modifiers, Qt::NoModifier);
  if ((left || ctrl) && !SizeMoveDisabled() && HandleMayAttachAt(Point, form_.ClientSize())) {
    TBitmapContainer* image = form_.Page.SlotControls[size_t(Slot - 1)].Image;
    const SceneSlot* shown = form_.ShownSlot(Slot - 1);
    const int tag = shown ? shown->PictureIndex : -1;
    StretchHandle1->KeepAspect = true;
    StretchHandle1->CenteredResize = false;
    if (list && tag >= 0 && tag < list->Count()) {
      const TPictureObject& p = *list->GetPicture(tag);
      StretchHandle1->aspect = double(std::max(p.GetRotatedWidth(), 1)) / double(std::max(p.GetRotatedHeight(), 1));
    }
    StretchHandle1->Attach(image);
    // The box as the page shows it, which a resize scales the description's offsets from.
    if (shown) HandleBox = shown->Box;
  }
}

void PageEditor::Descriptionlabel1MouseDown(int Slot, Qt::MouseButton Button, Qt::MouseButtons Buttons,
                                            Qt::KeyboardModifiers Modifiers) {
  if (PageBusy() || form_.Run.ViewerMode || Slot < 1 || Slot > 4) return;
  StretchHandle1->Detach();
  const PageControls::SlotControl& s = form_.Page.SlotControls[size_t(Slot - 1)];
  TPicturelist* list = form_.Document.Picturelist.get();
  const SceneSlot* shown = form_.ShownSlot(Slot - 1);
  const int tag = shown ? shown->PictureIndex : -1;
  if (list && tag >= 0 && tag < list->Count()) form_.SelectAlone(tag);
  if (ExactlyLeft(Button, Buttons, Modifiers, Qt::NoModifier)) {
    if (SizeMoveDisabled()) return;
    StretchHandle1->KeepAspect = false;
    StretchHandle1->CenteredResize = false;
    StretchHandle1->Attach(s.Descriptionlabel);
  } else if (ExactlyLeft(Button, Buttons, Modifiers, Qt::ShiftModifier) ||
             (Button == Qt::MiddleButton && Buttons == Qt::MiddleButton && Modifiers == Qt::NoModifier)) {
    (*form_.actions_)["acEditDescription"]->trigger();
  }
}

void PageEditor::Label1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) {
  if ((Button == Qt::LeftButton && Modifiers == Qt::ShiftModifier) ||
      (Button == Qt::MiddleButton && Modifiers == Qt::NoModifier))
    (*form_.actions_)["acThisPageTitle"]->trigger();
}

// ---------------------------------------------------------------- dragging

void PageEditor::StretchHandle1MouseDown(QMouseEvent*) { HandleDragged = true; }

void PageEditor::StretchHandle1MouseMove(QMouseEvent* Event) {
  if (StretchHandle1->GetAttachedCount() != 1) return;
  if (Event->buttons() == Qt::LeftButton && StretchHandle1->Dragging()) {
    StretchHandle1->setToolTip(QString());
    const QRect bounds = StretchHandle1->GetDragBounds();
    hintForm_->setText(QString::number(bounds.width()) + "x" + QString::number(bounds.height()));
    const QPoint at = StretchHandle1->parentWidget()->mapToGlobal(bounds.topLeft()) + QPoint(8, -30);
    hintForm_->setGeometry(at.x(), at.y(), 62, 22);
    if (!hintForm_->isVisible()) hintForm_->show();
  } else {
    const int box = StretchHandle1->BoxWidth;
    StretchHandle1->setToolTip(QString::number(StretchHandle1->width() - box) + "x" +
                               QString::number(StretchHandle1->height() - box));
  }
}

void PageEditor::StretchHandle1MouseUp(QMouseEvent*) {
  hintForm_->hide();
  if (!HandleDragged) return;
  QList<QWidget*> controls;
  for (int i = 0; i < StretchHandle1->GetAttachedCount(); ++i)
    if (QWidget* c = StretchHandle1->GetAttached(i)) controls << c;
  for (QWidget* c : controls) StoreControlPlacement(c);
  // Taken up again, the handle fits the bounds the page gave the controls.
  StretchHandle1->Detach();
  for (QWidget* c : controls) StretchHandle1->Attach(c);
  form_.Page.ClientArea->update();
}

void PageEditor::StoreControlPlacement(QWidget* Control) {
  TPicturelist* list = form_.Document.Picturelist.get();
  if (!list || !Control) return;
  const int pw = form_.PageWidth();
  const bool scaled = list->Scaled;
  for (size_t slot = 0; slot < form_.Page.SlotControls.size(); ++slot) {
    const PageControls::SlotControl& s = form_.Page.SlotControls[slot];
    if (Control != s.Image) continue;
    const SceneSlot* shown = form_.ShownSlot(int(slot));
    const int index = shown ? shown->PictureIndex : -1;
    if (index < 0 || index >= list->Count()) return;
    TPictureObject& p = *list->GetPicture(index);
    const QRect box = PageBoxOf(Control);
    const std::optional<QSize> from =
        StretchHandle1->GetAttachedCount() == 1 ? std::optional<QSize>(HandleBox.size()) : std::nullopt;
    SetPlacement(p, PicturePlacementFromBox(PlacementOf(p), box, scaled, pw, from));
    HandleBox = box;
    form_.ApplyPlacement(index);
    s.DShadowLabel->raise();
    s.Descriptionlabel->raise();
    form_.Page.TitleShadowLabel->raise();
    form_.Page.Label1->raise();
    form_.Document.Modified = true;
    return;
  }
  const int slot = SlotOfName(Control->objectName());
  if (slot < 1 || slot > 4) return;
  // The description's offset is from its picture as the page shows it: the placement, not
  // wherever the picture's control may stand.
  const SceneSlot* shown = form_.ShownSlot(slot - 1);
  if (!shown) return;
  const int index = shown->PictureIndex;
  if (index < 0 || index >= list->Count()) return;
  TPictureObject& p = *list->GetPicture(index);
  const QPoint offset = PageBoxOf(Control).topLeft() - shown->Box.topLeft();
  SetPlacement(p, DescriptionPlacementFromLabel(PlacementOf(p), offset, Control->width(), scaled, pw));
  // The description, its shadow and the kept scene stand where the album now says.
  form_.ApplyPlacement(index);
  form_.Document.Modified = true;
}

// ---------------------------------------------------------------- commands

int PageEditor::SelectedSlot() const {
  TPicturelist* list = form_.Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return 0;
  const int index = list->GetSelectedIndex();
  for (int i = 0; i < 4; ++i)
    if (const SceneSlot* shown = form_.ShownSlot(i); shown && shown->PictureIndex == index) return i + 1;
  return 0;
}

void PageEditor::acSizeMoveImageExecute() {
  if (const int slot = SelectedSlot())
    Image1MouseDown(slot, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier,
                    form_.ShownSlot(slot - 1)->Box.topLeft() + form_.SceneOrigin());
}

void PageEditor::acSizeMoveDescriptionExecute() {
  if (const int slot = SelectedSlot()) Descriptionlabel1MouseDown(slot, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
}

void PageEditor::acDisableSizeMoveExecute() {
  // The action is checkable: its check mark has toggled already.
  const bool disabled = SizeMoveDisabled();
  if (disabled) acStretchhandleExitExecute();
  ActionTable& actions = *form_.actions_;
  for (const char* name : {"acSizeMoveImage", "acSizeMoveDescription"}) {
    if (disabled) actions.Disable(actions[name]);
    else actions.Enable(actions[name]);
  }
  form_.Document.Modified = true;
}

void PageEditor::Tell(const QString& Message, const QString& Notice) {
  if (form_.InfoMessagesShown()) {
    form_.dialogs_->ShowMessage(Message);
    return;
  }
  auto* notice = new QLabel(Notice, nullptr, Qt::ToolTip | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
  notice->setAttribute(Qt::WA_DeleteOnClose);
  notice->setAlignment(Qt::AlignCenter);
  notice->adjustSize();
  notice->move(form_.mapToGlobal(form_.rect().center()) - notice->rect().center());
  notice->show();
  QTimer::singleShot(700, notice, &QWidget::close);
}

void PageEditor::ClearOverlapMarks() {
  if (overlapMarks_.isEmpty()) return;
  ScreenRectsOverlay::Instance().Toggle(overlapMarks_, clLime);
  overlapMarks_.clear();
}

void PageEditor::acCheckOverlayExecute() {
  ClearOverlapMarks();
  form_.acRefreshPageExecute();
  TPicturelist* list = form_.Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return;
  const int pageIndex = list->PageOfPicture(list->GetSelectedIndex());
  if (pageIndex < 0) return;
  const PageControls& controls = form_.Page;
  // The page as it has just been shown again, in the client area.
  const PageScene scene = form_.ShownPageScene(pageIndex);
  const QPoint origin = form_.SceneOrigin();
  std::vector<QRect> items = OverlapItems(scene, form_.Display);
  for (QRect& item : items) item.translate(origin);
  const QRect pageRect(origin, scene.Size);
  const OverlapMarks marks = FindOverlaps(items, pageRect);
  if (!marks.Any()) {
    Tell("No overlaps. This page translates OK into a webalbum.", "  All OK  ");
    return;
  }
  Tell("Overlapping items will be marked with a light green frame. This page would cause problems when translated "
       "to a web-album. To get rid of the lines, use View|Refresh page.",
       "  See the green lines  ");
  const QPoint toScreen = controls.ClientArea->mapToGlobal(QPoint(0, 0));
  for (size_t i = 0; i < items.size(); ++i)
    if (marks.Items[i]) overlapMarks_ << items[i].translated(toScreen);
  if (marks.Page) overlapMarks_ << pageRect.translated(toScreen);
  ScreenRectsOverlay::Instance().Toggle(overlapMarks_, clLime);
}

void PageEditor::acSaveLayoutExecute() {
  TPicturelist* list = form_.Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return;
  const int pageIndex = list->PageOfPicture(list->GetSelectedIndex());
  if (pageIndex < 0) return;
  FileRequest request;
  request.Filter = "Layout files (*.lay)|*.lay";
  request.DefaultExt = "lay";
  request.InitialDir = form_.Settings.LayoutFolder;
  request.OverwritePrompt = true;
  const QString name = form_.dialogs_->SaveFile(request);
  if (name.isEmpty()) return;
  form_.Settings.LayoutFolder = ExtractFolder(name);
  const int pw = form_.PageWidth(), ph = std::max(form_.PageHeight(), 1);
  TLayout layout(float(std::max(pw, 1)) / float(ph));
  const TPage& page = *list->GetPage(pageIndex);
  for (int i = page.FirstPicture; i < page.End() && i < list->Count(); ++i) {
    const TPictureObject& p = *list->GetPicture(i);
    AddPlacementToLayout(layout, PlacementOf(p), p.DescAlignment, list->Scaled, pw);
  }
  try {
    layout.SaveToFile(name);
  } catch (const Exception& e) {
    form_.dialogs_->MessageDlg(e.Message() + "\nThe layout was not saved.", mtError, mbOK);
  }
}

void PageEditor::acLoadLayoutExecute() {
  TPicturelist* list = form_.Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return;
  const QSize page = form_.PageArea().size();
  const QString name =
      form_.services_.chooseLayout
          ? form_.services_.chooseLayout(&form_, form_.Settings.LayoutFolder, page)
          : ChooseLayoutFile(&form_, form_.Settings.LayoutFolder, page.width(), page.height(), form_.Run.TempFolder);
  if (name.isEmpty()) return;
  form_.Settings.LayoutFolder = ExtractFolder(name);
  ApplyLayoutFile(name);
}

bool PageEditor::ApplyLayoutFile(const QString& FileName) {
  TPicturelist* list = form_.Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return false;
  const int pageIndex = list->PageOfPicture(list->GetSelectedIndex());
  if (pageIndex < 0) return false;
  TLayout layout(1.0f);
  try {
    layout.LoadFromFile(FileName);
  } catch (const Exception& e) {
    // A file without boxes or with garbage for a count changes nothing.
    form_.dialogs_->MessageDlg(e.Message() + "\nThe layout was not applied.", mtError, mbOK);
    return false;
  }
  form_.Document.Modified = true;
  StretchHandle1->Detach();
  // The page takes as many pictures as the layout has boxes, as far as the album allows:
  // each step moves one picture, and a step that moved none ends the loop.
  const int want = layout.Count();
  for (int before = list->GetPage(pageIndex)->PictureCount; before > want; before = list->GetPage(pageIndex)->PictureCount) {
    list->ShrinkPage(pageIndex);
    if (list->GetPage(pageIndex)->PictureCount == before) break;
  }
  for (int before = list->GetPage(pageIndex)->PictureCount;
       before < want && pageIndex < list->GetPageCount() - 1; before = list->GetPage(pageIndex)->PictureCount) {
    list->ExtendPage(pageIndex);
    if (list->GetPage(pageIndex)->PictureCount == before) break;
  }
  const TPage& page = *list->GetPage(pageIndex);
  const int pw = form_.PageWidth(), ph = form_.PageHeight();
  for (int i = 0; i < page.PictureCount && i < layout.Count() && page.FirstPicture + i < list->Count(); ++i) {
    TPictureObject& p = *list->GetPicture(page.FirstPicture + i);
    const double k = double(std::max(p.GetRotatedHeight(), 1)) / double(std::max(p.GetRotatedWidth(), 1));
    SetPlacement(p, PlacementFromLayout(layout, i, k, list->Scaled, pw, ph));
    p.DescAlignment = layout.GetAlignment(i);
    p.NeedsLayout = false;
  }
  if (!form_.Document.LightTableView) {
    form_.ArrangeThumbColumn();
    form_.acShowImageExecute(&list->GetPicture(page.FirstPicture)->Thumb, {.Force = true});
  }
  return true;
}

}  // namespace velmora
