// The album document as far as start-up and shut-down need it: opening the album named
// on the command line (or in the recent-files menu), saving and closing it, the save
// question, and the deferral of commands while the album's loader threads run.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>

#include "album/AlbumReader.h"
#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "foundations/BitmapContainer.h"
#include "foundations/PictureControls.h"
#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/AlbumFileCheck.h"
#include "mainwindow/MainForm.h"
#include "platform/AppFolders.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FormatSettings.h"
#include "platform/Thread.h"

namespace velmora {

namespace {

// "Holiday.alb" gives "Holiday": the name cut before the first occurrence of its extension.
QString AlbumNameOf(const QString& FileName) {
  const QString name = QFileInfo(FileName).fileName();
  const QString suffix = QFileInfo(FileName).suffix();
  if (suffix.isEmpty()) return name;
  return name.left(name.indexOf("." + suffix));
}

}  // namespace

// A bare name keeps no folder (""), never the root folder: "/" would make the root the base
// of the album's relative paths and the open dialog's start.
QString TMainForm::FolderOf(const QString& FileName) { return WithSlash(ExtractFolder(FileName)); }

// ---------------------------------------------------------------- recent files

void TMainForm::AddRecentFile(const QString& Name) {
  velmora::AddRecentFile(Settings.RecentFiles, Name);
  UpdateRecentMenu();
}

void TMainForm::UpdateRecentMenu() {
  for (int n = 1; n <= 8; ++n) {
    QAction* item = MenuItem("RecentFile" + QString::number(n));
    const QString caption = RecentMenuCaption(Settings.RecentFiles, n);
    item->setText(caption);
    item->setEnabled(!caption.isEmpty());
    item->setVisible(!caption.isEmpty());
    if (item->property("wired").toBool()) continue;
    item->setProperty("wired", true);
    connect(item, &QAction::triggered, this, [this, n] {
      const auto open = [this, n] {
        const QString name = Settings.RecentFiles[size_t(n)];
        if (name.isEmpty() || !AskToSave()) return;
        if (name == Document.AlbumFile && !Document.Modified && Document.Picturelist) return;
        Settings.OpenPath = FolderOf(name);
        Run.ShowPageOnEntry = true;
        OpenAlbum(name);
      };
      if (!DeferWhileLoading(open)) open();
    });
  }
}

// ---------------------------------------------------------------- opening

void TMainForm::FreeAlbum() {
  Document.LightTable.reset();
  Document.Picturelist.reset();
}

void TMainForm::HidePageControls() {
  if (Document.LightTable) Document.LightTable->DetachControls();
  Page.Label1->hide();
  Page.TitleShadowLabel->hide();
  for (SlotControl& s : Page.SlotControls) {
    for (QWidget* w : std::initializer_list<QWidget*>{s.Bevel, s.Image, s.Descriptionlabel, s.DShadowLabel,
                                                      s.Copyrightlabel, s.PictureBorder})
      w->hide();
  }
}

void TMainForm::OpenAlbum(const QString& FileName) {
  HidePageControls();
  ShowProgressPanel();
  ProcessMessages();
  SetDecimalSeparator(StartupDecimalSeparator());
  Document.Modified = false;
  struct Finally {
    TMainForm* form;
    ~Finally() {
      ActionTable& actions = *form->actions_;
      actions.Enable(actions["acOpenFile"]);
      if (!form->Run.ViewerMode)
        for (const char* name : {"acLightTable", "acCreateAlbum", "acImportAlbum", "acAddPictures"})
          actions.Enable(actions[name]);
    }
  } enableCommands{this};
  // Only an album that opens goes into the recent list: a mistyped name or a photo
  // named on the command line would push a real album out of it.
  if (ReadAlbumFile(FileName) && QFileInfo(FileName).suffix().toUpper() != "~ALB") AddRecentFile(FileName);
  setWindowTitle(GetCaptionText());
  Page.Panel2->hide();
  unsetCursor();
  Page.Scrollbox1->SetPosition(Qt::Vertical, 0);
  Run.ShowPageOnEntry = false;
  actions_->SuspendActions();
  actions_->RestoreActions();
}

bool TMainForm::ReadAlbumFile(const QString& FileName) {
  FreeAlbum();
  update();
  ProcessMessages();

  Document.AlbumFile = FileName;
  Settings.OpenPath = FolderOf(FileName);
  Document.AlbumName = AlbumNameOf(FileName);
  if (!QFileInfo(FileName).isFile()) {
    dialogs_->MessageDlg("File not found", mtError, mbOK);
    return false;
  }
  if (!IsAlbumFile(FileName)) {
    // Nothing may later save an album over it.
    dialogs_->MessageDlg("The file " + FileName + " is not an album (an \".alb\" file) and was not opened.", mtError,
                         mbOK);
    Document.AlbumFile.clear();
    Document.AlbumName.clear();
    return false;
  }

  {
    THashIniFile ini(FileName);
    SetCDAlbumMode(ini.ReadBool("General", "IsCDAlbum", false));
    if (CDAlbumMode()) Run.CDThumbPath = Settings.OpenPath + "Thumbs";
    Page.Label6->setText("of " + QString::number(AlbumPictureCount(ini)));
    ReadAlbumSettings(ini);
  }
  ProcessMessages();

  auto list = std::make_unique<TPicturelist>(30);
  list->SetDialogs(dialogs_);
  list->SetThumbStore(&ThumbStore);
  list->OnChange.ConnectForLife([this] { Document.Modified = true; });
  list->SetHighlightColor(Album.ThumbHighlight);
  list->SetThumbFolder(ListThumbFolder());
  list->OnFirstPageReady.ConnectForLife([this](int count) { ShowFirstPage(count); });
  list->OnProgress.ConnectForLife([this](int count) { ArrangeAll(count); });
  list->OnLoaded.ConnectForLife([this](int) { LoadFinished(); });
  list->OnThumbClick.ConnectForLife([this] { ThumbColumnClick(); });
  list->OnPageLabelClick.ConnectForLife([this] { PageLabelClick(); });
  Document.Picturelist = std::move(list);
  Document.LightTable = std::make_unique<TLightTable>(Document.Picturelist.get(), Page.Scrollbox1);
  Document.Picturelist->LoadFromFile(FileName, Album.ThumbSize, Settings.OpenPath);
  return true;
}

// ---------------------------------------------------------------- loading notices

void TMainForm::ShowFirstPage(int Count) {
  if (!Document.Picturelist || Document.Picturelist->Count() == 0) return;
  if (Document.Picturelist->GetSelectedCount() == 0)
    Document.Picturelist->SelectThumb(&Document.Picturelist->GetPicture(0)->Thumb);
  Run.ShowPageOnEntry = true;
  Page.Label5->setText(QString::number(Count));
  ShowProgressPanel();
  Page.ClientArea->update();
  // The first page comes without a transition.
  QAction* transitions = MenuItem("ImageTransitions1");
  const bool withTransitions = transitions->isChecked();
  transitions->setChecked(false);
  Document.LightTableView = false;
  actions_->EnterAlbumView(Run.ViewerMode);
  ArrangeThumbColumn();
  ShowUnitSystem();
  setWindowTitle(GetCaptionText());
  transitions->setChecked(withTransitions);
  Run.ShowPageOnEntry = false;
  Page.BitBtn2->show();
}

void TMainForm::ArrangeAll(int) {
  if (!Document.Picturelist || Document.Picturelist->Count() == 0) return;
  ArrangeThumbColumn();
  Page.Label5->setText(QString::number(Document.Picturelist->Count()));
  ShowProgressPanel();
}

void TMainForm::LoadFinished() {
  ArrangeThumbColumn();
  Page.Panel2->hide();
}

void TMainForm::ArrangeThumbColumn() {
  if (!Document.Picturelist || !Document.LightTable || Document.LightTableView || Document.Picturelist->Count() == 0)
    return;
  const int last = Document.Picturelist->Count() - 1;
  Document.LightTable->PrepareThumbColumn(0, last, nullptr);
  Page.Scrollbox1->setVisible((*actions_)["acThumbNails"]->isChecked());
  Document.LightTable->ArrangeThumbColumn(0, last);
}

// ---------------------------------------------------------------- deferral

bool TMainForm::DeferWhileLoading(std::function<void()> Handler) {
  if (!Document.Picturelist || Document.Picturelist->GetIdle()) return false;
  Document.Picturelist->TerminateThreads();
  Document.Picturelist->NotifyClassName = QStringLiteral("TMainForm");
  Document.DeferredCommand = std::move(Handler);
  DefaultSleeper().Sleep(200);
  return true;
}

qintptr TMainForm::WMRunDeferred() {
  // Taken out before it runs: a command that has to wait once more stores itself again.
  std::function<void()> command = std::move(Document.DeferredCommand);
  Document.DeferredCommand = nullptr;
  if (command) {
    TThread::CheckSynchronize();
    command();
  }
  return 1;
}

// ---------------------------------------------------------------- saving and closing

bool TMainForm::AskToSave() {
  if (Run.ViewerMode || !Document.Picturelist) return true;
  TModalResult answer = mrNo;
  if (Document.Modified) {
    answer = dialogs_->MessageDlg("Do you want to save changes to your current album first?", mtConfirmation,
                                  mbYesNoCancel);
    if (answer == mrYes) acSaveExecute();
  }
  if (answer == mrCancel && InfoMessagesShown()) dialogs_->MessageDlg("Action Cancelled", mtInformation, mbOK);
  return answer != mrCancel;
}

void TMainForm::acSaveExecute() {
  if (!Document.Picturelist) return;
  Document.Picturelist->WaitForThreads();
  if (Document.AlbumFile.isEmpty()) return;
  if (Document.Picturelist->LoadIncomplete &&
      dialogs_->MessageDlg(TPicturelist::IncompleteSaveQuestion(), mtWarning, mbYesNo) != mrYes)
    return;
  if (!SaveAlbumFile(Document.AlbumFile)) return;
  Document.Modified = false;
  if (InfoMessagesShown()) dialogs_->MessageDlg(Document.AlbumName + " saved.", mtInformation, mbOK);
}

bool TMainForm::SaveAlbumFile(const QString& FileName) {
  if (!MayWriteAlbum(FileName)) {
    dialogs_->MessageDlg("The file " + FileName + " is not an album and was not replaced. The album was not saved.",
                         mtError, mbOK);
    return false;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct RestoreCursor {
    ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore;
  const QFileInfo info(FileName);
  const QString stem = info.path() + "/" + info.completeBaseName();
  QString target = FileName;
  if (info.exists()) {
    const QString backup = stem + ".~alb";
    if (backup != FileName) {
      QFile::remove(backup);
      QFile::copy(FileName, backup);
    }
    if (info.suffix().toLower() == "~alb") target = stem + ".alb";
  }
  ProcessMessages();
  // The whole album is written anew: of the old file only its encoding is kept.
  THashIniFile ini(target, false, TIniLoad::EncodingOnly);
  WriteAlbumSettings(ini);
  if (Document.Picturelist)
    Document.Picturelist->SaveToIni(ini, (*actions_)["acRelativePaths"]->isChecked(), Settings.OpenPath);
  ini.UpdateFile();
  return true;
}

void TMainForm::acCloseFileExecute(bool AskFirst) {
  if (DeferWhileLoading([this, AskFirst] { acCloseFileExecute(AskFirst); })) return;
  if (AskFirst && !AskToSave()) return;
  SetDecimalSeparator(StartupDecimalSeparator());
  HidePageControls();
  FreeAlbum();
  Document.AlbumFile.clear();
  Document.AlbumName.clear();
  AddRecentFile(QString());
  ResetDisplayDefaults();
  ResetAlbumDefaults();
  setWindowTitle(GetCaptionText());
  Page.BitBtn1->hide();
  Page.BitBtn2->hide();
  update();
  ProcessMessages();
}

void TMainForm::acRelativePathsExecute() {
  (*actions_)["acRelativePaths"]->setChecked(true);
  (*actions_)["acAbsolutePaths"]->setChecked(false);
}

void TMainForm::acAbsolutePathsExecute() {
  (*actions_)["acAbsolutePaths"]->setChecked(true);
  (*actions_)["acRelativePaths"]->setChecked(false);
}

}  // namespace velmora
