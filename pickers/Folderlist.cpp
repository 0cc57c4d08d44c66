#include "pickers/Folderlist.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <unistd.h>

#include "album/AlbumThumbStore.h"
#include "pickers/FilepickerF.h"
#include "album/Picturelist.h"
#include "dialogs/PersistentDialogU.h"
#include "foundations/FastInifile.h"
#include "foundations/PictureFormats.h"
#include "foundations/ThumbFile.h"
#include "page/WindowGeometry.h"
#include "pickers/Thumblist.h"
#include "pickers/TreeFolderFollower.h"
#include "pickers/TreeRowAnchor.h"
#include "platform/Dialogs.h"

namespace velmora {

bool PickerShowsItem(const QString& Name, bool IsFolder, const QStringList& Masks) {
  return !IsFolder && MaskFilter(Masks).Accepts(MaskFilter::KeyOf(Name));
}

QStringList PickerMasks(const QString& Filter) {
  QStringList masks;
  for (const QString& m : Filter.split(u';', Qt::SkipEmptyParts)) {
    const QString mask = m.trimmed();
    if (mask.compare(u"*.scr", Qt::CaseInsensitive) != 0) masks << mask;
  }
  return masks;
}

QRect PickerOpeningGeometry(QSize Stored, const QMargins& Frame, const QRect& WorkArea) {
  QSize size(Stored.width() > 0 ? Stored.width() : 752, Stored.height() > 0 ? Stored.height() : 515);
  const QSize frame(Frame.left() + Frame.right(), Frame.top() + Frame.bottom());
  if (!WorkArea.isEmpty()) size = size.boundedTo(WorkArea.size() - frame).expandedTo({200, 150});
  const QSize outer = size + frame;
  QPoint at = WorkArea.topLeft() + QPoint((WorkArea.width() - outer.width()) / 2, (WorkArea.height() - outer.height()) / 2);
  at = ClampToWorkArea(at, outer, WorkArea);
  return {at + QPoint(Frame.left(), Frame.top()), size};
}

// The list of the picker. A selection of every file of a large folder would otherwise be
// repainted item rectangle by item rectangle: past a screenful the whole viewport is
// repainted instead.
class PickerListView : public QListView {
 public:
  using QListView::QListView;

 protected:
  QRegion visualRegionForSelection(const QItemSelection& Selection) const override {
    qsizetype rows = 0;
    for (const QItemSelectionRange& r : Selection) rows += r.height();
    if (rows > 256) return QRegion(viewport()->rect());
    return QListView::visualRegionForSelection(Selection);
  }
};

// The folder shown, elided in the middle so that its start and its own name stay.
class PathBox : public QLabel {
 public:
  explicit PathBox(QWidget* Parent) : QLabel(Parent) {
    setObjectName(QStringLiteral("PathBox"));
    setTextFormat(Qt::PlainText);  // a folder name is never markup
    setMinimumWidth(40);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  void SetPath(const QString& Path) {
    path_ = Path;
    setToolTip(PlainToolTip(Path));
    Elide();
  }

 protected:
  void resizeEvent(QResizeEvent* Event) override {
    QLabel::resizeEvent(Event);
    Elide();
  }

 private:
  void Elide() {
    const int room = std::max(0, contentsRect().width() - 2 * margin());
    setText(fontMetrics().elidedText(QString::fromUtf8(NativeFileName(path_)), Qt::ElideMiddle, room));
  }
  QString path_;
};

// Items of one size in the list styles: the list lays out a long folder from the first
// item's size, which would cut every longer name to the first one's width.
class PickerItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize Fixed;  // invalid: each item's own size
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    return Fixed.isValid() ? Fixed : QStyledItemDelegate::sizeHint(Option, Index);
  }
};

namespace {
constexpr int kWorkers = 2;
// Thumbnails kept for the list, in bytes: a few thousand thumbnails of the largest size.
constexpr int kThumbCacheBytes = 96 << 20;

const char* const kInfoText =
    "Select a folder in the left window. If the selected folder contains any image files, they "
    "will be displayed in the right window. Select image files with the mouse. Just a click selects one file. "
    "Shift-Clicks select ranges of files. "
    "Ctrl-Click selects multiple files which are not in sequence. Use the '+' button to add the selected pictures "
    "to your album. You can then browse and select more to add. Click 'Done' to close the picker.";

QString WithSlash(const QString& Folder) { return Folder.endsWith(u'/') ? Folder : Folder + u'/'; }

QString WithoutSlash(const QString& Folder) {
  QString f = QDir::cleanPath(Folder);
  return f.isEmpty() ? QStringLiteral("/") : f;
}
}  // namespace

