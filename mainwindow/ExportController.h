// The exports of the album open in the window: the printed pages, the printed picture, the
// web album with its wizard, the video and the CD folder. They read the album document, its
// settings and the page scenes the functions below make, never the window: the window is
// neither turned nor read while they run, and goes on being used (a modal progress window
// aside); only the CD wizard has it step aside while the wizard runs.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/AppFolders.h"

class QDialog;
class QPainter;
class QPrinter;
class QWidget;

namespace velmora {

struct AlbumDocument;
struct AlbumSettings;
struct AviPage;
struct DisplaySettings;
struct DuzevSettings;
struct PageScene;
struct PageRenders;
struct RenderKey;
struct ThumbColumnLook;
struct TWebAlbumSettings;
struct WebAlbumJob;
class Dialogs;
class ScreenInfo;
class Shell;
class TAbortDialog;
class TAviThread;
class TAviUpdateForm;
class TBitmap;
class TCDForm;

// What the exports know of the pages: scenes and the pictures already rendered for them.
struct ExportScenes {
  // Page PageIndex's scene at the page's size, its pictures that wait for their automatic
  // layout laid out first.
  std::function<PageScene(int PageIndex)> LaidOut;
  // The size the pages are laid out at.
  std::function<QSize()> PageSize;
  // Page PageIndex's scene as a printed sheet shows it: its pictures laid out as LaidOut
  // lays them out, composed at PrintedPageSize.
  std::function<PageScene(int PageIndex)> Printed;
  // The size a printed page is laid out at: the page of the window as a capture for the
  // printer lays it out, the thumbnail column's scroll bar hidden and its room given to the
  // page.
  std::function<QSize()> PrintedPageSize;
  // The width of the thumbnail column beside a printed page, when the album shows it: the
  // column without its scroll bar.
  std::function<int()> ColumnWidth;
  // The pages' background picture; null when there is none.
  std::function<QImage()> Background;
  // Which background that picture is: a built-in texture's number, 1000 the album's own file.
  std::function<int()> BackgroundTag;
  // A picture rendered already as a page shows it: true when Bitmap was filled.
  std::function<bool(const RenderKey& Key, TBitmap& Bitmap)> Rendered;
};

// Where the exports' own windows go and whom they ask.
struct ExportHost {
  // The parent of the exports' modal windows.
  QWidget* Parent = nullptr;
  Dialogs* dialogs = nullptr;
  ScreenInfo* screen = nullptr;
  Shell* shell = nullptr;
  // Runs a modal window (print preview, print options): its result. None: QDialog::exec.
  std::function<int(QDialog& Dialog)> runModal;
  // The printer set-up on the printer: true for OK. None: QPrintDialog.
  std::function<bool(QPrinter& Printer)> printerSetup;
  // Tells the desktop to show File as its wallpaper: empty, or why not. None: the desktop
  // of the session, through its own tool.
  std::function<QString(const QString& File, int Style)> setWallpaper;
  // Brings the program to the front, once the desktop has changed its wallpaper.
  std::function<void()> bringToFront;
  // The program's temp folder: the option dialogs keep their state there for the run, and
  // the web page preview is written there.
  QString StateFolder;
  // Where writers keep the records of what they are writing, for a start after a kill.
  QString RecordFolder;
  // The program's folders: the CD folder's programs, the documents folder, the wallpaper's.
  AppFolders Folders;
  // The album view in place of the light table: the video and the web album start from
  // the album's pages.
  std::function<void()> showAlbumView;
  // Shows the page of picture Index (0-based) in the album view.
  std::function<void(int Index)> showPicture;
  // The album's open changes saved, or left out when the user says so: false when the
  // user cancelled.
  std::function<bool()> askToSave;
  // Runs Wizard while the window steps aside: hidden, every command of it waiting.
  std::function<void(const std::function<void()>& Wizard)> asideWhile;
  // Runs the CD wizard modally. None: QDialog::exec.
  std::function<void(TCDForm& Wizard)> runCdWizard;
  // Frees the video's thread Serial once the messages of its end are handled: the window
  // is posted the request and hands it back (FreeAviThread).
  std::function<void(int Serial)> freeAviThreadLater;
};

// Where a printed page's client image holds the page and the thumbnail column (empty when
// the column is hidden).
struct PrintedClient {
  QSize Size;
  QRect Page;
  QRect Column;
};

class ExportController {
 public:
  ExportController(AlbumDocument& Document, AlbumSettings& Album, const DisplaySettings& Display,
                   DuzevSettings& Settings, ExportScenes Scenes, ExportHost Host);
  ~ExportController();
  ExportController(const ExportController&) = delete;
  ExportController& operator=(const ExportController&) = delete;

