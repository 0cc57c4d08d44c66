// The web album wizard's command: the wizard collects the settings and names, the album
// keeps the settings, and the writer builds the album from them.
#include <QAction>
#include <QFileInfo>

#include "album/Picturelist.h"
#include "export/WebAlbumWriter.h"
#include "export/WebU.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "platform/Dialogs.h"

namespace velmora {

void TMainForm::WireWebWizardAction() {
  actions_->Wire("acSaveasWebPage", [this] { acSaveasWebPageExecute(); });
  connect(MenuItem("SaveasWebpage1"), &QAction::triggered, this, [this] { acSaveasWebPageExecute(); });
}

void TMainForm::acSaveasWebPageExecute() {
  if (Run.ViewerMode) return;
  TPicturelist* list = Document.Picturelist.get();
  if ((!list || list->Count() == 0) &&
      dialogs_->MessageDlg("Your current album contains no pictures, cancel the webpage?", mtWarning, mbYesNo) == mrYes)
    return;
  // The writer reads every picture: the album is whole first.
  if (list) list->WaitForThreads();
  if (list && Document.LightTableView) acSequenceExecute();

  WebWizardHost host;
  host.Settings = Album.Web;
  host.WindowColour = CaptureDisplaySettings().WindowColor;
  if (!QFileInfo(Settings.WebPath).isDir()) Settings.WebPath.clear();
  host.StartFolder = Settings.WebPath.isEmpty() ? Settings.OpenPath : Settings.WebPath;
  host.StateFolder = Run.TempFolder;
  host.Thumbnails = Album.ThumbNails;
  host.dialogs = dialogs_;
  host.shell = shell_;
  if (list) {
    for (int i = 0; i < list->Count(); ++i) {
      const TPictureObject* picture = list->GetPicture(i);
      host.Pictures.push_back({picture->GetPageIndex(), picture->FileName});
    }
  }
  host.ShowPicture = [this](int Index) { SelectAndShowPicture(Index); };
  host.Build = [this](const TWebAlbumSettings& Values) {
    Album.Web = Values;
    WebAlbumJob job;
    job.MainFile = Values.MainFile;
    job.BackLink = Values.Backfile;
    job.ImageNames = Values.ImageNames;
    job.ThumbNames = Values.ThumbNames;
    job.Quality = Values.JpegCompression;
    job.Sharpen = Values.SharpenImages;
    job.UseOriginalJpegs = Values.UseOriginalJpegs;
    job.PlayMusic = Values.PlayMusic;
    // The writer says itself what went wrong or that the user cancelled.
    return WriteWebAlbum(Values, job);
  };

  TWebForm form(std::move(host), this);
  const int result = form.ShowModal();
  // The steps passed are kept, also when the wizard was left with Exit.
  Album.Web = form.Settings();
  if (form.SettingsModified()) Document.Modified = true;
  if (result == QDialog::Accepted && !form.WebFolder().isEmpty()) Settings.WebPath = form.WebFolder();
}

}  // namespace velmora
