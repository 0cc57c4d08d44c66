#pragma once
// TMainForm: the generator's main window. One class; its code is split by concern:
//   MainForm.cpp              construction, controls, menus, window arrangement
//   MainFormStartup.cpp       start-up, first showing and activation, closing, exceptions
//   MainFormSettings.cpp      "Duzev.Ini" into Settings and the menu checks, and back
//   MainFormAlbumSettings.cpp display and album settings applied to the window and captured
//   MainFormDocument.cpp      opening and closing the album document, command deferral
//   MainFormGeometry.cpp      page size, scroll ranges, thumbnail side and placement units
//   MainFormLayout.cpp        the automatic layout of pictures on their pages
//   MainFormViews.cpp         the light table and album views, navigation, window toggles
//   MainFormMenus.cpp         the full-screen picture view and the pop-up menus
//   MainFormConductor.cpp     the music list, the album-wide transitions and the conductor
//   MainFormStyle.cpp         the page's texts and style: in-place editor, fonts, bevels
//   MainFormPageEdit.cpp      the stretch handle on the page, overlaps, page layout files
//   MainFormShow.cpp          the auto show, the conducted show, its music and fade
//   MainFormExports.cpp       the export commands (print, wallpaper, web album and its
//                             wizard, video, CD folder), handed over to the controller
//   ExportController*.cpp     the exports, which the window's commands hand over to
//
// Everything the window asks of the system (dialogs, screen, folders, shell, screen
// saver, command line) comes in through MainFormServices, so every step runs headless.
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "album/AlbumThumbStore.h"
#include "album/ThumbCleanup.h"
#include "foundations/TransitionTypes.h"
#include "album/AlbumSettings.h"
#include "mainwindow/AlbumDocument.h"
#include "dialogs/AutoTurnForm.h"
#include "mainwindow/ExportController.h"
#include "page/Navigation.h"
#include "page/PagePreparation.h"
#include "page/PageScene.h"
#include "page/PageStyle.h"
#include "page/RenderCache.h"
#include "mainwindow/SettingsFile.h"
#include "page/WindowGeometry.h"
#include "platform/AppFolders.h"
#include "platform/Bitmap.h"
#include "platform/Colors.h"
#include "platform/MusicPlayer.h"

class QAction;
class QDialog;
class QLabel;
class QPainter;
class QPrinter;
class QMenu;
class QPlainTextEdit;
class QScrollBar;
class QToolButton;
class QWheelEvent;

namespace velmora {

class ActionTable;
struct LayoutPlacement;
// What a page show is asked for besides its page: composed again also when the page did
// not change (Force), and played with the page transition when transitions are on
// (Animate; a resize or a page put back is no page change). AsShow changes the page as a
// playing show would, with the show's transitions also when the window's are off (the
// conductor's preview). Opening is the album's first page as the album opens: the
// placements its pictures get on showing can be made again at any time, so they are no
// change of the user's to ask about on closing.
struct PageShowOptions {
  bool Force = false;
  bool Animate = true;
  bool AsShow = false;
  bool Opening = false;
};
class DefaultProgram;
class MixerService;
class MusicPlayer;
struct SlideShowParts;
struct SlideShowState;
class Dialogs;
class ScreenInfo;
class ScreenSaverSwitch;
class Shell;
class TBackBmpScrollbox;
class TBitmapContainer;
class TColorBevel;
class THashIniFile;
class TLightTable;
class TPictureBorder;
class PageTransitionOverlay;
struct ZoomFadeEnlargement;
class PageEditor;
class TPicturelist;
class TPage;
class TPictureObject;
struct ThumbState;
struct ThumbJob;
class TViewForm;
class TForm2;
class TAbortDialog;
struct PageScene;
struct PageRenders;
class QFontMetricsTextMetrics;
struct LayoutSettings;
struct ExceptionInfo;
struct WebAlbumJob;

// The controls of the page area: the four picture slots, the thumbnail column, the
// title and page labels, the hint and progress panels and the page-turn buttons.
struct PageControls {
  struct SlotControl {
    TColorBevel* Bevel = nullptr;
    TBitmapContainer* Image = nullptr;
    QLabel* Descriptionlabel = nullptr;
    QLabel* DShadowLabel = nullptr;
    QLabel* Copyrightlabel = nullptr;
    TPictureBorder* PictureBorder = nullptr;
  };
  std::array<SlotControl, 4> SlotControls;
  QWidget* ClientArea = nullptr;
  TBackBmpScrollbox* Scrollbox1 = nullptr;
  TColorBevel* BorderBevel = nullptr;
  QLabel* Label1 = nullptr;            // page title
  QLabel* TitleShadowLabel = nullptr;
  QLabel* Label3 = nullptr;            // page number
  QPlainTextEdit* Memo1 = nullptr;     // description font holder and in-place memo
  QWidget* Panel1 = nullptr;           // light-table hint
  QWidget* Panel2 = nullptr;           // loading progress
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QToolButton* BitBtn1 = nullptr;      // previous page
  QToolButton* BitBtn2 = nullptr;      // next page
  // The page's scroll bars, along the bottom and right edges of the client area.
  QScrollBar* HorzScrollBar = nullptr;
  QScrollBar* VertScrollBar = nullptr;
  // The square between the two bars, which covers the page there.
  QWidget* ScrollCorner = nullptr;
  // The background picture, tiled behind the page (the album's choice is in Display).
  TBitmap Backholder;
  int BackholderTag = 0;
  // Page snapshots for transitions (32-bit, the page area's size), and the overlay that
  // shows the animation above the page area.
  std::unique_ptr<TBitmap> OldPageBitmap;
  std::unique_ptr<TBitmap> NewPageBitmap;
  // The pictures the snapshots share, kept for the next page change.
  QImage OldPagePicture;
  QImage NewPagePicture;
  // The zoom fade's enlargement of the page it brought in, for the change away from it.
  std::shared_ptr<ZoomFadeEnlargement> ZoomKept;
  PageTransitionOverlay* TransitionOverlay = nullptr;
};

// Where users send notices of faults.
extern const char* const kSupportAddress;
// Which program the window is made for: the album generator, or the stand-alone viewer
// (viewer mode for good, editing commands removed, the settings file read but never
// written). Fixed when the window is made.
enum class WindowConfiguration { Generator, Viewer };

struct MainFormServices {
  WindowConfiguration configuration = WindowConfiguration::Generator;
  Dialogs* dialogs = nullptr;              // nullptr: CurrentDialogs()
  ScreenInfo* screen = nullptr;            // nullptr: the real screen
  std::optional<AppFolders> folders;       // none: AppFolders::System()
  Shell* shell = nullptr;                  // nullptr: the desktop
  ScreenSaverSwitch* screenSaver = nullptr;  // nullptr: the session bus service
  // The arguments after the program name; none: the application's.
  std::optional<QStringList> parameters;
  // The folder relative names on the command line start from; empty: the current folder.
  QString currentFolder;
  // The welcome window, shown modally at a first start; none: nothing is shown.
  std::function<void()> showWelcome;
  // The splash window (told to close on the first showing) and whether its start-up
  // thread still runs (closing is refused meanwhile).
  QObject* splashWindow = nullptr;
  std::function<bool()> splashThreadRunning;
  // The full-screen picture view on List from picture Index, shown modally; it runs Leave
  // when it is left and gives back the index it was left at. None: the real view on the
  // window's screen.
  std::function<int(TPicturelist& List, int Index, const std::function<void()>& Leave)> fullScreenView;
  // Makes the music players (the window's own and the music list dialog's); none: players
  // over the sound output.
  std::function<std::unique_ptr<MusicPlayer>()> createMusicPlayer;
  // Starts an external editor without waiting for it; false when it could not start.
  // None: QProcess::startDetached.
  std::function<bool(const QString& Program, const QStringList& Arguments)> startProgram;
  // The desktop's default program for a file; nullptr: the desktop's own lookup.
  DefaultProgram* defaultProgram = nullptr;
  // The folders searched for installed editors; none: $PATH.
  std::optional<QString> editorSearchPath;
  // The auto show's options dialog, shown modally with its state in StateFolder; none
  // when cancelled. None: the real dialog.
  std::function<std::optional<AutoShowOptions>(const QString& StateFolder)> autoShowOptions;
  // The mixer behind the master volume; none: the sound card's.
  std::shared_ptr<MixerService> mixer;
  // The layout picker for an album page of PageSize, opened at Folder: the chosen ".lay"
  // file, empty when cancelled. None: the picker with its previews.
  std::function<QString(QWidget* Parent, const QString& Folder, QSize PageSize)> chooseLayout;
  // The modal windows of the print and wallpaper commands (preview, print options,
  // wallpaper options), run in their place: the dialog's result. None: QDialog::exec.
  std::function<int(QDialog& Dialog)> runModal;
  // The printer set-up on the window's printer: true for OK. None: QPrintDialog.
  std::function<bool(QPrinter& Printer)> printerSetup;
  // Tells the desktop to show File as its wallpaper: empty, or why not. None: the
  // desktop of the session, through its own tool.
  std::function<QString(const QString& File, int Style)> setWallpaper;
};

class TThumbSizeForm;
class TCDForm;
class TThumbsCacheForm;
class THintForm;
class TShortcutForm;
enum class ThumbCleanupResult;

// The file name an exported thumbnail gets: "th_" + the picture's number padded to three
// digits + " " + the picture's file name without folder and extension + ".bmp".
QString ExportedThumbName(int Index, const QString& PictureFile);

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int WM_SPLASHPLAY = 1032;
  static constexpr int WM_CLOSESPLASH = 1029;
  static constexpr int WM_SHOWWELCOME = 1077;
  static constexpr int WM_RUNDEFERRED = 1088;
  static constexpr int WM_FREEAVITHREAD = 1235;
  // A line of the page's scroll bars, in pixels: a wheel notch scrolls a few of them.
  static constexpr int kPageLineStep = 20;

