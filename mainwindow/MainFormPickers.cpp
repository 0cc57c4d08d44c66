// The main window's commands that open the pickers: the open-album dialog, the image file
// picker, the preview window and the folder browser.
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "album/Picturelist.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "pickers/OpenAlbumU.h"
#include "pickers/Previewform.h"

namespace velmora {

// --- the preview window: one for the run, made at its first use and owned by this window
TViewForm& TMainForm::ViewForm() {
  auto* form = findChild<TViewForm*>(QString(), Qt::FindDirectChildrenOnly);
  if (!form) form = new TViewForm(*screen_, this);
  return *form;
}

// --- the open-album dialog: for one use, pointed at the last album folder
void TMainForm::acOpenFileExecute() {
  if (!AskToSave()) return;
  TOpenAlbumDialog dialog(this, *screen_, Run.TempFolder, &ThumbStore);
  QString folder = Settings.OpenPath;
  if (folder.isEmpty() || !QFileInfo(folder).isDir())
    folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!dialog.BrowseTo(folder)) dialog.BrowseTo(QDir::homePath());
  if (dialog.exec() != QDialog::Accepted) return;
  const QString name = dialog.SelectedFile();
  if (name.isEmpty()) return;
  Settings.OpenPath = FolderOf(name);
  Run.ShowPageOnEntry = true;
  OpenAlbum(name);
}

void TMainForm::WirePickerActions() {
  // --- the open-album dialog
  actions_->Wire("acOpenFile", [this] {
    if (!DeferWhileLoading([this] { acOpenFileExecute(); })) acOpenFileExecute();
  });
  // --- the preview window
  actions_->Wire("acPreview", [this] {
    if (!Document.Picturelist || Document.Picturelist->GetSelectedCount() == 0) return;
    if (TPictureObject* picture = Document.Picturelist->GetSelected(0)->Picture) ViewForm().ShowPicture(picture);
  });
  actions_->Wire("acExitPreview", [this] {
    if (auto* form = findChild<TViewForm*>(QString(), Qt::FindDirectChildrenOnly)) form->hide();
  });
}

}  // namespace velmora
