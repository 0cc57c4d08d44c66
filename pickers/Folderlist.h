#pragma once
// TForm2: the image file picker. A folder tree beside a list of the folder's picture files
// with thumbnails; the user picks files, previews one, and adds the chosen ones to the open
// album. The window is made once and shown modally by the main window each time; it never
// sees the main window itself: the album's picture list and the preview are handed in as
// functions.
#include <QCache>
#include <QDialog>
#include <QElapsedTimer>
#include <QModelIndex>
#include <QPixmap>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "pickers/CustomThumbThread.h"
#include "pickers/FolderModel.h"
#include "platform/Messages.h"

class QAbstractItemModel;
class QAbstractItemView;
class QAction;
class QActionGroup;
class QComboBox;
class QFileSystemModel;
class QFileSystemWatcher;
class QLabel;
class QTemporaryDir;
class QTimer;
class QListView;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeView;

namespace velmora {

class AlbumThumbStore;
class Dialogs;
class TPicturelist;
class PickerItemDelegate;
class PickerListView;
class PathBox;
class TreeFolderFollower;

// Whether the picture list shows an item: a file whose "*.ext" is among Masks (ignoring
// case), any file when "*.*" is; a folder never.
bool PickerShowsItem(const QString& Name, bool IsFolder, const QStringList& Masks);
// The masks of one format box entry ("*.jpg;*.jpeg"), without "*.scr".
QStringList PickerMasks(const QString& Filter);
// Where the picker opens: its stored client size (752 x 515 where none is stored), held so
// that the window with its Frame fits the work area, and centred on the work area.
QRect PickerOpeningGeometry(QSize Stored, const QMargins& Frame, const QRect& WorkArea);

class TForm2 : public QDialog {
  Q_OBJECT
 public:
  // Posted to itself once shown: the list is set up when the window stands.
  static constexpr int WM_PICKERSHOWN = WM_USER + 121;
  // From the thumbnail workers: results wait in the queue.
  static constexpr int WM_PICKERTHUMBS = WM_USER + 122;
  // From the folder lister: files of the shown folder wait.
  static constexpr int WM_PICKERLISTED = WM_USER + 123;

  enum TViewStyle { vsThumbnails, vsDetails, vsSmallIcons, vsLargeIcons, vsList };

  // Dialogs: nil takes the process default.
  explicit TForm2(Dialogs* Dialogs = nullptr, QWidget* Parent = nullptr);
  ~TForm2() override;

  // --- set by the opener
  // The open album's picture list, nil while no album is open.
  std::function<TPicturelist*()> MainForm;
  // Shows a picture file in the preview window; without it there is no preview.
  void SetPreview(std::function<void(const QString& Path)> Preview);
  // The store service whose open store the thumbnails are looked up in.
  void SetThumbStore(AlbumThumbStore* Store) { store_ = Store; }
  void SetThumbFileName(const QString& Path);
  void SetThumbIndexName(const QString& Path);
  // Back to no files added during this showing.
  void ResetAddedCount();
  // Shows Folder in the tree and its pictures in the list.
  void BrowseTo(const QString& Folder);
  QString Folder() const { return folder_; }
  QComboBox* ThumbSizeBox() const { return ComboBox1; }
  QComboBox* FilterBox() const { return FilterComboBox1; }

  // Files added during this showing; files chosen but not yet handed to the album.
  int AddedCount = 0;
  QStringList PendingFiles;
  QStringList FilterMasks;

  // --- handlers
  void FilterComboBox1Change();
  void ComboBox1Change();
  void SetViewStyle(TViewStyle Style);
  TViewStyle ViewStyle() const { return style_; }
  void VELExChange();
  void acPreviewExecute();
  void acSelectAllExecute();
  void acAllSelectedExecute();
  void ToolButton5Click();  // back
  void ToolButton6Click();  // next
  // Makes "New Folder" (or the first free "New Folder (n)") in Parent; its path, empty
  // when it could not be made.
  QString NewFolder(const QString& Parent);
  bool FormCloseQuery();
  void FormClose();
  // Closing (Done, Esc, the window's close box) asks FormCloseQuery first.
  void done(int Result) override;