  // Runs FormCreate.
  explicit TMainForm(MainFormServices Services = {}, QWidget* Parent = nullptr);
  // Runs FormDestroy when it has not run yet.
  ~TMainForm() override;

  // --- program-wide settings made before any window exists, and undone at the end
  // Seeds the random numbers and keeps the decimal separator in force as the start-up
  // separator (the locale's, or '.'). Float formulas are written in single precision
  // where the window needs them; there is no control word to set.
  static void InitializeUnit();
  static void FinalizeUnit();
  static QChar StartupDecimalSeparator();

  // --- lifecycle (MainFormStartup.cpp)
  void FormActivate();
  void AppException(const ExceptionInfo& Info);
  qintptr WMShowWelcome();
  // The closing message of the CD start menu: the window closes the normal way (a close
  // while an album loads happens once its loader threads have stopped). Only the viewer
  // acts on it.
  void WMCloseViewer();

  // --- window arrangement (MainForm.cpp)
  void SetWorkAreaMaxInfo();
  void SetAspectMaxInfo(float Aspect);
  // The window's frame (caption, borders) as the window manager drew it; a change
  // recomputes the maximized bounds of a kept page aspect.
  void FrameMarginsChanged(const QMargins& Frame);
  void FormResize();
  // The loading progress panel, sized to its text, shown clear of the thumbnail column.
  void ShowProgressPanel();
  PageMeasures Measures() const;
  // The measures with the page a show's panel holds narrowed to ShowPage (empty: none).
  PageMeasures MeasuresFor(QSize ShowPage) const;
  int UsableWidth() const { return Measures().UsableWidth(); }
  int UsableHeight() const { return Measures().UsableHeight(); }
  int PageLeft() const { return Measures().PageLeft(); }
  // The client size with the room of the scroll bars that stand.
  QSize GetFullClientSize() const;
  // The page area and thumbnail column: the window less its menu and the scroll bars
  // that stand.
  QSize ClientSize() const;
  // The client area with the room of the scroll bars.
  QSize PageAreaSize() const;
  // Maximized by the window manager, or to the aspect-keeping bounds.
  bool WindowMaximized() const;

  // --- display and album settings (MainFormAlbumSettings.cpp)
  void ReadAlbumSettings(THashIniFile& Ini);
  void WriteAlbumSettings(THashIniFile& Ini) const;
  // Takes the background Tag into the page's holder; Display keeps what the album keeps.
  void SetBackgroundTexture(int Tag);
  AlbumSettings CaptureAlbumSettings() const;
  // A label's text colour, kept as the colour value it was given.
  static void SetTextColor(QWidget* Widget, TColor Colour);
  static TColor TextColor(const QWidget* Widget);

  // --- the album document (MainFormDocument.cpp)
  void OpenAlbum(const QString& FileName);
  // False when FileName is something else than an album: it is not replaced (said).
  bool SaveAlbumFile(const QString& FileName);
  void acSaveExecute();
  // A new album of Files (the choice made in the image file picker); none: no album stays.
  // The caller has asked about saving the open album (before the picker was shown).
  void CreateAlbumFromFiles(const QStringList& Files);
  // Appends the pictures and pages of the album FileName to the open one.
  void ImportAlbumFile(const QString& FileName);
  void SaveAlbumAs(const QString& FileName);
  void RelocatePicture(const QString& Target);
  // False (said) when the style could not be written or read.
  bool SaveStyleFile(const QString& FileName);
  bool OpenStyleFile(const QString& FileName);
  // The folder of a file with its trailing "/", as OpenPath keeps it; "" for a bare name.
  static QString FolderOf(const QString& FileName);

