// The main window's thumbnail cache commands: clean-up of the album thumbnail store, the
// cache settings, the thumbnail size and quality, remaking thumbnails, the thumbnail column
// and exporting thumbnails as bitmap files.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>
#include <QCheckBox>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>

#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "album/ThumbCleanup.h"
#include "album/ThumbImage.h"
#include "dialogs/ThumbSizeU.h"
#include "dialogs/ThumbsCacheU.h"
#include "foundations/FileRoutines.h"
#include "foundations/ThumbFile.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "page/WindowGeometry.h"
#include "pickers/BrowseDr.h"
#include "platform/Application.h"
#include "platform/Bitmap.h"
#include "platform/Dialogs.h"

namespace velmora {

namespace {

QString DocumentsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

}  // namespace

void TMainForm::WireThumbCacheActions() {
  actions_->Wire("acCleanupThumbs", [this] { acCleanupThumbsExecute(true); });
  actions_->Wire("acThumbCache", [this] { acThumbCacheExecute(); });
  actions_->Wire("acThumbSize", [this] { acThumbSizeExecute(); });
  actions_->Wire("acRefreshThumbs", [this] { acRefreshThumbsExecute(); });
  actions_->Wire("acRefreshThumb", [this] { acRefreshThumbExecute(); });
  actions_->Wire("acThumbNails", [this] { acThumbNailsExecute(); });
  actions_->Wire("acExportThumbs", [this] { acExportThumbsExecute(); });
}

QString TMainForm::ChooseThumbFolder(const QString& Caption, const QString& Text) {
  if (chooseThumbFolder_) return chooseThumbFolder_(Caption, Text);
  TdfsBrowseDirectoryDlg browse(this);
  browse.SetTitle(Caption);
  browse.SetCaption(Caption);
  browse.SetStatusText(Text);
  browse.SetSelection(DocumentsFolder());
  return browse.Execute() ? browse.Selection() : QString();
}

void TMainForm::RenumberAlbumThumbs(const std::vector<int>& OldToNew) {
  if (!Document.Picturelist) return;
  std::lock_guard<std::mutex> lock(ThumbStore.Lock());
  for (int i = 0; i < Document.Picturelist->Count(); ++i) {
    ThumbState& thumb = Document.Picturelist->GetPicture(i)->Thumb;
    if (thumb.ThumbFile != ThumbStore.File() || thumb.RecordIndex < 0) continue;
    const int old = thumb.RecordIndex;
    const int now = old < int(OldToNew.size()) ? OldToNew[size_t(old)] : -1;
    thumb.RecordIndex = now;
    if (now < 0) thumb.ThumbFile = nullptr;  // made again when next needed
  }
}

ThumbCleanupResult TMainForm::acCleanupThumbsExecute(bool ByUser) {
  const QString folder = ListThumbFolder();
  // The store of an album CD is read-only: there is nothing to clean.
  if (CDAlbumMode()) {
    if (ByUser) dialogs_->ShowMessage("The thumbnails of an album on a CD cannot be cleaned up.");
    return ThumbCleanupResult::ReadOnlyStore;
  }
  if (ByUser && dialogs_->MessageDlg("Do you want the program to check the folder, in which album thumbs are "
                                     "(permanently or temporarily) stored for obsolete entries and erase those?",
                                     mtInformation, mbYes | mbNo) != mrYes)
    return ThumbCleanupResult::Done;
  // The one after the last load is finished first (waiting for its worker a moment), so
  // that the user's is not refused for it.
  FinishAutoCleanup();
  if (!ThumbStore.File() && QFileInfo::exists(AlbumThumbStore::StoreName(folder))) ThumbStore.Open(folder, false);
  const qint64 cacheMB = Settings.ThumbsCacheSize;
  const qint64 limitMB = ByUser ? CleanupLimit : cacheMB;
  return CleanupThumbFolder(ThumbStore, folder, limitMB, cacheMB, CleanupHooks());
}

ThumbCleanupHooks TMainForm::CleanupHooks() {
  ThumbCleanupHooks hooks;
  hooks.Renumber = [this](const std::vector<int>& oldToNew) { RenumberAlbumThumbs(oldToNew); };
  hooks.Reattach = [this] {
    if (Page.Scrollbox1) Page.Scrollbox1->update();
  };
  hooks.Progress = [] { ProcessMessages(); };
  return hooks;
}

void TMainForm::StartAutoCleanup() {
  if (CDAlbumMode()) return;
  const qint64 cacheMB = Settings.ThumbsCacheSize;
  // The limit of this clean-up and of the user's next one is the cache size chosen now.
  CleanupLimit = cacheMB;
  const QString folder = ListThumbFolder();
  if (!ThumbStore.File() && QFileInfo::exists(AlbumThumbStore::StoreName(folder))) ThumbStore.Open(folder, false);
  if (autoCleanup_.Start(ThumbStore, folder, CleanupLimit, cacheMB, nullptr) != ThumbCleanupResult::Done) return;
  // The GUI thread looks for the worker's end now and then: nothing of the window is
  // handed to the worker. The timer goes once this clean-up is finished, here or by the
  // user's clean-up.
  auto* poll = new QTimer(this);
  poll->setInterval(10);
  connect(poll, &QTimer::timeout, this, [this, poll] {
    if (autoCleanup_.Running() && !autoCleanup_.Aged()) return;
    poll->stop();
    poll->deleteLater();
    FinishAutoCleanup();
  });
  poll->start();
}

void TMainForm::FinishAutoCleanup() {
  try {
    autoCleanup_.Finish(CleanupHooks());
  } catch (const Exception& e) {
    dialogs_->ShowMessage(e.Message());
  }
}

void TMainForm::acThumbCacheExecute() {
  if (Document.Picturelist && !Document.Picturelist->GetIdle()) {
    dialogs_->ShowMessage("Loading of thumbs needs to be finished");
    return;
  }
  TThumbsCacheForm dialog({}, this);
  dialog.SpinEdit1->setValue(Settings.ThumbsCacheSize);
  dialog.CheckBox1->setChecked(!Settings.ThumbPath.isEmpty());
  if (thumbsCacheDialogHook_) thumbsCacheDialogHook_(dialog);
  else if (dialog.exec() != QDialog::Accepted) return;
  if (dialog.result() != QDialog::Accepted) return;
  const QString before = Settings.ThumbPath;
  Settings.ThumbsCacheSize = dialog.SpinEdit1->value();
  const bool keep = dialog.CheckBox1->isChecked();
  if (before.isEmpty() && keep) {
    const QString chosen = ChooseThumbFolder(
        "Pick a thumbs folder",
        "You should pick or create a folder whose sole purpose is to store album thumbnails. Don't use a folder "
        "which already contains things.");
    if (chosen.isEmpty()) {
      if (InfoMessagesShown()) dialogs_->ShowMessage("Action Cancelled");
    } else {
      ThumbStore.Close();  // the next album opens the store of the new folder
      Settings.ThumbPath = chosen;
    }
  } else if (!before.isEmpty() && !keep) {
    if (QFileInfo(before).isDir()) {
      ThumbStore.Close();
      if (Document.Picturelist) Document.Picturelist->SetThumbFolder(QString());
      // The folder may be any the user picked, or one typed into the settings: only the
      // cache's own files go.
      if (dialogs_->MessageDlg("OK to delete the thumbnail files in " + before + "? Its other files stay.", mtWarning,
                               mbYes | mbNo) == mrYes) {
        DeleteThumbStoreFiles(before);
      } else {
        const QString store = AlbumThumbStore::StoreName(before);
        if (QFileInfo(store).isFile()) {
          {
            TThumbFile file(store, true);
            file.SaveCompressed(before + "/Album20.jtf");
          }
          QFile::remove(store);
        }
      }
    }
    Settings.ThumbPath.clear();
  }
  if (!Settings.ThumbPath.isEmpty() && before.isEmpty() && QFileInfo(Settings.ThumbPath + "/Album20.jtf").isFile()) {
    ThumbStore.Close();
    QFile::remove(AlbumThumbStore::StoreName(Settings.ThumbPath));
    if (TThumbFile* store = ThumbStore.Open(Settings.ThumbPath, false)) store->LoadCompressed(Settings.ThumbPath + "/Album20.jtf");
  }
  if (Document.Picturelist) {
    Document.Picturelist->SetThumbFolder(ListThumbFolder());
    Document.Picturelist->SetThumbSize(Album.ThumbSize);
  }
}

void TMainForm::acThumbSizeExecute() {
  if (!Document.Picturelist) {
    dialogs_->ShowMessage("You need to either open or create an album first.");
    return;
  }
  if (DeferWhileLoading([this] { acThumbSizeExecute(); })) return;
  TThumbSizeForm dialog({}, this);
  dialog.Updown1->setValue(Album.ThumbSize);
  dialog.CheckBox1->setChecked(Document.Picturelist->Pretty);
  if (thumbSizeDialogHook_) thumbSizeDialogHook_(dialog);
  else dialog.exec();
  if (dialog.result() != QDialog::Accepted) return;
  const int size = dialog.Updown1->value();
  const bool pretty = dialog.CheckBox1->isChecked();
  if (size == Album.ThumbSize && pretty == Document.Picturelist->Pretty) return;
  const int old = Album.ThumbSize;
  struct HidePanel {
    TMainForm* form;
    ~HidePanel() { form->Page.Panel2->hide(); }
  } hidePanel{this};
  ShowProgressPanel();
  Album.ThumbSize = size;
  Document.Picturelist->SetPretty(pretty);
  Document.Picturelist->SetThumbFolder(ListThumbFolder());
  Document.Picturelist->SetThumbSize(size);
  Document.Modified = true;
  // The column keeps the thumbnails' width beside the page: the window takes the change.
  if (Album.ThumbNails && !Document.LightTableView) ResizeForThumbColumn(size - old);
}

void TMainForm::acRefreshThumbsExecute() {
  if (!Document.Picturelist) return;
  if (DeferWhileLoading([this] { acRefreshThumbsExecute(); })) return;
  ShowProgressPanel();
  setEnabled(false);
  struct Restore {
    TMainForm* form;
    ~Restore() {
      form->setEnabled(true);
      form->Page.Panel2->hide();
    }
  } restore{this};
  Document.Picturelist->SetThumbFolder(ListThumbFolder());
  for (int i = 0; i < Document.Picturelist->Count(); ++i) Document.Picturelist->GetPicture(i)->DiscardThumb();
  Document.Picturelist->SetThumbSize(Album.ThumbSize);
}

void TMainForm::acRefreshThumbExecute() {
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->GetSelectedCount() != 1) return;
  ThumbState* selected = list->GetSelected(0);
  if (!selected || !selected->Picture) return;
  TPictureObject& picture = *selected->Picture;
  list->SetThumbFolder(ListThumbFolder());
  picture.DiscardThumb();
  picture.SetFileName(picture.FileName);
  TThumbImage* thumb = Document.LightTable ? Document.LightTable->Thumb(picture.Index) : nullptr;
  if (!thumb) return;
  if (Document.LightTableView) {
    thumb->resize(LightTableThumbWidth(picture.Thumb, Album.ThumbSize), Album.ThumbSize);
    Document.LightTable->ArrangeLightTable(0, list->Count() - 1);
  } else {
    thumb->resize(ThumbColumnThumbSize(picture.Thumb, Album.ThumbSize));
    ArrangeThumbColumn();
  }
  thumb->update();
}

