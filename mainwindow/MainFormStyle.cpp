// The page's texts and style in the main window: the in-place editor over the title and
// the descriptions, erasing and copyright lines, the text shadow, the fonts, the bevels
// and the menus' check marks of the style. The style is the one value Display (and the
// stretch option in Album): commands change it, then show it; menus only show it.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <functional>

#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "dialogs/EnterCopyright.h"
#include "foundations/BitmapContainer.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainFormPageEdit.h"
#include "mainwindow/PageEdit.h"
#include "page/PageScene.h"
#include "platform/Dialogs.h"

namespace velmora {

namespace {

// The in-place editor: a double click or leaving it ends the editing; its own menu
// opening does not count as leaving.
class InPlaceEditor : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  std::function<void()> OnDone;
  QMenu* OwnMenu = nullptr;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* Event) override {
    QPlainTextEdit::mouseDoubleClickEvent(Event);
    if (OnDone) OnDone();
  }
  void focusOutEvent(QFocusEvent* Event) override {
    QPlainTextEdit::focusOutEvent(Event);
    if (OwnMenu && QApplication::activePopupWidget() == OwnMenu) return;
    if (isVisible() && OnDone) OnDone();
  }
  void contextMenuEvent(QContextMenuEvent* Event) override {
    if (OwnMenu) OwnMenu->exec(Event->globalPos());
  }
};

// Clicks on the page's text labels, handed to the window.
class LabelClicks : public QObject {
 public:
  LabelClicks(QObject* Parent, std::function<bool(QObject*, Qt::KeyboardModifiers)> Click)
      : QObject(Parent), click_(std::move(Click)) {}

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
      return click_(Watched, static_cast<QMouseEvent*>(Event)->modifiers());
    return false;
  }

 private:
  std::function<bool(QObject*, Qt::KeyboardModifiers)> click_;
};

