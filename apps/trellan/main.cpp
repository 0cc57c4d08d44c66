// Trellan, the album viewer: the generator's main window in its viewer configuration.
// It has no crash reporter; unexpected errors go to the window's own handler.
#include <QDir>
#include <pthread.h>
#include <thread>

#include "foundations/Transitions.h"
#include "mainwindow/CommandLine.h"
#include "mainwindow/MainForm.h"
#include "platform/Application.h"
#include "platform/ViewerLink.h"

int main(int argc, char** argv) {
  velmora::TMainForm::InitializeUnit();
  // The blend and spot-fade tables are made at once, beside the window being made: the
  // viewer has no splash window whose thread could make them, the first page turn should
  // not wait for them, and the window should not wait for them either (they take a few
  // hundred milliseconds). A transition that comes first waits inside the tables' own
  // once-only guard.
  std::thread tables([] {
    pthread_setname_np(pthread_self(), "Tables");
    velmora::BuildTransitionTables();
  });
  velmora::Application app(argc, argv);
  // The start menu knows a running viewer by this title.
  QApplication::setApplicationName(QStringLiteral("Velmora Viewer"));
  // The first page's pictures are read in while the window is made.
  std::thread readAhead([parameters = QCoreApplication::arguments().mid(1),
                         program = QCoreApplication::applicationDirPath() + u'/', current = QDir::currentPath()] {
    velmora::ReadAheadFirstPage(parameters, program, current);
  });
  int result = 0;
  {
    velmora::MainFormServices services;
    services.configuration = velmora::WindowConfiguration::Viewer;
    velmora::TMainForm mainForm(std::move(services));
    // The start menu closes a running viewer before it starts the next one; a second
    // viewer that finds the line held simply goes without it.
    velmora::ViewerListener listener(velmora::ViewerLinkName(), [&mainForm](const velmora::ViewerFrame& frame) {
      if (frame.Message != velmora::WM_CLOSEVIEWER) return 0u;
      mainForm.WMCloseViewer();
      return 1u;
    });
    listener.Listen();
    mainForm.show();
    result = app.exec();
  }
  readAhead.join();
  tables.join();
  velmora::TMainForm::FinalizeUnit();
  return result;
}
