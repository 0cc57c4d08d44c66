// The album document as far as start-up and shut-down need it: opening the album named
// on the command line (or in the recent-files menu), saving and closing it, the save
// question, and the deferral of commands while the album's loader threads run.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <cmath>
#include <future>

#include "album/AlbumReader.h"
#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "album/ThumbImage.h"
#include "pickers/OpenAlbumU.h"
#include "pickers/Previewform.h"
#include "foundations/BitmapContainer.h"
#include "foundations/PictureControls.h"
#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/AlbumFileCheck.h"
#include "mainwindow/DocumentFiles.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MessageU.h"
#include "page/WindowGeometry.h"

#include "page/AutoLayout.h"
#include "platform/AppFolders.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Thread.h"

namespace velmora {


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
    connect(item, &QAction::triggered, this, [this, n] { RecentFileClick(n); });
  }
}

void TMainForm::RecentFileClick(int Slot) {
  if (DeferWhileLoading([this, Slot] { RecentFileClick(Slot); })) return;
  const QString name = Settings.RecentFiles[size_t(Slot)];
  if (name.isEmpty()) return;
  // Asked before the save question: a gone file must not cost the open album.
  if (!QFileInfo(name).isFile()) {
    dialogs_->MessageDlg("File not found: " + name + "\nIt was removed from the recent files.", mtError, mbOK);
    RemoveRecentFile(Settings.RecentFiles, Slot);
    UpdateRecentMenu();
    return;
  }
  if (!AskToSave()) return;
  OpenChosenAlbum(name);
}

void TMainForm::OpenChosenAlbum(const QString& FileName) {
  if (FileName == Document.AlbumFile && !Document.Modified && Document.Picturelist) {
    acSequenceExecute();
    return;
  }
  Settings.OpenPath = FolderOf(FileName);
  Run.ShowPageOnEntry = true;
  OpenAlbum(FileName);
}

// ---------------------------------------------------------------- opening

void TMainForm::FreeAlbum() {
  PagesAhead.Drop();
  Shown.AheadWaiting = {};
  RendersRunning.Clear();
  Renders.Clear();
  Document.LightTable.reset();
  Document.Picturelist.reset();
  // Nothing of the album's pages stands any more; the next album's first page is composed.
  Shown.Scene = PageScene();
}

void TMainForm::HidePageControls() {
  if (Document.LightTable) Document.LightTable->DetachControls();
  Page.Label1->hide();
  Page.TitleShadowLabel->hide();
  Page.Label3->hide();  // the page number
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
  // The music of the album before ends with it.
  StopAndCloseMusic(true);
  FreeAlbum();
  update();
  ProcessMessages();

  Document.AlbumFile = FileName;
  Settings.OpenPath = FolderOf(FileName);
  Document.AlbumName = AlbumNameOf(FileName);
  if (const QString problem = AlbumFileProblem(FileName, QStringLiteral("opened")); !problem.isEmpty()) {
    dialogs_->MessageDlg(problem, mtError, mbOK);
    // A file that is there but no album: nothing may later save an album over it.
    if (QFileInfo::exists(FileName)) {
      Document.AlbumFile.clear();
      Document.AlbumName.clear();
    }
    return false;
  }

  // The album's settings are in its head: a large album's pictures are not parsed for them.
  // The picture list then reads its pictures from the same head.
  TAlbumHead head = ReadAlbumHead(FileName);
  {
    THashIniFile& ini = *head.Ini;
    SetCDAlbumMode(ini.ReadBool("General", "IsCDAlbum", false));
    if (CDAlbumMode()) Run.CDThumbPath = Settings.OpenPath + "Thumbs";
    Page.Label6->setText("of " + QString::number(head.PictureCount()));
    ReadAlbumSettings(ini);
  }
  ProcessMessages();

  Document.LoadNotices = AlbumDocument::Notices::Open;
  Document.NotifyLoaded = true;
  MakePicturelist();
  Document.Picturelist->LoadFromFile(FileName, Album.ThumbSize, Settings.OpenPath, std::move(head));
  return true;
}

