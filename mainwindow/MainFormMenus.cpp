// The full-screen picture view of the selected picture, and the pop-up menus of the
// thumbnails, the page's pictures and their descriptions.
#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QScreen>

#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "foundations/BitmapContainer.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "platform/ScreenInfo.h"
#include "presentation/FullScreenViewForm.h"

namespace velmora {

namespace {

// The menu property that tells its handlers which picture it was opened on; the thumbnail
// control sets it too.
const char kPopupTag[] = "PopupComponentTag";

int TagOf(const QWidget* Control) {
  bool ok = false;
  const int tag = Control->property("Tag").toInt(&ok);
  return ok ? tag : -1;
}

}  // namespace

void TMainForm::WireMenuActions() {
  actions_->Wire("acViewImage", [this] { acViewImageExecute(); });
  for (int n = 1; n <= 4; ++n) {
    auto* image = Page.ClientArea->findChild<TBitmapContainer*>("Image" + QString::number(n),
                                                                Qt::FindDirectChildrenOnly);
    image->OnDblClick = [this, image] { ImageDblClick(image); };
  }
  CreatePopupMenus();
}

// ---------------------------------------------------------------- the full-screen view

void TMainForm::SuspendActions() { actions_->SuspendActions(); }

void TMainForm::RestoreActions() { actions_->RestoreActions(); }

void TMainForm::acViewImageExecute() {
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return;
  StopAutoShow();
  const int selected = list->GetSelectedIndex();
  SuspendActions();
  int last = selected;
  try {
    last = RunFullScreenView(*list, selected);
  } catch (...) {
    // A view that failed before it was left must not leave the window without commands.
    RestoreActions();
    throw;
  }
  list = Document.Picturelist.get();
  if (!list || last < 0 || last >= list->Count()) return;
  ScrollThumbInView(last);
  if (Document.LightTableView) SelectAlone(last);
  else SelectAndShowPicture(last);
}

std::function<void(int Index)> TMainForm::ViewImageOnDblClick() {
  return [this](int) { (*actions_)["acViewImage"]->trigger(); };
}

void TMainForm::ImageDblClick(QWidget* Image) {
  QAction* view = (*actions_)["acViewImage"];
  if (!view->isEnabled()) return;
  TPicturelist* list = Document.Picturelist.get();
  const int tag = TagOf(Image);
  // The picture double-clicked is the one viewed, also when another of its page was selected.
  if (list && tag >= 0 && tag < list->Count() && !list->IsSelected(&list->GetPicture(tag)->Thumb))
    SelectAlone(tag);
  view->trigger();
}

int TMainForm::RunFullScreenView(TPicturelist& List, int Index) {
  const std::function<void()> leave = [this] { RestoreActions(); };
  if (services_.fullScreenView) return services_.fullScreenView(List, Index, leave);
  const QScreen* shownOn = screen();
  TFullScreenViewForm view(shownOn ? shownOn->geometry() : QRect(QPoint(0, 0), screen_->ScreenSize()), this);
  view.SetAlbum(&List, Index);
  view.OnLeave = leave;
  view.ShowModal();
  return view.Index();
}

// ---------------------------------------------------------------- pop-up menus

void TMainForm::CreatePopupMenus() {
  auto add = [this](QMenu* menu, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      if (!*name) menu->addSeparator();
      else menu->addAction((*actions_)[QString::fromLatin1(name)]);
    }
  };
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  add(PopupMenu1, {"acPreview", "acViewImage", "acFileInfo", "", "acDescription", "acEraseDescription", "acCopyRight",
                   "", "acRotRight", "acFlipV", "acFlipH", "acSharpen", "acUnsharpen", "", "acSendToEditor",
                   "acEmailPicture", "acWallpaper", "acRefreshThumb", "acReplace", "", "acRemove", "acDeleteFile"});
  connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });

  // What acts on every selected picture.
  PopupMenu6 = new QMenu(this);
  PopupMenu6->setObjectName("PopupMenu6");
  add(PopupMenu6, {"acCopyRight", "acEraseDescription", "acCopyFilesToClipboard"});
  QAction* email = (*actions_)["acEmailPicture"];
  QAction* sendSelected = PopupMenu6->addAction(QStringLiteral("Send selected as e-mail"));
  sendSelected->setObjectName("Sendselectedasemail1");
  connect(sendSelected, &QAction::triggered, email, &QAction::trigger);
  const auto follow = [sendSelected, email] { sendSelected->setEnabled(email->isEnabled()); };
  connect(email, &QAction::changed, sendSelected, follow);
  follow();
  add(PopupMenu6, {"", "acRemove", "acDeleteFile"});

  PopupMenu3 = new QMenu(this);
  PopupMenu3->setObjectName("PopupMenu3");
  auto* alignment = new QActionGroup(PopupMenu3);
  const std::pair<QAction**, const char*> items[] = {
      {&LeftJustify1, "Left Justify"}, {&RightJustify1, "Right Justify"}, {&Center1, "Center"}};
  for (uint8_t a = 0; a < 3; ++a) {
    QAction* item = PopupMenu3->addAction(QString::fromLatin1(items[a].second));
    item->setObjectName(QString::fromLatin1(items[a].second).remove(' ') + "1");
    item->setCheckable(true);
    alignment->addAction(item);
    connect(item, &QAction::triggered, this, [this, a] { AlignmentClick(a); });
    *items[a].first = item;
  }
  connect(PopupMenu3, &QMenu::aboutToShow, this, [this] { PopupMenu3Popup(); });

  // The page's pictures offer the picture menu, their descriptions (and the shadows
  // behind them) the description menu, each for the picture of its slot.
  for (int n = 1; n <= 4; ++n) {
    const QString slot = QString::number(n);
    auto* image = Page.ClientArea->findChild<QWidget*>("Image" + slot, Qt::FindDirectChildrenOnly);
    auto* label = Page.ClientArea->findChild<QWidget*>("Descriptionlabel" + slot, Qt::FindDirectChildrenOnly);
    auto* shadow = Page.ClientArea->findChild<QWidget*>("DShadowLabel" + slot, Qt::FindDirectChildrenOnly);
    image->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(image, &QWidget::customContextMenuRequested, this,
            [this, image](QPoint at) { PopupFor(PopupMenu1, TagOf(image), image->mapToGlobal(at)); });
    for (QWidget* w : {label, shadow}) {
      w->setContextMenuPolicy(Qt::CustomContextMenu);
      connect(w, &QWidget::customContextMenuRequested, this,
              [this, w, label](QPoint at) { PopupFor(PopupMenu3, TagOf(label), w->mapToGlobal(at)); });
    }
  }
}

