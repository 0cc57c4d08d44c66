// The video export command: the settings asked for, the album's pages composed as scenes
// for the export thread to draw, and the thread started and ended.
#include <QApplication>
#include <QComboBox>
#include <QProgressBar>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>

#include "album/Picturelist.h"
#include "export/AviThread.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/AviExportPlan.h"
#include "mainwindow/MainForm.h"
#include "page/PageComposition.h"
#include "page/PageScene.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Shell.h"
#include "presentation/AVIU.h"
#include "presentation/ConductorTimings.h"
#include "presentation/AviUpdateU.h"

namespace velmora {

void TMainForm::WireAviActions() {
  actions_->Wire("acWriteAvi", [this] { acWriteAviExecute(); });
}

int TMainForm::GetMusicStartTime(int Index) const {
  const TPicturelist* list = Document.Picturelist.get();
  if (!list || list->Count() == 0 || !Album.MusicList || Index < 0 || Index >= int(Album.MusicList->size())) return -1;
  return AviMusicStartTime(ShowTimesOf(*list), (*Album.MusicList)[size_t(Index)].StartPage);
}

std::vector<AviPage> TMainForm::VideoPages(QSize PageSize) {
  TPicturelist& list = *Document.Picturelist;
  std::vector<AviPage> pages;
  for (int i = 0; i < list.GetPageCount(); ++i) {
    // A picture still waiting for its automatic layout gets it as the page would show it.
    const TPage& page = *list.GetPage(i);
    for (int k = 0; k < SlotsShown(page.PictureCount) && page.FirstPicture + k < list.Count(); ++k) {
      TPictureObject& p = *list.GetPicture(page.FirstPicture + k);
      if (!p.NeedsLayout) continue;
      AutoLayout(Album.SizingMode, p.Index);
      p.NeedsLayout = false;
    }
    pages.push_back(MakeAviPage(
        list, ComposePageScene(list, i, Display, Album, PageSize, PageSceneScreen{Arrangement.ScreenScale})));
  }
  return pages;
}

void TMainForm::acWriteAviExecute() {
  if (Document.LightTableView) acSequenceExecute();
  TPicturelist* list = Document.Picturelist.get();
  if (!list || list->Count() == 0) return;
  if (AviRunning && InfoMessagesShown())
    dialogs_->ShowMessage("We can only spawn one avi file writing at a time, sorry.");
  if (AviThread) {
    // An export that has ended only waits for its thread to be freed: nothing to cancel.
    if (AviRunning && !AviThread->AskCancel(*dialogs_)) return;
    AviThread->WaitFor();
    AviThread.reset();
    aviProgress_.reset();
  }
  // The video's pages are the album's pages whole, at the size the window lays them out
  // on, however much of them the window shows.
  const QSize pageSize(PageWidth(), PageHeight());
  if (!AviPageAreaUsable(pageSize)) {
    dialogs_->ShowMessage("The page area is too small to make a video of it; make the window larger.");
    return;
  }
  FileRequest save;
  save.InitialDir = Settings.AVIFolder;
  save.Filter = "AVI-Files (*.avi)|*.avi";
  save.DefaultExt = "avi";
  save.OverwritePrompt = true;
  const QString output = dialogs_->SaveFile(save);
  if (output.isEmpty()) return;
  const QString outFolder = QFileInfo(output).absolutePath();
  Settings.AVIFolder = outFolder;

  const int pageCount = list->GetPageCount();
  TAviJob job;
  {
    TAviDialog dialog(Run.TempFolder, dialogs_, this);
    int64_t showTotal = 0, transitTotal = 0;
    for (int i = 0; i < pageCount; ++i) {
      showTotal += AviPageShowTime(list->GetPage(i)->ShowTime);
      transitTotal += list->GetPage(i)->TransitTime + 40;
    }
    dialog.ShowTimeTotal = int(std::min<int64_t>(showTotal, INT32_MAX));
    dialog.TransitionTimeTotal = int(std::min<int64_t>(transitTotal, INT32_MAX));
    dialog.UpdateEstimate();
    if (dialog.exec() != QDialog::Accepted) return;

    const AviSoundtrackChoice sound = ChooseAviSoundtrack(Album.MusicList.value_or(TMusicList{}), pageCount);
    if (!sound.Skipped.isEmpty() &&
        dialogs_->Message({"Note: Only .wav or .mp3 sound files are supported for avi-writing. Your .mid or .wma "
                           "files " +
                               sound.Skipped.join(", ") + " will be skipped.  Still Proceed?",
                           mtWarning, mbYesNo, {}}) != mrYes)
      return;
    job.Soundtrack = sound.Entries;
    job.CodecFourCC = dialog.CodecFourCC();
    job.Quality = AviQualityOfIndex(dialog.ComboBox2->currentIndex());
    job.FrameWidth = dialog.FrameWidth;
    job.FrameHeight = dialog.FrameHeight;
    job.FrameTime = dialog.FrameTime;
  }
  job.PageCount = pageCount;
  const QSize drawn = AviPageFrameSize(pageSize);
  job.PageWidth = drawn.width();
  job.PageHeight = drawn.height();
  const QSize fit = AviFitSize(job.FrameWidth, job.FrameHeight, job.PageWidth, job.PageHeight);
  job.FitWidth = fit.width();
  job.FitHeight = fit.height();
  for (int i = 0; i < pageCount; ++i) {
    const TPage& p = *list->GetPage(i);
    // A page time the show would not play (0 or less) is played as the show plays it.
    job.PageShowTimes.push_back(AviPageShowTime(p.ShowTime));
    job.TransitionTimes.push_back(p.TransitTime);
    job.PageTransitions.push_back(p.Transitions);
  }
  job.OutputFileName = QFileInfo(output).absoluteFilePath();
  job.PagesFolder = outFolder + "/VovizEdive";
  job.PagesFolderMade = !QFileInfo::exists(job.PagesFolder);

  // The pages are drawn by the export thread from scenes made here, from the album alone:
  // the window is neither turned nor disabled, and goes on being used.
  if (!QDir().mkpath(job.PagesFolder))
    throw Exception("Cannot create the folder " + QDir::toNativeSeparators(job.PagesFolder));
  job.Pages = VideoPages(pageSize);
  job.Background = Page.Backholder.Empty() ? QImage() : Page.Backholder.Image();

  aviProgress_ = std::make_unique<TAviUpdateForm>();
  aviProgress_->Label1->setText(QFileInfo(output).fileName());
  int64_t total = 0;
  for (int t : job.PageShowTimes) total += t;
  aviProgress_->ProgressBar1->setMaximum(int(std::min<int64_t>(total / std::max(1, job.FrameTime), INT32_MAX)));
  AviThread = std::make_unique<TAviThread>(std::move(job));
  AviThread->ProgressWindow = aviProgress_.get();
  const int serial = ++aviSerial_;
  AviThread->OnTerminate = [this, serial](TThread*) { AviThreadTerminate(serial); };
  aviProgress_->OnCancel = [this] {
    if (AviThread) AviThread->AskCancel(*dialogs_);
  };
  aviProgress_->show();
  AviRunning = true;
  AviThread->Start();
}

void TMainForm::AviThreadTerminate(int Serial) {
  AviRunning = false;
  if (!AviThread || Serial != aviSerial_) return;
  const TAviResult& r = AviThread->Result();
  if (!AviThread->FatalException().isEmpty() || !r.Error.isEmpty()) {
    dialogs_->ShowMessage("Abnormal termination of Avi-Writing. Error: " +
                          (r.Error.isEmpty() ? AviThread->FatalException() : r.Error));
  } else if (r.Cancelled || AviThread->CancelRequested()) {
    dialogs_->ShowMessage("Avi-Writing cancelled");
  } else {
    for (const QString& note : r.Notes) dialogs_->ShowMessage(note);
    dialogs_->ShowMessage("Avi-Writing completed");
    shell_->OpenDocument(AviThread->Job().OutputFileName);
  }
  PostMessage(this, WM_FREEAVITHREAD, Serial, 0);
}

qintptr TMainForm::WMFreeAviThread(qintptr Serial) {
  // A late message of an export already replaced must not free the newer one.
  if (Serial != aviSerial_ || AviRunning) return 0;
  AviThread.reset();
  aviProgress_.reset();
  return 1;
}

void TMainForm::StopAviExport() {
  if (!AviThread) return;
  // Closing drops the video: the thread stops at its next step, and its end is not reported.
  AviThread->OnTerminate = nullptr;
  AviThread->Cancel();
  AviThread.reset();
  aviProgress_.reset();
  AviRunning = false;
}

}  // namespace velmora
