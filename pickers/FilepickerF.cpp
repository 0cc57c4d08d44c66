#include "pickers/FilepickerF.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeDatabase>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "pickers/BrowseDr.h"
#include "pickers/TreeFolderFollower.h"
#include "pickers/TreeRowAnchor.h"
#include "platform/Dialogs.h"
#include "platform/Messages.h"
#include "platform/Shell.h"

namespace velmora {

bool MaskAccepts(const std::optional<QStringList>& masks, const QString& fileName) {
  if (!masks) return true;
  const int dot = fileName.lastIndexOf('.');
  const QString key = "*" + (dot < 0 ? QString() : fileName.mid(dot));
  for (const QString& mask : *masks)
    if (mask == QLatin1String("*.*") || mask.compare(key, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QString NewFolderName(const std::function<bool(const QString& name)>& exists) {
  const QString base = QStringLiteral("New Folder");
  if (!exists(base)) return base;
  // A folder holding this many "New Folder"s is not worth searching further.
  for (int n = 2; n < 10000; ++n) {
    const QString name = QStringLiteral("%1 (%2)").arg(base).arg(n);
    if (!exists(name)) return name;
  }
  return {};
}

bool IsFixedVolume(const QString& rootPath, const QString& device, const QString& fileSystemType) {
  if (rootPath == QLatin1String("/")) return true;
  // Snap packages and other loop-mounted images are read-only parts of the system, not
  // places where anyone keeps albums.
  return device.startsWith(QLatin1String("/dev/")) && !device.startsWith(QLatin1String("/dev/loop")) &&
         fileSystemType != QLatin1String("squashfs");
}

bool IsTrashPlace(const QString& path) {
  const QStringList parts = QDir::cleanPath(path).split('/');
  if (parts.size() < 4 || !parts.first().isEmpty() || parts[parts.size() - 2] != QLatin1String("files")) return false;
  const QString& trash = parts[parts.size() - 3];
  return trash == QLatin1String("Trash") || trash.startsWith(QLatin1String(".Trash-")) ||
         (parts.size() >= 5 && parts[parts.size() - 4] == QLatin1String(".Trash"));
}

bool MoveFileToTrash(const QString& path) {
  // Without the user's trash folder, Qt sets up "files" and "info" in the current folder
  // and reports the file trashed. Make the trash first, and take back any other landing.
  const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
  const bool existed = QFileInfo(trash).isDir();
  if (!QDir().mkpath(trash + "/files") || !QDir().mkpath(trash + "/info")) return false;
  if (!existed) QFile::setPermissions(trash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile file(path);
  if (!file.moveToTrash()) return false;
  const QString landed = file.fileName();
  if (IsTrashPlace(landed)) return true;
  if (QFile::rename(landed, path)) {
    const QFileInfo where(landed);
    QFile::remove(where.dir().path() + "/../info/" + where.fileName() + ".trashinfo");
  }
  return false;
}

QString TFileTypeProvider::type(const QFileInfo& info) const {
  if (info.isDir()) return QFileIconProvider::type(info);
  const QString suffix = info.suffix().toLower();
  QMutexLocker locker(&lock_);
  auto found = bySuffix_.constFind(suffix);
  if (found == bySuffix_.constEnd()) {
    QString name = QStringLiteral("File");
    if (!suffix.isEmpty()) {
      const QMimeType mime = QMimeDatabase().mimeTypeForFile("x." + suffix, QMimeDatabase::MatchExtension);
      name = mime.comment().isEmpty() ? mime.name() : mime.comment();
    }
    found = bySuffix_.insert(suffix, name);
  }
  return *found;
}

TFileTypeProvider& FileTypes() {
  static TFileTypeProvider* types = new TFileTypeProvider;
  return *types;
}

bool TBrowseHistory::Add(const QString& folder) {
  if (index_ >= 0 && items_[size_t(index_)] == folder) return false;
  items_.resize(size_t(index_ + 1));
  items_.push_back(folder);
  index_ = int(items_.size()) - 1;
  return true;
}

QString TBrowseHistory::Back() {
  if (!CanBack()) return {};
  return items_[size_t(--index_)];
}

QString TBrowseHistory::Next() {
  if (!CanNext()) return {};
  return items_[size_t(++index_)];
}

// ---------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------

TFilePicker::TFilePicker(QWidget* parent, Shell* shell, Dialogs* dialogs)
    : QFrame(parent), shell_(shell), dialogs_(dialogs) {
  setObjectName("FilePicker");
  resize(405, 283);

  treeModel_ = new QFileSystemModel(this);
  treeModel_->setIconProvider(&FileTypes());
  // Dot folders are the programs' own, not places to keep albums, music or web pages.
  treeModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  // Writable so that a new folder can be made and renamed in place.
  treeModel_->setReadOnly(false);
  treeModel_->setRootPath(QDir::rootPath());

  model_ = new FolderModel(this);
  model_->TypeName = [](const FolderEntry& e) { return FileTypes().type(QFileInfo(e.Name)); };
  // Where the desktop has no icon theme, a plain page still gives the large icons a shape.
  model_->Decoration = [](const FolderEntry&) -> QVariant {
    static const QIcon page = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return page;
  };
  model_->SetMasks({QStringLiteral("*.*")});  // no masks yet: every file
  lister_ = std::make_unique<FolderLister>(this, WM_LISTED, FolderOrder::ByExtensionThenName);
  lister_->Start();
  rescanSoon_ = new QTimer(this);
  rescanSoon_->setSingleShot(true);
  rescanSoon_->setInterval(150);
  connect(rescanSoon_, &QTimer::timeout, this, &TFilePicker::Rescan);

  vet_ = new QTreeView;
  vet_->setObjectName("VET");
  TreeRowAnchor::SetModel(vet_, treeModel_);
  for (int c = 1; c < treeModel_->columnCount(); ++c) vet_->hideColumn(c);
  vet_->setHeaderHidden(true);
  // Names three and more levels down stay readable: the column is as wide as its names,
  // and the tree scrolls sideways where the pane is narrower.
  vet_->header()->setStretchLastSection(false);
  vet_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  vet_->setMinimumWidth(200);
  vet_->setEditTriggers(QAbstractItemView::EditKeyPressed);
  vet_->setContextMenuPolicy(Qt::CustomContextMenu);
  vet_->expand(treeModel_->index(QDir::rootPath()));

  velex_ = new QTreeView;
  velex_->setObjectName("Velex");
  velex_->setModel(model_);
  velex_->setRootIsDecorated(false);
  velex_->setItemsExpandable(false);
  velex_->setUniformRowHeights(true);
  velex_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  velex_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  velex_->setContextMenuPolicy(Qt::CustomContextMenu);
  velex_->setSortingEnabled(true);
  velex_->sortByColumn(0, Qt::AscendingOrder);
  // The name keeps room for itself: stretched, it got what size, type and date left over,
  // and in the narrow lists of the music and CD dialogs that was nothing. The last column
  // takes what is left, and a list too narrow for all of them scrolls.
  velex_->header()->setStretchLastSection(true);
  velex_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  velex_->header()->resizeSection(0, 200);

  thumbs_ = new QListView;
  thumbs_->setObjectName("VelexThumbnails");
  thumbs_->setModel(model_);
  thumbs_->setSelectionModel(velex_->selectionModel());
  thumbs_->setViewMode(QListView::IconMode);
  thumbs_->setIconSize(QSize(64, 64));
  thumbs_->setGridSize(QSize(100, 96));
  thumbs_->setResizeMode(QListView::Adjust);
  thumbs_->setMovement(QListView::Static);
  thumbs_->setUniformItemSizes(true);
  thumbs_->setLayoutMode(QListView::Batched);
  thumbs_->setWordWrap(true);
  thumbs_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  thumbs_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  thumbs_->setContextMenuPolicy(Qt::CustomContextMenu);

  listStack_ = new QStackedWidget;
  listStack_->addWidget(velex_);
  listStack_->addWidget(thumbs_);

  splitter_ = new QSplitter(Qt::Horizontal);
  splitter_->setObjectName("Splitter1");
  splitter_->addWidget(vet_);
  splitter_->addWidget(listStack_);
  // The tree takes two fifths of the frame as it grows.
  splitter_->setStretchFactor(0, 2);
  splitter_->setStretchFactor(1, 3);
  splitter_->setSizes({200, 300});

  back_ = new QToolButton;
  back_->setObjectName("ToolButton1");
  back_->setToolTip("back");
  back_->setArrowType(Qt::LeftArrow);
  next_ = new QToolButton;
  next_->setObjectName("ToolButton2");
  next_->setToolTip("next");
  next_->setArrowType(Qt::RightArrow);
  driveBar_ = new QToolBar;
  driveBar_->setObjectName("VirtualDriveToolbar1");
  specialBar_ = new QToolBar;
  specialBar_->setObjectName("VirtualSpecialFolderToolbar1");
  BuildBars();

  fileLabel_ = new QLabel("File:");
  edit1_ = new QLineEdit("*.*");
  edit1_->setObjectName("Edit1");
  fileLabel_->setBuddy(edit1_);

  auto* bars = new QHBoxLayout;
  bars->setSpacing(2);
  bars->addWidget(back_);
  bars->addWidget(next_);
  bars->addWidget(driveBar_);
  bars->addWidget(specialBar_);
  bars->addStretch(1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(fileLabel_);
  bottom->addWidget(edit1_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addLayout(bars);
  layout->addWidget(splitter_, 1);
  layout->addLayout(bottom);

  shownWatcher_ = new QFileSystemWatcher(this);
  connect(shownWatcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
    ShownFolderChanged(path);
    // Files came or went: the list looks again once the changes have settled.
    if (path == shownFolder_) rescanSoon_->start();
  });

  connect(vet_->selectionModel(), &QItemSelectionModel::currentChanged, this, &TFilePicker::TreeCurrentChanged);
  // When the shown folder goes, the tree makes a neighbour current; the list goes to the
  // folder above instead, never to a sibling the user did not choose.
  connect(treeModel_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex& parent, int first, int last) {
            for (int row = first; row <= last; ++row) {
              const QString path = treeModel_->filePath(treeModel_->index(row, 0, parent));
              if (path == shownFolder_ || IsAbove(path, shownFolder_)) treeRemovingShown_ = true;
            }
          });
  connect(treeModel_, &QAbstractItemModel::rowsRemoved, this, [this] {
    if (!std::exchange(treeRemovingShown_, false)) return;
    QMetaObject::invokeMethod(this, [this] { ShownRowGone(); }, Qt::QueuedConnection);
  });
  treeFollower_ = new TreeFolderFollower(vet_, treeModel_);
  connect(vet_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    const QModelIndex index = vet_->indexAt(pos);
    if (!index.isValid()) return;
    vet_->setCurrentIndex(index);
    std::unique_ptr<QMenu> menu(VETContextMenu(treeModel_->filePath(index)));
    menu->exec(vet_->viewport()->mapToGlobal(pos));
  });
  connect(velex_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    VelexChange();
    emit SelectionChanged();
  });
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(velex_), static_cast<QAbstractItemView*>(thumbs_)}) {
    connect(view, &QAbstractItemView::doubleClicked, this, &TFilePicker::OpenIndex);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
      std::unique_ptr<QMenu> menu(VelexContextMenu());
      menu->exec(view->viewport()->mapToGlobal(pos));
    });
  }
  velex_->header()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(velex_->header(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    std::unique_ptr<QMenu> menu(ColumnMenu());
    menu->exec(velex_->header()->mapToGlobal(pos));
  });
  connect(back_, &QToolButton::clicked, this, &TFilePicker::ToolButton1Click);
  connect(next_, &QToolButton::clicked, this, &TFilePicker::ToolButton2Click);
  VSHChange();
}