Qt::Alignment EditorAlignment(uint8_t Value) {
  switch (Value) {
    case 1: return Qt::AlignRight;
    case 2: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

FontSetting FontFromAnswer(const FontSetting& Before, const FontAnswer& Answer) {
  FontSetting f = Before;
  f.Name = Answer.Family;
  f.Size = std::clamp(Answer.PointSize, 1, kMaxFontSize);
  f.Bold = Answer.Bold;
  f.Italic = Answer.Italic;
  return f;
}

}  // namespace

void TMainForm::WireStyleActions() {
  auto* editor = new InPlaceEditor(Page.ClientArea);
  editor->setObjectName("Memo2");
  editor->setReadOnly(true);
  editor->hide();
  Memo2 = editor;

  PopupMenu5 = new QMenu(this);
  PopupMenu5->setObjectName("PopupMenu5");
  for (const char* name : {"EditCopy1", "EditCut1", "EditPaste1", "EditSelectAll1", "", "acDoneEditing"}) {
    if (!*name) PopupMenu5->addSeparator();
    else PopupMenu5->addAction((*actions_)[QString::fromLatin1(name)]);
  }
  editor->OnDone = [this] {
    // Leaving the editor ends the editing once; the end hides it, which leaves it again.
    if (InPlace.Target != EditTarget::None) acDoneEditingExecute();
  };

  actions_->Wire("EditCopy1", [this] { Memo2->copy(); });
  actions_->Wire("EditCut1", [this] { Memo2->cut(); });
  actions_->Wire("EditPaste1", [this] { Memo2->paste(); });
  actions_->Wire("EditSelectAll1", [this] { Memo2->selectAll(); });
  actions_->Wire("acDoneEditing", [this] { acDoneEditingExecute(); });

  actions_->Wire("acTitle", [this] { acTitleExecute(); });
  actions_->Wire("acThisPageTitle", [this] { acThisPageTitleExecute(); });
  actions_->Wire("acEditDescription", [this] { acEditDescriptionExecute(); });
  actions_->Wire("acEraseDescription", [this] { acEraseDescriptionExecute(); });
  actions_->Wire("acEraseAllDescriptions", [this] { acEraseAllDescriptionsExecute(); });
  actions_->Wire("acTextShadow", [this] { acTextShadowExecute(); });
  actions_->Wire("acCopyRight", [this] { acCopyRightExecute(false); });
  actions_->Wire("acCopyRightAll", [this] { acCopyRightExecute(true); });
  actions_->Wire("acTitleFont", [this] { acFontExecute(true); });
  actions_->Wire("acDescriptionFont", [this] { acFontExecute(false); });

  const std::pair<const char*, BevelChoice> bevels[] = {
      {"Lowered", BevelChoice::Lowered}, {"Raised", BevelChoice::Raised}, {"NoBevel", BevelChoice::None}};
  for (const auto& [name, choice] : bevels)
    connect(MenuItem(name), &QAction::triggered, this, [this, c = choice] { BevelClick(c); });

  auto* clicks = new LabelClicks(this, [this](QObject* label, Qt::KeyboardModifiers modifiers) {
    // A plain click on a description takes it up with the stretch handle (MainFormPageEdit);
    // Shift+click edits it there, unless moving and sizing is switched off.
    if (modifiers != Qt::NoModifier) return false;
    for (const SlotControl& s : Page.SlotControls)
      if (label == s.Descriptionlabel && !Album.DisableSizeMove) return false;
    return TextLabelClicked(label);
  });
  Page.Label1->installEventFilter(clicks);
  Page.TitleShadowLabel->installEventFilter(clicks);
  // The slots are filled in later; their labels are found by name as the page code finds them.
  for (QWidget* w : Page.ClientArea->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    const QString name = w->objectName();
    if (name.startsWith("Descriptionlabel", Qt::CaseInsensitive) || name.startsWith("DShadowLabel", Qt::CaseInsensitive))
      w->installEventFilter(clicks);
  }
  ShowStyleChecks();
}

void TMainForm::ShowStyleChecks() {
  // The menus are set from the style, never the other way round.
  (*actions_)["acTextShadow"]->setChecked(Display.DescriptionTextShadow);
  const BevelChoice bevel = BevelOf(Display);
  MenuItem("Lowered")->setChecked(bevel == BevelChoice::Lowered);
  MenuItem("Raised")->setChecked(bevel == BevelChoice::Raised);
  MenuItem("NoBevel")->setChecked(bevel == BevelChoice::None);
  const std::pair<const char*, bool> stretch[] = {{"PlainStretch", Album.PlainStretch},
                                                  {"SmoothStretch", Album.SmoothStretch},
                                                  {"Resamp", Album.Resample},
                                                  {"BoxResampling", Album.SimpleResample}};
  for (const auto& [name, on] : stretch) MenuItem(name)->setChecked(on);
}

void TMainForm::RelayoutPage() {
  if (Document.LightTableView) return;
  Arrangement.ForceRearrange = true;
  RelayoutAfterResize();
}

bool TMainForm::TextLabelClicked(QObject* Label) {
  TPicturelist* list = Document.Picturelist.get();
  if (!list || Document.LightTableView || InPlace.Target != EditTarget::None) return false;
  if (Label == Page.Label1 || Label == Page.TitleShadowLabel) {
    QAction* title = (*actions_)["acTitle"];
    if (!title->isEnabled()) return false;
    title->trigger();
    return true;
  }
  for (size_t i = 0; i < Page.SlotControls.size(); ++i) {
    const SlotControl& s = Page.SlotControls[i];
    if (Label != s.Descriptionlabel && Label != s.DShadowLabel) continue;
    QAction* edit = (*actions_)["acEditDescription"];
    // The picture the page shows in the label's slot.
    const SceneSlot* shown = ShownSlot(int(i));
    const int tag = shown ? shown->PictureIndex : -1;
    if (!edit->isEnabled() || tag < 0 || tag >= list->Count()) return false;
    // The description clicked is the one edited.
    if (list->GetSelectedIndex() != tag || list->GetSelectedCount() != 1) SelectAlone(tag);
    edit->trigger();
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- in-place editing

void TMainForm::StartEditing(EditTarget Target, const QFont& Font, Qt::Alignment Alignment, const QString& Text,
                             const QRect& Bounds) {
  // The text goes into the album only from the user's typing, not from filling the editor.
  InPlace.Target = EditTarget::None;
  QPalette colours = Memo2->palette();
  colours.setColor(QPalette::Base, Qt::white);
  colours.setColor(QPalette::Text, Qt::black);
  Memo2->setPalette(colours);
  Memo2->setFont(Font);
  Memo2->setPlainText(Text);
  for (QTextBlock b = Memo2->document()->begin(); b.isValid(); b = b.next()) {
    QTextCursor cursor(b);
    QTextBlockFormat format = b.blockFormat();
    format.setAlignment(Alignment);
    cursor.setBlockFormat(format);
  }
  Memo2->document()->setDefaultTextOption(QTextOption(Alignment));
  Memo2->moveCursor(QTextCursor::End);
  InPlace.TextEdited = false;
  InPlace.Target = Target;
  disconnect(Memo2, &QPlainTextEdit::textChanged, this, nullptr);
  connect(Memo2, &QPlainTextEdit::textChanged, this, [this] { Memo2Change(); });
  Memo2->setReadOnly(false);
  static_cast<InPlaceEditor*>(Memo2)->OwnMenu = PopupMenu5;

  actions_->EnterEditing();

  Memo2->setGeometry(Bounds);
  Memo2->show();
  Memo2->raise();
  Memo2->setFocus(Qt::OtherFocusReason);
}

void TMainForm::acTitleExecute() {
  TPicturelist* list = Document.Picturelist.get();
  if (Run.ViewerMode || !list || list->GetSelectedCount() == 0) return;
  const int page = list->PageOfPicture(list->GetSelectedIndex());
  if (page < 0) return;
  // Over the title as the page shows it, in its font.
  const SceneText& title = Shown.Scene.Title;
  const QFontMetrics metrics(title.Font);
  const QRect bounds =
      TitleEditorBounds(TitleBounds(), !title.Text.isEmpty(), metrics.height(),
                        metrics.boundingRect(QStringLiteral("Yehg")).height(), Arrangement.ScrollBarWidth,
                        PageLeft(), UsableWidth());
  StartEditing(EditTarget::AllPageTitles, title.Font, Qt::AlignHCenter, list->GetPage(page)->Title, bounds);
  NoteAutoTitledPages(0, list->GetPageCount() - 1);
}

void TMainForm::NoteAutoTitledPages(int FirstPage, int LastPage) {
  InPlace.AutoTitledPages.clear();
  TPicturelist* list = Document.Picturelist.get();
  if (!list || Document.LightTableView) return;
  for (int p : AutoLaidOutPages(FirstPage, LastPage)) InPlace.AutoTitledPages.emplace_back(p, list->GetPage(p)->Title);
}

void TMainForm::GiveTitlesTheirRoom() {
  TPicturelist* list = Document.Picturelist.get();
  const auto pages = std::move(InPlace.AutoTitledPages);
  InPlace.AutoTitledPages.clear();
  if (!list) return;
  // A page the layout placed keeps being the layout's: with its new title it is laid out
  // again when shown (now, for the page in view), making room for the title.
  for (const auto& [p, title] : pages) {
    if (p >= list->GetPageCount() || list->GetPage(p)->Title == title) continue;
    const TPage& page = *list->GetPage(p);
    for (int i = page.FirstPicture; i < page.End() && i < list->Count(); ++i) list->GetPicture(i)->NeedsLayout = true;
  }
}

void TMainForm::acThisPageTitleExecute() {
  TPicturelist* list = Document.Picturelist.get();
  if (Run.ViewerMode || !list || list->GetSelectedCount() == 0) return;
  const int page = list->PageOfPicture(list->GetSelectedIndex());
  if (page < 0) return;
  const SceneText& title = Shown.Scene.Title;
  const QFontMetrics metrics(title.Font);
  const QRect bounds = PageTitleEditorBounds(PageLeft(), UsableWidth(), TitleBounds(), !title.Text.isEmpty(),
                                             metrics.height(), metrics.boundingRect(QStringLiteral("Yehg")).height());
  StartEditing(EditTarget::ThisPageTitle, title.Font, Qt::AlignHCenter, list->GetPage(page)->Title, bounds);
  NoteAutoTitledPages(page, page);
}

void TMainForm::acEditDescriptionExecute() {
  TPicturelist* list = Document.Picturelist.get();
  if (Run.ViewerMode || !list || list->GetSelectedCount() == 0 || Document.LightTableView) return;
  pageEdit_->acStretchhandleExitExecute();
  const int selected = list->GetSelectedIndex();
  const int page = list->PageOfPicture(selected);
  if (page < 0) return;
  // Only a picture in one of the four slots of the page has a label to edit.
  const std::optional<int> slot = CopyrightSlot(selected, list->GetPage(page)->FirstPicture, list->GetPage(page)->PictureCount);
  if (!slot) return;
  // The description as the page shows it, also after a drag: its bounds and font.
  const SceneSlot* shown = page == Shown.Scene.PageIndex ? ShownSlot(*slot) : nullptr;
  if (!shown) return;
  InPlace.EditedLabel = Page.SlotControls[size_t(*slot)].Descriptionlabel;
  const TPictureObject& p = *list->GetPicture(selected);
  // The height of one of its lines.
  const QFont& font = shown->Description.Font;
  const int h = SceneLabelSize(font, QString()).height();
  const QRect bounds = DescriptionEditorBounds(shown->Description.Bounds.translated(SceneOrigin()), h,
                                               Arrangement.ScrollBarWidth, ClientSize());
  StartEditing(EditTarget::Description, font, EditorAlignment(p.DescAlignment), p.Description, bounds);
}

void TMainForm::Memo2Change() {
  TPicturelist* list = Document.Picturelist.get();
  const QString text = Memo2->toPlainText();
  switch (InPlace.Target) {
    case EditTarget::None: return;
    case EditTarget::AllPageTitles:
      if (!list) return;
      for (int i = 0; i < list->GetPageCount(); ++i) list->GetPage(i)->Title = text;
      Document.Modified = true;
      break;
    case EditTarget::ThisPageTitle: {
      if (!list || list->GetSelectedCount() == 0) return;
      const int page = list->PageOfPicture(list->GetSelectedIndex());
      if (page < 0) return;
      list->GetPage(page)->Title = text;
      Document.Modified = true;
      break;
    }
    case EditTarget::Description: {
      if (!InPlace.EditedLabel) return;
      const std::optional<int> slot = EditedSlot(InPlace.EditedLabel->objectName());
      if (!slot) return;
      InPlace.EditedLabel->setText(text);
      const SceneSlot* shown = ShownSlot(*slot);
      const int tag = shown ? shown->PictureIndex : -1;
      if (list && list->Count() > 0)
        if (const std::optional<int> index = DescriptionEditPicture(tag, list->Count())) {
          list->GetPicture(*index)->SetDescription(text);
          Document.Modified = true;
        }
      break;
    }
  }
  InPlace.TextEdited = true;
}

void TMainForm::acDoneEditingExecute() {
  if (InPlace.Target == EditTarget::None) return;
  actions_->LeaveEditing(Document.LightTableView, Run.ViewerMode);
  InPlace.Target = EditTarget::None;
  InPlace.EditedLabel = nullptr;
  disconnect(Memo2, &QPlainTextEdit::textChanged, this, nullptr);
  static_cast<InPlaceEditor*>(Memo2)->OwnMenu = nullptr;
  Memo2->setReadOnly(true);
  Memo2->hide();
  setFocus(Qt::OtherFocusReason);
  GiveTitlesTheirRoom();
  if (EndEditing(InPlace.TextEdited, Document.LightTableView).Relayout) RelayoutPage();
}

// ---------------------------------------------------------------- descriptions

void TMainForm::acEraseDescriptionExecute() {
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return;
  if (InfoMessagesShown() &&
      dialogs_->MessageDlg("Erase the description of the selected image(s)?", mtWarning, mbYesNo) != mrYes)
    return;
  for (int i = 0; i < list->GetSelectedCount(); ++i)
    if (ThumbState* t = list->GetSelected(i); t && t->Picture) t->Picture->SetDescription(QString());
  Document.Modified = true;
  const int first = list->GetSelectedIndex();
  if (Document.LightTableView) {
    if (Document.LightTable) Document.LightTable->ArrangeLightTable(first, first);
  } else {
    ShowCurrentPage();
  }
}

void TMainForm::acEraseAllDescriptionsExecute() {
  TPicturelist* list = Document.Picturelist.get();
  if (!list) return;
  if (dialogs_->MessageDlg("Erase every image's description, are you sure?", mtWarning, mbYesNo) != mrYes) return;
  Document.Modified = true;
  for (int i = 0; i < list->Count(); ++i) list->GetPicture(i)->SetDescription(QString());
  if (!Document.LightTableView) ShowCurrentPage();
}

void TMainForm::acTextShadowExecute() {
  // The check mark only shows the style; the click changes the style. The shadow is
  // stored with the album, so the change is one to save.
  Display.DescriptionTextShadow = !Display.DescriptionTextShadow;
  ShowStyleChecks();
  Document.Modified = true;
  RelayoutPage();
}

// ---------------------------------------------------------------- copyright lines

void TMainForm::acCopyRightExecute(bool AllPictures) {
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return;
  std::vector<TPictureObject*> pictures;
  if (AllPictures) {
    for (int i = 0; i < list->Count(); ++i) pictures.push_back(list->GetPicture(i));
  } else {
    for (int i = 0; i < list->GetSelectedCount(); ++i)
      if (ThumbState* t = list->GetSelected(i); t && t->Picture) pictures.push_back(t->Picture);
  }
  const TPictureObject* first = list->GetSelected(0) ? list->GetSelected(0)->Picture : nullptr;
  if (pictures.empty() || !first) return;
  TForm8 dialog(Run.TempFolder, this);
  if (!first->CopyrightName.isEmpty()) dialog.Edit1->setText(first->CopyrightName);
  // The name is what the dialog asks for: typing goes there, not to its buttons.
  dialog.Edit1->setFocus(Qt::OtherFocusReason);
  dialog.Edit1->selectAll();
  if (dialog.exec() != QDialog::Accepted) return;
  for (TPictureObject* p : pictures) {
    p->CopyrightName = dialog.Edit1->text();
    p->DisplayCopyright = dialog.CheckBox1->isChecked();
  }
  Document.Modified = true;
  if (AllPictures) {
    if (!Document.LightTableView) ShowCurrentPage();
    return;
  }
  for (TPictureObject* p : pictures) ShowCopyrightOf(p->Index);
}

void TMainForm::ShowCopyrightOf(int Index) {
  TPicturelist* list = Document.Picturelist.get();
  if (!list || Document.LightTableView || Shown.PageIndex < 0 || Shown.PageIndex >= list->GetPageCount()) return;
  if (Index < 0 || Index >= list->Count()) return;
  const TPage& page = *list->GetPage(Shown.PageIndex);
  // Only the four slots of the page shown have copyright labels; a picture elsewhere, or
  // beyond the fourth of a larger page, shows its line when its page is shown.
  const std::optional<int> slot = CopyrightSlot(Index, page.FirstPicture, page.PictureCount);
  if (!slot) return;
  const TPictureObject& p = *list->GetPicture(Index);
  const SlotControl& s = Page.SlotControls[size_t(*slot)];
  if (!p.DisplayCopyright) {
    s.Copyrightlabel->hide();
    return;
  }
  // The line stands at the height the page's scene gives it, a little left of where a
  // page show puts it.
  const PageScene scene = ShownPageScene(Shown.PageIndex);
  if (size_t(*slot) >= scene.Slots.size()) return;
  const SceneSlot& shown = scene.Slots[size_t(*slot)];
  const QRect line = shown.Copyright.Bounds.translated(SceneOrigin());
  const QRect picture = shown.Box.translated(SceneOrigin());
  s.Copyrightlabel->setText(shown.Copyright.Text);
  s.Copyrightlabel->setGeometry(QRect(QPoint(picture.left() + picture.width() - line.width() - 4, line.top()), line.size()));
  s.Copyrightlabel->setVisible(s.Image->isVisible());
  s.Copyrightlabel->raise();
}

// ---------------------------------------------------------------- fonts and bevels

void TMainForm::acFontExecute(bool Title) {
  const FontSetting before = Title ? Display.TitleFont : Display.DescriptionFont;
  const int base = Title ? Display.TitleBaseSize : Display.DescriptionBaseSize;
  // The dialog starts on the font the page shows: a stored face this desktop lacks is
  // shown in the face that stands in for it, slant included, and that is what the user
  // sees and changes.
  const QFontInfo shown(SceneFont(before, before.Size));
  FontRequest request;
  request.Family = shown.family();
  request.PointSize = base;
  request.Bold = before.Bold;
  request.Italic = shown.italic();
  request.Title = Title ? QStringLiteral("Title Font") : QStringLiteral("Descriptions Font");
  std::optional<FontAnswer> answer = dialogs_->ChooseFont(request);
  if (!answer) return;
  // The stand-in face kept is the stored face kept: the album goes on naming it, with the
  // slant it names (a stand-in may have no upright style at all).
  if (answer->Family == shown.family()) {
    answer->Family = before.Name;
    if (answer->Italic == shown.italic()) answer->Italic = before.Italic;
  }
  const FontSetting chosen = FontFromAnswer(before, *answer);
  if (!FontChanged(before, base, chosen)) return;
  DisplaySettings d = Display;
  if (Title) {
    d.TitleFont = chosen;
    d.TitleBaseSize = chosen.Size;
  } else {
    d.DescriptionFont = chosen;
    d.DescriptionBaseSize = chosen.Size;
  }
  ApplyDisplaySettings(d);
  Document.Modified = true;
  RelayoutPage();
}

void TMainForm::BevelClick(BevelChoice Choice) {
  // In the viewer the click's check mark is taken back: the album keeps its bevel.
  if (!Run.ViewerMode && SetBevel(Display, Choice)) Document.Modified = true;
  ShowStyleChecks();
  if (!Document.LightTableView) ShowCurrentPage();
}

}  // namespace velmora
