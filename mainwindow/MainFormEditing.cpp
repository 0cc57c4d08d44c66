// The commands that change which pictures an album holds or how a picture is stored and
// shown: adding, removing, replacing, turning, sharpening, the external editor, resized
// copies, deleting picture files and the clipboard.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "album/ThumbImage.h"
#include "dialogs/ClipboardU.h"
#include "dialogs/FindEditorU.h"
#include "dialogs/NewBmSizeU.h"
#include "foundations/BitmapContainer.h"
#include "foundations/FileRoutines.h"
#include "foundations/PictureFormats.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/PictureEditing.h"
#include "pickers/FilepickerF.h"
#include "pickers/Folderlist.h"
#include "pickers/Previewform.h"
#include "platform/DefaultProgram.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ScreenInfo.h"
#include "platform/Shell.h"

namespace velmora {

namespace {

constexpr char kNotRegistered[] = "NotRegistered";
// The delete question names this many files at most, then how many more there are.
constexpr int kNamedFiles = 15;

// The wait cursor for one command, back however it ends.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Whether the description is one the user wrote, not the file's name.
bool OwnDescription(const TPictureObject& Picture) {
  return Picture.Description != ExtractFileNameNoExt(Picture.FileName);
}

}  // namespace

void TMainForm::WireEditingActions() {
  actions_->Wire("acAddPictures", [this] { acAddPicturesExecute(); });
  actions_->Wire("acRemove", [this] { RemoveSelected(false); });
  actions_->Wire("acDeleteFile", [this] { RemoveSelected(true); });
  actions_->Wire("acReplace", [this] { acReplaceExecute(); });
  actions_->Wire("acRotRight", [this] { TurnSelected(kTurnRight); });
  actions_->Wire("acFlipH", [this] { TurnSelected(kMirrorLeftRight); });
  actions_->Wire("acFlipV", [this] { TurnSelected(kFlipTopBottom); });
  actions_->Wire("acSharpen", [this] { acSharpenExecute(true); });
  actions_->Wire("acUnsharpen", [this] { acSharpenExecute(false); });
  actions_->Wire("acSharpenAll", [this] { acSharpenAllExecute(true); });
  actions_->Wire("acUnsharpenAll", [this] { acSharpenAllExecute(false); });
  actions_->Wire("acSendToEditor", [this] { acSendToEditorExecute(); });
  actions_->Wire("acSaveAsBmp", [this] { acSaveAsBmpExecute(); });
  actions_->Wire("acClipBoard", [this] { acClipBoardExecute(); });
  actions_->Wire("acCopyFilesToClipboard", [this] { acCopyFilesToClipboardExecute(); });
  // The picture menu offers the copies too.
  if (PopupMenu1) {
    PopupMenu1->addSeparator();
    for (const char* name : {"acSaveAsBmp", "acClipBoard", "acCopyFilesToClipboard"})
      PopupMenu1->addAction((*actions_)[QString::fromLatin1(name)]);
  }
}

TPictureObject* TMainForm::SelectedPicture() const {
  const TPicturelist* list = Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return nullptr;
  const int i = list->GetSelectedIndex();
  return i >= 0 && i < list->Count() ? list->GetPicture(i) : nullptr;
}

QString TMainForm::GetEditorFor(const QString& FileName) const {
  const qsizetype i = Settings.EditorExtensions.indexOf(QFileInfo(FileName).suffix().toLower());
  if (i < 0) return QString::fromLatin1(kNotRegistered);
  return Settings.EditorPrograms.value(i);
}

void TMainForm::SetEditorFor(const QString& FileName, const QString& Program) {
  const qsizetype i = Settings.EditorExtensions.indexOf(QFileInfo(FileName).suffix().toLower());
  if (i < 0) return;
  while (Settings.EditorPrograms.size() <= i) Settings.EditorPrograms << QString();
  Settings.EditorPrograms[i] = Program;
}

void TMainForm::ShowChangedPicture(int Index) {
  if (!Document.Picturelist || Index < 0 || Index >= Document.Picturelist->Count()) return;
  ArrangeThumbColumn();
  if (!Document.LightTableView) ShowPageAgain(Index);
  if (Document.LightTable)
    if (QWidget* thumb = Document.LightTable->Thumb(Index)) thumb->update();
}

// ---------------------------------------------------------------- adding

void TMainForm::acAddPicturesExecute() {
  if (!Document.Picturelist) {
    if (createAlbum_) createAlbum_();
    return;
  }
  TPicturelist& list = *Document.Picturelist;
  if (!list.GetIdle()) {
    dialogs_->ShowMessage("Can't add more pictures before the present ones have finished loading");
    return;
  }
  const int lastIndex = list.Count() - 1;
  if (auto* preview = findChild<TViewForm*>(QString(), Qt::FindDirectChildrenOnly)) preview->hide();
  StopAutoShow();
  if (!Document.LightTableView) acLightTableExecute();
  if (InfoMessagesShown() &&
      dialogs_->MessageDlg("The new pictures will be inserted after the presently selected one. Do you wish to continue?",
                           mtConfirmation, mbYesNo) != mrYes)
    return;
  list.SetThumbFolder(ListThumbFolder());
  // The pictures added are shown on the light table as they come, not as a page.
  Document.LoadNotices = AlbumDocument::Notices::Create;
  Document.NotifyLoaded = true;
  Editing.AddedCount = 0;
  const int insertAt = list.GetSelectedCount() > 0 ? list.GetSelectedIndex() : lastIndex;
  RunImagePicker();
  TForm2& picker = ImagePicker();
  // Files chosen while the album was still loading are handed over now, after the others.
  if (!picker.PendingFiles.isEmpty()) list.CreatePictures(picker.PendingFiles);
  picker.PendingFiles.clear();
  list.WaitForThreads();
  // What the album really gained: a file the picker counted but that could not be added
  // must not move another picture.
  Editing.AddedCount = std::max(list.Count() - 1 - lastIndex, 0);
  for (int i = 1; i <= Editing.AddedCount; ++i) {
    std::unique_ptr<TPictureObject> moved = list.RemovePicture(lastIndex + i);
    if (moved) list.InsertPicture(insertAt + i, std::move(moved));
  }
  list.ResortSelection();
  if (Editing.AddedCount > 0) Document.Modified = true;
  ArrangeThumbColumn();
  if (list.Count() > 0 && insertAt >= 0) {
    int shown = insertAt;
    if (insertAt + 3 < list.Count()) shown = insertAt + 3;
    else if (insertAt + 1 < list.Count()) shown = insertAt + 1;
    ScrollThumbInView(shown);
  }
  setWindowTitle(GetCaptionText());
}

// ---------------------------------------------------------------- removing and deleting

void TMainForm::RemoveSelected(bool DeleteFiles) {
  if (Page.Memo1 && Page.Memo1->hasFocus()) return;
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return;
  std::vector<TPictureObject*> selected;
  for (int i = 0; i < list->GetSelectedCount(); ++i)
    if (ThumbState* t = list->GetSelected(i); t && t->Picture) selected.push_back(t->Picture);
  QString question = DeleteFiles ? QStringLiteral("Delete the original image file of all selected pictures?")
                                 : QStringLiteral("Remove selected pictures from collection?");
  if (DeleteFiles) {
    // The files are named, so that nobody moves a picture to the trash unseen.
    QStringList names;
    for (size_t i = 0; i < selected.size() && int(i) < kNamedFiles; ++i) names << selected[i]->FileName;
    if (int(selected.size()) > kNamedFiles) names << QString("... and %1 more").arg(int(selected.size()) - kNamedFiles);
    question += "\n\n" + names.join('\n') + "\n\nThe files are moved to the Trash.";
  }
  if (dialogs_->MessageDlg(question, mtWarning, mbYesNo) != mrYes) return;

  // Which pictures go: all of them, or those whose file went to the trash (or was gone).
  std::vector<int> removed;
  QStringList failed;
  for (TPictureObject* p : selected) {
    if (DeleteFiles) {
      const QFileInfo file(p->FileName);
      if ((file.exists() || file.isSymLink()) && !MoveFileToTrash(p->FileName)) {
        failed << p->FileName;
        continue;
      }
    }
    removed.push_back(p->Index);
  }
  std::vector<int> pageCounts;
  for (int p = 0; p < list->GetPageCount(); ++p) pageCounts.push_back(list->GetPage(p)->PictureCount);
  const RemovalPlan plan = PlanRemoval(pageCounts, removed, Document.LightTableView);
  std::sort(removed.begin(), removed.end());

  if (!removed.empty()) {
    // The preview must not show a picture about to be freed.
    if (auto* preview = findChild<TViewForm*>(QString(), Qt::FindDirectChildrenOnly)) preview->SetPicture(nullptr);
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
      TPictureObject* p = list->GetPicture(*it);
      p->DiscardThumb();
      list->Deselect(&p->Thumb);
      list->RemovePicture(*it).reset();
    }
    Document.Modified = true;
  }
  if (!failed.isEmpty())
    dialogs_->MessageDlg("These files could not be moved to the Trash; their pictures stay in the album:\n\n" +
                             failed.join('\n'),
                         mtError, mbOK);
  if (removed.empty()) return;
  if (plan.Selection >= 0 && plan.Selection < list->Count()) {
    list->DeselectAll();
    list->SelectThumb(&list->GetPicture(plan.Selection)->Thumb);
  }
  if (Document.LightTableView) {
    ArrangeThumbColumn();
    if (Document.LightTable) Document.LightTable->RefreshThumbs();
  } else if (list->Count() == 0) {
    HidePageControls();
    ArrangeThumbColumn();
    setWindowTitle(GetCaptionText());
  } else if (list->GetSelectedCount() > 0) {
    RefreshPageView(list->GetSelectedIndex(), true);
  }
}