TFilePicker::~TFilePicker() {
  lister_.reset();
  model_->TypeName = nullptr;
}

void TFilePicker::BuildBars() {
  QStringList seen;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString root = volume.rootPath();
    // Bind mounts of single files (containers do this for /etc/hosts) are no drives.
    if (!volume.isValid() || !volume.isReady() || seen.contains(root) || !QFileInfo(root).isDir()) continue;
    if (!IsFixedVolume(root, QString::fromLocal8Bit(volume.device()), QString::fromLatin1(volume.fileSystemType())))
      continue;
    seen << root;
    const QString label = root == QDir::rootPath() ? root : QFileInfo(root).fileName();
    QAction* action = driveBar_->addAction(label, this, [this, root] { BrowseTo(root); });
    action->setToolTip(PlainToolTip(root));
  }
  const struct {
    const char* text;
    QStandardPaths::StandardLocation location;
  } specials[] = {
      {"Desktop", QStandardPaths::DesktopLocation},
      {"Home", QStandardPaths::HomeLocation},
      {"Pictures", QStandardPaths::PicturesLocation},
      {"Documents", QStandardPaths::DocumentsLocation},
  };
  for (const auto& special : specials) {
    const QString folder = QStandardPaths::writableLocation(special.location);
    QAction* action = specialBar_->addAction(special.text, this, [this, folder] { BrowseTo(folder); });
    action->setToolTip(PlainToolTip(folder));
    action->setEnabled(!folder.isEmpty() && QFileInfo(folder).isDir());
  }
}

