// The main window's commands that open the option dialogs.
#include "mainwindow/MainForm.h"

namespace velmora {

void TMainForm::WireDialogActions() {}

}  // namespace velmora
