#pragma once
// The start menu's window: the CD title, the albums in two columns on a textured scroll box,
// each a card with its first picture, the author, Help and Exit and the maker's web link.
// A click closes a running viewer and starts the viewer on the album.
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "apps/oskel/OskelMenu.h"
#include "foundations/PictureControls.h"

class QLabel;
class QPushButton;

namespace velmora {

class Dialogs;
class Shell;
class TMenuItemFrame;
class TThumbFile;

// Starts the viewer with Arguments; false when it could not be started.
using ViewerLauncher = std::function<bool(const QStringList& Arguments)>;

// What the window asks the desktop for; null members take the process's own.
struct OskelServices {
  Dialogs* Messages = nullptr;
  Shell* Web = nullptr;
};

class TOskelForm : public QWidget {
  Q_OBJECT

 public:
  // CdFolder holds "Oskel.ini", the albums, "Thumbs" and the viewer.
  TOskelForm(QString CdFolder, ViewerLauncher Launch, OskelServices Services = {}, QWidget* Parent = nullptr);
  ~TOskelForm() override;

  // The entries, complete as far as they are made (Items).
  const OskelMenu& Menu() const { return reader_->Menu(); }
  const MenuLayout& Layout() const { return layout_; }
  // What a click on entry Index does.
  void OpenEntry(int Index);

  void Label7Click();   // Help
  void BitBtn1Click();  // Exit
  void Label2Click();   // the web link

  QLabel* Label6;  // the CD's title
  QLabel* Label4;
  TBackBmpScrollbox* ScrollBox1;
  QPushButton* SpeedButton1;  // Help
  QPushButton* SpeedButton2;  // Exit
  QLabel* Label5;
  QLabel* Label8;  // the author
  QLabel* Label3;  // the web link
  // The entries made so far, in menu order: those in sight at once, the others after the
  // first paint (OpenEntry makes the one it opens).
  std::vector<TMenuItemFrame*> Items;
  QImage BackTile;
  QImage LightTile;  // made for five albums and more

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FormCreate();
  // Makes the entry frames up to Count (at most every entry) that are not made yet.
  void MakeEntries(size_t Count);
  void StartViewerOn(int Index);
  // Says once what could not be read, when the window stands and every entry is made.
  void ShowProblems();

  QString cdFolder_;
  ViewerLauncher launch_;
  Dialogs* dialogs_;
  Shell* shell_;
  std::unique_ptr<Shell> ownShell_;
  // Reads the albums of the entries as they are made.
  std::unique_ptr<OskelMenuReader> reader_;
  // What the window met besides the reader's problems (the thumbnail store).
  QStringList problems_;
  MenuLayout layout_;
  TiledBackground tiles_;
  // The CD's thumbnail store while entries are still to be made, and the first entry made
  // of each record.
  std::unique_ptr<TThumbFile> store_;
  std::map<int, TMenuItemFrame*> thumbs_;
  QTimer moreEntries_;
  static constexpr size_t kEntriesATurn = 16;
  bool problemsShown_ = false;
};

// Keeps Qt's painting to one helper thread: the start menu does no image work on others,
// and for the scroll bar's gradient of the first paint Qt's raster engine would start a
// thread per core, each with an event loop of its own, which costs more than the fill.
void LimitPaintHelpers();
// Has Widget paint itself in bands of PaintBandRows rows, each under a system clip of its
// own. Qt's raster engine hands a gradient fill of 96 rows and more (a scroll bar's groove)
// to its thread pool, whose thread is started on first use and waited for: on the start
// menu's first paint that cost ten times the scroll bar's own drawing.
constexpr int PaintBandRows = 64;
void PaintInBands(QWidget* Widget);
// Keeps the memory the start menu frees for its next allocations rather than returning it
// to the system at once.
void KeepFreedMemory();

// Asks a running viewer to close and waits for it at most 5 s.
void CloseRunningViewer();
// The real launcher: the viewer beside the start menu, started on its own.
ViewerLauncher ViewerBeside(const QString& CdFolder);

}  // namespace velmora
