#pragma once
// The start menu's window: the CD title, the albums in two columns with their first
// picture, the author, Help and Exit. A click closes a running viewer and starts the
// viewer on the album.
#include <QWidget>
#include <functional>

#include "apps/oskel/OskelMenu.h"

namespace velmora {

// Starts the viewer with Arguments; false when it could not be started.
using ViewerLauncher = std::function<bool(const QStringList& Arguments)>;

class TOskelForm : public QWidget {
  Q_OBJECT
 public:
  // CdFolder holds "Oskel.ini", the albums, "Thumbs" and the viewer.
  TOskelForm(QString CdFolder, ViewerLauncher Launch, QWidget* Parent = nullptr);
  const OskelMenu& Menu() const { return menu_; }
  // What a click on entry Index does.
  void OpenEntry(int Index);

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  QWidget* MakeEntry(const MenuEntry& Entry, const QImage& Thumb);
  QString cdFolder_;
  ViewerLauncher launch_;
  OskelMenu menu_;
};

// Asks a running viewer to close and waits for it at most 5 s.
void CloseRunningViewer();
// The real launcher: the viewer beside the start menu, started on its own.
ViewerLauncher ViewerBeside(const QString& CdFolder);

}  // namespace velmora