// ---------------------------------------------------------------- replacing

void TMainForm::acReplaceExecute() {
  TPictureObject* p = SelectedPicture();
  if (!p) return;
  FileRequest request;
  request.Title = "Choose replacement image";
  request.InitialDir =
      Editing.ReplaceFolder.isEmpty() ? QFileInfo(p->FileName).absolutePath() : Editing.ReplaceFolder;
  request.FileName = QFileInfo(p->FileName).fileName();
  request.Filter = PictureFilter();
  const QString chosen = dialogs_->OpenFile(request);
  if (chosen.isEmpty()) return;
  Editing.ReplaceFolder = QFileInfo(chosen).absolutePath();
  // The picture must be one that can be shown: a file of another kind, or a picture
  // without pixels, would leave the album a picture it cannot lay out.
  const QString name = QFileInfo(chosen).fileName();
  if (!IsPictureFile(chosen)) {
    dialogs_->MessageDlg(name + " is not a picture file that can be read.", mtWarning, mbOK);
    return;
  }
  int width = 0, height = 0;
  try {
    TBitmap probe;
    qint64 size = 0;
    ReadPicture(chosen, probe, width, height, size, 1);
  } catch (const Exception& e) {
    dialogs_->MessageDlg(name + " cannot be read: " + QString::fromUtf8(e.what()), mtWarning, mbOK);
    return;
  }
  if (width <= 0 || height <= 0) {
    dialogs_->MessageDlg(name + " has no pixels (" + QString::number(width) + " x " + QString::number(height) + ").",
                         mtWarning, mbOK);
    return;
  }
  p->DiscardThumb();
  const bool own = OwnDescription(*p);
  p->ClearFileInfo();
  // A camera's turn comes with the new file, as when it is added.
  p->TakeFileRotation(chosen);
  p->SetFileName(chosen);
  p->GetOriginalWidth();  // reads the new file's size
  const int w = p->GetRotatedWidth();
  if (w > 0) p->Height = float(p->GetRotatedHeight()) * p->Width / float(w);
  if (!own) p->SetDescription(ExtractFileNameNoExt(chosen));
  Document.Modified = true;
  ShowChangedPicture(p->Index);
}