TForm2::TForm2(Dialogs* Dialogs, QWidget* Parent)
    : QDialog(Parent), dialogs_(Dialogs), jobs_(this, WM_PICKERTHUMBS), thumbs_(kThumbCacheBytes) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Image File Picker"));
  CreateControls();
  FillFormatBox();
  ComboBox1Change();
  SetViewStyle(vsThumbnails);
  resize(752, 515);
  UpdateActions();

  lister_ = std::make_unique<FolderLister>(this, WM_PICKERLISTED, FolderOrder::ByName);
  lister_->Start();
  watcher_ = new QFileSystemWatcher(this);
  rescanSoon_ = new QTimer(this);
  rescanSoon_->setSingleShot(true);
  rescanSoon_->setInterval(150);
  connect(rescanSoon_, &QTimer::timeout, this, [this] { Rescan(); });
  connect(watcher_, &QFileSystemWatcher::directoryChanged, rescanSoon_, qOverload<>(&QTimer::start));
  // A picture written in place changes no folder entry: look again now and then while
  // the window shows.
  rescanSlowly_ = new QTimer(this);
  rescanSlowly_->setInterval(2000);
  connect(rescanSlowly_, &QTimer::timeout, this, [this] { Rescan(); });
}

TForm2::~TForm2() {
  StopWorkers();
  lister_.reset();
  // The workers handed over still use the job queue.
  WaitForDetachedThreads();
  // The list's model calls back into the thumbnails while it goes.
  model_->Decoration = nullptr;
}

// ---- building -------------------------------------------------------------------------------

