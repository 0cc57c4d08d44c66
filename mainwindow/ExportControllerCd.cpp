// The CD folder: the wizard collects albums, titles and the folder, the writer makes the
// CD folder, and the settings keep the author and the folder for the next time.
#include <QDir>
#include <QFileInfo>
#include <cmath>

#include "export/CDU.h"
#include "mainwindow/DocumentFiles.h"
#include "mainwindow/ExportController.h"
#include "mainwindow/AlbumDocument.h"
#include "mainwindow/SettingsFile.h"
#include "platform/ScreenInfo.h"

namespace velmora {

void ExportController::MakeCdFolder() {
  // The CD is made from the album files as saved: open changes are saved first (or left
  // out when the user says so), else the CD showed the album as it was before them.
  if (document_.Modified && host_.askToSave && !host_.askToSave()) return;
  CdWizardHost host;
  host.StartFolder = OpenDialogFolder(settings_.OpenPath, settings_.DefaultAlbumFolder);
  host.Author = settings_.CDAuthor;
  // The folder the CD folder is made in must exist; a desktop may have no documents
  // folder.
  const AppFolders& folders = host_.Folders;
  host.CdFolder = QFileInfo(settings_.CDFolder).isDir() ? settings_.CDFolder
                  : QFileInfo(folders.Documents).isDir() ? folders.Documents
                                                         : QDir::homePath();
  host.ProgramFolder = QDir::cleanPath(folders.Program);
  // The thumbnail height an album has before its own is set: in proportion to the screen.
  host.ThumbSize = int(std::nearbyint(host_.screen->ScreenSize().width() * 110.0 / 1152.0));
  // A build killed with the program is cleared at the next start.
  host.RecordFolder = host_.RecordFolder;
  host.dialogs = host_.dialogs;
  host.shell = host_.shell;

  auto wizard = [&] {
    TCDForm form(std::move(host), host_.Parent);
    if (host_.runCdWizard)
      host_.runCdWizard(form);
    else
      form.exec();
    settings_.CDAuthor = form.Author();
    settings_.CDFolder = form.CdFolder();
  };
  // Every command of the window waits while the wizard runs; the window steps aside for it.
  if (host_.asideWhile)
    host_.asideWhile(wizard);
  else
    wizard();
}

}  // namespace velmora