// ---------------------------------------------------------------- turning and sharpening

void TMainForm::TurnSelected(uint8_t Operation) {
  TPictureObject* p = SelectedPicture();
  if (!p) return;
  // The size in the file's header, also where it is beyond what the decoder takes (the
  // picture then shows the cross and its stored size is the cross's).
  const PictureProbe probe = ProbePicture(p->FileName);
  const QString refusal = probe.Sized ? TurnRefusal(probe.Width, probe.Height)
                                      : TurnRefusal(p->GetOriginalWidth(), p->GetOriginalHeight());
  if (!refusal.isEmpty()) {
    dialogs_->MessageDlg(refusal, mtWarning, mbOK);
    return;
  }
  const uint8_t code = ComposeRotation(p->Rotation, Operation);
  if (code == p->Rotation) return;
  // As SetRotation, but the thumbnail is made on a thread: the page shows the turned
  // picture without waiting for a second decode of it.
  p->Rotation = code;
  p->Width = 0;
  p->NeedsLayout = true;
  p->DiscardThumb();
  Editing.TurnedThumbs.emplace_back(p, StartThumbJob(p->FileName, code, p->ThumbSize, p->Thumb.Pretty));
  if (!Editing.ThumbPoll) {
    Editing.ThumbPoll = new QTimer(this);
    Editing.ThumbPoll->setInterval(15);
    connect(Editing.ThumbPoll, &QTimer::timeout, this, [this] { TakeTurnedThumbs(); });
  }
  Editing.ThumbPoll->start();
  Document.Modified = true;
  ShowChangedPicture(p->Index);
}