  // --- printing
  // The printer, kept for the run; the set-up dialog changes it.
  QPrinter& Printer();
  // The printer set-up, whose choices the next print uses: true for OK.
  bool RunPrinterSetup();
  // Prints the selected picture's page (Count 1), or the next 2 or 4 pages on one sheet,
  // after the preview; true when a sheet was printed.
  bool PrintPages(int Count);
  // Prints the selected picture's file at the chosen width; true when printed.
  bool PrintSelectedPicture();
  // Draws Count pages (1, 2 or 4) from FirstPage into Area of DC, each as the album view's
  // client image shows it (PrintedClientImage); false and PrintProblem set when the page
  // could not be made, the printer failed or Progress was cancelled.
  bool DrawPages(int Count, int FirstPage, QPainter& DC, const QRect& Area, TAbortDialog* Progress);
  // The pages a sheet of Count pages from FirstPage holds, as scenes.
  std::vector<PageScene> SheetScenes(int Count, int FirstPage);
  // The client image the pages of a sheet print as: each page as far as the farthest of
  // them reaches (PrintedContentSize) and, when the album shows the thumbnail column, the
  // column beside it at the page's height.
  PrintedClient PrintedClientOf(const std::vector<PageScene>& Scenes) const;
  // The thumbnail column's colour and texture, from the album's display settings.
  ThumbColumnLook PrintedColumnLook() const;

  // --- the wallpaper
  // Saves the selected picture as the wallpaper bitmap in the style chosen (0..3) and tells
  // the desktop; says what could not be done. True when the desktop took it.
  bool SetWallpaperPicture(int Style, bool IconTextAsked);

  // --- the web album
  // Writes the pages of Job with Settings behind a progress window with Cancel. False when
  // nothing was written: the user declined or cancelled, or it failed (said); the web
  // album that was there stays whole then.
  bool WriteWebAlbum(const TWebAlbumSettings& Settings, const WebAlbumJob& Job);
  // The selected picture's page as a web page in the temp folder, opened in the user's
  // browser.
  void PreviewWebPage();
  // The web album wizard: it edits the album's web settings as its steps are passed and
  // builds the web album with WriteWebAlbum.
  void RunWebWizard();

  // --- the video
  // Asks for the video file and its settings, composes every page as a scene and starts
  // the export thread, which draws them; one export at a time.
  void WriteAvi();
  // The start in ms of music list entry Index within the show; -1 when it has none.
  int GetMusicStartTime(int Index) const;
  // Every page of the album composed at the page's size for the export thread to draw.
  std::vector<AviPage> VideoPages();
  // The export thread's end (in this thread): the result said, the thread freed later.
  void AviThreadTerminate(int Serial);
  // Frees the thread of export Serial once it has ended; 1 when it was freed. A late
  // request of an export already replaced leaves the newer one alone.
  int FreeAviThread(int Serial);
  // Drops a running export without a word (the window closes).
  void StopAviExport();
  // An export is running or waits to be freed.
  bool AviExportPending() const { return AviRunning || AviThread; }
  TAviThread* AviExportThread() const { return AviThread.get(); }
  int AviExportSerial() const { return aviSerial_; }

  // --- the CD folder
  // The CD wizard on the album files as saved, the window stepping aside meanwhile; the
  // author and the folder are kept in the settings for the next time.
  void MakeCdFolder();

 private:
  int RunModal(QDialog& Dialog);
  // Page PageIndex's client image: its Scene painted with Renders, and the column as the
  // album view shows it for that page, drawn from the album.
  QImage PrintedClientImage(const PrintedClient& Client, int PageIndex, const PageScene& Scene,
                            const PageRenders& Renders) const;

  AlbumDocument& document_;
  AlbumSettings& album_;
  const DisplaySettings& display_;
  DuzevSettings& settings_;
  ExportScenes scenes_;
  ExportHost host_;
  std::unique_ptr<QPrinter> printer_;
  QString printProblem_;
  // The choices of the last web album written, which the page preview makes again.
  struct WebRunChoices {
    bool UseOriginalJpegs = false;
    bool PlayMusic = false;
  };
  WebRunChoices webChoices_;
  // The video: its progress window is declared before the thread, which posts to it until
  // it is freed.
  std::unique_ptr<TAviUpdateForm> aviProgress_;
  std::unique_ptr<TAviThread> AviThread;
  bool AviRunning = false;
  // Numbers each export, so the free request of an older one leaves a newer one alone.
  int aviSerial_ = 0;
  // False once the controller is gone: a writer that let the events in looks before going on.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velmora