void TForm2::CreateControls() {
  auto* top = new QVBoxLayout(this);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  top->addWidget(splitter, 1);

  // Left: history and special folders, the folder tree, the drives.
  auto* left = new QWidget(splitter);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  ToolButton5 = new QToolButton(left);
  ToolButton5->setObjectName(QStringLiteral("ToolButton5"));
  ToolButton5->setText(QStringLiteral("Back"));
  ToolButton6 = new QToolButton(left);
  ToolButton6->setObjectName(QStringLiteral("ToolButton6"));
  ToolButton6->setText(QStringLiteral("Next"));
  connect(ToolButton5, &QToolButton::clicked, this, [this] { ToolButton5Click(); });
  connect(ToolButton6, &QToolButton::clicked, this, [this] { ToolButton6Click(); });
  bar->addWidget(ToolButton5);
  bar->addWidget(ToolButton6);
  const std::pair<const char*, QStandardPaths::StandardLocation> specials[] = {
      {"Home", QStandardPaths::HomeLocation},
      {"My Pictures", QStandardPaths::PicturesLocation},
      {"My Documents", QStandardPaths::DocumentsLocation}};
  for (const auto& [text, location] : specials) {
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty() || !QFileInfo(path).isDir()) continue;
    auto* b = new QToolButton(left);
    b->setText(QString::fromLatin1(text));
    b->setToolTip(PlainToolTip(path));
    connect(b, &QToolButton::clicked, this, [this, path] { BrowseTo(path); });
    bar->addWidget(b);
  }
  bar->addStretch(1);
  leftLayout->addLayout(bar);
  pathBox_ = new PathBox(left);
  leftLayout->addWidget(pathBox_);

  treeModel_ = new QFileSystemModel(this);
  treeModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  treeModel_->setRootPath(QStringLiteral("/"));
  // The stock provider names each file's type by a MIME lookup on the GUI thread as the
  // model takes it in: a parent folder of a few hundred files held the picker 15 ms.
  treeModel_->setIconProvider(&FileTypes());
  // The tree moves its current row off a row the model removes; the shown folder's row goes
  // also when the model takes in a listing read before the folder was made. Once the
  // removal is done the tree is put back on the folder, or the list goes up from it.
  connect(treeModel_, &QAbstractItemModel::rowsRemoved, this, [this] {
    QMetaObject::invokeMethod(this, [this] { TreeRowsGone(); }, Qt::QueuedConnection);
  });
  ShellTree1 = new QTreeView(left);
  ShellTree1->setObjectName(QStringLiteral("ShellTree1"));
  TreeRowAnchor::SetModel(ShellTree1, treeModel_);
  treeFollower_ = new TreeFolderFollower(ShellTree1, treeModel_);
  for (int c = 1; c < treeModel_->columnCount(); ++c) ShellTree1->hideColumn(c);
  ShellTree1->setHeaderHidden(true);
  ShellTree1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ShellTree1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { TreeContextMenu(p); });
  connect(ShellTree1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (TreeRowAnchor::Removing(ShellTree1)) return;  // no choice: see TreeRowsGone()
            // The folder shown was removed: the tree moves to a neighbour, the list goes up.
            if (!folder_.isEmpty() && !QFileInfo(folder_).isDir()) return FolderGone();
            if (current.isValid()) SetFolder(treeModel_->filePath(current), true);
          });
  leftLayout->addWidget(ShellTree1, 1);

  DriveBar = new QComboBox(left);
  DriveBar->setObjectName(QStringLiteral("DriveBar"));
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady()) continue;
    const QString root = volume.rootPath();
    if (root.startsWith(u"/proc") || root.startsWith(u"/sys") || root.startsWith(u"/dev") || root.startsWith(u"/run"))
      continue;
    DriveBar->addItem(volume.displayName() == root ? root : volume.displayName() + " (" + root + ")", root);
  }
  connect(DriveBar, &QComboBox::activated, this, [this](int i) { BrowseTo(DriveBar->itemData(i).toString()); });
  leftLayout->addWidget(DriveBar);

  // Right: the view tool bar, the two commands, the list in its styles.
  auto* right = new QWidget(splitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);

  acPreview = new QAction(QStringLiteral("Preview Image"), this);
  acPreview->setObjectName(QStringLiteral("acPreview"));
  acPreview->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::KeypadModifier | Qt::Key_Enter)});
  connect(acPreview, &QAction::triggered, this, [this] { acPreviewExecute(); });
  acSelectAll = new QAction(QStringLiteral("Select All"), this);
  acSelectAll->setObjectName(QStringLiteral("acSelectAll"));
  acSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  connect(acSelectAll, &QAction::triggered, this, [this] { acSelectAllExecute(); });
  acAllSelected = new QAction(QStringLiteral("Add Selected to Duzev"), this);
  acAllSelected->setObjectName(QStringLiteral("acAllSelected"));
  acAllSelected->setShortcut(QKeySequence(Qt::KeypadModifier | Qt::Key_Plus));
  connect(acAllSelected, &QAction::triggered, this, [this] { acAllSelectedExecute(); });
  addActions({acPreview, acSelectAll, acAllSelected});

  auto* toolBar = new QHBoxLayout;
  ToolButton2 = new QToolButton(right);
  ToolButton2->setObjectName(QStringLiteral("ToolButton2"));
  ToolButton2->setText(QStringLiteral("Folder View"));
  ToolButton2->setPopupMode(QToolButton::InstantPopup);
  viewMenu_ = new QMenu(ToolButton2);
  viewGroup_ = new QActionGroup(this);
  const std::pair<const char*, const char*> styles[] = {{"humbnails1", "Thumbnails"},
                                                        {"Details1", "Details"},
                                                        {"SmallIcons1", "Small Icons"},
                                                        {"LargeIcons1", "Large Icons"},
                                                        {"List1", "List"}};
  for (int i = 0; i < 5; ++i) {
    QAction* a = viewMenu_->addAction(QString::fromLatin1(styles[i].second));
    a->setObjectName(QString::fromLatin1(styles[i].first));
    a->setCheckable(true);
    viewGroup_->addAction(a);
    viewActions_.push_back(a);
    connect(a, &QAction::triggered, this, [this, i] { SetViewStyle(TViewStyle(i)); });
  }
  ToolButton2->setMenu(viewMenu_);
  auto* previewButton = new QToolButton(right);
  previewButton->setObjectName(QStringLiteral("ToolButton3"));
  previewButton->setDefaultAction(acPreview);
  previewButton->setText(QStringLiteral("Preview Image [Enter]"));
  connect(acPreview, &QAction::changed, previewButton,
          [previewButton] { previewButton->setText(QStringLiteral("Preview Image [Enter]")); });
  toolBar->addWidget(ToolButton2);
  toolBar->addWidget(previewButton);
  toolBar->addStretch(1);
  rightLayout->addLayout(toolBar);

  auto* commands = new QHBoxLayout;
  auto* selectAll = new QPushButton(QStringLiteral("Select All  [Ctrl-A]"), right);
  selectAll->setObjectName(QStringLiteral("Button1"));
  selectAll->setAutoDefault(false);
  connect(selectAll, &QPushButton::clicked, acSelectAll, &QAction::trigger);
  auto* addSelected = new QPushButton(QStringLiteral("Add Selected to Duzev [num +]"), right);
  addSelected->setObjectName(QStringLiteral("Button2"));
  addSelected->setAutoDefault(false);
  connect(addSelected, &QPushButton::clicked, acAllSelected, &QAction::trigger);
  connect(acAllSelected, &QAction::changed, addSelected, [this, addSelected] {
    addSelected->setEnabled(acAllSelected->isEnabled());
  });
  commands->addWidget(selectAll);
  commands->addWidget(addSelected);
  commands->addStretch(1);
  rightLayout->addLayout(commands);

  model_ = new FolderModel(this);
  model_->Decoration = [this](const FolderEntry& e) { return Decoration(e); };
  model_->TypeName = [](const FolderEntry& e) {
    const PictureFormat* format = FindFormat(QFileInfo(e.Name).suffix());
    return format ? format->Description : QStringLiteral("File");
  };

  views_ = new QStackedWidget(right);
  VELEx = new PickerListView(views_);
  VELEx->setObjectName(QStringLiteral("VELEx"));
  VELEx->setModel(model_);
  VELEx->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VELEx->setUniformItemSizes(true);
  listDelegate_ = new PickerItemDelegate(VELEx);
  VELEx->setItemDelegate(listDelegate_);
  VELEx->setLayoutMode(QListView::Batched);
  VELEx->setBatchSize(500);
  VELEx->setResizeMode(QListView::Adjust);
  VELEx->setMovement(QListView::Static);
  VELEx->setEditTriggers(QAbstractItemView::NoEditTriggers);
  VELExDetails = new QTreeView(views_);
  VELExDetails->setObjectName(QStringLiteral("VELExDetails"));
  VELExDetails->setModel(model_);
  VELExDetails->setSelectionModel(VELEx->selectionModel());
  VELExDetails->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VELExDetails->setSelectionBehavior(QAbstractItemView::SelectRows);
  VELExDetails->setRootIsDecorated(false);
  VELExDetails->setUniformRowHeights(true);
  VELExDetails->setItemsExpandable(false);
  VELExDetails->setEditTriggers(QAbstractItemView::NoEditTriggers);
  views_->addWidget(VELEx);
  views_->addWidget(VELExDetails);
  for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(VELEx), static_cast<QAbstractItemView*>(VELExDetails)}) {
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& p) { ListContextMenu(v, p); });
    connect(v, &QAbstractItemView::doubleClicked, this, [this] { acPreviewExecute(); });
  }
  connect(VELEx->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { VELExChange(); });
  rightLayout->addWidget(views_, 1);
  splitter->addWidget(left);
  splitter->addWidget(right);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({279, 752 - 279});

  // Under the views: sizes, formats, counts.
  auto* status = new QHBoxLayout;
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->addItems({QStringLiteral("Medium Thumbs"), QStringLiteral("Small Thumbs"), QStringLiteral("Large Thumbs")});
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
  FilterComboBox1 = new QComboBox(this);
  FilterComboBox1->setObjectName(QStringLiteral("FilterComboBox1"));
  FilterComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  FilterComboBox1->setMinimumContentsLength(18);
  connect(FilterComboBox1, &QComboBox::currentIndexChanged, this, [this] { FilterComboBox1Change(); });
  SelectedCount = new QLabel(QStringLiteral("0"), this);
  SelectedCount->setObjectName(QStringLiteral("Label6"));
  Label8 = new QLabel(QStringLiteral("0"), this);
  Label8->setObjectName(QStringLiteral("Label8"));
  status->addWidget(ComboBox1);
  status->addSpacing(8);
  status->addWidget(new QLabel(QStringLiteral("File Filter: "), this));
  status->addWidget(FilterComboBox1, 1);
  status->addSpacing(8);
  status->addWidget(new QLabel(QStringLiteral("Selected: "), this));
  status->addWidget(SelectedCount);
  status->addSpacing(8);
  status->addWidget(new QLabel(QStringLiteral("Added to Duzev:"), this));
  status->addWidget(Label8);
  top->addLayout(status);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setPlainText(QString::fromLatin1(kInfoText));
  Memo1->setFixedHeight(4 * fontMetrics().height() + 12);
  Memo1->setFocusPolicy(Qt::NoFocus);
  top->addWidget(Memo1);

  BitBtn1 = new QPushButton(QStringLiteral("Done"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  auto* doneRow = new QHBoxLayout;
  doneRow->addStretch(1);
  doneRow->addWidget(BitBtn1);
  doneRow->addStretch(1);
  top->addLayout(doneRow);
}

void TForm2::FillFormatBox() {
  // The registry's own order, with every file last.
  const QStringList parts = PictureFilter({true, false, true}).split(u'|');
  const QSignalBlocker block(FilterComboBox1);
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) FilterComboBox1->addItem(parts[i], parts[i + 1]);
  FilterComboBox1->addItem(QStringLiteral("All files (*.*)"), QStringLiteral("*.*"));
  FilterComboBox1->setCurrentIndex(0);
  FilterMasks = PickerMasks(FilterComboBox1->currentData().toString());
  model_->SetMasks(FilterMasks);
}

