#pragma once
// TFilePicker: the frame through which the wizards and dialogs choose files: a folder tree
// beside a file list that shows only the files matching a list of masks, with a bar of
// drives, a bar of special folders, back/next history, a "New Folder" item on the tree's
// context menu, Open and Move to Trash on the list's, and an edit box with the first
// selected file name.
//
// The tree sits over QFileSystemModel, and the list over a FolderModel that a FolderLister
// thread fills: nothing here lists a folder on the GUI thread, so a folder of many
// thousand files fills in while the frame stays responsive.
#include <QFileIconProvider>
#include <QFrame>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pickers/FolderModel.h"

class QFileSystemModel;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;

namespace velmora {

class Dialogs;
class Shell;
class TreeFolderFollower;

// Whether a file named fileName is listed under masks: with no mask list yet every file
// is; else its extension with "*" in front ("*.alb", "*" for a name without one) must be
// one of the masks, compared without regard to case, or "*.*" must be among them.
bool MaskAccepts(const std::optional<QStringList>& masks, const QString& fileName);

// The first of "New Folder", "New Folder (2)", "New Folder (3)", ... that exists() denies.
QString NewFolderName(const std::function<bool(const QString& name)>& exists);

// Whether a mounted volume belongs on the drive bar: the root file system always; else a
// local block device ("/dev/..."), not a loop device and not a read-only package image.
bool IsFixedVolume(const QString& rootPath, const QString& device, const QString& fileSystemType);

// Whether path lies in the "files" folder of a freedesktop trash: the user's "Trash", a
// volume's ".Trash-<uid>" or ".Trash/<uid>".
bool IsTrashPlace(const QString& path);
// Moves a file to the trash; false when it stays where it is.
bool MoveFileToTrash(const QString& path);

// QFileSystemModel asks its icon provider for every file's type name on the GUI thread as
// the file arrives, and the stock answer is a MIME lookup by pattern matching: for 10,000
// files that held the window for most of a second. The name comes from the extension
// alone here, looked up once per extension (the provider is asked from the model's thread
// as well).
class TFileTypeProvider : public QFileIconProvider {
 public:
  QString type(const QFileInfo& info) const override;

 private:
  mutable QMutex lock_;
  mutable QHash<QString, QString> bySuffix_;
};
// The one provider of the process: models read it from their own threads until they are
// gone, so it is never destroyed.
TFileTypeProvider& FileTypes();

// Back/next history of the folders shown. Choosing a new folder after going back drops
// the folders that lay ahead.
class TBrowseHistory {
 public:
  // Makes folder the current entry; a folder equal to the current one changes nothing.
  // True when the history changed.
  bool Add(const QString& folder);
  bool CanBack() const { return index_ > 0; }
  bool CanNext() const { return index_ + 1 < int(items_.size()); }
  // The folder stepped to; empty when there is none to step to.
  QString Back();
  QString Next();
  QString Current() const { return index_ >= 0 ? items_[size_t(index_)] : QString(); }
  int Count() const { return int(items_.size()); }

 private:
  std::vector<QString> items_;
  int index_ = -1;
};

class TFilePicker : public QFrame {
  Q_OBJECT
 public:
  // The message posted to the frame itself to create a folder after the tree's context
  // menu has closed.
  static constexpr int WM_NEWFOLDER = 1024 + 101;
  // From the list's lister: files of the shown folder wait.
  static constexpr int WM_LISTED = 1024 + 102;

  enum TViewStyle { vsReport, vsThumbnails };

  // shell and dialogs: null for the desktop and the process's message boxes.
  explicit TFilePicker(QWidget* parent = nullptr, Shell* shell = nullptr, Dialogs* dialogs = nullptr);
  ~TFilePicker() override;

  // Shows only files matching masks ("*.alb;*.~alb"), when they differ from the current
  // ones (at first the empty text); the text is also shown in Edit1.
  void SetFilter(const QString& masks);
  QString Filter() const { return filter_; }
  const std::optional<QStringList>& Masks() const { return masks_; }

  // Full paths of the selected files, in list order.
  QStringList SelectedFiles() const;
  // The folder shown in the list (the tree's selected folder).
  QString SelectedFolder() const;
  // Shows folder in the tree and its files in the list; false when it is not a folder.
  bool BrowseTo(const QString& folder);

  void SetViewStyle(TViewStyle style);
  TViewStyle ViewStyle() const { return style_; }

  // The list's selection changed: Edit1 takes the first selected file name.
  void VelexChange();
  void ToolButton1Click();  // back
  void ToolButton2Click();  // next
  void VSHChange();         // history buttons follow the history

  // Creates "New Folder" (or the first free "New Folder (n)") in folder, shows it in the
  // tree and starts renaming it; a failure is told in a message box. The new folder's path,
  // empty on failure.
  QString CreateNewFolder(const QString& folder);
  // The list's context commands on the selected files.
  void OpenSelected();
  // Asks first; failures are told in one message box. The number of files moved.
  int TrashSelected();

  // The context menus as they are shown (built on demand; the caller owns them).
  QMenu* VETContextMenu(const QString& folder);
  QMenu* VelexContextMenu();
  // The list header's menu: one check item per column that may be hidden.
  QMenu* ColumnMenu();

  // The child controls, for owners that arrange or inspect them.
  QTreeView* Tree() const { return vet_; }
  QTreeView* List() const { return velex_; }
  QListView* ThumbnailList() const { return thumbs_; }
  QLineEdit* FileEdit() const { return edit1_; }
  QToolBar* DriveBar() const { return driveBar_; }
  QToolBar* SpecialFolderBar() const { return specialBar_; }
  // The number of files listed now (files still arriving from the model's thread follow).
  int ListedCount() const;

 signals:
  // The list's selection changed; Edit1 already shows the first name.
  void SelectionChanged();
  // The folder shown changed.
  void RootChanged(const QString& folder);

 protected:
  bool event(QEvent* e) override;

 private:
  void BuildBars();
  void ShowFolder(const QString& folder, bool fromHistory);
  void TreeCurrentChanged();
  void ShownFolderChanged(const QString& path);
  // The tree's row of the shown folder, or of a folder above it, was removed.
  void ShownRowGone();
  void OpenIndex(const QModelIndex& index);
  void TakeListing();
  void Rescan();
  Shell& ShellToUse() const;
  Dialogs& DialogsToUse() const;

  Shell* shell_;
  std::unique_ptr<Shell> ownShell_;
  Dialogs* dialogs_;
  QString filter_;
  std::optional<QStringList> masks_;
  TBrowseHistory history_;
  TViewStyle style_ = vsReport;
  QString shownFolder_;
  QString newFolderParent_;  // the folder the posted WM_NEWFOLDER creates in
  QFileSystemWatcher* shownWatcher_;
  bool treeRemovingShown_ = false;
  TreeFolderFollower* treeFollower_ = nullptr;

  QFileSystemModel* treeModel_;
  FolderModel* model_;
  std::unique_ptr<FolderLister> lister_;
  quint64 listGeneration_ = 0;
  bool listing_ = false;
  QTimer* rescanSoon_;
  QTreeView* vet_;
  QTreeView* velex_;
  QListView* thumbs_;
  QStackedWidget* listStack_;
  QSplitter* splitter_;
  QToolBar* driveBar_;
  QToolBar* specialBar_;
  QToolButton* back_;
  QToolButton* next_;
  QLabel* fileLabel_;
  QLineEdit* edit1_;
};

}  // namespace velmora