void TMainForm::PopupFor(QMenu* Menu, int Tag, QPoint GlobalPos) {
  const TPicturelist* list = Document.Picturelist.get();
  if (!list || Tag < 0 || Tag >= list->Count()) return;
  Menu->setProperty(kPopupTag, Tag);
  Menu->popup(GlobalPos);
}

TPictureObject* TMainForm::PopupPicture(const QMenu* Menu) const {
  const TPicturelist* list = Document.Picturelist.get();
  bool ok = false;
  const int tag = Menu->property(kPopupTag).toInt(&ok);
  return list && ok && tag >= 0 && tag < list->Count() ? list->GetPicture(tag) : nullptr;
}

void TMainForm::PopupMenu1Popup() {
  const TPictureObject* p = PopupPicture(PopupMenu1);
  if (!p) return;
  // Editing commands stay off in viewer mode, whatever the picture.
  for (const auto& [name, allowed] : {std::pair{"acSharpen", p->Sharpen < 5}, std::pair{"acUnsharpen", p->Sharpen > 1}}) {
    QAction* a = (*actions_)[QString::fromLatin1(name)];
    a->setEnabled(allowed && actions_->Wired(a) && !Run.ViewerMode);
  }
}

void TMainForm::PopupMenu3Popup() {
  const TPictureObject* p = PopupPicture(PopupMenu3);
  if (!p) return;
  LeftJustify1->setChecked(p->DescAlignment == 0);
  RightJustify1->setChecked(p->DescAlignment == 1);
  Center1->setChecked(p->DescAlignment == 2);
}

void TMainForm::AlignmentClick(uint8_t Alignment) {
  // The description the menu was opened on is the one aligned, as its check marks showed.
  TPictureObject* p = PopupPicture(PopupMenu3);
  if (!p || Document.Picturelist->GetSelectedCount() == 0) return;
  p->DescAlignment = Alignment;
  Document.Modified = true;
  if (!Document.LightTableView) ShowCurrentPage();
}

}  // namespace velmora
