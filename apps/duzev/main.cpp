// Duzev, the album generator.
#include "mainwindow/MainForm.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  velmora::TMainForm::InitializeUnit();
  velmora::Application app(argc, argv);
  // Windows of later parts of the program block (splash window, preview, shortcut list,
  // image file picker, hint window) join here in their order.
  QApplication::setApplicationName(QStringLiteral("Velmora"));
  int result = 0;
  {
    velmora::TMainForm mainForm;
    mainForm.show();
    result = app.exec();
  }
  velmora::TMainForm::FinalizeUnit();
  return result;
}
