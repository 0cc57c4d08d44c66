// The exports of the album open in the window: the printed pages, the printed picture, the
// web album and the video. They read the album document, its settings and the page scenes
// the functions below make, never the window: the window is neither turned, hidden nor
// read while they run, and goes on being used (a modal progress window aside).
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QPainter;
class QPrinter;
class QWidget;

namespace velmora {

struct AlbumDocument;
struct AlbumSettings;
struct DisplaySettings;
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
class TBitmap;

// What the exports know of the pages: scenes and the pictures already rendered for them.
struct ExportScenes {
  // Page PageIndex's scene at the page's size, its pictures that wait for their automatic
  // layout laid out first.
  std::function<PageScene(int PageIndex)> LaidOut;
  // The size the pages are laid out at.
  std::function<QSize()> PageSize;
  // The width of the thumbnail column beside a page, when the album shows it.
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
  // The program's temp folder: the option dialogs keep their state there for the run, and
  // the web page preview is written there.
  QString StateFolder;
  // Where writers keep the records of what they are writing, for a start after a kill.
  QString RecordFolder;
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
  ExportController(AlbumDocument& Document, const AlbumSettings& Album, const DisplaySettings& Display,
                   ExportScenes Scenes, ExportHost Host);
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

  // --- the web album
  // Writes the pages of Job with Settings behind a progress window with Cancel. False when
  // nothing was written: the user declined or cancelled, or it failed (said); the web
  // album that was there stays whole then.
  bool WriteWebAlbum(const TWebAlbumSettings& Settings, const WebAlbumJob& Job);
  // The selected picture's page as a web page in the temp folder, opened in the user's
  // browser.
  void PreviewWebPage();

 private:
  int RunModal(QDialog& Dialog);
  // Page PageIndex's client image: its Scene painted with Renders, and the column as the
  // album view shows it for that page, drawn from the album.
  QImage PrintedClientImage(const PrintedClient& Client, int PageIndex, const PageScene& Scene,
                            const PageRenders& Renders) const;

  AlbumDocument& document_;
  const AlbumSettings& album_;
  const DisplaySettings& display_;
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
  // False once the controller is gone: a writer that let the events in looks before going on.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velmora
