// The web album commands: the writer and the page preview are the export controller's,
// which composes the pages as scenes from the album; the window hands them over.
#include "mainwindow/ActionTable.h"
#include "mainwindow/ExportController.h"
#include "mainwindow/MainForm.h"

namespace velmora {

void TMainForm::WireWebActions() {
  actions_->Wire("acPreviewWebPage", [this] { acPreviewWebPageExecute(); });
}

void TMainForm::acPreviewWebPageExecute() {
  if (Run.ViewerMode) return;
  Exports().PreviewWebPage();
}

bool TMainForm::WriteWebAlbum(const TWebAlbumSettings& Web, const WebAlbumJob& Job) {
  if (Run.ViewerMode) return false;
  return Exports().WriteWebAlbum(Web, Job);
}

}  // namespace velmora
