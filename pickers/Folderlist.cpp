#include "pickers/Folderlist.h"

#include <QAbstractFileIconProvider>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "album/AlbumThumbStore.h"
#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "foundations/PictureFormats.h"
#include "foundations/ThumbFile.h"
#include "pickers/Thumblist.h"
#include "platform/Dialogs.h"

namespace velmora {

bool PickerShowsItem(const QString& Name, bool IsFolder, const QStringList& Masks) {
  if (IsFolder) return false;
  const qsizetype dot = Name.lastIndexOf(u'.');
  const QString mask = u'*' + (dot >= 0 ? Name.mid(dot) : QString());
  for (const QString& m : Masks)
    if (m.compare(mask, Qt::CaseInsensitive) == 0 || m == u"*.*") return true;
  return false;
}

QStringList PickerMasks(const QString& Filter) {
  QStringList masks;
  for (const QString& m : Filter.split(u';', Qt::SkipEmptyParts)) {
    const QString mask = m.trimmed();
    if (mask.compare(u"*.scr", Qt::CaseInsensitive) != 0) masks << mask;
  }
  return masks;
}

// The folder's files as the picture list shows them: the filter of the format box on the
// folder's own items (ancestors pass, so the root stays reachable), and the thumbnails as
// the items' pictures.
class PickerListModel : public QSortFilterProxyModel {
 public:
  PickerListModel(QFileSystemModel* Source, QObject* Parent) : QSortFilterProxyModel(Parent), source_(Source) {
    setSourceModel(Source);
    // By name, as people sort: the order the files are added in.
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setSortLocaleAware(true);
    sort(0, Qt::AscendingOrder);
  }
  std::function<QVariant(const QModelIndex& SourceIndex)> Decoration;
  QStringList Masks;
  QPersistentModelIndex Root;  // the folder shown, in the source model

  void Refilter() { invalidateFilter(); }
  void PictureChanged(const QModelIndex& SourceIndex) {
    const QModelIndex i = mapFromSource(SourceIndex);
    if (i.isValid()) emit dataChanged(i, i, {Qt::DecorationRole});
  }
  void AllPicturesChanged() {
    const QModelIndex root = mapFromSource(Root);
    const int n = rowCount(root);
    if (n > 0) emit dataChanged(index(0, 0, root), index(n - 1, 0, root), {Qt::DecorationRole});
  }

  QVariant data(const QModelIndex& Index, int Role) const override {
    if (Role == Qt::DecorationRole && Index.column() == 0 && Decoration) {
      const QModelIndex s = mapToSource(Index);
      if (s.parent() == Root) return Decoration(s);
    }
    return QSortFilterProxyModel::data(Index, Role);
  }

 protected:
  bool filterAcceptsRow(int Row, const QModelIndex& Parent) const override {
    if (!Root.isValid() || Parent != Root) return true;
    const QModelIndex i = source_->index(Row, 0, Parent);
    return PickerShowsItem(source_->fileName(i), source_->isDir(i), Masks);
  }

 private:
  QFileSystemModel* source_;
};

// Icons and type names for the list without the desktop's icon theme and MIME database,
// which the file model would consult for every file in the GUI thread: the thumbnails are
// the icons, and the type is the picture format's name.
class PickerIconProvider : public QAbstractFileIconProvider {
 public:
  QIcon icon(IconType) const override { return {}; }
  QIcon icon(const QFileInfo&) const override { return {}; }
  QString type(const QFileInfo& Info) const override {
    if (Info.isDir()) return QStringLiteral("Folder");
    const PictureFormat* format = FindFormat(Info.suffix());
    return format ? format->Description : QStringLiteral("File");
  }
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
}

TForm2::~TForm2() {
  StopWorkers();
  // The workers handed over still use the job queue.
  WaitForDetachedThreads();
  // The list's models call back into the thumbnails while they go.
  proxy_->Decoration = nullptr;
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
    b->setToolTip(path);
    connect(b, &QToolButton::clicked, this, [this, path] { BrowseTo(path); });
    bar->addWidget(b);
  }
  bar->addStretch(1);
  leftLayout->addLayout(bar);

  treeModel_ = new QFileSystemModel(this);
  treeModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  treeModel_->setRootPath(QStringLiteral("/"));
  // The tree fills in folder by folder: the shown folder is selected once it is there.
  connect(treeModel_, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
    if (!(folder_ + u'/').startsWith(WithSlash(path))) return;
    const QModelIndex i = treeModel_->index(folder_);
    if (!i.isValid()) return;
    if (ShellTree1->currentIndex() != i) {
      const QSignalBlocker block(ShellTree1->selectionModel());
      ShellTree1->setCurrentIndex(i);
    }
    // After the tree has laid out the rows just loaded.
    QTimer::singleShot(0, ShellTree1, [this] { ShellTree1->scrollTo(ShellTree1->currentIndex()); });
  });
  ShellTree1 = new QTreeView(left);
  ShellTree1->setObjectName(QStringLiteral("ShellTree1"));
  ShellTree1->setModel(treeModel_);
  for (int c = 1; c < treeModel_->columnCount(); ++c) ShellTree1->hideColumn(c);
  ShellTree1->setHeaderHidden(true);
  ShellTree1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ShellTree1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { TreeContextMenu(p); });
  connect(ShellTree1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // The folder shown was removed: the tree moves to a neighbour, the list goes up.
            if (!folder_.isEmpty() && !QFileInfo(folder_).isDir()) {
              QString up = folder_;
              while (!QFileInfo(up).isDir() && up != u"/") up = QFileInfo(up).path();
              SetFolder(up, true);
              return;
            }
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

  listModel_ = new QFileSystemModel(this);
  // Shared and never freed: the model's gatherer thread may still ask it while the
  // window goes.
  static PickerIconProvider* const icons = new PickerIconProvider;
  listModel_->setIconProvider(icons);
  // Folders are listed by the model so that the shown folder's index stays reachable;
  // the filter keeps them out of the list.
  listModel_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::System);
  listModel_->setReadOnly(true);
  proxy_ = new PickerListModel(listModel_, this);
  proxy_->Decoration = [this](const QModelIndex& s) { return Decoration(s); };
  connect(listModel_, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
    if (WithoutSlash(path) == folder_) SelectFirstItem();
  });

  views_ = new QStackedWidget(right);
  VELEx = new QListView(views_);
  VELEx->setObjectName(QStringLiteral("VELEx"));
  VELEx->setModel(proxy_);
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
  VELExDetails->setModel(proxy_);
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
  proxy_->Masks = FilterMasks;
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
  folder_ = folder;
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

  const QModelIndex treeIndex = treeModel_->index(folder_);
  if (treeIndex.isValid() && ShellTree1->currentIndex() != treeIndex) {
    const QSignalBlocker block(ShellTree1->selectionModel());
    ShellTree1->setCurrentIndex(treeIndex);
    ShellTree1->scrollTo(treeIndex);
  }
  listModel_->setRootPath(folder_);
  proxy_->Root = listModel_->index(folder_);
  proxy_->Refilter();
  const QModelIndex root = proxy_->mapFromSource(proxy_->Root);
  VELEx->setRootIndex(root);
  VELExDetails->setRootIndex(root);
  VELEx->selectionModel()->clearSelection();
  SelectFirstItem();
  VELExChange();
}