void TMainForm::ResizeForThumbColumn(int Delta) {
  if (Delta == 0) return;
  const bool right = Album.ThumbsRight;
  if (isFullScreen()) {
    // The full-screen view gives the window its normal position back when it ends.
    if (savedPlacement_.Normal.isValid()) savedPlacement_.Normal = BoundsForThumbColumn(savedPlacement_.Normal, Delta, right);
  } else if (isMaximized()) {
    // The normal position is the window manager's: it is set by going there and back.
    LockUpdates();
    const QRect normal = BoundsForThumbColumn(NormalBounds(), Delta, right);
    showNormal();
    setGeometry(normal);
    showMaximized();
    UnlockUpdates();
  } else {
    setGeometry(BoundsForThumbColumn(geometry(), Delta, right));
  }
  Arrangement.ArrangingWindow = true;
  FormResize();
  Arrangement.ArrangingWindow = false;
  if (Album.KeepAspect) SetAspectMaxInfo(Album.PageAspect);
}

void TMainForm::acThumbNailsExecute() {
  // The click has toggled the check; what is in force is the value, and the check is set
  // from it.
  const bool shown = !Album.ThumbNails;
  Album.ThumbNails = shown;
  ShowAlbumChecks();
  Document.Modified = true;
  const int column = Album.ThumbSize + Arrangement.ScrollBarWidth + 8;
  if (shown) Page.Scrollbox1->show();
  else if (!Document.LightTableView) Page.Scrollbox1->hide();
  ResizeForThumbColumn(shown ? column : -column);
  TPicturelist* list = Document.Picturelist.get();
  if (list && list->GetSelectedCount() > 0) {
    Page.Scrollbox1->verticalScrollBar()->setValue(0);
    if (Document.LightTableView) {
      if (Document.LightTable) Document.LightTable->ArrangeLightTable(0, list->Count() - 1);
    } else {
      // The page is as wide as the column left it (shown again, composed anew).
      RefreshPageView(list->GetSelectedIndex(), true);
    }
  }
  Page.ClientArea->update();
  Page.Scrollbox1->viewport()->update();
}