// ---- opener's operations --------------------------------------------------------------------

void TForm2::SetPreview(std::function<void(const QString&)> Preview) {
  preview_ = std::move(Preview);
  UpdateActions();
}

void TForm2::SetThumbFileName(const QString& Path) {
  TThumbFile* open = store_ ? store_->File() : nullptr;
  thumbFileName_ = Path;
  // Looked at again at every showing: the album's store may have been closed and
  // another one opened since.
  thumbFile_ = open && open->FileName() == Path && QFileInfo::exists(Path) ? open : nullptr;
  lookup_ = std::make_shared<const AlbumThumbLookup>(thumbFile_, thumbIndex_);
}

void TForm2::SetThumbIndexName(const QString& Path) {
  thumbIndexName_ = Path;
  // Read again at every showing: the album's index grows between them.
  thumbIndex_.reset();
  if (!Path.isEmpty()) {
    try {
      thumbIndex_ = std::make_shared<const THashIniFile>(Path, true);
    } catch (const Exception&) {
      // An unreadable index: every thumbnail is made from its file.
    }
  }
  lookup_ = std::make_shared<const AlbumThumbLookup>(thumbFile_, thumbIndex_);
}

void TForm2::ResetAddedCount() {
  AddedCount = 0;
  Label8->setText(QStringLiteral("0"));
}

