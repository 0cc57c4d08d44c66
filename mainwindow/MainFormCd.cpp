// The CD wizard's command: the wizard collects albums, titles and the folder, the writer
// makes the CD folder, and the window keeps the author and the folder for the next time.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cmath>

#include "export/CDU.h"
#include "export/WritingRecords.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/DocumentFiles.h"
#include "mainwindow/MainForm.h"
#include "platform/ScreenInfo.h"

namespace velmora {

void TMainForm::WireCdWizardAction() { actions_->Wire("acMakeCD", [this] { acMakeCDExecute(); }); }

void TMainForm::acMakeCDExecute() {
  if (Run.ViewerMode) return;
  // The CD is made from the album files as saved: open changes are saved first (or left
  // out when the user says so), else the CD showed the album as it was before them.
  if (Document.Modified && !AskToSave()) return;
  CdWizardHost host;
  host.StartFolder = OpenDialogFolder(Settings.OpenPath, Settings.DefaultAlbumFolder);
  host.Author = Settings.CDAuthor;
  // The folder the CD folder is made in must exist; a desktop may have no documents
  // folder.
  host.CdFolder = QFileInfo(Settings.CDFolder).isDir()      ? Settings.CDFolder
                  : QFileInfo(folders_.Documents).isDir() ? folders_.Documents
                                                          : QDir::homePath();
  host.ProgramFolder = QDir::cleanPath(folders_.Program);
  // The thumbnail height an album has before its own is set: in proportion to the screen.
  host.ThumbSize = int(std::nearbyint(screen_->ScreenSize().width() * 110.0 / 1152.0));
  // A build killed with the program is cleared at the next start.
  host.RecordFolder = WritingRecordFolder(folders_.Settings);
  host.dialogs = dialogs_;
  host.shell = shell_;

  // Every command waits while the wizard runs; the window steps aside for it.
  actions_->SuspendActions();
  const bool wasVisible = isVisible();
  hide();
  {
    TCDForm form(std::move(host), this);
    if (cdWizardHook_) cdWizardHook_(form);
    else form.exec();
    Settings.CDAuthor = form.Author();
    Settings.CDFolder = form.CdFolder();
  }
  if (wasVisible) show();
  actions_->RestoreActions();
}

}  // namespace velmora