void TMainForm::MakePicturelist() {
  auto list = std::make_unique<TPicturelist>(30);
  list->SetDialogs(dialogs_);
  list->SetThumbStore(&ThumbStore);
  list->OnChange.ConnectForLife([this] { Document.Modified = true; });
  list->SetHighlightColor(Album.ThumbHighlight);
  list->SetThumbFolder(ListThumbFolder());
  list->OnFirstPageReady.ConnectForLife([this](int count) { FirstPageReady(count); });
  list->OnProgress.ConnectForLife([this](int count) { ArrangeAll(count); });
  list->OnLoaded.ConnectForLife([this](int) {
    if (Document.NotifyLoaded) LoadFinished();
  });
  list->OnThumbClick.ConnectForLife([this] { ThumbColumnClick(); });
  list->OnPageLabelClick.ConnectForLife([this] { PageLabelClick(); });
  Document.Picturelist = std::move(list);
  Document.LightTable = std::make_unique<TLightTable>(Document.Picturelist.get(), Page.Scrollbox1);
  Document.LightTable->PopupMenu = PopupMenu1;
  Document.LightTable->SelectionPopupMenu = PopupMenu1;
}

// ---------------------------------------------------------------- loading notices

void TMainForm::FirstPageReady(int Count) {
  switch (Document.LoadNotices) {
    case AlbumDocument::Notices::Open: ShowFirstPage(Count); break;
    case AlbumDocument::Notices::Create: ShowLightTableFirst(Count); break;
    case AlbumDocument::Notices::Import: ArrangeAll(Count); break;
  }
}

void TMainForm::ShowLightTableFirst(int Count) {
  if (!Document.Picturelist || Document.Picturelist->Count() == 0) return;
  acLightTableExecute();
  Page.Label5->setText(QString::number(Count));
  ShowProgressPanel();
}

void TMainForm::ShowFirstPage(int Count) {
  if (!Document.Picturelist || Document.Picturelist->Count() == 0) return;
  if (Document.Picturelist->GetSelectedCount() == 0)
    Document.Picturelist->SelectThumb(&Document.Picturelist->GetPicture(0)->Thumb);
  Run.ShowPageOnEntry = true;
  Page.Label5->setText(QString::number(Count));
  ShowProgressPanel();
  Page.ClientArea->update();
  Document.LightTableView = false;
  actions_->EnterAlbumView(Run.ViewerMode);
  ShowLayoutMenus(true);
  ArrangeThumbColumn();
  ShowUnitSystem();
  MenuItem("SaveasWebpage1")->setEnabled(true);
  setWindowTitle(GetCaptionText());
  // The first page comes without a transition.
  acShowImageExecute(nullptr, {.Force = true, .Animate = false, .Opening = true});
  Run.ShowPageOnEntry = false;
  // The album's end is not known while it loads; the end notice takes the button away
  // again from a last page.
  Page.BitBtn2->show();
}

void TMainForm::ArrangeAll(int) {
  if (!Document.Picturelist || Document.Picturelist->Count() == 0) return;
  // A command waits for the loader to stop (a close, another album): the notices still
  // queued from the loader would each arrange the whole column for nothing.
  if (Document.DeferredCommand) return;
  if (loadArrange_.isActive()) {
    loadArrangeDue_ = true;
  } else {
    ArrangeThumbColumn();
    loadArrange_.start();
  }
  Page.Label5->setText(QString::number(Document.Picturelist->Count()));
  ShowProgressPanel();
  FillWaitingSlots();
  PrepareWaitingPage();
}

void TMainForm::LoadFinished() {
  SplashMayPlay(true);
  loadArrange_.stop();
  loadArrangeDue_ = false;
  ArrangeThumbColumn();
  FillWaitingSlots();
  PrepareWaitingPage();
  Page.Panel2->hide();
  if (Document.Picturelist && !Document.LightTableView && Shown.PageIndex >= 0 &&
      Shown.PageIndex < Document.Picturelist->GetPageCount())
    ShowPageTurnButtons(*Document.Picturelist->GetPage(Shown.PageIndex));
  // Every completed load keeps the thumbnail store below its limit; the viewer keeps no
  // store of its own to clean.
  if (!CDAlbumMode() && services_.configuration != WindowConfiguration::Viewer) {
    try {
      StartAutoCleanup();
    } catch (const Exception& e) {
      dialogs_->ShowMessage(e.Message());
    }
  }
}