void TForm2::BrowseTo(const QString& Folder) {
  if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) return;
  SetFolder(QFileInfo(Folder).absoluteFilePath(), true);
}

void TForm2::SetFolder(const QString& Folder, bool Remember) {
  const QString folder = WithoutSlash(Folder);
  if (folder == folder_) return;
  if (!folder_.isEmpty()) watcher_->removePath(folder_);
  folder_ = folder;
  watcher_->addPath(folder_);
  // Thumbnails asked for the folder left are no longer wanted.
  ++generation_;
  jobs_.Clear();
  requested_.clear();
  if (Remember) {
    if (historyPos_ + 1 < int(history_.size())) history_.resize(size_t(historyPos_ + 1));
    history_.push_back(folder_);
    historyPos_ = int(history_.size()) - 1;
  }
  UpdateHistoryButtons();
  pathBox_->SetPath(folder_);
  // The drive bar names the volume the folder lies on.
  int volume = -1;
  for (int i = 0; i < DriveBar->count(); ++i) {
    const QString root = DriveBar->itemData(i).toString();
    if (WithSlash(folder_).startsWith(WithSlash(root)) &&
        (volume < 0 || root.size() > DriveBar->itemData(volume).toString().size()))
      volume = i;
  }
  if (volume >= 0) DriveBar->setCurrentIndex(volume);

  treeFollower_->Follow(folder_);
  // The files come from the lister; the list starts empty and fills in.
  lister_->Dispose(model_->Clear());
  listing_ = firstListing_ = true;
  lister_->Ask(++listGeneration_, folder_, false);
  VELExChange();
}

void TForm2::Rescan() {
  // A listing under way will show the folder as it is now anyway.
  if (folder_.isEmpty() || listing_ || !isVisible()) return;
  listing_ = true;
  listClock_.start();
  lister_->Ask(++listGeneration_, folder_, true);
}

void TForm2::TakeListing() {
  // One batch a turn of the event loop; the lister posts again for the rest.
  for (FolderLister::Delivery& d : lister_->Take(1)) {
    if (d.Generation != listGeneration_) continue;
    if (d.Last) {
      listing_ = false;
      // A folder that takes long to look at is looked at less often.
      if (d.Whole) rescanSlowly_->setInterval(int(std::clamp<qint64>(20 * listClock_.elapsed(), 2000, 60000)));
      if (d.Failed && !QFileInfo(folder_).isDir()) return FolderGone();
      continue;
    }
    if (d.Whole) lister_->Dispose(model_->Replace(std::move(d.Entries)));
    else model_->Append(std::move(d.Entries), d.Total);
  }
  if (firstListing_ && model_->Count() > 0) {
    firstListing_ = false;
    SelectFirstItem();
  }
  VELExChange();
}

void TForm2::FolderGone() {
  // The folder shown was removed: the list goes up to the nearest folder still there.
  QString up = folder_;
  while (!QFileInfo(up).isDir() && up != u"/") up = QFileInfo(up).path();
  SetFolder(up, true);
}

void TForm2::TreeRowsGone() {
  if (folder_.isEmpty()) return;
  if (!QFileInfo(folder_).isDir()) return FolderGone();
  const QModelIndex i = treeModel_->index(folder_);
  if (i.isValid() && ShellTree1->currentIndex() != i) {
    const QSignalBlocker block(ShellTree1->selectionModel());
    ShellTree1->setCurrentIndex(i);
  }
}

