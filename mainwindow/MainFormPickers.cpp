// The main window's commands that open the pickers: the open-album dialog, the image file
// picker, the preview window and the folder browser.
#include "mainwindow/MainForm.h"

namespace velmora {

void TMainForm::WirePickerActions() {}

}  // namespace velmora