void TMainForm::ArrangeThumbColumn() {
  if (!Document.Picturelist || !Document.LightTable || Document.Picturelist->Count() == 0) return;
  const int last = Document.Picturelist->Count() - 1;
  if (Document.LightTableView) {
    Document.LightTable->PrepareLightTable(0, last, ViewImageOnDblClick());
    Document.LightTable->ArrangeLightTable(0, last);
    return;
  }
  Document.LightTable->PrepareThumbColumn(0, last, ViewImageOnDblClick());
  Page.Scrollbox1->setVisible(Album.ThumbNails);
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
    // A load stopped for the command posts no end of loading: what it read is arranged
    // and its progress goes here.
    if (Document.Picturelist && Document.Picturelist->GetIdle()) LoadFinished();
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
    if (answer == mrYes) {
      acSaveExecute();
      // A save that failed or was cancelled must not let the caller drop the album.
      if (Document.Modified) return false;
    }
  }
  if (answer == mrCancel && InfoMessagesShown()) dialogs_->MessageDlg("Action Cancelled", mtInformation, mbOK);
  return answer != mrCancel;
}

void TMainForm::acSaveExecute() {
  if (!Document.Picturelist) return;
  Document.Picturelist->WaitForThreads();
  if (Document.AlbumFile.isEmpty()) {
    acSaveAsExecute();
    return;
  }
  if (!SaveAlbumFile(Document.AlbumFile)) return;
  Document.Modified = false;
  setWindowTitle(GetCaptionText());
  if (InfoMessagesShown()) dialogs_->MessageDlg(Document.AlbumName + " saved.", mtInformation, mbOK);
}

bool TMainForm::SaveAlbumFile(const QString& FileName) {
  // Every save comes here: an album whose reading did not come to its end is written only
  // when the user says so, under any name.
  if (Document.Picturelist && Document.Picturelist->LoadIncomplete &&
      dialogs_->MessageDlg(TPicturelist::IncompleteSaveQuestion(), mtWarning, mbYesNo) != mrYes)
    return false;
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
  const QString target = info.exists() && info.suffix().toLower() == "~alb" ? stem + ".alb" : FileName;
  ProcessMessages();
  // A picture never shown has no placement yet; the saved album gets the best fit for it.
  if (Document.Picturelist)
    for (int i = 0; i < Document.Picturelist->Count(); ++i)
      if (Document.Picturelist->GetPicture(i)->NeedsLayout) AutoLayout(lkBestFit, i);
  // The backup holds the file as it was before this save. An album opened from its
  // backup is its own backup: copying it onto itself would destroy it. It is made while
  // the new text is composed: nothing writes the file before both are done.
  const QString backup = stem + ".~alb";
  std::future<QString> backupMade;  // the error, or a null string
  if (info.exists() && !IsSameName(FileName, backup))
    backupMade = std::async(std::launch::async, [FileName, backup] {
      QString error;
      return KeepBackup(FileName, backup, error) ? QString() : error.isNull() ? QString("") : error;
    });
  // The whole album is written anew: of the old file only its encoding is kept. It is
  // made in memory first, so that nothing on disk changes before it is complete.
  // The window's few keys go through the ini; the thousands of picture and page keys are
  // composed as lines and joined to its text when it is written.
  THashIniFile ini(target, false, TIniLoad::EncodingOnly);
  WriteAlbumSettings(ini);
  std::vector<TIniSectionLines> albumSections;
  if (Document.Picturelist)
    albumSections = Document.Picturelist->AlbumSectionLines(ini, Settings.RelativePaths,
                                                            Settings.OpenPath);
  const auto fail = [this](const QString& why) {
    dialogs_->MessageDlg(why + "\nThe album was not saved; it is still open as it was.", mtError, mbOK);
    return false;
  };
  if (backupMade.valid())
    if (const QString error = backupMade.get(); !error.isNull()) return fail(error);
  try {
    ini.UpdateFile(albumSections);
  } catch (const EFileError& e) {
    return fail(e.Message());
  }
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
  Settings.RelativePaths = true;
  Settings.AbsolutePaths = false;
  ShowSettingChecks();
}

void TMainForm::acAbsolutePathsExecute() {
  Settings.AbsolutePaths = true;
  Settings.RelativePaths = false;
  ShowSettingChecks();
}

// ---------------------------------------------------------------- save as, create, import