void TMainForm::TakeTurnedThumbs() {
  auto& jobs = Editing.TurnedThumbs;
  TPicturelist* list = Document.Picturelist.get();
  bool taken = false;
  for (auto it = jobs.begin(); it != jobs.end();) {
    if (!it->second->Done.load(std::memory_order_acquire)) {
      ++it;
      continue;
    }
    TPictureObject* p = it->first;
    const std::shared_ptr<ThumbJob> job = it->second;
    it = jobs.erase(it);
    // The picture may have gone, or been turned or replaced again, meanwhile: then the
    // thumbnail is not its own.
    bool present = false;
    for (int i = 0; list && i < list->Count() && !present; ++i) present = list->GetPicture(i) == p;
    if (!present || p->FileName != job->Made.FileName || p->Rotation != job->Made.Rotation) continue;
    list->Prepared = &job->Made;
    try {
      ThumbIndexSession index(list);
      p->DiscardThumb();
      p->MakeThumb();
    } catch (...) {
      list->Prepared = nullptr;
      throw;
    }
    list->Prepared = nullptr;
    if (Document.LightTable)
      if (TThumbImage* thumb = Document.LightTable->Thumb(p->Index)) {
        if (Document.LightTableView) thumb->resize(LightTableThumbWidth(p->Thumb, Album.ThumbSize), thumb->height());
        else thumb->resize(ThumbColumnThumbSize(p->Thumb, Album.ThumbSize));
        thumb->update();
      }
    taken = true;
  }
  if (jobs.empty() && Editing.ThumbPoll) Editing.ThumbPoll->stop();
  if (taken) ArrangeThumbColumn();
}

void TMainForm::acSharpenExecute(bool Sharper) {
  TPictureObject* p = SelectedPicture();
  if (!p) return;
  const float old = SharpenSteps(p->Sharpen, 0);
  QAction* sharpen = (*actions_)["acSharpen"];
  QAction* unsharpen = (*actions_)["acUnsharpen"];
  if (Sharper) {
    p->SetSharpen(SharpenSteps(old, 1));
    actions_->Enable(unsharpen);
    if (old >= 5) {
      actions_->Disable(sharpen);
      return;
    }
  } else {
    p->SetSharpen(SharpenSteps(old, -1));
    actions_->Enable(sharpen);
    if (old <= 1) {
      actions_->Disable(unsharpen);
      return;
    }
  }
  if (!Document.LightTableView) ShowPageAgain(p->Index);
  Document.Modified = true;
}

