// The main window's commands that open the pickers: the open-album dialog, the image file
// picker, the preview window and the folder browser.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <memory>

#include "album/Picturelist.h"
#include "foundations/ExifOrientation.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/DocumentFiles.h"
#include "mainwindow/MainForm.h"
#include "pickers/Folderlist.h"
#include "pickers/OpenAlbumU.h"
#include "pickers/Previewform.h"
#include "platform/Dialogs.h"
#include "platform/ScreenInfo.h"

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
  // The viewer has no pickers: a plain dialog of album files and their backups.
  if (services_.configuration == WindowConfiguration::Viewer) {
    FileRequest request;
    request.InitialDir = Settings.OpenPath;
    request.Filter = QStringLiteral("Duzev Files *.alb|*.alb|Duzev Backup Files *.~alb|*.~alb");
    const QString name = dialogs_->OpenFile(request);
    if (!name.isEmpty()) OpenChosenAlbum(name);
    return;
  }
  TOpenAlbumDialog dialog(this, *screen_, Run.TempFolder, &ThumbStore);
  if (!dialog.BrowseTo(OpenDialogFolder(Settings.OpenPath, Settings.DefaultAlbumFolder)))
    dialog.BrowseTo(QDir::homePath());
  if (dialog.exec() != QDialog::Accepted) return;
  const QString name = dialog.SelectedFile();
  if (!name.isEmpty()) OpenChosenAlbum(name);
}

// ---- the image file picker ------------------------------------------------------------------

TForm2& TMainForm::ImagePicker() {
  if (!imagePicker_) {
    imagePicker_ = new TForm2(dialogs_, this);
    imagePicker_->MainForm = [this] { return Document.Picturelist.get(); };
    imagePicker_->SetThumbStore(&ThumbStore);
    // The picker's preview is the zoomer, modal over the picker, on a picture object of
    // its own that no album holds.
    imagePicker_->SetPreview([this](const QString& Path) {
      // Turned upright by the camera's orientation, as the picture will be once added.
      auto picture = std::make_unique<TPictureObject>(QString(), true, ExifRotationOf(Path), nullptr,
                                                      std::make_shared<TBitmap>(0, 20), false, 0, 20, 0, Path);
      ViewForm().ShowModalWithNote(picture.get());
    });
  }
  return *imagePicker_;
}

// Sets the picker up from the settings, shows it modally and keeps its size, thumbnail
// size and folder for the next time. The chosen files wait in its PendingFiles.
void TMainForm::RunImagePicker() {
  TForm2& picker = ImagePicker();
  const QString thumbs = ListThumbFolder();
  picker.SetThumbFileName(AlbumThumbStore::StoreName(thumbs));
  picker.SetThumbIndexName(AlbumThumbStore::IndexName(thumbs));
  QString folder = Settings.PicturePath;
  if (!QFileInfo(folder).isDir()) folder.clear();
  if (folder.isEmpty() && Document.Picturelist && Document.Picturelist->GetSelectedCount() > 0) {
    const int selected = Document.Picturelist->GetSelectedIndex();
    if (selected >= 0) folder = QFileInfo(Document.Picturelist->GetPicture(selected)->FileName).absolutePath();
  }
  if (folder.isEmpty()) folder = Settings.DefaultPictureFolder;
  // The first time, or when the folders named are gone: the user's pictures, else home.
  for (const QString& fallback : {QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), QDir::homePath()})
    if (!QFileInfo(folder).isDir()) folder = fallback;
  picker.BrowseTo(folder);
  picker.ResetAddedCount();
  picker.ThumbSizeBox()->setCurrentIndex(std::clamp(Settings.BrowserThumbSize, 0, 2));
  picker.ComboBox1Change();
  // The picker's own frame is not known before it shows: this window's is the same kind.
  const QRect outer = frameGeometry(), inner = geometry();
  const QMargins frame = isVisible() ? QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                                outer.right() - inner.right(), outer.bottom() - inner.bottom())
                                     : QMargins();
  picker.setGeometry(
      PickerOpeningGeometry(QSize(Settings.BrowserWidth, Settings.BrowserHeight), frame, screen_->WorkArea()));
  picker.setWindowState(Settings.BrowserMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
  picker.exec();
  Settings.BrowserWidth = picker.normalGeometry().width();
  Settings.BrowserHeight = picker.normalGeometry().height();
  Settings.BrowserMaximized = picker.isMaximized();
  Settings.BrowserThumbSize = picker.ThumbSizeBox()->currentIndex();
  Settings.PicturePath = picker.Folder();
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
  // ---- the image file picker
  // A new album of the files chosen in the picker; the open one is offered for saving
  // before the picker shows, so that a "Cancel" there loses nothing.
  auto createAlbum = [this] {
    const auto create = [this] {
      if (!AskToSave()) return;
      // The chosen files are for the new album: while the picker shows, it hands nothing to
      // the open one and keeps them pending.
      TForm2& picker = ImagePicker();
      picker.MainForm = [] { return static_cast<TPicturelist*>(nullptr); };
      struct Restore {
        TMainForm* form;
        ~Restore() { form->ImagePicker().MainForm = [f = form] { return f->Document.Picturelist.get(); }; }
      } restore{this};
      RunImagePicker();
      const QStringList files = picker.PendingFiles;
      picker.PendingFiles.clear();
      if (!files.isEmpty()) CreateAlbumFromFiles(files);
    };
    if (!DeferWhileLoading(create)) create();
  };
  actions_->Wire("acCreateAlbum", createAlbum);
  // Adding to an open album is one of the editing commands; without one it creates.
  createAlbum_ = createAlbum;
  // ---- end of the image file picker
}

}  // namespace velmora
