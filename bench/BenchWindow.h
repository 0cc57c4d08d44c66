#pragma once
// The main window as the benchmarks start it: installed in a folder of the benchmark's
// own, on a fixed screen, with dialogs that answer every question quietly ("No to all"
// for a missing picture, no file chosen) and a desktop and screen saver that only record.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdlib>
#include <memory>

#include "mainwindow/MainForm.h"
#include "platform/Dialogs.h"
#include "platform/ScreenInfo.h"
#include "platform/ScreenSaver.h"
#include "platform/Shell.h"

namespace velmora::bench {

class QuietDialogs : public Dialogs {
 public:
  TModalResult Message(const MessageRequest&) override { return mrNoToAll; }
  QString OpenFile(const FileRequest&) override { return {}; }
  QStringList OpenFiles(const FileRequest&) override { return {}; }
  QString SaveFile(const FileRequest&) override { return {}; }
  QString ChooseFolder(const QString&, const QString&) override { return {}; }
  std::optional<TColor> ChooseColor(const ColorRequest&) override { return std::nullopt; }
};

// A benchmark's fixture file; a benchmark that cannot write it cannot run.
inline void WriteFixture(const QString& Path, const QByteArray& Bytes) {
  QFile file(Path);
  if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size()) std::abort();
}

struct BenchWindow {
  QuietDialogs dialogs;
  FixedScreenInfo screen;
  RecordingScreenSaver saver;
  RecordingShell shell;

  explicit BenchWindow(QSize Screen = QSize(1280, 1024))
      : screen(Screen, QRect(QPoint(0, 0), Screen - QSize(0, 30)), 17, 96) {}

  // A window whose program, settings, documents and temp folders lie in Folder; Answers
  // (when given) stands in for the quiet dialogs.
  std::unique_ptr<TMainForm> Make(const QString& Folder, Dialogs* Answers = nullptr) {
    for (const char* f : {"bin", "Docs", "tmp"}) QDir().mkpath(Folder + "/" + f);
    MainFormServices s;
    s.dialogs = Answers ? Answers : &dialogs;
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

// Shows Window, opens Album and waits until it is loaded with a picture selected, then
// gives the page area Page pixels. Probe reaches the window's album (List) and page size
// (PageSize); a benchmark that cannot load its album cannot run.
template <typename Probe>
void OpenAtPageSize(TMainForm& Window, const QString& Album, QSize Page) {
  Window.show();
  Window.OpenAlbum(Album);
  QElapsedTimer t;
  t.start();
  while (!(Probe::List(Window) && Probe::List(Window)->GetIdle() && Probe::List(Window)->GetSelectedCount() > 0)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (t.elapsed() > 600000) std::abort();
  }
  PageSizeValues size;
  size.Width = Page.width();
  size.Height = Page.height();
  Probe::PageSize(Window, size);
}

}  // namespace velmora::bench
