#include "mainwindow/ActionTable.h"

#include <QAction>
#include <QMap>

#include "platform/Exception.h"

namespace velmora {

namespace {

using C = ActionCategory;

QList<QKeySequence> Keys(const char* primary, const char* secondary) {
  QList<QKeySequence> keys;
  if (*primary) keys << QKeySequence(QString::fromLatin1(primary));
  for (const QString& k : QString::fromLatin1(secondary).split(", ", Qt::SkipEmptyParts)) keys << QKeySequence(k);
  return keys;
}

bool IsViewerCategory(C c) { return c == C::CommandViewer || c == C::SequenceViewer; }

}  // namespace

QString CategoryName(ActionCategory Category) {
  switch (Category) {
    case C::Command: return QStringLiteral("Command");
    case C::CommandViewer: return QStringLiteral("CommandViewer");
    case C::Sequence: return QStringLiteral("Sequence");
    case C::SequenceViewer: return QStringLiteral("SequenceViewer");
    case C::Lighttable: return QStringLiteral("Lighttable");
    case C::SlideShow: return QStringLiteral("SlideShow");
    case C::Edit: return QStringLiteral("Edit");
  }
  return QString();
}

const std::vector<ActionSpec>& ActionSpecs() {
  // name, caption, category, design key, second keys, key set in code, checkable, checked, menu
  static const std::vector<ActionSpec> specs = {
      {"acCreateAlbum", "Create New Duzev", C::Command, "Ctrl+N", "", "", false, false, "File"},
      {"acSave", "Save Duzev", C::Command, "Ctrl+S", "", "", false, false, "File"},
      {"acSaveAs", "Save Duzev as..", C::Command, "", "", "", false, false, "File"},
      {"acSaveStyle", "Save Duzev Style ..", C::Command, "", "", "", false, false, "File"},
      {"acSaveasWebPage", "Web-Duzev Wizard", C::Command, "", "", "", false, false, "File"},
      {"acMakeCD", "Duzev-CD Wizard", C::Command, "", "", "", false, false, "File"},
      {"acWriteAvi", "Export Slideshow to AVI", C::Command, "", "", "", false, false, "File"},
      {"acTitleFont", "Title Font", C::Command, "Ctrl+F", "", "", false, false, "Page"},
      {"acDescriptionFont", "Descriptions Font", C::Command, "F", "", "", false, false, "Page"},
      {"acColors", "Colors", C::Command, "C", "", "", false, false, "Page"},
      {"acAddPictures", "Add Pictures", C::Command, "Ctrl+A", "", "", false, false, "Picture"},
      {"acDescription", "Edit Description", C::Command, "E", "", "", false, false, "Picture"},
      {"acCopyRight", "Include Copyright", C::Command, "Y", "", "", false, false, "Picture"},
      {"acPreview", "Image Zoomer", C::Command, "Z", "", "", false, false, "Picture"},
      {"acSendToEditor", "Send Image to Editor", C::Command, "Ctrl+E", "", "", false, false, "Picture"},
      {"acReplace", "Replace", C::Command, "Ctrl+R", "", "", false, false, "Picture"},
      {"acRemove", "Remove", C::Command, "Del", "", "", false, false, "Picture"},
      {"acViewReadme", "View Readme File", C::Command, "Ctrl+H", "", "", false, false, "Help"},
      {"acPrint", "Print Current Page", C::Command, "", "", "", false, false, "File"},
      {"acSaveAsBmp", "Resize and Save ( as .bmp/.jpeg only)", C::Command, "Ctrl+Z", "", "", false, false, "Picture"},
      {"acThumbSize", "Thumb Size and Quality", C::Command, "", "", "", false, false, "Tools"},
      {"acImportAlbum", "Import  Duzev", C::Command, "Ctrl+I", "", "", false, false, "File"},
      {"acRelativePaths", "relative paths (easy to relocate pictures together with *.alb)", C::Command, "", "", "",
       true, true, "Tools"},
      {"acAbsolutePaths", "absolute paths (stores the full path, easy to relocate just the *.alb file)", C::Command,
       "", "", "", true, false, "Tools"},
      {"acRelocate", "Save to New Location...", C::Command, "", "", "", false, false, "Picture"},
      {"acDeleteFile", "Delete Image File", C::Command, "Ctrl+D", "", "", false, false, "Picture"},
      {"acEraseAllDescriptions", "Erase all Descriptions", C::Command, "", "", "", false, false, "Picture"},
      {"acRefreshThumbs", "Refresh Thumbs", C::Command, "", "", "", false, false, "Tools"},
      {"acSetTransitions", "Viewer Transitions", C::Command, "", "", "", false, false, "Page"},
      {"acMusicList", "Background Music List", C::Command, "", "", "", false, false, "Page"},
      {"acConductor", "Slideshow Conductor", C::Command, "", "", "", false, false, "View"},
      {"acThumbsHighlight", "Thumbs Highlight Color", C::Command, "", "", "", false, false, "Page"},
      {"acOpenStyle", "Open Duzev Style", C::Command, "", "", "", false, false, "File"},
      {"acCleanupThumbs", "Cleanup Thumbsfolder", C::Command, "", "", "", false, false, "Tools"},
      {"acExportThumbs", "Export Thumbnails", C::Command, "", "", "", false, false, "Tools"},
      {"acCopyRightAll", "Copyright info (all pictures)", C::Command, "Ctrl+Y", "", "", false, false, "Picture"},
      {"acEmailPicture", "Send as E-mail", C::Command, "", "", "", false, false, "Picture"},
      {"acCopyFilesToClipboard", "Copy image file names to clipboard", C::Command, "", "", "", false, false, "Picture"},
      {"acTextShadow", "Description Text Shadow", C::Command, "", "", "", true, true, "Page"},
      {"acRotRight", "Rotate", C::Command, "R", "", "", false, false, "Picture"},
      {"acFlipV", "Flip vertical", C::Command, "V", "", "", false, false, "Picture"},
      {"acFlipH", "Flip horizontal", C::Command, "H", "", "", false, false, "Picture"},
      {"acThumbCache", "Thumb Cache Settings", C::Command, "", "", "", false, false, "Tools"},
      {"acCrash", "Crash Duzev (for testing exception reporting)", C::Command, "Ctrl+Shift+Alt+R", "", "", false,
       false, "Help"},
      {"acRefreshThumb", "Refresh Thumb", C::Command, "", "", "", false, false, "Picture"},
      {"acEraseDescription", "Erase Description", C::Command, "X", "", "", false, false, "Picture"},
      {"acSharpen", "Sharpen", C::Command, "S", "", "", false, false, "Picture"},
      {"acUnsharpen", "Unsharpen", C::Command, "U", "", "", false, false, "Picture"},
      {"acSupport", "Support", C::Command, "", "", "", false, false, "Help"},
      {"acTutorial", "Tutorial", C::Command, "", "", "", false, false, "Help"},
      {"acSharpenAll", "Sharpen All", C::Command, "", "", "", false, false, "Picture"},
      {"acUnsharpenAll", "Unsharpen All", C::Command, "", "", "", false, false, "Picture"},

      {"acOpenFile", "Open Duzev...", C::CommandViewer, "Ctrl+O", "", "", false, false, "File"},
      {"acFullScreen", "Full Screen", C::CommandViewer, "F10", "", "", true, false, "View"},
      {"acThumbNails", "Show Thumb Nails", C::CommandViewer, "N", "", "", true, true, "View"},
      {"acFileInfo", "File Info", C::CommandViewer, "I", "", "", false, false, "Picture"},
      {"acWallpaper", "Set as Wallpaper", C::CommandViewer, "", "", "", false, false, "Picture"},
      {"acFirstPicture", "First Image", C::CommandViewer, "", "", "Home", false, false, "View"},
      {"acLastPicture", "Last Image", C::CommandViewer, "", "", "End", false, false, "View"},
      {"acShowShortCuts", "Show Keyboard Shortcuts", C::CommandViewer, "Ctrl+K", "", "", false, false, "Help"},
      {"acExit", "Exit", C::CommandViewer, "Ctrl+X", "", "", false, false, "File"},
      {"acQuickPrint", "Print Image", C::CommandViewer, "Ctrl+P", "", "", false, false, "File"},
      {"acFullSlideShow", "Fullscreen Conducted Slide Show", C::CommandViewer, "", "", "", false, false, "View"},
      {"acWindowSlideShow", "Windowed Conducted Slide Show", C::CommandViewer, "", "", "", false, false, "View"},
      {"acHideMenu", "Hide Menu", C::CommandViewer, "", "", "", true, false, "View"},
      {"acHideCaptionBar", "Hide Caption Bar", C::CommandViewer, "", "", "", true, false, "View"},
      {"acCloseFile", "Close Duzev", C::CommandViewer, "Ctrl+W", "", "", false, false, "File"},
      // Return and the keypad's Enter are one key on the other platform.
      {"acViewImage", "Fullscreen Image", C::CommandViewer, "Return", "Enter", "", false, false, "View"},
      {"acThumbsLeft", "Thumbs Left", C::CommandViewer, "", "", "", true, true, "View"},
      {"acHelp", "Help Topics", C::CommandViewer, "F1", "", "", false, false, "Help"},

      {"acLightTable", "Light Table", C::Sequence, "L", "", "", false, false, "View"},
      {"acTitle", "Page Title", C::Sequence, "Ctrl+T", "", "", false, false, "Page"},
      {"acEditDescription", "Edit  Description in Place", C::Sequence, "D", "", "", false, false, "Picture"},
      {"acPrintTwo", "Print Next 2 Pages", C::Sequence, "", "", "", false, false, "File"},
      {"acPrintFour", "Print Next 4 Pages", C::Sequence, "", "", "", false, false, "File"},
      {"acPictures1", "1 Picture", C::Sequence, "1", "", "", false, false, "Page"},
      {"acPictures2", "2 Pictures", C::Sequence, "2", "", "", false, false, "Page"},
      {"acPictures3", "3 Pictures", C::Sequence, "3", "", "", false, false, "Page"},
      {"acPictures4", "4 Pictures", C::Sequence, "4", "", "", false, false, "Page"},
      {"acWindowSize", "Set Duzev Pagesize", C::Sequence, "P", "", "", false, false, "Page"},
      {"acThisPageTitle", "Page Title", C::Sequence, "T", "", "", false, false, "Page"},
      {"acSizeMoveImage", "Size/Move Image (= Click)", C::Sequence, "", "", "", false, false, "Layout"},
      {"acSizeMoveDescription", "Size/Move Description (= Click)", C::Sequence, "", "", "", false, false, "Layout"},
      {"acCheckOverlay", "Check for Overlaps", C::Sequence, "O", "", "", false, false, "Layout"},
      {"acBestFitAll", "Best Fit (all pages)", C::Sequence, "Ctrl+B", "", "", false, false, "Layout"},
      {"acMaximizedImageAll", "Maximized Image (all pages)", C::Sequence, "", "", "", false, false, "Layout"},
      {"acMaximizedImageWidthAll", "Maximized Image Width (all pages)", C::Sequence, "", "", "", false, false,
       "Layout"},
      {"acMaximizedImageHeightAll", "Maximized Image Height (all pages)", C::Sequence, "", "", "", false, false,
       "Layout"},
      {"acOriginalImageSizeAll", "Original Image Size (all pages)", C::Sequence, "", "", "", false, false, "Layout"},
      {"acGivenImageWidthAll", "Given Image Width (all pages)", C::Sequence, "", "", "", false, false, "Layout"},
      {"acGivenImageHeightAll", "Given Image Height (all pages)", C::Sequence, "", "", "", false, false, "Layout"},
      {"acFullPageImageAll", "Full Page Image (All Pages)", C::Sequence, "", "", "", false, false, "Layout"},
      {"acBestFit", "Best Fit", C::Sequence, "B", "", "", false, false, "Layout"},
      {"acStretchhandleExit", "Exit Size/Move", C::Sequence, "", "", "", false, false, "Layout"},
      {"acDisableSizeMove", "Disable Size/Move", C::Sequence, "Ctrl+M", "", "", true, false, "Layout"},
      {"acPreviewWebPage", "Preview as web-album page", C::Sequence, "W", "", "", false, false, "Page"},
      {"acRefreshPage", "Refresh page", C::Sequence, "G", "", "", false, false, "Page"},
      {"acSaveLayout", "Save Layout", C::Sequence, "", "", "", false, false, "Layout"},
      {"acLoadLayout", "Open Layout", C::Sequence, "", "", "", false, false, "Layout"},

      {"acAutoTurn", "Auto Show", C::SequenceViewer, "A", "", "", true, false, "View"},
      {"acShowImage", "Show Image", C::SequenceViewer, "", "", "", false, false, ""},
      {"acNext", "Next Page", C::SequenceViewer, "PgDown", "", "", false, false, "View"},
      {"acAltNext", "Next Image", C::SequenceViewer, "", "Down", "Right", false, false, ""},
      {"acPrevious", "Previous Page", C::SequenceViewer, "PgUp", "", "", false, false, "View"},
      {"acAltPrevious", "Previous Image", C::SequenceViewer, "", "Up", "Left", false, false, ""},
      {"acClipBoard", "Copy to Clipboard..", C::SequenceViewer, "Ctrl+C", "", "", false, false, "Picture"},
      {"acQuitSequence", "Quit whatever", C::SequenceViewer, "Esc", "", "", false, false, ""},

      {"acSequence", "Duzev", C::Lighttable, "A", "", "", false, false, "View"},
      {"acExitPreview", "Exit Preview", C::Lighttable, "", "", "Esc", false, false, ""},
      {"acNextPicture", "Next Image", C::Lighttable, "", "", "Right", false, false, ""},
      {"acPreviousPicture", "Previous Image", C::Lighttable, "", "", "Left", false, false, ""},
      {"acDown", "Down", C::Lighttable, "", "", "Down", false, false, ""},
      {"acUp", "Up", C::Lighttable, "", "", "Up", false, false, ""},
      {"acMoveDown", "Move Down", C::Lighttable, "", "", "Ctrl+Right", false, false, ""},
      {"acMoveUp", "Move Up", C::Lighttable, "", "", "Ctrl+Left", false, false, ""},

      {"acStopSlideShow", "Exit Slideshow", C::SlideShow, "Esc", "", "", false, false, ""},
      {"acShowPlayer", "Show Player", C::SlideShow, "P", "", "", true, true, ""},
      {"acPlay", "Play/Resume", C::SlideShow, "Space", "", "", false, false, ""},
      {"acPause", "Pause", C::SlideShow, "Ctrl+Space", "", "", false, false, ""},
      {"acFastForward", "Fast Forward", C::SlideShow, "F", "", "", false, false, ""},
      {"acFastBackward", "Fast Backward", C::SlideShow, "B", "", "", false, false, ""},
      {"acRewind", "Rewind", C::SlideShow, "R", "", "", false, false, ""},

      {"EditCopy1", "Copy", C::Edit, "Ctrl+C", "", "", false, false, ""},
      {"EditCut1", "Cut", C::Edit, "Ctrl+X", "", "", false, false, ""},
      {"EditPaste1", "Paste", C::Edit, "Ctrl+V", "", "", false, false, ""},
      {"EditSelectAll1", "Select All", C::Edit, "", "", "", false, false, ""},
      {"acDoneEditing", "Done Editing", C::Edit, "", "", "Esc", false, false, ""},
  };
  return specs;
}

ActionTable::ActionTable(QObject* Owner) : QObject(Owner) {
  const auto& specs = ActionSpecs();
  actions_.reserve(specs.size());
  for (const ActionSpec& entry : specs) {
    auto* action = new QAction(QString::fromUtf8(entry.Caption), Owner);
    action->setObjectName(QString::fromLatin1(entry.Name));
    action->setProperty("category", CategoryName(entry.Category));
    action->setCheckable(entry.Checkable);
    action->setChecked(entry.Checked);
    action->setShortcuts(Keys(entry.Primary, entry.Secondary));
    action->setShortcutContext(Qt::WindowShortcut);
    // Nothing runs until the command is wired.
    action->setEnabled(false);
    actions_.push_back(action);
  }
  wired_.assign(actions_.size(), false);
  savedShortcuts_.resize(actions_.size());
  savedEnabled_.assign(actions_.size(), false);
  SaveShortcuts();
}

ActionTable::~ActionTable() = default;

int ActionTable::IndexOf(const QAction* Action) const {
  for (size_t i = 0; i < actions_.size(); ++i)
    if (actions_[i] == Action) return int(i);
  return -1;
}

QAction* ActionTable::Find(const QString& Name) const {
  for (QAction* a : actions_)
    if (a->objectName() == Name) return a;
  return nullptr;
}

QAction* ActionTable::operator[](const QString& Name) const {
  QAction* a = Find(Name);
  Assert(a != nullptr, "No action named " + Name);
  return a;
}

const ActionSpec& ActionTable::Entry(const QAction* Action) const {
  const int i = IndexOf(Action);
  Assert(i >= 0, "Action not in the table");
  return ActionSpecs()[size_t(i)];
}

ActionCategory ActionTable::Category(const QAction* Action) const { return Entry(Action).Category; }

void ActionTable::Wire(const QString& Name, std::function<void()> Handler) {
  QAction* action = (*this)[Name];
  wired_[size_t(IndexOf(action))] = true;
  connect(action, &QAction::triggered, this, [handler = std::move(Handler)] { handler(); });
}

bool ActionTable::Wired(const QAction* Action) const {
  const int i = IndexOf(Action);
  return i >= 0 && wired_[size_t(i)];
}

void ActionTable::SetCodeShortcuts() {
  const auto& specs = ActionSpecs();
  for (size_t i = 0; i < actions_.size(); ++i) {
    if (!*specs[i].Code) continue;
    QList<QKeySequence> keys = Keys(specs[i].Code, specs[i].Secondary);
    actions_[i]->setShortcuts(keys);
  }
}

void ActionTable::SaveShortcuts() {
  for (size_t i = 0; i < actions_.size(); ++i) savedShortcuts_[i] = actions_[i]->shortcuts();
}

void ActionTable::SaveEnabledFlags() {
  for (size_t i = 0; i < actions_.size(); ++i) savedEnabled_[i] = actions_[i]->isEnabled();
}

QList<QKeySequence> ActionTable::SavedShortcuts(const QAction* Action) const {
  const int i = IndexOf(Action);
  return i >= 0 ? savedShortcuts_[size_t(i)] : QList<QKeySequence>();
}

void ActionTable::Enable(QAction* Action) {
  const int i = IndexOf(Action);
  if (i < 0) return;
  if (!wired_[size_t(i)]) {
    Disable(Action);
    return;
  }
  Action->setShortcuts(savedShortcuts_[size_t(i)]);
  Action->setEnabled(true);
}

void ActionTable::Disable(QAction* Action) {
  Action->setEnabled(false);
  Action->setShortcuts({});
}

void ActionTable::EnableCategory(ActionCategory Category) {
  for (QAction* a : actions_)
    if (this->Category(a) == Category) Enable(a);
}

void ActionTable::DisableCategory(ActionCategory Category) {
  for (QAction* a : actions_)
    if (this->Category(a) == Category) Disable(a);
}

void ActionTable::SetCategoryVisible(ActionCategory Category, bool Visible) {
  for (QAction* a : actions_)
    if (this->Category(a) == Category) a->setVisible(Visible);
}

void ActionTable::SuspendActions() {
  SaveEnabledFlags();
  for (QAction* a : actions_) Disable(a);
}

void ActionTable::RestoreActions() {
  for (size_t i = 0; i < actions_.size(); ++i) {
    QAction* a = actions_[i];
    const bool enabled = savedEnabled_[i] && wired_[i];
    a->setEnabled(enabled);
    const QString name = a->objectName();
    // The picture menu may have disabled these two for one picture; their keys stay for the
    // next. A command not built yet gets no key.
    const bool keepsKeys = wired_[i] && (name == "acSharpen" || name == "acUnsharpen");
    if (enabled || keepsKeys) a->setShortcuts(savedShortcuts_[i]);
  }
}

void ActionTable::EnterLightTable(bool ViewerMode) {
  DisableCategory(C::Sequence);
  DisableCategory(C::SequenceViewer);
  EnableCategory(C::Lighttable);
  EnableCategory(C::CommandViewer);
  if (!ViewerMode) EnableCategory(C::Command);
}

void ActionTable::EnterAlbumView(bool ViewerMode) {
  EnableCategory(C::SequenceViewer);
  EnableCategory(C::CommandViewer);
  if (!ViewerMode) {
    EnableCategory(C::Sequence);
    EnableCategory(C::Command);
  }
  DisableCategory(C::Lighttable);
  if (ViewerMode) DisableCategory(C::Command);
}

void ActionTable::EnterEditing() {
  for (QAction* a : actions_)
    if (Category(a) != C::Edit) Disable(a);
  EnableCategory(C::Edit);
}

void ActionTable::LeaveEditing(bool LightTableView, bool ViewerMode) {
  if (!ViewerMode) EnableCategory(C::Command);
  EnableCategory(C::CommandViewer);
  if (LightTableView) {
    EnableCategory(C::Lighttable);
  } else {
    if (!ViewerMode) EnableCategory(C::Sequence);
    EnableCategory(C::SequenceViewer);
  }
  DisableCategory(C::Edit);
}

void ActionTable::EnterSlideShow() {
  for (QAction* a : actions_) {
    if (Category(a) == C::SlideShow) continue;
    Disable(a);
    a->setVisible(false);
  }
  SetCategoryVisible(C::SlideShow, true);
  EnableCategory(C::SlideShow);
}

void ActionTable::LeaveSlideShow(bool ViewerMode) {
  if (!ViewerMode)
    for (QAction* a : actions_) a->setVisible(true);
  for (C c : {C::CommandViewer, C::SequenceViewer}) {
    SetCategoryVisible(c, true);
    EnableCategory(c);
  }
  if (!ViewerMode)
    for (C c : {C::Command, C::Sequence}) {
      SetCategoryVisible(c, true);
      EnableCategory(c);
    }
  DisableCategory(C::SlideShow);
  SetCategoryVisible(C::SlideShow, false);
}

void ActionTable::ViewerProgram() {
  for (QAction* a : actions_) {
    if (IsViewerCategory(Category(a))) continue;
    Disable(a);
    a->setVisible(false);
  }
}

QStringList ActionTable::KeyConflicts() const {
  QMap<QString, QStringList> holders;
  for (QAction* a : actions_) {
    if (!a->isEnabled() || !a->isVisible()) continue;
    for (const QKeySequence& k : a->shortcuts())
      if (!k.isEmpty()) holders[k.toString(QKeySequence::PortableText)] << a->objectName();
  }
  QStringList conflicts;
  for (auto it = holders.cbegin(); it != holders.cend(); ++it)
    if (it.value().size() > 1) conflicts << it.key() + ": " + it.value().join(", ");
  return conflicts;
}

}  // namespace velmora