  // --- what the list shows
  QAbstractItemView* List() const;
  QAbstractItemModel* ListModel() const;
  // The list's root (the list is flat: the invalid index).
  QModelIndex ListRoot() const;
  // The folder shown in the path box (elided in the middle when long).
  QString PathBoxText() const;
  // The selected files' full paths in list order.
  QStringList SelectedFiles() const;
  // The thumbnail made for Path as it is listed now (null while it is being made).
  QPixmap ThumbnailOf(const QString& Path) const;
  // A path under which the file named Path (undecodable bytes escaped) can be opened.
  QString OpenablePath(const QString& Path);
  QSize ThumbBox() const { return {thumbWidth_, thumbHeight_}; }
  QAction* PreviewAction() const { return acPreview; }
  QAction* SelectAllAction() const { return acSelectAll; }
  QAction* AddSelectedAction() const { return acAllSelected; }

 protected:
  bool event(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  void CreateControls();
  void FillFormatBox();
  void SetFolder(const QString& Folder, bool Remember);
  void SelectFirstItem();
  void HandOverPending();
  void UpdateActions();
  void UpdateHistoryButtons();
  void StartWorkers();
  void StopWorkers();
  void TakeThumbnails();
  void TakeListing();
  void Rescan();
  void FolderGone();
  // Rows of the tree went: the shown folder's row may have been among them.
  void TreeRowsGone();
  QString ThumbKey(const FolderEntry& Entry) const;
  QVariant Decoration(const FolderEntry& Entry);
  void ListContextMenu(QAbstractItemView* View, const QPoint& Pos);
  void TreeContextMenu(const QPoint& Pos);

  Dialogs* dialogs_;
  AlbumThumbStore* store_ = nullptr;
  std::function<void(const QString&)> preview_;
  QString thumbFileName_, thumbIndexName_;
  TThumbFile* thumbFile_ = nullptr;
  std::shared_ptr<const THashIniFile> thumbIndex_;
  std::shared_ptr<const AlbumThumbLookup> lookup_;

  QString folder_;
  std::vector<QString> history_;
  int historyPos_ = -1;
  TViewStyle style_ = vsThumbnails;
  int thumbWidth_ = 100, thumbHeight_ = 100;

  // Thumbnails: the work queue, the workers (while shown), what was asked for in this
  // generation (by ThumbKey, with the file's name), and what was made (a bounded cache: a
  // folder of many files stays small). A file written anew has a new key.
  ThumbJobs jobs_;
  std::vector<std::unique_ptr<TCustomThumbThread>> workers_;
  quint64 generation_ = 1;
  QHash<QString, QString> requested_;
  QCache<QString, QPixmap> thumbs_;
  QPixmap waiting_, missing_;

  // The listing: the lister's generation, whether the current listing is still coming,
  // whether it is the folder's first (the first file gets selected), and what tells of
  // changes: the folder's watcher, and a slow look for files written in place.
  std::unique_ptr<FolderLister> lister_;
  quint64 listGeneration_ = 0;
  TreeFolderFollower* treeFollower_ = nullptr;
  bool listing_ = false;
  bool firstListing_ = false;
  QFileSystemWatcher* watcher_ = nullptr;
  QTimer* rescanSoon_ = nullptr;
  QTimer* rescanSlowly_ = nullptr;
  QElapsedTimer listClock_;
  // Names that are not valid text are opened through links of valid names.
  std::unique_ptr<QTemporaryDir> aliases_;
  QHash<QString, QString> aliasOf_;

  // Controls (component names as object names).
  QFileSystemModel* treeModel_ = nullptr;
  FolderModel* model_ = nullptr;
  QTreeView* ShellTree1 = nullptr;
  PathBox* pathBox_ = nullptr;
  QStackedWidget* views_ = nullptr;
  PickerListView* VELEx = nullptr;
  PickerItemDelegate* listDelegate_ = nullptr;
  QTreeView* VELExDetails = nullptr;
  QToolButton* ToolButton2 = nullptr;
  QToolButton* ToolButton5 = nullptr;
  QToolButton* ToolButton6 = nullptr;
  QComboBox* DriveBar = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QComboBox* FilterComboBox1 = nullptr;
  QLabel* SelectedCount = nullptr;
  QLabel* Label8 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QMenu* viewMenu_ = nullptr;
  QActionGroup* viewGroup_ = nullptr;
  std::vector<QAction*> viewActions_;
  QAction* acPreview = nullptr;
  QAction* acSelectAll = nullptr;
  QAction* acAllSelected = nullptr;
};

}  // namespace velmora