  // --- automatic layout (MainFormLayout.cpp)
  // Lays out one picture with a layout kind (0 best fit .. 7 given height, AutoLayout.h)
  // and stores the placement in it; nothing without an album or for an index outside it.
  // IsChange: the new placement marks the album changed.
  void AutoLayout(int Kind, int PictureIndex, bool IsChange = true);
  // Lays out the pictures of ThePage's slots that wait for their automatic layout.
  void LayOutWaitingPictures(const TPage& ThePage, bool IsChange);
  // The placement AutoLayout would store, without storing it; false where it lays out nothing.
  bool ComputePlacement(int Kind, int PictureIndex, LayoutPlacement& Placed);
  // The pages whose every picture holds the placement the album's automatic layout gives
  // them now (none moved by hand or by a layout file): after their title changes they are
  // laid out again, so that the title gets its room.
  std::vector<int> AutoLaidOutPages(int FirstPage, int LastPage);
  // A title edit notes those pages when it begins and marks them for the layout when it
  // ends, where their titles changed.
  void NoteAutoTitledPages(int FirstPage, int LastPage);
  void GiveTitlesTheirRoom();

  // --- slide shows (MainFormShow.cpp)
  // Starts a conducted show, full screen or windowed, at StartPage (0-based, clamped into
  // the album), with the pages' own show times, transitions and music; Rehearsing plays
  // every change as a left-to-right wipe. Nothing without an album holding pictures.
  void StartConductedShow(bool FullScreen, int StartPage = 0, bool Rehearsing = false);
  // Ends the auto show, or the conducted show with the window put back as it was.
  void acStopSlideShowExecute();
  // The player operations (the player bar's messages run them).
  void PauseSlideShow();
  void ResumeSlideShow();
  void RewindSlideShow();
  void FastForwardPages();
  void FastBackwardPages();
  const SlideShowState& ShowState() const;
  // The switches of music and page transitions: values in Settings (PlayBackground,
  // Transitions) that these set, their menu checks only showing them. Nothing reads the
  // checks back.
  void SetPlayMusic(bool On);
  void SetImageTransitions(bool On);
  bool PlayMusicOn() const { return Settings.PlayBackground; }
  bool ImageTransitionsOn() const { return Settings.Transitions; }
  // The info messages' switch, a value in Settings (ShowMessageBoxes) like the two above; a
  // show holds it off while it runs.
  void SetInfoMessages(bool On);
  // --- the export commands (MainFormExports.cpp), each handed over to Exports()
  // Writes the pages of Job with Settings behind a progress window with Cancel. False when
  // nothing was written: the user declined or cancelled, or it failed (said); the web
  // album that was there stays whole then.
  bool WriteWebAlbum(const TWebAlbumSettings& Settings, const WebAlbumJob& Job);
  // The current page as a web page in the temp folder, opened in the user's browser.
  void acPreviewWebPageExecute();
  // The web album wizard.
  void acSaveasWebPageExecute();

  // The exports of the album, which draw page scenes from it and never the window; the
  // export commands hand over to it.
  ExportController& Exports();

  // The window's printer, kept for the run; the set-up dialog changes it.
  QPrinter& Printer();
  // Prints the page shown (Count 1), or the next 2 or 4 pages on one sheet, after the
  // preview; true when a sheet was printed.
  bool PrintPages(int Count);
  // Prints the selected picture's file at the chosen width; true when printed.
  bool PrintSelectedPicture();
  // Makes the selected picture the desktop's wallpaper; true when the desktop took it.
  bool MakeSelectedWallpaper();

  // --- services
  Dialogs& GetDialogs() const { return *dialogs_; }
  ActionTable& Actions() const { return *actions_; }
  // The menu item of that object name; an unknown name throws EAssertionFailed.
  QAction* MenuItem(const QString& Name) const;
  // The hint window that shows a picture's size while it is resized (MainFormHelp.cpp).
  THintForm& HintForm();
  // The keyboard shortcut list, filled with the keys of the enabled commands.
  void FillShortcutList();

