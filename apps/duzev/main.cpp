// Duzev, the album generator.
#include "crashreport/QelExcept.h"
#include "mainwindow/MainForm.h"
#include "platform/AppFolders.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  // The crash reporter comes first, so that every later failure ends in a bug report.
  velmora::qel::ReporterOptions reporter;
  reporter.Arguments.assign(argv, argv + argc);
  reporter.BugReportFolder = velmora::SettingsFolder().toStdString();
  velmora::qel::InstallReporter(std::move(reporter));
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
  velmora::qel::UninstallReporter();
  return result;
}
