// The web album wizard: it collects the settings and names, the album keeps the settings,
// and the writer builds the web album from them.
#include <QFileInfo>

#include "album/Picturelist.h"
#include "export/WebAlbumWriter.h"
#include "export/WebU.h"
#include "mainwindow/ExportController.h"
#include "mainwindow/AlbumDocument.h"
#include "mainwindow/SettingsFile.h"
#include "platform/Dialogs.h"

namespace velmora {

void ExportController::RunWebWizard() {
  TPicturelist* list = document_.Picturelist.get();
  if ((!list || list->Count() == 0) &&
      host_.dialogs->MessageDlg("Your current album contains no pictures, cancel the webpage?", mtWarning, mbYesNo) ==
          mrYes)
    return;
  // The writer reads every picture: the album is whole first.
  if (list) list->WaitForThreads();
  if (list && document_.LightTableView && host_.showAlbumView) host_.showAlbumView();

  WebWizardHost host;
  host.Settings = album_.Web;
  host.WindowColour = display_.WindowColor;
  if (!QFileInfo(settings_.WebPath).isDir()) settings_.WebPath.clear();
  host.StartFolder = settings_.WebPath.isEmpty() ? settings_.OpenPath : settings_.WebPath;
  host.StateFolder = host_.StateFolder;
  host.Thumbnails = album_.ThumbNails;
  host.dialogs = host_.dialogs;
  host.shell = host_.shell;
  if (list) {
    for (int i = 0; i < list->Count(); ++i) {
      const TPictureObject* picture = list->GetPicture(i);
      host.Pictures.push_back({picture->GetPageIndex(), picture->FileName});
    }
  }
  host.ShowPicture = host_.showPicture;
  host.Build = [this](const TWebAlbumSettings& Values) {
    album_.Web = Values;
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

  TWebForm form(std::move(host), host_.Parent);
  const int result = form.ShowModal();
  // The steps passed are kept, also when the wizard was left with Exit.
  album_.Web = form.Settings();
  if (form.SettingsModified()) document_.Modified = true;
  if (result == QDialog::Accepted && !form.WebFolder().isEmpty()) settings_.WebPath = form.WebFolder();
}

}  // namespace velmora