void TMainForm::acSaveAsExecute() {
  if (!Document.Picturelist) return;
  Document.Picturelist->WaitForThreads();
  FileRequest request;
  request.Filter = "Duzev Files *.alb|*.alb";
  request.DefaultExt = "alb";
  request.OverwritePrompt = true;
  request.InitialDir = QFileInfo(Settings.OpenPath).isDir() ? Settings.OpenPath : Settings.DefaultAlbumFolder;
  const QString name = dialogs_->SaveFile(request);
  if (!name.isEmpty()) SaveAlbumAs(name);
}

void TMainForm::SaveAlbumAs(const QString& FileName) {
  if (!Document.Picturelist) return;
  Document.Picturelist->WaitForThreads();
  // Relative paths are written against the new folder, so the names change only once
  // the file is there.
  const QString oldFile = Document.AlbumFile, oldPath = Settings.OpenPath, oldName = Document.AlbumName;
  Document.AlbumFile = FileName;
  Settings.OpenPath = FolderOf(FileName);
  Document.AlbumName = AlbumNameOf(FileName);
  if (!SaveAlbumFile(FileName)) {
    Document.AlbumFile = oldFile;
    Settings.OpenPath = oldPath;
    Document.AlbumName = oldName;
    return;
  }
  if (FileName != oldFile) AddRecentFile(FileName);
  Document.Modified = false;
  if (Document.LightTableView) {
    setWindowTitle(GetCaptionText());
    ArrangeThumbColumn();
  } else {
    RefreshPageView(Document.Picturelist->GetSelectedIndex(), true);
  }
  if (InfoMessagesShown()) {
    const QString file = Document.AlbumName + ".alb";
    dialogs_->MessageDlg(file + " saved. Note that the file " + file +
                             " does not contain your image files, only references to them. By no means delete your "
                             "image files to \"save space\"!",
                         mtInformation, mbOK);
  }
}

void TMainForm::CreateAlbumFromFiles(const QStringList& Files) {
  // The command has asked about saving before it opened the picker: asking again would
  // repeat the question after a "No".
  if (DeferWhileLoading([this, Files] { CreateAlbumFromFiles(Files); })) return;
  if (!Settings.RecentFiles[0].isEmpty()) AddRecentFile(QString());
  if (auto* preview = findChild<TViewForm*>(QString(), Qt::FindDirectChildrenOnly)) preview->hide();
  HidePageControls();
  Page.Label5->clear();
  Page.Label6->clear();
  ShowProgressPanel();
  TMessageForm::Create(QStringLiteral("Just a sec"), 1000);
  ProcessMessages();
  Document.AlbumFile.clear();
  Document.AlbumName.clear();
  FreeAlbum();
  SetDecimalSeparator(StartupDecimalSeparator());
  ResetDisplayDefaults();
  ResetAlbumDefaults();
  Album.KeepAspect = true;
  Album.PageAspect = 4.0f / 3.0f;
  SetAspectMaxInfo(Album.PageAspect);
  setWindowTitle(GetCaptionText());
  Page.BitBtn1->hide();
  Page.BitBtn2->hide();

  Document.LoadNotices = AlbumDocument::Notices::Create;
  Document.NotifyLoaded = false;
  MakePicturelist();
  TPicturelist& list = *Document.Picturelist;
  list.SetPretty(true);
  list.SetThumbSize(Album.ThumbSize);
  SetStretchSwitch(Album, "BoxResampling");
  ShowStyleChecks();
  Album.ThumbNails = true;
  ShowAlbumChecks();
  Page.Scrollbox1->SetPosition(Qt::Vertical, 0);

  if (!Files.isEmpty()) {
    Document.NotifyLoaded = true;
    list.AddPictures(Files);
    Document.Modified = true;
  } else if (list.GetIdle()) {
    LoadFinished();
  } else {
    Document.NotifyLoaded = true;
  }
  ActionTable& actions = *actions_;
  for (const char* name : {"acSequence", "acOpenFile", "acCreateAlbum", "acImportAlbum", "acAddPictures"})
    actions.Enable(actions[name]);
  if (Files.isEmpty()) {
    Page.Panel2->hide();
    acCloseFileExecute(false);
  }
  actions_->SuspendActions();
  actions_->RestoreActions();
}

