// The video: the settings asked for, the album's pages composed as scenes for the export
// thread to draw, and the thread started and ended. The window is neither turned nor
// disabled: the thread draws the scenes at the pages' size, whatever the window shows.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProgressBar>

#include "album/Picturelist.h"
#include "export/AviThread.h"
#include "mainwindow/AviExportPlan.h"
#include "mainwindow/ExportController.h"
#include "mainwindow/AlbumDocument.h"
#include "mainwindow/SettingsFile.h"
#include "page/PageComposition.h"
#include "page/PageScene.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Shell.h"
#include "presentation/AVIU.h"
#include "presentation/AviUpdateU.h"
#include "presentation/ConductorTimings.h"

namespace velmora {

int ExportController::GetMusicStartTime(int Index) const {
  const TPicturelist* list = document_.Picturelist.get();
  if (!list || list->Count() == 0 || !album_.MusicList || Index < 0 || Index >= int(album_.MusicList->size())) return -1;
  return AviMusicStartTime(ShowTimesOf(*list), (*album_.MusicList)[size_t(Index)].StartPage);
}

std::vector<AviPage> ExportController::VideoPages() {
  TPicturelist& list = *document_.Picturelist;
  std::vector<AviPage> pages;
  // A picture still waiting for its automatic layout gets it as the page would show it.
  for (int i = 0; i < list.GetPageCount(); ++i) pages.push_back(MakeAviPage(list, scenes_.LaidOut(i)));
  return pages;
}

void ExportController::WriteAvi() {
  if (document_.LightTableView && host_.showAlbumView) host_.showAlbumView();
  TPicturelist* list = document_.Picturelist.get();
  if (!list || list->Count() == 0) return;
  Dialogs& dialogs = *host_.dialogs;
  if (AviRunning && settings_.ShowMessageBoxes)
    dialogs.ShowMessage("We can only spawn one avi file writing at a time, sorry.");
  if (AviThread) {
    // An export that has ended only waits for its thread to be freed: nothing to cancel.
    if (AviRunning && !AviThread->AskCancel(dialogs)) return;
    AviThread->WaitFor();
    AviThread.reset();
    aviProgress_.reset();
  }
  // The video's pages are the album's pages whole, at the size the window lays them out
  // on, however much of them the window shows.
  const QSize pageSize = scenes_.PageSize();
  if (!AviPageAreaUsable(pageSize)) {
    dialogs.ShowMessage("The page area is too small to make a video of it; make the window larger.");
    return;
  }
  FileRequest save;
  save.InitialDir = settings_.AVIFolder;
  save.Filter = "AVI-Files (*.avi)|*.avi";
  save.DefaultExt = "avi";
  save.OverwritePrompt = true;
  const QString output = dialogs.SaveFile(save);
  if (output.isEmpty()) return;
  const QString outFolder = QFileInfo(output).absolutePath();
  settings_.AVIFolder = outFolder;

  const int pageCount = list->GetPageCount();
  TAviJob job;
  {
    TAviDialog dialog(host_.StateFolder, host_.dialogs, host_.Parent);
    int64_t showTotal = 0, transitTotal = 0;
    for (int i = 0; i < pageCount; ++i) {
      showTotal += AviPageShowTime(list->GetPage(i)->ShowTime);
      transitTotal += list->GetPage(i)->TransitTime + 40;
    }
    dialog.ShowTimeTotal = int(std::min<int64_t>(showTotal, INT32_MAX));
    dialog.TransitionTimeTotal = int(std::min<int64_t>(transitTotal, INT32_MAX));
    dialog.UpdateEstimate();
    if (dialog.exec() != QDialog::Accepted) return;

    const AviSoundtrackChoice sound = ChooseAviSoundtrack(album_.MusicList.value_or(TMusicList{}), pageCount);
    if (!sound.Skipped.isEmpty() &&
        dialogs.Message({"Note: Only .wav or .mp3 sound files are supported for avi-writing. Your .mid or .wma "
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

  // The pages are drawn by the export thread from scenes made here, from the album alone.
  if (!QDir().mkpath(job.PagesFolder))
    throw Exception("Cannot create the folder " + QDir::toNativeSeparators(job.PagesFolder));
  job.Pages = VideoPages();
  job.Background = scenes_.Background();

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
    if (AviThread) AviThread->AskCancel(*host_.dialogs);
  };
  aviProgress_->show();
  AviRunning = true;
  AviThread->Start();
}

void ExportController::AviThreadTerminate(int Serial) {
  AviRunning = false;
  if (!AviThread || Serial != aviSerial_) return;
  const TAviResult& r = AviThread->Result();
  Dialogs& dialogs = *host_.dialogs;
  if (!AviThread->FatalException().isEmpty() || !r.Error.isEmpty()) {
    dialogs.ShowMessage("Abnormal termination of Avi-Writing. Error: " +
                        (r.Error.isEmpty() ? AviThread->FatalException() : r.Error));
  } else if (r.Cancelled || AviThread->CancelRequested()) {
    dialogs.ShowMessage("Avi-Writing cancelled");
  } else {
    for (const QString& note : r.Notes) dialogs.ShowMessage(note);
    dialogs.ShowMessage("Avi-Writing completed");
    host_.shell->OpenDocument(AviThread->Job().OutputFileName);
  }
  if (host_.freeAviThreadLater) host_.freeAviThreadLater(Serial);
}

int ExportController::FreeAviThread(int Serial) {
  // A late request of an export already replaced must not free the newer one.
  if (Serial != aviSerial_ || AviRunning) return 0;
  AviThread.reset();
  aviProgress_.reset();
  return 1;
}

void ExportController::StopAviExport() {
  if (!AviThread) return;
  // Closing drops the video: the thread stops at its next step, and its end is not reported.
  AviThread->OnTerminate = nullptr;
  AviThread->Cancel();
  AviThread.reset();
  aviProgress_.reset();
  AviRunning = false;
}

}  // namespace velmora