void TMainForm::acSharpenAllExecute(bool Sharper) {
  TPicturelist* list = Document.Picturelist.get();
  if (!list) return;
  bool changed = false;
  for (int i = 0; i < list->Count(); ++i) {
    TPictureObject* p = list->GetPicture(i);
    const float old = SharpenSteps(p->Sharpen, 0);
    changed = changed || (Sharper ? old < 5 : old > 1);
    p->SetSharpen(SharpenSteps(old, Sharper ? 1 : -1));
  }
  if (!changed) return;
  if (!Document.LightTableView) ShowPageAgain();
  Document.Modified = true;
}

// ---------------------------------------------------------------- the external editor

TMainForm::FileStamp TMainForm::StampOf(const QString& FileName) {
  const QFileInfo info(FileName);
  if (!info.exists()) return {FileName, -1, 0};
  return {FileName, info.size(), info.lastModified().toMSecsSinceEpoch()};
}

void TMainForm::acSendToEditorExecute() {
  TPictureObject* p = SelectedPicture();
  if (!p) return;
  const QString file = p->FileName;
  std::unique_ptr<DefaultProgram> ownLookup;
  DefaultProgram* lookup = services_.defaultProgram;
  if (!lookup) {
    ownLookup = std::make_unique<DesktopDefaultProgram>();
    lookup = ownLookup.get();
  }
  QString editor = GetEditorFor(file);
  // An editor is kept for the type only once one was chosen: until then the dialog offers
  // to make the choice the type's default (else no type's choice could ever be kept).
  const bool stored = editor != QLatin1String(kNotRegistered) && !editor.isEmpty();
  if (!stored) editor = lookup->ProgramFor(file);
  bool ask = true;
  if (!Settings.ShowEditorDialog && stored) ask = !QFileInfo::exists(editor);
  if (ask) {
    TFindEditorForm dialog(editor, file, lookup, dialogs_, this);
    dialog.SetInstalledEditors(
        InstalledEditors(services_.editorSearchPath.value_or(QString::fromLocal8Bit(qgetenv("PATH")))));
    if (stored) {
      dialog.CheckBox1->setEnabled(false);
      dialog.CheckBox1->hide();
      dialog.FrameLabel1->hide();
    }
    dialog.move(TPersistentDialog::PlaceBesideCursor(QCursor::pos(), dialog.width(), dialog.height()));
    if (dialog.exec() != QDialog::Accepted) return;
    editor = dialog.Program();
    if (dialog.CheckBox1->isEnabled() && dialog.MakeDefault()) SetEditorFor(file, editor);
  }
  const EditorLaunch launch = MakeEditorLaunch(editor, IsEditorProgram(editor), file);
  bool started = false;
  if (launch.ByDesktop) {
    started = shell_->OpenDocument(launch.Arguments.value(0));
  } else if (services_.startProgram) {
    started = services_.startProgram(launch.Program, launch.Arguments);
  } else {
    // Detached: an editor that never exits holds nothing of this program.
    started = QProcess::startDetached(launch.Program, launch.Arguments);
  }
  if (!started) {
    dialogs_->MessageDlg("The picture editor could not be started:\n" + (launch.ByDesktop ? file : launch.Program),
                         mtError, mbOK);
    return;
  }
  // The editor may change the file: the picture is read again when the user comes back.
  Document.SentToEditor = true;
  p->DiscardThumb();
  p->ClearFileInfo();
  // The album's own turn gives way to the file's: its camera's, until the editor says
  // otherwise (read again on the way back).
  p->TakeFileRotation(file);
  auto known = std::find_if(Editing.AtEditor.begin(), Editing.AtEditor.end(),
                            [&](const FileStamp& s) { return s.FileName == file; });
  // A stamp no file has: the first look after sending reads the picture again.
  const FileStamp unseen{file, -2, 0};
  if (known == Editing.AtEditor.end()) Editing.AtEditor.push_back(unseen);
  else *known = unseen;
}