void TMainForm::acImportAlbumExecute() {
  if (!Document.Picturelist || Document.Picturelist->Count() == 0) {
    if (!DeferWhileLoading([this] { acOpenFileExecute(); })) acOpenFileExecute();
    return;
  }
  TOpenAlbumDialog dialog(this, *screen_, Run.TempFolder, &ThumbStore);
  QString folder = Settings.OpenPath;
  if (folder.endsWith('/') && folder.size() > 1) folder.chop(1);
  if (!dialog.BrowseTo(folder)) dialog.BrowseTo(QDir::homePath());
  if (dialog.exec() != QDialog::Accepted) return;
  const QString name = dialog.SelectedFile();
  if (!name.isEmpty()) ImportAlbumFile(name);
}

void TMainForm::ImportAlbumFile(const QString& FileName) {
  if (!Document.Picturelist) return;
  TPicturelist& list = *Document.Picturelist;
  // The list is filled without locks: the import must not start beside a running loader.
  list.WaitForThreads();
  if (const QString problem = AlbumFileProblem(FileName, QStringLiteral("imported")); !problem.isEmpty()) {
    dialogs_->MessageDlg(problem, mtError, mbOK);
    return;
  }
  QChar separator;
  int number = 0;
  bool scaled = true;
  TAlbumHead head;
  try {
    head = ReadAlbumHead(FileName);
    const THashIniFile& ini = *head.Ini;
    separator = AlbumDecimalSeparator(ini, StartupDecimalSeparator());
    number = head.PictureCount();
    scaled = ini.ReadBool("Pages", "Scaled", true);
  } catch (const Exception& e) {
    dialogs_->MessageDlg(e.Message(), mtError, mbOK);
    return;
  }
  if (list.Count() > 0) {
    list.SelectThumb(&list.GetPicture(list.Count() - 1)->Thumb);
    ArrangeThumbColumn();
  }
  list.SetThumbFolder(ListThumbFolder());
  Document.LoadNotices = AlbumDocument::Notices::Import;
  Document.NotifyLoaded = true;
  Page.Label6->setText("of " + QString::number(number + list.Count()));
  ShowProgressPanel();
  // The reader takes the separator in force when it opens the file; the imported
  // album's floats are in its own notation, whatever the open album uses.
  const QChar ours = DecimalSeparator();
  const QString listFile = list.FileName;
  SetDecimalSeparator(separator);
  // The open album keeps its units: pictures placed in the other system are converted at
  // today's page width, as switching the album's units would.
  std::function<void(TPictureObject&)> toListUnits;
  if (scaled != list.Scaled)
    toListUnits = [toScaled = list.Scaled, width = PageWidth()](TPictureObject& p) {
      ConvertPlacement(p, toScaled, width);
    };
  // The head was read in the open album's notation.
  head.Ini->SetDecimalSeparatorOf(separator);
  list.ImportFromFile(FileName, Album.ThumbSize, FolderOf(FileName), std::move(toListUnits), std::move(head));
  SetDecimalSeparator(ours);
  list.FileName = listFile;
  Page.Panel2->hide();
  Document.Modified = true;
  setWindowTitle(GetCaptionText());
}

// ---------------------------------------------------------------- relocate and styles

void TMainForm::acRelocateExecute() {
  if (!Document.Picturelist || Document.Picturelist->GetSelectedCount() == 0) return;
  const TPictureObject* picture = Document.Picturelist->GetSelected(0)->Picture;
  if (!picture) return;
  const QString source = picture->FileName;
  if (Run.RelocateFolder.isEmpty()) Run.RelocateFolder = ExtractFolder(source);
  const QString ext = QFileInfo(source).suffix();
  FileRequest request;
  request.InitialDir = Run.RelocateFolder;
  request.FileName = QFileInfo(source).fileName();
  request.DefaultExt = ext;
  request.Filter = "*." + ext + "|*." + ext;
  request.OverwritePrompt = true;
  const QString target = dialogs_->SaveFile(request);
  if (!target.isEmpty()) RelocatePicture(target);
}

void TMainForm::RelocatePicture(const QString& Target) {
  if (!Document.Picturelist || Document.Picturelist->GetSelectedCount() == 0) return;
  const TPictureObject* picture = Document.Picturelist->GetSelected(0)->Picture;
  if (!picture) return;
  Run.RelocateFolder = ExtractFolder(Target);
  QString error;
  if (!CopyFileOver(picture->FileName, Target, error))
    dialogs_->MessageDlg(error + "\nThe picture was not copied.", mtError, mbOK);
}