QString ExportedThumbName(int Index, const QString& PictureFile) {
  return "th_" + IntToStrPadded(Index, 3) + " " + ExtractFileNameNoExt(PictureFile) + ".bmp";
}

void TMainForm::acExportThumbsExecute() {
  if (!Document.Picturelist || Document.Picturelist->Count() == 0) return;
  if (dialogs_->MessageDlg("Export all thumbs of the current album to a folder of your choice?", mtInformation,
                           mbYes | mbNo) != mrYes)
    return;
  const QString folder = dialogs_->ChooseFolder("Select export folder", DocumentsFolder());
  if (folder.isEmpty()) return;
  TThumbFile* store = ThumbStore.File();
  for (int i = 0; i < Document.Picturelist->Count(); ++i) {
    TPictureObject* picture = Document.Picturelist->GetPicture(i);
    TBitmap bitmap;
    const int record = picture->Thumb.ThumbFile == store ? picture->Thumb.RecordIndex : -1;
    if (!store || record < 0) {
      dialogs_->ShowMessage("Thumb index out of bounds");
      return;  // the files written so far stay
    }
    store->GetThumb(&bitmap, record);
    const QString name = folder + "/" + ExportedThumbName(i, picture->FileName);
    // Written beside the target and renamed over it, so an existing file is never left half written.
    const QString temp = name + ".~part";
    if (!bitmap.Image().save(temp, "BMP") || !(QFile::remove(name) || !QFile::exists(name)) ||
        !QFile::rename(temp, name)) {
      QFile::remove(temp);
      dialogs_->ShowMessage("Cannot write " + name);
      return;
    }
  }
  dialogs_->ShowMessage("Thumbs have been stored in " + folder +
                        ". Their files are named following the template 'th_### <image file name>.bmp'.");
}

}  // namespace velmora
