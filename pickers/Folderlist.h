#pragma once
// TForm2: the image file picker. A folder tree beside a list of the folder's picture files
// with thumbnails; the user picks files, previews one, and adds the chosen ones to the open
// album. The window is made once and shown modally by the main window each time; it never
// sees the main window itself: the album's picture list and the preview are handed in as
// functions.
#include <QCache>
#include <QDialog>
#include <QModelIndex>
#include <QPixmap>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "pickers/CustomThumbThread.h"
#include "platform/Messages.h"

class QAbstractItemModel;
class QAbstractItemView;
class QAction;
class QActionGroup;
class QComboBox;
class QFileSystemModel;
class QLabel;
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
class PickerListModel;
class PickerItemDelegate;

// Whether the picture list shows an item: a file whose "*.ext" is among Masks (ignoring
// case), any file when "*.*" is; a folder never.
bool PickerShowsItem(const QString& Name, bool IsFolder, const QStringList& Masks);
// The masks of one format box entry ("*.jpg;*.jpeg"), without "*.scr".
QStringList PickerMasks(const QString& Filter);

class TForm2 : public QDialog {
  Q_OBJECT
 public:
  // Posted to itself once shown: the list is set up when the window stands.
  static constexpr int WM_PICKERSHOWN = WM_USER + 121;
  // From the thumbnail workers: results wait in the queue.
  static constexpr int WM_PICKERTHUMBS = WM_USER + 122;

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
  // The list's root: the folder's index in ListModel().
  QModelIndex ListRoot() const;
  // The selected files' full paths in list order.
  QStringList SelectedFiles() const;
  // The thumbnail made for Path (null while it is being made).
  QPixmap ThumbnailOf(const QString& Path) const;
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
  QVariant Decoration(const QModelIndex& SourceIndex);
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
  // generation, and what was made (a bounded cache: a folder of many files stays small).
  ThumbJobs jobs_;
  std::vector<std::unique_ptr<TCustomThumbThread>> workers_;
  quint64 generation_ = 1;
  QSet<QString> requested_;
  QCache<QString, QPixmap> thumbs_;
  QPixmap waiting_, missing_;

  // Controls (component names as object names).
  QFileSystemModel* treeModel_ = nullptr;
  QFileSystemModel* listModel_ = nullptr;
  PickerListModel* proxy_ = nullptr;
  QTreeView* ShellTree1 = nullptr;
  QStackedWidget* views_ = nullptr;
  QListView* VELEx = nullptr;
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