void TMainForm::ReloadPicture(TPictureObject& Picture) {
  Picture.DiscardThumb();
  Picture.ClearFileInfo();
  // An editor may have turned the pixels and changed or dropped the camera's tag.
  Picture.TakeFileRotation(Picture.FileName);
  Picture.SetFileName(Picture.FileName);
  TThumbImage* thumb = Document.LightTable ? Document.LightTable->Thumb(Picture.Index) : nullptr;
  if (thumb) {
    if (Document.LightTableView) thumb->resize(LightTableThumbWidth(Picture.Thumb, Album.ThumbSize), thumb->height());
    else thumb->resize(ThumbColumnThumbSize(Picture.Thumb, Album.ThumbSize));
  }
  // A picture whose file is gone (an editor may delete it before saving it again) has no
  // shape to take: its box stays until the file is back.
  if (QFileInfo::exists(Picture.FileName)) {
    Picture.GetOriginalWidth();  // reads the file's size
    const int width = Picture.GetRotatedWidth();
    if (width > 0 && Picture.Width > 0)
      Picture.Height = float(Picture.GetRotatedHeight()) * Picture.Width / float(width);
  }
  if (thumb) thumb->update();
}

void TMainForm::TakeBackFromEditor() {
  Document.SentToEditor = false;
  TPicturelist* list = Document.Picturelist.get();
  if (!list || Editing.AtEditor.empty()) return;
  std::vector<int> changed;
  for (FileStamp& known : Editing.AtEditor) {
    const FileStamp now = StampOf(known.FileName);
    if (now == known) continue;
    known = now;
    for (int i = 0; i < list->Count(); ++i)
      if (list->GetPicture(i)->FileName == known.FileName) changed.push_back(i);
  }
  if (changed.empty()) return;
  list->SetThumbFolder(ListThumbFolder());
  {
    ThumbIndexSession index(list);
    for (int i : changed) ReloadPicture(*list->GetPicture(i));
  }
  ArrangeThumbColumn();
  const int selected = list->GetSelectedCount() > 0 ? list->GetSelectedIndex() : -1;
  if (!Document.LightTableView && selected >= 0) ShowPageAgain(selected);
}

// ---------------------------------------------------------------- resized copies

