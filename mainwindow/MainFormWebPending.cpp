// Until the web album writer is in place, the wizard's build says so.
#include "mainwindow/MainForm.h"
#include "platform/Dialogs.h"

namespace velmora {

void TMainForm::WriteWebAlbum(const TWebAlbumSettings&) {
  dialogs_->MessageDlg("Writing web albums is not available yet.", mtInformation, mbOK);
}

}  // namespace velmora
