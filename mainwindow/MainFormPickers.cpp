// The main window's commands that open the pickers: the open-album dialog, the image file
// picker, the preview window and the folder browser.
#include "album/Picturelist.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "pickers/Previewform.h"

namespace velmora {

// --- the preview window: one for the run, made at its first use and owned by this window
TViewForm& TMainForm::ViewForm() {
  auto* form = findChild<TViewForm*>(QString(), Qt::FindDirectChildrenOnly);
  if (!form) form = new TViewForm(*screen_, this);
  return *form;
}

void TMainForm::WirePickerActions() {
  // --- the preview window
  actions_->Wire("acPreview", [this] {
    if (!Document.Picturelist || Document.Picturelist->GetSelectedCount() == 0) return;
    if (TPictureObject* picture = Document.Picturelist->GetSelected(0)->Picture) ViewForm().ShowPicture(picture);
  });
  actions_->Wire("acExitPreview", [this] {
    if (auto* form = findChild<TViewForm*>(QString(), Qt::FindDirectChildrenOnly)) form->hide();
  });
}

}  // namespace velmora