void TMainForm::acSaveAsBmpExecute() {
  TPictureObject* p = SelectedPicture();
  if (!p) return;
  TBitmap picture;
  if (!p->LoadPicture(&picture, false, screen_->ScreenSize().height())) {
    dialogs_->ShowMessage("Failed: The pixel dimensions of the picture might be too large.");
    return;
  }
  const QSize shown(p->GetRotatedWidth(), p->GetRotatedHeight());
  // The size the page shows the picture at, dragged or not (none in the light table, nor
  // for a picture of a page not shown).
  QSize onPage;
  if (const SceneSlot* shown = ShownSlotOf(p->Index);
      shown && !Document.LightTableView && Shown.Scene.PageIndex == Document.Picturelist->PageOfPicture(p->Index))
    onPage = shown->Box.size();
  TNewBmSizeForm dialog(Run.TempFolder, shown.width(), shown.height(), onPage,
                        Editing.NewSizeUnit == 0 ? suPercent : suPixels, this);
  dialog.setWindowTitle("Image Dimensions");
  const bool accepted = dialog.exec() == QDialog::Accepted;
  Editing.NewSizeUnit = dialog.UnitBox->currentIndex();
  if (!accepted) {
    if (InfoMessagesShown()) dialogs_->ShowMessage("Action Cancelled");
    return;
  }
  const QSize newSize = dialog.NewSize();
  if (const QString refusal = ResizeRefusal(newSize); !refusal.isEmpty()) {
    dialogs_->ShowMessage(refusal);
    return;
  }
  FileRequest request;
  request.Filter = "Windows Bitmaps (*.bmp)|*.bmp|Jpeg Image (*.jpg)|*.jpg;*.jpeg";
  request.OverwritePrompt = true;
  request.InitialDir = QFileInfo(p->FileName).absolutePath();
  request.FileName = ExtractFileNameNoExt(p->FileName);
  request.DefaultExt = "bmp";
  const QString target = dialogs_->SaveFile(request);
  if (target.isEmpty()) {
    if (InfoMessagesShown()) dialogs_->ShowMessage("Action Cancelled");
    return;
  }
  const QString ext = QFileInfo(target).suffix().toLower();
  ResizedCopy copy;
  copy.NewSize = newSize;
  copy.Rotation = p->Rotation;
  copy.Sharpen = dialog.SharpenCheck->isChecked();
  copy.Ratio = std::abs(double(shown.height()) / double(newSize.height()));
  copy.Format = ext == "jpg" || ext == "jpeg" ? CopyFormat::Jpeg : CopyFormat::Bmp;
  copy.Quality = dialog.Updown1->value();
  {
    WaitCursor wait;
    try {
      SaveResizedCopy(picture, copy, target);
    } catch (const Exception& e) {
      dialogs_->MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
      return;
    }
  }
  // A copy written over the picture's own file is the picture now, shown or not: keeping
  // the rotation would turn the already turned pixels once more.
  const bool overOwnFile = QFileInfo(target) == QFileInfo(p->FileName);
  if (overOwnFile && p->Rotation == 0) {
    ReloadPicture(*p);
    ShowChangedPicture(p->Index);
    return;
  }
  if (!dialog.ShowNewCheck->isChecked() && !overOwnFile) return;
  const bool own = OwnDescription(*p);
  p->ClearFileInfo();
  p->DiscardThumb();
  p->ClearRotation();
  p->SetFileName(target);
  if (!own) p->SetDescription(ExtractFileNameNoExt(target));
  Document.Modified = true;
  ShowChangedPicture(p->Index);
}

// ---------------------------------------------------------------- the clipboard

void TMainForm::acClipBoardExecute() {
  TPictureObject* p = SelectedPicture();
  if (!p) return;
  TClipBoardForm dialog(Run.TempFolder, this);
  if (dialog.exec() != QDialog::Accepted) return;
  QImage image;
  if (!dialog.OriginalSize() && !Document.LightTableView &&
      Shown.Scene.PageIndex == Document.Picturelist->PageOfPicture(p->Index)) {
    // The picture as the page shows it: the render in its slot.
    for (int i = 0; i < int(Page.SlotControls.size()); ++i)
      if (const SceneSlot* shown = ShownSlot(i); shown && shown->PictureIndex == p->Index)
        if (const TBitmap* b = Page.SlotControls[size_t(i)].Image->Bitmap(); b && !b->Empty()) image = b->Image().copy();
  }
  // In its own size, or when no page shows it: the picture from its file, turned as shown.
  if (image.isNull()) {
    TBitmap loaded;
    if (!p->LoadPicture(&loaded, false, screen_->ScreenSize().height())) {
      dialogs_->ShowMessage("Failed: The pixel dimensions of the picture might be too large.");
      return;
    }
    if (p->Rotation != 0) {
      TBitmap turned;
      ApplyRotation(&loaded, &turned, p->Rotation);
      loaded = turned;
    }
    image = loaded.Image().copy();
  }
  QApplication::clipboard()->setImage(image);
}

void TMainForm::acCopyFilesToClipboardExecute() {
  if (Page.Memo1 && Page.Memo1->hasFocus()) return;
  const TPicturelist* list = Document.Picturelist.get();
  if (!list || list->GetSelectedCount() == 0) return;
  QStringList names;
  for (int i = 0; i < list->GetSelectedCount(); ++i)
    if (const ThumbState* t = list->GetSelected(i); t && t->Picture) names << t->Picture->FileName;
  QApplication::clipboard()->setText(names.join('\n'));
}

}  // namespace velmora
