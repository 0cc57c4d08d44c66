#pragma once
// The main window as the benchmarks start it: in a folder of their own, with dialogs that
// answer every question quietly and no welcome window.
#include <QDir>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <memory>
#include <optional>

#include "mainwindow/MainForm.h"
#include "platform/Dialogs.h"
#include "platform/ScreenInfo.h"
#include "platform/ScreenSaver.h"
#include "platform/Shell.h"

namespace velmora::bench {

// Every question about a missing picture is answered "No to all"; no file dialog is asked.
class QuietDialogs : public Dialogs {
 public:
  TModalResult Message(const MessageRequest&) override { return mrNoToAll; }
  QString OpenFile(const FileRequest&) override { return {}; }
  QStringList OpenFiles(const FileRequest&) override { return {}; }
  QString SaveFile(const FileRequest&) override { return {}; }
  QString ChooseFolder(const QString&, const QString&) override { return {}; }
  std::optional<TColor> ChooseColor(const ColorRequest&) override { return std::nullopt; }
};

// The window's services; they must outlive the window made from them.
struct BenchWindowServices {
  QuietDialogs dialogs;
  FixedScreenInfo screen;
  RecordingScreenSaver saver;
  RecordingShell shell;

  // A screen of Size whose work area leaves 30 pixels for a panel at the bottom.
  explicit BenchWindowServices(QSize Size)
      : screen{Size, QRect(0, 0, Size.width(), Size.height() - 30), 17, 96} {}

  // The window installed in Folder (its program, settings, documents and temp folders).
  std::unique_ptr<TMainForm> MakeWindow(const QString& Folder) {
    for (const char* f : {"bin", "Docs", "tmp"}) QDir().mkpath(Folder + "/" + f);
    MainFormServices s;
    s.dialogs = &dialogs;
    s.screen = &screen;
    AppFolders folders;
    folders.Program = Folder + "/bin/";
    folders.Settings = Folder + "/config";
    folders.Documents = Folder + "/Docs";
    folders.TempRoot = Folder + "/tmp";
    s.folders = folders;
    s.shell = &shell;
    s.screenSaver = &saver;
    s.parameters = QStringList();
    s.currentFolder = Folder;
    s.showWelcome = [] {};
    return std::make_unique<TMainForm>(std::move(s));
  }
};

}  // namespace velmora::bench