void TForm2::SelectFirstItem() {
  if (!isVisible() || VELEx->selectionModel()->hasSelection() || model_->Count() == 0) return;
  VELEx->selectionModel()->setCurrentIndex(model_->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// ---- handlers -------------------------------------------------------------------------------

void TForm2::FilterComboBox1Change() {
  FilterMasks = PickerMasks(FilterComboBox1->currentData().toString());
  model_->SetMasks(FilterMasks);
  VELExChange();
}

void TForm2::ComboBox1Change() {
  static constexpr int sizes[] = {100, 70, 140};
  const int i = std::clamp(ComboBox1->currentIndex(), 0, 2);
  if (thumbWidth_ == sizes[i] && !waiting_.isNull()) return;
  thumbWidth_ = thumbHeight_ = sizes[i];
  ++generation_;
  jobs_.Clear();
  requested_.clear();
  thumbs_.clear();
  QImage blank(thumbWidth_, thumbHeight_, QImage::Format_RGB32);
  blank.fill(Qt::white);
  waiting_ = QPixmap::fromImage(blank);
  missing_ = QPixmap::fromImage(FitIntoBox(MissingPictureBitmap(), thumbWidth_, thumbHeight_).Image());
  SetViewStyle(style_);
  model_->AllPicturesChanged();
}

void TForm2::SetViewStyle(TViewStyle Style) {
  style_ = Style;
  viewActions_[size_t(Style)]->setChecked(true);
  const int fh = std::abs(fontMetrics().height());
  listDelegate_->Fixed = {};
  switch (Style) {
    case vsThumbnails:
      VELEx->setViewMode(QListView::IconMode);
      VELEx->setIconSize({thumbWidth_, thumbHeight_});
      VELEx->setGridSize({thumbWidth_ + 14 + 8, thumbHeight_ + 2 * fh + 12});
      VELEx->setWordWrap(false);
      break;
    case vsLargeIcons:
      VELEx->setViewMode(QListView::IconMode);
      VELEx->setIconSize({48, 48});
      VELEx->setGridSize({48 + 80, 48 + 2 * fh + 12});
      break;
    case vsSmallIcons:
    case vsList:
      VELEx->setViewMode(QListView::ListMode);
      VELEx->setIconSize({16, 16});
      VELEx->setGridSize({});
      listDelegate_->Fixed = {16 + 8 + 30 * fontMetrics().averageCharWidth(), std::max(fh, 16) + 4};
      VELEx->setFlow(Style == vsList ? QListView::TopToBottom : QListView::LeftToRight);
      VELEx->setWrapping(true);
      break;
    case vsDetails: {
      const int side = 3 * fh + 8;
      VELExDetails->setIconSize({side, side});
      break;
    }
  }
  // The mode setters reset these; the icon styles fill rows, whatever style came before.
  if (Style == vsThumbnails || Style == vsLargeIcons) {
    VELEx->setFlow(QListView::LeftToRight);
    VELEx->setWrapping(true);
  }
  VELEx->setMovement(QListView::Static);
  VELEx->setResizeMode(QListView::Adjust);
  QAbstractItemView* shown = Style == vsDetails ? static_cast<QAbstractItemView*>(VELExDetails) : VELEx;
  views_->setCurrentWidget(shown);
  if (Style == vsDetails) {
    VELExDetails->header()->resizeSection(0, std::max(200, VELExDetails->width() / 2));
    const QModelIndex current = VELEx->selectionModel()->currentIndex();
    if (current.isValid()) VELExDetails->scrollTo(current);
  }
}

namespace {
// The rows of a selection, each once, in list order.
std::vector<int> SelectedRows(const QItemSelection& Selection, int Count) {
  std::vector<char> marked(size_t(std::max(Count, 0)), 0);
  for (const QItemSelectionRange& r : Selection)
    for (int row = std::max(r.top(), 0); row <= r.bottom() && row < Count; ++row) marked[size_t(row)] = 1;
  std::vector<int> rows;
  for (int row = 0; row < Count; ++row)
    if (marked[size_t(row)]) rows.push_back(row);
  return rows;
}
}  // namespace

void TForm2::VELExChange() {
  SelectedCount->setText(QString::number(SelectedRows(VELEx->selectionModel()->selection(), model_->Count()).size()));
  UpdateActions();
}

void TForm2::UpdateActions() {
  const bool any = VELEx && VELEx->selectionModel()->hasSelection();
  acPreview->setEnabled(any && bool(preview_));
  acAllSelected->setEnabled(any);
}

void TForm2::UpdateHistoryButtons() {
  ToolButton5->setEnabled(historyPos_ > 0);
  ToolButton6->setEnabled(historyPos_ + 1 < int(history_.size()));
}

void TForm2::ToolButton5Click() {
  if (historyPos_ <= 0) return;
  --historyPos_;
  SetFolder(history_[size_t(historyPos_)], false);
  UpdateHistoryButtons();
}

void TForm2::ToolButton6Click() {
  if (historyPos_ + 1 >= int(history_.size())) return;
  ++historyPos_;
  SetFolder(history_[size_t(historyPos_)], false);
  UpdateHistoryButtons();
}

QStringList TForm2::SelectedFiles() const {
  QStringList files;
  for (int row : SelectedRows(VELEx->selectionModel()->selection(), model_->Count()))
    files << WithSlash(folder_) + model_->Entry(row).Name;
  return files;
}

void TForm2::acAllSelectedExecute() {
  QStringList files = SelectedFiles();
  // An album keeps its file names as text: a name that is not valid text would come back
  // as another name, and the picture would be lost. Such files are named and left out.
  QStringList untold;
  files.removeIf([&](const QString& f) {
    if (NativeFileName(f) == f.toUtf8()) return false;
    untold << QString::fromUtf8(NativeFileName(QFileInfo(f).fileName()));
    return true;
  });
  if (!untold.isEmpty())
    (dialogs_ ? *dialogs_ : CurrentDialogs())
        .MessageDlg(QStringLiteral("These files cannot be added to an album because their names are not valid text. "
                                   "Rename them to add them:\n") +
                        untold.join(u'\n'),
                    mtWarning, mbOK);
  if (files.isEmpty()) return;
  PendingFiles << files;
  AddedCount += int(files.size());
  Label8->setText(QString::number(AddedCount));
  Label8->repaint();
  HandOverPending();
}

void TForm2::HandOverPending() {
  if (PendingFiles.isEmpty() || !MainForm) return;
  TPicturelist* album = MainForm();
  // An album still loading takes them later: at the next add, or from the opener.
  if (!album || !album->GetIdle()) return;
  album->CreatePictures(PendingFiles);
  PendingFiles.clear();
}

void TForm2::acPreviewExecute() {
  if (!preview_) return;
  const QStringList files = SelectedFiles();
  if (files.isEmpty()) return;
  preview_(OpenablePath(files.first()));
}

void TForm2::acSelectAllExecute() {
  const int n = model_->Count();
  if (n == 0) return;
  const QItemSelection all(model_->index(0, 0), model_->index(n - 1, model_->columnCount() - 1));
  VELEx->selectionModel()->select(all, QItemSelectionModel::ClearAndSelect);
}

QString TForm2::NewFolder(const QString& Parent) {
  QDir parent(Parent);
  if (!parent.exists()) return {};
  QString name = QStringLiteral("New Folder");
  for (int n = 2; parent.exists(name) && n < 1000; ++n) name = QStringLiteral("New Folder (%1)").arg(n);
  if (!parent.mkdir(name)) return {};
  return parent.filePath(name);
}

void TForm2::ListContextMenu(QAbstractItemView* View, const QPoint& Pos) {
  QMenu menu(this);
  menu.addAction(acPreview);
  menu.addAction(acSelectAll);
  menu.addAction(acAllSelected);
  menu.exec(View->viewport()->mapToGlobal(Pos));
}

void TForm2::TreeContextMenu(const QPoint& Pos) {
  const QModelIndex at = ShellTree1->indexAt(Pos);
  if (!at.isValid()) return;
  QMenu menu(this);
  QAction* newFolder = menu.addAction(QStringLiteral("New Folder"));
  if (menu.exec(ShellTree1->viewport()->mapToGlobal(Pos)) != newFolder) return;
  const QString parent = treeModel_->filePath(at);
  const QString made = NewFolder(parent);
  if (made.isEmpty()) {
    (dialogs_ ? *dialogs_ : CurrentDialogs()).MessageDlg(QStringLiteral("Cannot make a new folder in %1").arg(parent), mtError, mbOK);
    return;
  }
  ShellTree1->expand(at);
}

bool TForm2::FormCloseQuery() {
  if (AddedCount > 0) return true;
  Dialogs& dialogs = dialogs_ ? *dialogs_ : CurrentDialogs();
  return dialogs.MessageDlg(
             QStringLiteral("You have not added any pictures to your album, do you want to go back and add some?"),
             mtWarning, mbYesNo) != mrYes;
}

void TForm2::FormClose() {
  rescanSlowly_->stop();
  StopWorkers();
}

void TForm2::done(int Result) {
  if (!FormCloseQuery()) return;
  FormClose();
  QDialog::done(Result);
}

void TForm2::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  StartWorkers();
  // The folder may have changed while the window was hidden.
  Rescan();
  rescanSlowly_->start();
  PostMessage(this, WM_PICKERSHOWN, 0, 0);
}

bool TForm2::event(QEvent* Event) {
  if (UserMessageEvent* m = AsUserMessage(Event)) {
    switch (m->Msg()) {
      case WM_PICKERSHOWN:
        m->SetResult(1);
        // Every showing starts with thumbnails.
        SetViewStyle(vsThumbnails);
        views_->currentWidget()->setFocus();
        // A new showing starts from the first file, whatever the last one left selected:
        // the files chosen then were added then.
        VELEx->selectionModel()->clear();
        SelectFirstItem();
        // Only now does the tree know its height to bring the folder into view.
        if (ShellTree1->currentIndex().isValid())
          ShellTree1->scrollTo(ShellTree1->currentIndex(), QAbstractItemView::PositionAtCenter);
        return true;
      case WM_PICKERTHUMBS:
        TakeThumbnails();
        return true;
      case WM_PICKERLISTED:
        TakeListing();
        return true;
      default: break;
    }
  }
  return QDialog::event(Event);
}

// ---- thumbnails -----------------------------------------------------------------------------

QAbstractItemView* TForm2::List() const {
  return style_ == vsDetails ? static_cast<QAbstractItemView*>(VELExDetails) : VELEx;
}

QAbstractItemModel* TForm2::ListModel() const { return model_; }

QModelIndex TForm2::ListRoot() const { return {}; }

QString TForm2::PathBoxText() const { return pathBox_->text(); }

QString TForm2::ThumbKey(const FolderEntry& Entry) const {
  return WithSlash(folder_) + Entry.Name + u'\n' + QString::number(Entry.Size) + u'\n' +
         QString::number(Entry.Modified);
}

QPixmap TForm2::ThumbnailOf(const QString& Path) const {
  const QFileInfo info(Path);
  if (WithoutSlash(info.path()) != folder_) return {};
  const int row = model_->RowOf(info.fileName());
  if (row < 0) return {};
  const QPixmap* p = thumbs_.object(ThumbKey(model_->Entry(row)));
  return p ? *p : QPixmap();
}

QString TForm2::OpenablePath(const QString& Path) {
  const QByteArray native = NativeFileName(Path);
  if (native == Path.toUtf8()) return Path;
  if (const auto found = aliasOf_.constFind(Path); found != aliasOf_.constEnd()) return *found;
  if (!aliases_) {
    aliases_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/RorizIdor-names-XXXXXX"));
    if (!aliases_->isValid()) {
      aliases_.reset();
      return Path;
    }
  }
  // A link of a valid name, keeping the extension that picks the reader.
  const QString suffix = QFileInfo(QString::fromUtf8(native)).suffix();
  const QString alias = aliases_->filePath(QString::number(aliasOf_.size()) + (suffix.isEmpty() ? QString() : u'.' + suffix));
  if (::symlink(native.constData(), QFile::encodeName(alias).constData()) != 0) return Path;
  aliasOf_.insert(Path, alias);
  return alias;
}

QVariant TForm2::Decoration(const FolderEntry& Entry) {
  const QString key = ThumbKey(Entry);
  // An icon, not a pixmap: the views draw an icon at their own icon size.
  if (const QPixmap* p = thumbs_.object(key)) return QIcon(*p);
  if (!requested_.contains(key)) {
    requested_.insert(key, Entry.Name);
    // Asked for by the view: the item is on screen, so it goes first.
    jobs_.Push({generation_, OpenablePath(WithSlash(folder_) + Entry.Name), {thumbWidth_, thumbHeight_}, lookup_, key},
               true);
  }
  return QIcon(waiting_);
}

void TForm2::TakeThumbnails() {
  for (ThumbJobs::Result& r : jobs_.TakeResults()) {
    if (r.Generation != generation_) continue;
    const QString name = requested_.take(r.Key);
    // A file gone meanwhile gets the cross too, so that it is not asked for again; the
    // list drops it when the folder's change is noticed.
    const QPixmap pixmap = r.Thumbnail.isNull() ? missing_ : QPixmap::fromImage(r.Thumbnail);
    thumbs_.insert(r.Key, new QPixmap(pixmap), int(std::min<qint64>(qint64(pixmap.width()) * pixmap.height() * 4, kThumbCacheBytes)));
    const int row = model_->RowOf(name);
    if (row >= 0 && ThumbKey(model_->Entry(row)) == r.Key) model_->PictureChanged(row);
  }
}

void TForm2::StartWorkers() {
  if (!workers_.empty()) return;
  const int n = std::clamp(QThread::idealThreadCount(), 1, kWorkers);
  for (int i = 0; i < n; ++i) {
    workers_.push_back(std::make_unique<TCustomThumbThread>(jobs_));
    workers_.back()->Start();
  }
}

void TForm2::StopWorkers() {
  jobs_.Clear();
  // Closing never waits for a decode: busy workers end on their own and drop their work.
  HandOverWorkers(workers_, jobs_);
  jobs_.TakeResults();
  // Made again when shown again: the window lives for the whole run, and the files may
  // change while it is hidden.
  ++generation_;
  requested_.clear();
  thumbs_.clear();
}

}  // namespace velmora