Shell& TFilePicker::ShellToUse() const {
  if (shell_) return *shell_;
  auto* self = const_cast<TFilePicker*>(this);
  if (!self->ownShell_) self->ownShell_ = std::make_unique<DesktopShell>();
  return *self->ownShell_;
}

Dialogs& TFilePicker::DialogsToUse() const { return dialogs_ ? *dialogs_ : CurrentDialogs(); }

void TFilePicker::SetFilter(const QString& masks) {
  // The first text set is compared with the empty one too: an empty filter lists all.
  if (masks == filter_) return;
  filter_ = masks;
  edit1_->setText(masks);
  masks_ = masks.split(';');
  model_->SetMasks(*masks_);
}

QStringList TFilePicker::SelectedFiles() const {
  QModelIndexList rows = velex_->selectionModel()->selectedRows(0);
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QStringList paths;
  for (const QModelIndex& row : rows) paths << shownFolder_ + (shownFolder_.endsWith('/') ? "" : "/") + model_->Entry(row.row()).Name;
  return paths;
}

QString TFilePicker::SelectedFolder() const { return shownFolder_; }

bool TFilePicker::BrowseTo(const QString& folder) {
  const QFileInfo info(folder);
  if (folder.isEmpty() || !info.isDir()) return false;
  ShowFolder(QDir::cleanPath(info.absoluteFilePath()), false);
  return true;
}

