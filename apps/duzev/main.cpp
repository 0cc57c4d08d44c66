// Duzev, the album generator.
#include "album/AlbumReader.h"
#include "crashreport/QelExcept.h"
#include "mainwindow/MainForm.h"
#include "platform/AppFolders.h"
#include "mainwindow/SplashU.h"
#include "mainwindow/WelcomeU.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  // The crash reporter comes first, so that every later failure ends in a bug report.
  velmora::qel::ReporterOptions reporter;
  reporter.Arguments.assign(argv, argv + argc);
  reporter.BugReportFolder = velmora::SettingsFolder().toStdString();
  velmora::qel::InstallReporter(std::move(reporter));
  velmora::TMainForm::InitializeUnit();
  velmora::Application app(argc, argv);
  // The splash window shows first; its thread builds the transitions' tables meanwhile.
  (new velmora::TSplashform)->show();
  // The threads a large album's head is read on, started before any album is opened (the
  // viewer, whose CD albums are small, starts them only for a large one).
  velmora::PrepareAlbumHeadReading();
  // Windows of later parts of the program block (preview, shortcut list, image file
  // picker) join here in their order.
  QApplication::setApplicationName(QStringLiteral("Velmora"));
  int result = 0;
  {
    velmora::MainFormServices services;
    services.splashWindow = velmora::TSplashform::Current();
    services.splashThreadRunning = [] {
      const velmora::TSplashform* splash = velmora::TSplashform::Current();
      return splash && splash->ThreadRunning();
    };
    // The welcome window of a first start.
    services.showWelcome = [] {
      velmora::TWelcomeForm welcome;
      welcome.exec();
    };
    velmora::TMainForm mainForm(std::move(services));
    // The window closed while the splash still played leaves the splash the last window
    // shown, and a splash's going does not end a program: it ends here.
    if (QObject* splash = velmora::TSplashform::Current())
      QObject::connect(splash, &QObject::destroyed, &mainForm, [&mainForm] {
        if (!mainForm.isVisible()) QCoreApplication::quit();
      });
    mainForm.show();
    result = app.exec();
  }
  // A splash still up when the window closed goes now (its thread has ended).
  delete velmora::TSplashform::Current();
  velmora::TMainForm::FinalizeUnit();
  velmora::qel::UninstallReporter();
  return result;
}
