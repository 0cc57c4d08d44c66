#pragma once
// The main window as the window tests start it: installed in a sandbox folder (its
// program, settings, documents and temp folders all inside it), with the tests' fakes for
// the dialogs, the screen, the desktop shell and the screen saver.
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QStringList>
#include <functional>
#include <memory>

#include "mainwindow/MainForm.h"
#include "platform/AppFolders.h"
#include "platform/ScreenInfo.h"
#include "platform/ScreenSaver.h"
#include "platform/Shell.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WhenShown.h"

namespace velmora::test {

// What a window test starts its main window with: the sandbox folder and the fakes.
struct SandboxFakes {
  TempFolder temp;
  FakeDialogs dialogs;
  FixedScreenInfo screen{QSize(1280, 1024), QRect(0, 0, 1280, 994), 17, 96};
  RecordingScreenSaver saver;
  RecordingShell shell;

  // Adjust, when given, sets further services (a stand-in for a modal window).
  std::unique_ptr<TMainForm> MakeSandboxWindow(const QStringList& parameters = {},
                                               const std::function<void(MainFormServices&)>& Adjust = {});
};

inline AppFolders SandboxFolders(const TempFolder& temp) {
  for (const char* f : {"bin", "Docs", "tmp"}) QDir().mkpath(temp.File(f));
  AppFolders folders;
  folders.Program = temp.File("bin/");
  folders.Settings = temp.File("config/Velmora");
  folders.Documents = temp.File("Docs");
  folders.TempRoot = temp.File("tmp");
  return folders;
}

inline std::unique_ptr<TMainForm> MakeSandboxWindow(const TempFolder& temp, Dialogs& dialogs, ScreenInfo& screen,
                                                    Shell& shell, ScreenSaverSwitch& saver,
                                                    const QStringList& parameters = {},
                                                    const std::function<void(MainFormServices&)>& Adjust = {}) {
  MainFormServices s;
  s.dialogs = &dialogs;
  s.screen = &screen;
  s.folders = SandboxFolders(temp);
  s.shell = &shell;
  s.screenSaver = &saver;
  s.parameters = parameters;
  s.currentFolder = temp.Path();
  s.showWelcome = [] {};
  // The layout picker answers as an open dialog does.
  s.chooseLayout = [&dialogs](QWidget*, const QString& Folder, QSize) {
    FileRequest request;
    request.Title = "Load Layout";
    request.InitialDir = Folder;
    return dialogs.OpenFile(request);
  };
  // No test tells the real desktop about a wallpaper or opens the system's print dialog.
  s.setWallpaper = [](const QString&, int) { return QString(); };
  s.printerSetup = [](QPrinter&) { return false; };
  if (Adjust) Adjust(s);
  return std::make_unique<TMainForm>(std::move(s));
}

inline std::unique_ptr<TMainForm> SandboxFakes::MakeSandboxWindow(
    const QStringList& parameters, const std::function<void(MainFormServices&)>& Adjust) {
  return test::MakeSandboxWindow(temp, dialogs, screen, shell, saver, parameters, Adjust);
}


}  // namespace velmora::test