void TFilePicker::ShowFolder(const QString& folder, bool fromHistory) {
  if (folder == shownFolder_) return;
  if (!shownFolder_.isEmpty()) shownWatcher_->removePath(shownFolder_);
  shownFolder_ = folder;
  shownWatcher_->addPath(folder);

  // The lister reads the folder on its own thread; rows arrive later.
  lister_->Dispose(model_->Clear());
  listing_ = true;
  lister_->Ask(++listGeneration_, folder, false);

  treeFollower_->Follow(folder);
  if (!fromHistory) history_.Add(folder);
  VSHChange();
  emit RootChanged(folder);
}

void TFilePicker::TreeCurrentChanged() {
  // The tree moves its current row off a row the model removes: that is no choice, and
  // what the removal means is looked at once it is done.
  if (TreeRowAnchor::Removing(vet_)) return;
  const QModelIndex current = vet_->currentIndex();
  if (current.isValid()) ShowFolder(treeModel_->filePath(current), false);
}

void TFilePicker::ShownFolderChanged(const QString& path) {
  if (path != shownFolder_ || QFileInfo(path).isDir()) return;
  // The folder shown went away: show the nearest folder above it that still exists.
  QString up = path;
  do {
    up = QFileInfo(up).path();
  } while (up != QDir::rootPath() && !QFileInfo(up).isDir());
  ShowFolder(up, false);
}

void TFilePicker::ShownRowGone() {
  if (!QFileInfo(shownFolder_).isDir()) return ShownFolderChanged(shownFolder_);
  // Only the row went: the tree's model took in a listing read before the folder was made.
  // The row is put back, and the tree on it; the list never left the folder.
  const QModelIndex row = treeModel_->index(shownFolder_);
  if (row.isValid() && vet_->currentIndex() != row) vet_->setCurrentIndex(row);
}

void TFilePicker::SetViewStyle(TViewStyle style) {
  style_ = style;
  listStack_->setCurrentIndex(style == vsThumbnails ? 1 : 0);
}

void TFilePicker::VelexChange() {
  const QStringList files = SelectedFiles();
  if (!files.isEmpty()) edit1_->setText(QFileInfo(files.first()).fileName());
}

void TFilePicker::ToolButton1Click() {
  const QString folder = history_.Back();
  if (!folder.isEmpty()) ShowFolder(folder, true);
  VSHChange();
}

void TFilePicker::ToolButton2Click() {
  const QString folder = history_.Next();
  if (!folder.isEmpty()) ShowFolder(folder, true);
  VSHChange();
}

void TFilePicker::VSHChange() {
  back_->setEnabled(history_.CanBack());
  next_->setEnabled(history_.CanNext());
}

QMenu* TFilePicker::VETContextMenu(const QString& folder) {
  auto* menu = new QMenu(this);
  QAction* item = menu->addAction(style()->standardIcon(QStyle::SP_FileDialogNewFolder), "New Folder");
  // Created after the menu has closed, so that renaming starts in a settled tree.
  connect(item, &QAction::triggered, this, [this, folder] {
    newFolderParent_ = folder;
    PostMessage(this, WM_NEWFOLDER, 0, 0);
  });
  return menu;
}