namespace {
FileRequest StyleRequest(const QString& Folder, bool Saving) {
  FileRequest request;
  request.Filter = "Duzev Style Files (*.sty)|*.sty";
  request.DefaultExt = "sty";
  request.OverwritePrompt = Saving;
  request.InitialDir = Folder;
  return request;
}
}  // namespace

void TMainForm::acSaveStyleExecute() {
  const QString name = dialogs_->SaveFile(StyleRequest(Settings.StyleFolder, true));
  if (name.isEmpty()) return;
  Settings.StyleFolder = ExtractFolder(name);
  SaveStyleFile(name);
}

bool TMainForm::SaveStyleFile(const QString& FileName) {
  try {
    // From scratch: a key of the old style (a bold flag no longer set) must not stay.
    THashIniFile ini(FileName, false, TIniLoad::EncodingOnly);
    WriteDisplaySettings(ini, FolderOf(FileName));
    ini.UpdateFile();
  } catch (const Exception& e) {
    dialogs_->MessageDlg(e.Message() + "\nThe style was not saved.", mtError, mbOK);
    return false;
  }
  return true;
}

void TMainForm::acOpenStyleExecute() {
  const QString name = dialogs_->OpenFile(StyleRequest(Settings.StyleFolder, false));
  if (name.isEmpty()) return;
  Settings.StyleFolder = ExtractFolder(name);
  OpenStyleFile(name);
}

bool TMainForm::OpenStyleFile(const QString& FileName) {
  try {
    const THashIniFile ini(FileName);
    ReadDisplaySettings(ini, FolderOf(FileName));
  } catch (const Exception& e) {
    dialogs_->MessageDlg(e.Message() + "\nThe style was not applied.", mtError, mbOK);
    return false;
  }
  Document.Modified = true;
  Page.ClientArea->update();
  Page.Scrollbox1->update();
  if (Document.Picturelist && !Document.LightTableView && Document.Picturelist->GetSelectedCount() > 0)
    ShowPageOf(Document.Picturelist->GetSelectedIndex());
  return true;
}

// ---------------------------------------------------------------- the page view

void TMainForm::RefreshPageView(int Index, bool ShowPage) {
  if (!Document.Picturelist) {
    unsetCursor();
    return;
  }
  TPicturelist& list = *Document.Picturelist;
  MenuItem("SaveasWebpage1")->setEnabled(true);
  Page.Memo1->clear();
  setWindowTitle(GetCaptionText());
  PlaceTitle();
  Page.Label1->show();
  ProcessMessages();
  ArrangeThumbColumn();
  const bool valid = Index >= 0 && Index < list.Count();
  if (valid) {
    // The refreshed picture itself is selected: selecting a picture of the page before it
    // would show that page instead of the one refreshed.
    list.SelectThumb(&list.GetPicture(Index)->Thumb);
    if (Document.LightTable)
      if (const QWidget* thumb = Document.LightTable->Thumb(Index)) {
        const QPoint at = thumb->mapTo(Page.Scrollbox1, QPoint(0, 0));
        if (at.y() < 0 || at.y() + thumb->height() > Page.Scrollbox1->height())
          Page.Scrollbox1->SetPosition(Qt::Vertical, Page.Scrollbox1->Position(Qt::Vertical) + at.y());
      }
  }
  unsetCursor();
  if (ShowPage && valid) ShowPageOf(Index);
}

void TMainForm::ShowPageOf(int Index) {
  if (Document.LightTableView || !Document.Picturelist) return;
  if (Index < 0 || Index >= Document.Picturelist->Count()) return;
  actions_->EnterAlbumView(Run.ViewerMode);
  acShowImageExecute(&Document.Picturelist->GetPicture(Index)->Thumb, {.Force = true});
}

void TMainForm::WireDocumentActions() {
  actions_->Wire("acSaveAs", [this] { acSaveAsExecute(); });
  actions_->Wire("acImportAlbum", [this] { acImportAlbumExecute(); });
  actions_->Wire("acRelocate", [this] { acRelocateExecute(); });
  actions_->Wire("acSaveStyle", [this] { acSaveStyleExecute(); });
  actions_->Wire("acOpenStyle", [this] { acOpenStyleExecute(); });
}

}  // namespace velmora