void TForm2::SelectFirstItem() {
  const QModelIndex root = ListRoot();
  if (!root.isValid() || !isVisible() || VELEx->selectionModel()->hasSelection()) return;
  const QModelIndex first = proxy_->index(0, 0, root);
  if (!first.isValid()) return;
  VELEx->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// ---- handlers -------------------------------------------------------------------------------

void TForm2::FilterComboBox1Change() {
  FilterMasks = PickerMasks(FilterComboBox1->currentData().toString());
  proxy_->Masks = FilterMasks;
  proxy_->Refilter();
  const QModelIndex root = ListRoot();
  VELEx->setRootIndex(root);
  VELExDetails->setRootIndex(root);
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
  proxy_->AllPicturesChanged();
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
    VELExDetails->setRootIndex(ListRoot());
    VELExDetails->header()->resizeSection(0, std::max(200, VELExDetails->width() / 2));
    const QModelIndex current = VELEx->selectionModel()->currentIndex();
    if (current.isValid()) VELExDetails->scrollTo(current);
  }
}

void TForm2::VELExChange() {
  SelectedCount->setText(QString::number(SelectedFiles().size()));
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
  QModelIndexList rows;
  for (const QModelIndex& i : VELEx->selectionModel()->selectedIndexes())
    if (i.column() == 0 && i.parent() == ListRoot()) rows << i;
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QStringList files;
  for (const QModelIndex& i : rows) {
    const QModelIndex s = proxy_->mapToSource(i);
    if (!listModel_->isDir(s)) files << WithSlash(folder_) + listModel_->fileName(s);
  }
  return files;
}

void TForm2::acAllSelectedExecute() {
  const QStringList files = SelectedFiles();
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
  preview_(files.first());
}

void TForm2::acSelectAllExecute() {
  const QModelIndex root = ListRoot();
  const int n = proxy_->rowCount(root);
  if (n == 0) return;
  const QItemSelection all(proxy_->index(0, 0, root), proxy_->index(n - 1, proxy_->columnCount(root) - 1, root));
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

void TForm2::FormClose() { StopWorkers(); }

void TForm2::done(int Result) {
  if (!FormCloseQuery()) return;
  FormClose();
  QDialog::done(Result);
}

void TForm2::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  StartWorkers();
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
        SelectFirstItem();
        return true;
      case WM_PICKERTHUMBS:
        TakeThumbnails();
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

QAbstractItemModel* TForm2::ListModel() const { return proxy_; }

QModelIndex TForm2::ListRoot() const { return proxy_->mapFromSource(proxy_->Root); }

QPixmap TForm2::ThumbnailOf(const QString& Path) const {
  const QPixmap* p = thumbs_.object(Path);
  return p ? *p : QPixmap();
}

QVariant TForm2::Decoration(const QModelIndex& SourceIndex) {
  if (listModel_->isDir(SourceIndex)) return {};
  const QString path = listModel_->filePath(SourceIndex);
  // An icon, not a pixmap: the views draw an icon at their own icon size.
  if (const QPixmap* p = thumbs_.object(path)) return QIcon(*p);
  if (!requested_.contains(path)) {
    requested_.insert(path);
    // Asked for by the view: the item is on screen, so it goes first.
    jobs_.Push({generation_, path, {thumbWidth_, thumbHeight_}, lookup_}, true);
  }
  return QIcon(waiting_);
}

void TForm2::TakeThumbnails() {
  for (ThumbJobs::Result& r : jobs_.TakeResults()) {
    if (r.Generation != generation_) continue;
    requested_.remove(r.FileName);
    // A file gone meanwhile gets the cross too, so that it is not asked for again; the
    // list drops it when the folder's change is noticed.
    const QPixmap pixmap = r.Thumbnail.isNull() ? missing_ : QPixmap::fromImage(r.Thumbnail);
    thumbs_.insert(r.FileName, new QPixmap(pixmap), int(std::min<qint64>(qint64(pixmap.width()) * pixmap.height() * 4, kThumbCacheBytes)));
    const QModelIndex s = listModel_->index(r.FileName);
    if (s.isValid()) proxy_->PictureChanged(s);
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