QMenu* TFilePicker::ColumnMenu() {
  auto* menu = new QMenu(this);
  // The name column stays: without it no row could be told from another.
  for (int column = 1; column < model_->columnCount(); ++column) {
    QAction* item = menu->addAction(model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    item->setCheckable(true);
    item->setChecked(!velex_->isColumnHidden(column));
    connect(item, &QAction::toggled, this, [this, column](bool shown) { velex_->setColumnHidden(column, !shown); });
  }
  return menu;
}

QMenu* TFilePicker::VelexContextMenu() {
  auto* menu = new QMenu(this);
  const bool any = !SelectedFiles().isEmpty();
  menu->addAction("Open", this, &TFilePicker::OpenSelected)->setEnabled(any);
  menu->addAction("Move to Trash", this, &TFilePicker::TrashSelected)->setEnabled(any);
  return menu;
}

bool TFilePicker::event(QEvent* e) {
  if (UserMessageEvent* message = AsUserMessage(e); message && message->Msg() == WM_LISTED) {
    TakeListing();
    return true;
  }
  if (UserMessageEvent* message = AsUserMessage(e); message && message->Msg() == WM_NEWFOLDER) {
    const QString folder = std::exchange(newFolderParent_, QString());
    if (!folder.isEmpty()) CreateNewFolder(folder);
    return true;
  }
  return QFrame::event(e);
}

QString TFilePicker::CreateNewFolder(const QString& folder) {
  const QString name =
      NewFolderName([&folder](const QString& candidate) { return QFileInfo::exists(folder + "/" + candidate); });
  const QModelIndex parent = treeModel_->index(folder);
  QModelIndex made;
  if (!name.isEmpty() && parent.isValid()) {
    vet_->expand(parent);
    made = treeModel_->mkdir(parent, name);
  }
  if (!made.isValid()) {
    DialogsToUse().MessageDlg(QStringLiteral("Could not create a new folder in \"%1\".").arg(folder), mtError, mbOK);
    return {};
  }
  vet_->setCurrentIndex(made);
  vet_->scrollTo(made);
  vet_->edit(made);
  return treeModel_->filePath(made);
}

void TFilePicker::OpenIndex(const QModelIndex& index) {
  if (!index.isValid()) return;
  const QString path = shownFolder_ + (shownFolder_.endsWith('/') ? "" : "/") + model_->Entry(index.row()).Name;
  if (!path.isEmpty() && !ShellToUse().OpenDocument(path))
    DialogsToUse().MessageDlg(QStringLiteral("No program could open \"%1\".").arg(QFileInfo(path).fileName()),
                              mtError, mbOK);
}

void TFilePicker::OpenSelected() {
  QStringList failed;
  for (const QString& path : SelectedFiles())
    if (!ShellToUse().OpenDocument(path)) failed << QFileInfo(path).fileName();
  if (!failed.isEmpty())
    DialogsToUse().MessageDlg("No program could open:\n" + failed.join('\n'), mtError, mbOK);
}

int TFilePicker::TrashSelected() {
  const QStringList files = SelectedFiles();
  if (files.isEmpty()) return 0;
  const QString question = files.size() == 1
                               ? QStringLiteral("Move \"%1\" to the Trash?").arg(QFileInfo(files.first()).fileName())
                               : QStringLiteral("Move these %1 files to the Trash?").arg(files.size());
  if (DialogsToUse().MessageDlg(question, mtConfirmation, mbYesNo) != mrYes) return 0;
  int moved = 0;
  QStringList failed;
  for (const QString& path : files) {
    if (MoveFileToTrash(path))
      ++moved;
    else
      failed << QFileInfo(path).fileName();
  }
  if (!failed.isEmpty())
    DialogsToUse().MessageDlg("Could not move to the Trash:\n" + failed.join('\n'), mtError, mbOK);
  return moved;
}

int TFilePicker::ListedCount() const { return model_->Count(); }

void TFilePicker::Rescan() {
  // A listing under way shows the folder as it is now anyway.
  if (shownFolder_.isEmpty() || listing_) return;
  listing_ = true;
  lister_->Ask(++listGeneration_, shownFolder_, true);
}

void TFilePicker::TakeListing() {
  // One batch a turn of the event loop; the lister posts again for the rest.
  for (FolderLister::Delivery& d : lister_->Take(1)) {
    if (d.Generation != listGeneration_) continue;
    if (d.Last) listing_ = false;
    else if (d.Whole) lister_->Dispose(model_->Replace(std::move(d.Entries)));
    else model_->Append(std::move(d.Entries), d.Total);
  }
}

}  // namespace velmora