 protected:
  bool event(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  // Every window shown is kept inside the work area.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  using SlotControl = PageControls::SlotControl;
  // Paints the page background; reads the state below.
  class PageClient;
  // The tests look at the window's state through it.
  friend struct MainFormProbe;
  // Editing the page by hand (MainFormPageEdit.cpp).
  friend class PageEditor;
  std::unique_ptr<PageEditor> pageEdit_;

  // ================================================================= state
  // --- the album thumbnail store of the whole run, handed to every album's list; declared
  // first, so that it outlives them
  AlbumThumbStore ThumbStore;
  // --- the clean-up after a load, ageing the store on its worker
  BackgroundThumbCleanup autoCleanup_;
  // --- the open album document
  AlbumDocument Document;

  // --- "Duzev.Ini", and the preferences in force while the program runs: the commands of
  // the Options menu change them here, and their menu checks only show them. Transitions
  // and PlayBackground are the live switches of page transitions and music. OpenPath
  // keeps its trailing "/", ThumbPath none (empty: thumbnails live in the run's TempFolder).
  DuzevSettings Settings;

  // --- display settings: the page style, one value. The controls and menus show it;
  // every command that changes the style changes it here first.
  DisplaySettings Display;

  // --- album settings. The window's bounds and the transition time are shown by the
  // window and its controls, which CaptureAlbumSettings reads; the rest is held here, the
  // thumbnail column, its side and the size-and-move lock among them, whose menu checks only
  // show them (ThumbSize, FixedWidth and FixedHeight follow the screen until an album says
  // otherwise).
  AlbumSettings Album;

  // ================================================================= controls
  PageControls Page;

  // --- lifecycle (MainFormStartup.cpp)
  void FormCreate();
  void FormShow();
  // The start is done (the album's first page shown, or no album to open): the splash,
  // which waited so as not to slow it, may play, once the window has painted what it shows
  // (AfterPaint) or at once.
  void SplashMayPlay(bool AfterPaint);
  void AppActivate();
  bool FormCloseQuery();
  void FormClose();
  void FormDestroy();
  void acExitExecute();

  // --- window arrangement (MainForm.cpp)
  void RelayoutAfterResize();
  void ArrangeStrip();
  void PlaceProgressPanel();
  void LockUpdates();
  void UnlockUpdates();
  QString GetCaptionText() const;
  int PageWidth() const;
  int PageHeight() const;
  // The bounds of the window's normal (not maximized) position.
  QRect NormalBounds() const;

  // --- page geometry (MainFormGeometry.cpp)
  void WireGeometryActions();
  void acThumbsLeftExecute();
  void Scaled2Click() { SwitchUnitSystem(true); }
  void Fixed2Click() { SwitchUnitSystem(false); }
  void SwitchUnitSystem(bool ToScaled);
  // "Scale with Window Size" or "Fixed Sizes" checked as the album's flag says.
  void ShowUnitSystem();
  // The scroll ranges for the page of the selected picture; the end of every page show.
  void UpdateScrollRanges();
  // What the scroll ranges of page PageIndex are computed from, with the window laid out
  // by Measures.
  ScrollRangeInput ScrollInput(const PageMeasures& Measures, int PageIndex) const;
  // The measures of the window as a capture for the printer lays it out: the thumbnail
  // column's scroll bar hidden and its room given to the page, the page's own bars
  // standing as that wider page needs them (the selected picture's page).
  PageMeasures CaptureMeasures() const;
  // The bars for the ranges kept, on the client area as it is now; true when a bar came
  // or went, which changes the client size.
  bool ApplyScrollBars();
  // The page's bars may stand: not while a slide show hides them, nor on the light table.
  bool ScrollBarsShown() const;
  // Moves the page to the scroll positions Position: every control on the page moves by
  // the change, nothing is decoded again; the thumbnail column and the window's own
  // controls stay.
  void ScrollPageTo(QPoint Position);
  // No scrolling: both ranges and positions 0, the page back at its origin.
  void ResetPageScroll();
  // The page number at the right edge of the page area as it is seen.
  void PlacePageNumber();
  // The thumbnail column, the page-turn buttons and the bars in front of the page.
  void RaiseWindowControls();
  // The shadow frames tile the background from the window's tiling origin.
  void AlignShadowTextures();
  // The window's own controls, which stand where the window puts them whatever the scroll.
  bool ScrollsWithPage(const QWidget* Control) const;
  // Size the window so that the page area gets Value pixels.
  void SetPageClientWidth(int Value);
  void SetPageClientHeight(int Value);
  // The page size dialog ("Duzev Page Size"): the values it starts with, and what its OK
  // does with the values left in it. False, with nothing changed, for a width or height
  // below 1.
  PageSizeValues PageSizeDialogValues() const;
  bool ApplyPageSize(const PageSizeValues& Values);
  // Shows the current page again after its placements changed, the thumbnail column
  // arranged again first.
  void ShowPageAgain();

  // --- Duzev.Ini (MainFormSettings.cpp)
  QString SettingsFileName() const;
  void ReadSettingsFile();
  // Writes the file; a failure is shown as a message and returns false.
  bool WriteSettingsFile();
  DuzevSettings CaptureSettings() const;
  // The bounds and maximized state the window had when the program last ended.
  void RestoreWindowPlacement();
  void ApplySettings(const DuzevSettings& Values);
  void Showinfomessages1Click();
  void ShowEditorDialog1Click();
  bool InfoMessagesShown() const;
  // The menu checks of the preferences Settings holds (paths, info messages, the editor
  // dialog, the screensaver), set from their values: the checks only show them.
  void ShowSettingChecks();
  // The View and Layout checks of the album's switches Album holds (the thumbnail column,
  // its side, size and move locked), set from their values.
  void ShowAlbumChecks();
  // The View checks of the full screen and the hidden menu and caption bar.
  void ShowWindowChecks();

  // --- display and album settings (MainFormAlbumSettings.cpp)
  void ReadDisplaySettings(const THashIniFile& Ini, const QString& BaseFolder);
  void WriteDisplaySettings(THashIniFile& Ini, const QString& BaseFolder) const;
  void ResetDisplayDefaults();
  void ResetAlbumDefaults();
  DisplaySettings CaptureDisplaySettings() const;
  void ApplyDisplaySettings(const DisplaySettings& Values);
  AlbumContext MakeAlbumContext() const;

  // --- the album document (MainFormDocument.cpp)
  // False when no album was opened: the file is missing or is no album (both said).
  bool ReadAlbumFile(const QString& FileName);
  bool AskToSave();
  // Sender: false when the window closes and has asked about saving already.
  void acCloseFileExecute(bool AskFirst = true);
  void acRelativePathsExecute();
  void acAbsolutePathsExecute();
  void AddRecentFile(const QString& Name);
  void UpdateRecentMenu();
  void RecentFileClick(int Slot);
  // The album chosen in the open dialog or the recent list: opened, unless it is the open,
  // unmodified album, which is only shown in the album view.
  void OpenChosenAlbum(const QString& FileName);
  void WireDocumentActions();
  void acSaveAsExecute();
  void acImportAlbumExecute();
  void acRelocateExecute();
  void acSaveStyleExecute();
  void acOpenStyleExecute();
  // The list of a new or opened album, wired to this window.
  void MakePicturelist();
  void FirstPageReady(int Count);
  void ShowLightTableFirst(int Count);
  // After a change: the caption, title and thumbnail column again, the thumbnail of
  // Index selected and in view, and with ShowPage its page shown.
  void RefreshPageView(int Index, bool ShowPage);
  // Shows the page of picture Index.
  void ShowPageOf(int Index);
  // True when the album's loader threads ran: they are asked to stop, Handler runs again
  // once they have, and the caller returns at once.
  bool DeferWhileLoading(std::function<void()> Handler);
  qintptr WMRunDeferred();
  void ShowFirstPage(int Count);
  void ArrangeAll(int Count);
  void LoadFinished();
  void HidePageControls();
  // Frees the album with the controls that show it.
  void FreeAlbum();
  // The thumbnail column of the album view, set up and arranged for every picture.
  void ArrangeThumbColumn();

  // --- automatic layout (MainFormLayout.cpp)
  LayoutSettings CurrentLayoutSettings() const;
  // The per-page items in a "Do Auto Layout for this Page" submenu of the Layout menu and
  // the all-pages actions in a "Do Auto Layout for all Pages" one, with their commands.
  void CreateLayoutMenus();
  void WireLayoutActions();
  // The per-page commands: the page of the first selected picture.
  void BestFit1Click();
  void FullPageImage2Click();
  void MaximizeImage1Click();
  void MaximizedImageWidth1Click();
  void MaximizedImageHeight1Click();
  void OriginalSizeClick();
  // "Given Image Height" and "Given Image Width", told apart by Sender.
  void FixedHeight1Click(QAction* Sender);
  // The eight all-pages actions, told apart by Sender.
  void acBestFitAllExecute(QAction* Sender);
  void LayoutThisPage(int Kind);
  void LayoutAllPages(int Kind);
  // Asks for the given width (or height) in TSizeForm beside the cursor; none when
  // cancelled.
  std::optional<int> AskGivenSize(bool Height);
  // Keeps a given width (or height) for the layouts that use it; a value below 1 is
  // refused, one beyond a 16-bit number held to it.
  void SetGivenSize(bool Height, int Value);
  // Shows the page of PictureIndex again, its placements changed.
  void ShowPageAgain(int PictureIndex);
  std::shared_ptr<QFontMetricsTextMetrics> layoutMetrics_;

  // --- the page shown (MainFormPage.cpp)
  void WirePageActions();
  // OnThumbClick in the album view.
  void ThumbClick(ThumbState* Sender, PageShowOptions Options = {});
  // The one way a page is shown: the page of Sender's picture (nullptr: of the first
  // selected one), composed again only when the page changed, picture 0 was asked for,
  // or Options.Force is set.
  void acShowImageExecute(ThumbState* Sender, PageShowOptions Options = {});
  // Places and fills the slots of a page from its scene, which it returns; leaves their
  // visibility alone.
  PageScene ComposePage(const TPage& ThePage, bool LayoutIsChange = true);
  // The scene of page PageIndex at the window's screen and at PageSize, empty: the window's
  // page size.
  PageScene ShownPageScene(int PageIndex, QSize PageSize = {}, std::span<const ScenePlacement> Placed = {}) const;
  // The same, its pictures that wait for their automatic layout laid out first: what the
  // page shows and the exports draw of it, whole at the page's size. LayoutIsChange: those
  // layouts mark the album changed.
  PageScene LaidOutPageScene(int PageIndex, bool LayoutIsChange = true, QSize PageSize = {});
  // Where the scene's (0, 0) stands in the client area: the page's left edge, scrolled.
  QPoint SceneOrigin() const;
  // Slot Slot (0..3) of the scene the window shows, following every drag; null when the
  // slot holds no picture. Its Box is in the page's coordinates (SceneOrigin).
  const SceneSlot* ShownSlot(int Slot) const;
  // The shown slot of picture Index; null when the page shown does not hold it in a slot.
  const SceneSlot* ShownSlotOf(int Index) const;
  // The title's bounds in the client area: the shown scene's title centred over the page
  // as it is now (a frame being dragged changes the page before its scene is made again).
  QRect TitleBounds() const;
  // The title and its shadow take their bounds (TitleBounds).
  void PlaceTitle();
  // A label takes a text of the scene: its font, alignment, wrapping, words and bounds.
  void ApplySceneText(QLabel* Label, const SceneText& Text);
  // The controls of slot Slot take the scene's slot (the picture is rendered apart).
  void ApplySceneSlot(int Slot, const SceneSlot& Scene);
  // Places one picture's slot again after its placement changed.
  void ApplyPlacement(int PictureIndex);
  void RenderSlot(int Slot, TPictureObject& Picture, QSize Box);
  // Starts on worker threads the renders of a page's pictures that are not kept yet, so
  // that RenderSlot finds them done or running.
  void StartSlotRenders(const std::vector<std::pair<TPictureObject*, QSize>>& Slots);
  // Rendered pictures by everything that changes their pixels; emptied with the album.
  RenderCache Renders;
  ParallelRenders RendersRunning;
  // The page a page change will most likely show next, painted and enlarged for the zoom
  // fade ahead, while the page before it stands.
  PagePreparations PagesAhead;
  // Begins preparing the page after PageIndex in the direction of the change from
  // OldPage, when its change may play a zoom fade; one whose pictures the loader has not
  // brought yet waits for them (PrepareWaitingPage).
  void PrepareNextPage(int PageIndex, int OldPage);
  // The next change may animate: transitions are on, the album view stands on screen and
  // no show turns the pages.
  bool NextChangeMayAnimate() const;
  // Prepares the page after the one waiting (Shown.AheadWaiting) while it is still the one
  // shown: once the pictures it waited for have come, or when transitions come on.
  void PrepareWaitingPage();
  // What preparing PageIndex ahead reads, copied out of the window and the album now.
  PagePreparationJob PreparationJob(int PageIndex);
  // The page number's label's bounds (client coordinates) for a number of Size.
  QRect PageNumberBounds(QSize Size) const;
  // The page area in client coordinates: the page's left edge, the usable size.
  QRect PageArea() const;
  // The page area as painted now into OldPageBitmap (ToOld) or NewPageBitmap; returns
  // the 32-bit picture it was taken from.
  const QImage& TakePageSnapshot(bool ToOld);
  // The screen width that bounds a page change's zoom fade.
  int TransitionScreenWidth() const;
  void ShowSlot(int Slot, const TPictureObject& P);
  void HideSlot(int Slot);
  // The page-turn buttons of a page: none past either end or while pages turn by themselves.
  void ShowPageTurnButtons(const TPage& ThePage);
  // Fills the slots of the page shown whose pictures have been loaded since it was shown.
  void FillWaitingSlots();
  void acPicturesExecute(int Count);
  void acRefreshPageExecute();
  // PlainStretch and Resamp act for exactly one selected picture, SmoothStretch and
  // BoxResampling for the first of any selection.
  void StretchOptionClick(const QString& Name, bool SingleSelection);
  int ScreenScaled(int N) const;
  int RenderMode() const;
  struct PageShowState {
    float FontScale = 1.0f;
    uint32_t PageShownAt = 0;
    int PageIndex = -1;
    // The slots of the page shown that hold their pictures; fewer than the page has
    // while the album is still loading.
    int SlotsFilled = 0;
    // The stretch option in force when the page was last rendered.
    int RenderMode = 2;
    // A slide show playing, a rehearsal of one: pages then change with their own
    // transitions.
    bool ShowPlaying = false;
    bool Rehearsing = false;
    // The conductor is open: no album-wide transitions while it shows pages.
    bool Conducting = false;
    uint32_t TransitionStartedAt = 0;
    // The size of the page shown in a conducted show's panel (ShowPageSize); empty outside
    // a show.
    QSize ShowPage;
    // The scene the page's controls were last given: where its title, page number and
    // texts stand and in which fonts, for whatever places, edits or checks them later.
    PageScene Scene;
    // The page shown was taken painted ahead (PagesAhead): its renders, and a zoom fade's
    // enlargement of it, came from the worker.
    bool TakenAhead = false;
    // The page shown whose next page is to be prepared once the loader has brought that
    // page's pictures, and the page the change came from (Page -1: none waits).
    struct {
      int Page = -1, From = -1;
    } AheadWaiting;
  };
  PageShowState Shown;
  // --- views, navigation and window toggles (MainFormViews.cpp)
  void WireViewActions();
  CaptionState CurrentCaptionState() const;
  void acLightTableExecute();
  void acSequenceExecute();
  // Shows the page of the selected picture.
  void ShowCurrentPage();
  void SelectAlone(int Index);
  void SelectAndShowPicture(int Index, PageShowOptions Options = {});
  // The list's clicks on a thumbnail and on a page label of the thumbnail column.
  void ThumbColumnClick();
  void PageLabelClick();
  void ScrollThumbInView(int Index);
  QRect ThumbBounds(int Index) const;
  void BringToFront();
  void StepPicture(bool Forward);
  void acNextPictureExecute();
  void acPreviousPictureExecute();
  void GoToPicture(int Index);
  void acFirstPictureExecute();
  void acLastPictureExecute();
  std::vector<int> PagePictureCounts() const;
  void TurnPage(bool Forward);
  void acNextExecute();
  void acPreviousExecute();
  void BitBtn1_OldClick();
  void BitBtn2_OldClick();
  void StepRow(bool Down);
  void acDownExecute();
  void acUpExecute();
  void MovePicture(bool Up);
  void acMoveUpExecute();
  void acMoveDownExecute();
  void acFullScreenExecute();
  // Esc in the album view: leaves whatever mode the window is in.
  void acQuitSequenceExecute();
  // How Esc ends the size/move editing of a visible stretch handle; unset, the handle is
  // taken off its controls and hidden.
  std::function<void()> stretchHandleExit_;
  // The two layout submenus, shown in the album view only.
  void ShowLayoutMenus(bool Shown);
  // Runs Change (menu or caption bar shown or hidden) and keeps the page area's height.
  void KeepClientHeight(const std::function<void()>& Change);
  void acHideMenuExecute();
  void acHideCaptionBarExecute();
  // A wheel turn over the client area (not passed on by the thumbnail column): scrolls the
  // page where a bar stands. False when nothing took it.
  bool FormMouseWheel(const QWheelEvent& Event);
  // The window's placement before full screen.
  struct SavedPlacement {
    QRect Normal;
    bool Maximized = false;
  };
  SavedPlacement savedPlacement_;
  // A running auto show ends through its own command, which is a toggle.
  void StopAutoShow();

  // --- music list, album-wide transitions and the conductor (MainFormConductor.cpp)
  friend class MainConductorHost;
  void WireConductorActions();
  void acMusicListExecute();
  void acSetTransitionsExecute();
  void acConductorExecute();
  // The music list dialog filled from List, proposing the 1-based page ProposedPage; on OK
  // the album's list and the music folder are the dialog's. True on OK.
  bool RunMusicListDialog(const TMusicList& List, int ProposedPage);
  std::unique_ptr<MusicPlayer> NewMusicPlayer() const;
  // The window's music player (the shows' and the conductor's), made on first use.
  MusicPlayer& MediaPlayer() { return Music(); }
  // --- slide shows (MainFormShow.cpp)
  std::unique_ptr<SlideShowParts> show_;
  void WireShowActions();
  void acAutoTurnExecute();
  void AutoShowOff();
  void Timer1Timer();
  void Timer2Timer();
  void acWindowSlideShowExecute();
  void acFullSlideShowExecute();
  void acShowPlayerExecute();
  void acPlayExecute();
  void ShowStepHook(bool& Abort);
  // Run by the page display whenever it has shown a page in full.
  void PageShownInFull(const TPage& ThePage, bool ShowPlaying);
  void PageChangeMusic(int PageIndex, bool ShowPlaying);
  void StartMusicFade(int Milliseconds);
  // Ends a fade under way and puts the volume back to the level before it.
  void EndMusicFade();
  void OpenAndPlayMusic();
  // After the show's music started: without a sound output, the user is told so, once a
  // run; the show goes on, its music running silently.
  void TellIfMusicSilent();
  // The one notice a run gives about missing sound (no output, no mixer device).
  void TellNoSound(const QString& Text);
  void StopAndCloseMusic(bool ClearName);
  // The two preference switches of the shows, as menu commands: each turns its value
  // over (the item's own toggle of its check is only mirrored over again).
  void PlayMusic1Click();
  void ImageTransitions1Click();
  // The pictures' size hints: off while a show plays, so none pops up over it.
  bool PictureHintsShown() const;
  void ShowPictureHints();
  MusicPlayer& Music();
  void BindMasterVolume();
  // Starts the renders of the pages after PageIndex that have none under way.
  void RenderPagesAhead(int PageIndex);
  // Puts the renders ahead of the pages up to PageIndex into the render cache.
  void CollectRendersAhead(int PageIndex);
  void DropRendersAhead();
  void WindPages(bool Forward);
  std::vector<int> PageShowTimes() const;
  bool ShowHostsPage() const;
  // A conducted show has the page surface in its panel: the page fits inside it.
  bool ShowFitsPage() const;
  // The size page PageIndex is shown at; in a show's panel, the page the panel holds
  // narrowed until the page's contents, measured in page widths, fit inside the panel.
  // Its pictures still to be laid out are laid out first, on the page the panel holds.
  // The show's page display and the renders ahead of it both size the page with it.
  QSize ShowPageSize(int PageIndex, bool LayoutIsChange = true);
  // The far right and bottom edges of the contents of ThePage laid out on a page of
  // PageSize: pictures with their frames and bevels, descriptions with their text.
  QSize ShowPageExtent(const TPage& ThePage, QSize PageSize) const;

  // --- the video export (MainFormExports.cpp)
  void WireAviActions();
  void acWriteAviExecute();
  // The end of an export posted to the window: its thread freed.
  qintptr WMFreeAviThread(qintptr Serial);
  // Drops a running export without a word (the window closes).
  void StopAviExport();

  // --- the full-screen picture view and the pop-up menus (MainFormMenus.cpp)
  void WireMenuActions();
  void acViewImageExecute();
  // The double click of a thumbnail, on the light table and in the thumbnail column.
  std::function<void(int Index)> ViewImageOnDblClick();
  // A double click on a picture of the page views that picture.
  void ImageDblClick(QWidget* Image);
  int RunFullScreenView(TPicturelist& List, int Index);
  // Every action's Enabled flag kept, then all disabled without shortcuts; and back.
  void SuspendActions();
  void RestoreActions();
  void CreatePopupMenus();
  void HideEditingMenuItems();
  // Pops Menu up for the picture Tag (nothing for a control that shows none).
  void PopupFor(QMenu* Menu, int Tag, QPoint GlobalPos);
  // The picture a pop-up menu was opened on; nil when it is no longer in the album.
  TPictureObject* PopupPicture(const QMenu* Menu) const;
  void PopupMenu1Popup();
  void PopupMenu3Popup();
  void AlignmentClick(uint8_t Alignment);
  // The picture menu (single thumbnails, the album view's selection, the page's pictures),
  // the light table's menu for a selection of several, and the descriptions' menu.
  QMenu* PopupMenu1 = nullptr;
  QMenu* PopupMenu6 = nullptr;
  QMenu* PopupMenu3 = nullptr;
  QAction* LeftJustify1 = nullptr;
  QAction* RightJustify1 = nullptr;
  QAction* Center1 = nullptr;

  // --- titles, descriptions, copyright lines and the page style (MainFormStyle.cpp)
  void WireStyleActions();
  // The in-place editor over the page: its text goes into Target as it is typed.
  void StartEditing(EditTarget Target, const QFont& Font, Qt::Alignment Alignment, const QString& Text,
                    const QRect& Bounds);
  void acTitleExecute();
  void acThisPageTitleExecute();
  void acEditDescriptionExecute();
  void Memo2Change();
  void acDoneEditingExecute();
  void acEraseDescriptionExecute();
  void acEraseAllDescriptionsExecute();
  void acTextShadowExecute();
  // The copyright dialog for the selection, or for every picture with AllPictures.
  void acCopyRightExecute(bool AllPictures);
  // The copyright label of the slot that shows picture Index, when one does.
  void ShowCopyrightOf(int Index);
  // The title (Title) or description font dialog.
  void acFontExecute(bool Title);
  void BevelClick(BevelChoice Choice);
  // The menus' check marks as the page style and the album's stretch option say.
  void ShowStyleChecks();
  // Sets the album's stretch option to the one named; true when it changed.
  bool SetStretchOption(const QString& Name);
  // The page laid out again after its texts or fonts changed.
  void RelayoutPage();
  // A click on the title or a description label (or their shadows) edits it in place.
  bool TextLabelClicked(QObject* Label);
  struct InPlaceEditing {
    EditTarget Target = EditTarget::None;
    QLabel* EditedLabel = nullptr;
    bool TextEdited = false;
    // Title edits: the pages laid out automatically when the edit began, with their titles.
    std::vector<std::pair<int, QString>> AutoTitledPages;
  };
  InPlaceEditing InPlace;
  QPlainTextEdit* Memo2 = nullptr;   // the in-place editor
  QMenu* PopupMenu5 = nullptr;       // the in-place editor's menu
  // --- the web album and printing (MainFormExports.cpp)
  void WireWebActions();
  void WirePrintActions();
  void PrintSetup1Click();
  // Runs a modal option window of the window's commands (services_.runModal, else exec).
  int RunModal(QDialog& Dialog);

  // --- this run of the program
  struct RunState {
    bool ViewerMode = false;
    bool FirstActivation = true;
    bool ShowPageOnEntry = false;
    // The splash window, while it is there; told once that the start is done.
    QPointer<QObject> Splash;
    bool SplashTold = false;
    bool SplashAfterPaint = false;  // told once the window has painted
    // The user closed the window: a splash that goes afterwards brings no welcome.
    bool Closed = false;
    // The screen saver is switched as the settings say once the window has painted: the
    // desktop's answer can take a while, and the first page need not wait for it. Any
    // switch before then takes its place.
    bool ScreenSaverAfterPaint = false;
    QString HelpFile;
    // The window's bounds when no album and no stored bounds size it.
    QRect DefaultWindowBounds;
    QString TempFolder;  // with a trailing "/"
    QString RelocateFolder;
    // A CD album's read-only "Thumbs" folder, for this run only: never saved with the
    // settings, packed into or deleted from.
    QString CDThumbPath;
    // The notice that music plays into silence (no sound output) is given once a run.
    bool NoSoundTold = false;
  };
  RunState Run;

  // --- the window's screen-dependent sizes and maximized bounds
  struct WindowArrangement {
    double ScreenScale = 1.0;
    int ScrollBarWidth = 17;
    int NonClientHeight = 0;
    QRect MaxInfo;  // the maximized bounds handed to the window manager
    bool ArrangingWindow = false;
    bool ForceRearrange = false;
    // The View menu's window switches; their checks only show them (ShowWindowChecks).
    bool FullScreen = false;
    bool MenuHidden = false;
    bool CaptionBarHidden = false;
    // The page's scroll bars: their Visible property (cleared while a slide show hides
    // them), their ranges and positions.
    bool ScrollBarsVisible = true;
    ScrollRanges ScrollRange;
    QPoint ScrollPosition;
    // The bars that stand now; their room is not part of the client size.
    bool HorzBarShown = false;
    bool VertBarShown = false;
    // Set while the page is moved, so that the bars' own change signals do not move it twice.
    bool Scrolling = false;
  };
  WindowArrangement Arrangement;

  // --- building and helpers
  void CreateControls();
  void CreateMenus();
  void WireActions();
  // The commands that open the option dialogs (MainFormDialogs.cpp) and the pickers
  // (MainFormPickers.cpp).
  void WireDialogActions();
  void WirePickerActions();
  void WireWebWizardAction();
  void WireCdWizardAction();
  void acMakeCDExecute();
  // Tests drive the CD wizard through this instead of its modal loop.
  std::function<void(TCDForm&)> cdWizardHook_;
  TViewForm& ViewForm();  // the preview window
  void acOpenFileExecute();
  // The image file picker, made on first use and owned as a child window (MainFormPickers.cpp).
  TForm2* imagePicker_ = nullptr;
  TForm2& ImagePicker();
  void RunImagePicker();
  // The colours, thumbnail highlight, frame and wallpaper commands (MainFormDialogs.cpp).
  void WireColourDialogs();
  void acColorsExecute();
  void acThumbsHighlightExecute();
  void FrameOptions1Click();
  void acWallpaperExecute();
  void FillSlotControls();
  void DisableScr1Click();
  void ApplyAlbumSettings(const AlbumSettings& Values);
  void ArrangeWindowForAlbum(const AlbumSettings& Values);
  void OpenAlbumThumbCache();
  void CloseAlbumThumbCache();
  void SwitchScreenSaver(bool Active);
  // The album's thumbnail folder: ThumbPath, else the temp folder.
  QString ListThumbFolder() const;
  void NoteFrame();
  QMargins CurrentFrame() const;
  // Shown as a normal window: its frame is the one the maximized bounds are made with.
  bool FrameIsNormal() const;
  // Moves (and, when larger, shrinks) a normal window so that it lies inside the work
  // area with its frame; one not framed yet is given the main window's frame.
  void KeepWindowInWorkArea(QWidget* Window);
  void PlaceShownWindow(QWidget* Window);
  void CentreWindow(QWidget* Window, const QRect& Anchor);
  // Another window of the program shown over the page takes the overlap marks away.
  void ClearOverlapMarksUnder(QWidget* Window);

  // --- picture editing commands (MainFormEditing.cpp)
 public:
  // The editor kept for a file's extension: the program (possibly empty), "NotRegistered"
  // for an extension no reader takes.
  QString GetEditorFor(const QString& FileName) const;
  void SetEditorFor(const QString& FileName, const QString& Program);

 private:
  void WireEditingActions();
  TPictureObject* SelectedPicture() const;
  void acAddPicturesExecute();
  // Remove (DeleteFiles false) and Delete Image File share one sequence.
  void RemoveSelected(bool DeleteFiles);
  void acReplaceExecute();
  void TurnSelected(uint8_t Operation);
  void acSharpenExecute(bool Sharper);
  void acSharpenAllExecute(bool Sharper);
  void acSendToEditorExecute();
  // At each activation: the pictures handed to an editor whose files changed since they
  // were last looked at are read again (a file gone shows the missing-picture cross).
  void TakeBackFromEditor();
  // Reads the picture's file again: thumbnail, size, the box's height for the new shape.
  void ReloadPicture(TPictureObject& Picture);
  void acSaveAsBmpExecute();
  void acClipBoardExecute();
  void acCopyFilesToClipboardExecute();
  // Shows the change of picture Index: the light table arranged from it, or its page
  // composed again.
  void ShowChangedPicture(int Index);
  struct FileStamp {
    QString FileName;
    qint64 Size = -1;
    qint64 ModifiedMs = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp StampOf(const QString& FileName);
  struct EditingState {
    int NewSizeUnit = 1;  // pixels
    int AddedCount = 0;
    QString ReplaceFolder;
    // The files handed to an editor in this run, as they were last seen.
    std::vector<FileStamp> AtEditor;
    // Thumbnails of turned pictures being made off the GUI thread, looked at by ThumbPoll.
    std::vector<std::pair<TPictureObject*, std::shared_ptr<ThumbJob>>> TurnedThumbs;
    QTimer* ThumbPoll = nullptr;
  };
  // Puts the turned thumbnails that are made in their pictures.
  void TakeTurnedThumbs();
  EditingState Editing;
  // The image file picker's "Create New Duzev", which adding runs without an album.
  std::function<void()> createAlbum_;

  MainFormServices services_;
  std::unique_ptr<ScreenInfo> ownScreen_;
  std::unique_ptr<Shell> ownShell_;
  std::unique_ptr<ScreenSaverSwitch> ownScreenSaver_;
  Dialogs* dialogs_ = nullptr;
  ScreenInfo* screen_ = nullptr;
  Shell* shell_ = nullptr;
  ScreenSaverSwitch* screenSaver_ = nullptr;
  AppFolders folders_;
  // Made on first use; it reads Document, Album and Display, declared before it.
  std::unique_ptr<ExportController> exports_;

  // The Help menu (MainFormHelp.cpp).
  void WireHelpActions();
  void acShowShortCutsExecute();
  QString HelpFile() const;
  TShortcutForm& ShortcutForm();
  THintForm* hintForm_ = nullptr;

  // The thumbnail cache commands (MainFormThumbCache.cpp).
  void WireThumbCacheActions();
  ThumbCleanupResult acCleanupThumbsExecute(bool ByUser);
  // The clean-up after every load: the store is aged off the GUI thread, then compacted
  // here when that dropped records.
  void StartAutoCleanup();
  void FinishAutoCleanup();
  ThumbCleanupHooks CleanupHooks();
  void acThumbCacheExecute();
  void acThumbSizeExecute();
  void acRefreshThumbsExecute();
  void acRefreshThumbExecute();
  void acThumbNailsExecute();
  // The window, or its normal position when maximized or full screen, widened by Delta
  // pixels on the thumbnail column's side; then arranged for it.
  void ResizeForThumbColumn(int Delta);
  void acExportThumbsExecute();
  void RenumberAlbumThumbs(const std::vector<int>& OldToNew);
  QString ChooseThumbFolder(const QString& Caption, const QString& Text);
  // The store size in MB above which a clean-up by the user drops thumbnails: the cache
  // size chosen, as every load's end sets it.
  qint64 CleanupLimit = 64;
  // Tests answer the folder browser and the two dialogs here instead of showing them.
  std::function<QString(const QString& Caption, const QString& Text)> chooseThumbFolder_;
  std::function<void(TThumbsCacheForm&)> thumbsCacheDialogHook_;
  std::function<void(TThumbSizeForm&)> thumbSizeDialogHook_;

  ActionTable* actions_ = nullptr;
  QList<QAction*> menuItems_;
  QMenu* recentMenu_ = nullptr;
  bool destroyed_ = false;
  // Set while settings read from a file are put into the menus and controls.
  bool applyingSettings_ = false;
  int updateLocks_ = 0;
  QSize rememberedUsable_{0, 0};
  // Shows the page again once a size dragged by the user has settled.
  QTimer resizeSettle_;
  // The thumbnail column is arranged at the first notice of a load's progress and then at
  // most once in each of this timer's rounds, not at every notice: each arrangement walks the
  // whole column, and a large album's hundreds of notices held the window for many seconds.
  QTimer loadArrange_;
  bool loadArrangeDue_ = false;
  // Every size the program gives its own window goes through here (At: moved there too),
  // so that the end of a move or resize tells the user's sizes from the program's.
  void SetWindowBounds(std::optional<QPoint> At, QSize Size);
  QSize programSize_;
  // The start and, debounced, the end of a user's move or resize, as a window manager's
  // size-move loop would report them.
  void WMEnterSizeMove(QSize Before);
  void WMExitSizeMove();
  bool SizeMoveTracked() const;
  QSize sizeMoveStart_;
  QSize correctedFrom_;
  bool inSizeMove_ = false;
  QTimer sizeMoveSettle_;
  QMargins frame_;  // the normal window's frame, once the window manager has drawn it
  // Bounds with the frame given before the frame was known (the default window of the
  // start): the window takes them once the window manager has drawn its frame.
  QRect boundsAwaitingFrame_;
};

}  // namespace velmora
