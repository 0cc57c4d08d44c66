// How the main window starts and ends: creation, first showing and activation (the
// command line), the application's activation and exception handlers, closing and
// destruction.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <chrono>

#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "album/ThumbImage.h"
#include "foundations/BitmapContainer.h"
#include "foundations/PictureControls.h"
#include "foundations/FileRoutines.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/PictureFormats.h"
#include "foundations/ThumbFile.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainFormShow.h"
#include "mainwindow/CommandLine.h"
#include "export/CdFolder.h"
#include "export/WebAlbumWriter.h"
#include "mainwindow/MainForm.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FormatSettings.h"
#include "platform/Messages.h"
#include "platform/ScreenInfo.h"
#include "platform/ScreenSaver.h"

namespace velmora {

namespace {

QChar gStartupSeparator = '.';

}  // namespace

const char* const kSupportAddress = "support@velmora.example";

// ---------------------------------------------------------------- unit start-up

void TMainForm::InitializeUnit() {
  const auto now = std::chrono::system_clock::now().time_since_epoch().count();
  DefaultRng().Seed(uint64_t(now) ^ (uint64_t(SteadyClock().Now()) << 32));
  // Numbers are written with the user's decimal separator, as the album files expect;
  // only "." and "," can be read back by every program of the suite.
  const QString point = QLocale::system().decimalPoint();
  const QChar separator = point == "," ? QChar(',') : QChar('.');
  SetDecimalSeparator(separator);
  gStartupSeparator = separator;
}

void TMainForm::FinalizeUnit() { SetDecimalSeparator(gStartupSeparator); }

QChar TMainForm::StartupDecimalSeparator() { return gStartupSeparator; }

// ---------------------------------------------------------------- creation

void TMainForm::FormCreate() {
  SetWorkAreaMaxInfo();
  Album.Web.PageAlignment = 2;
  Album.Web.Turnbuttons = 4;
  Page.Label1->clear();
  Display.TitleShaded = Display.DescriptionShaded = Display.BevelBackground = true;
  SetCDAlbumMode(false);
  if (Application* app = Application::Instance()) app->OnException = [this](const ExceptionInfo& info) { AppException(info); };
  Album.ThumbsRight = false;
  Album.Web.DefaultBg = true;
  Settings.ThumbsCacheSize = 64;
  rememberedUsable_ = QSize(0, 0);

  FillSlotControls();
  for (SlotControl& s : Page.SlotControls) s.Bevel->SetBevelColor(Display.WindowColor);

  Page.OldPageBitmap = std::make_unique<TBitmap>();
  Page.NewPageBitmap = std::make_unique<TBitmap>();
  Page.SlotControls[0].Image->setGeometry(0, 0, 0, 0);

  Document.Picturelist.reset();
  Document.AlbumFile.clear();
  Run.RelocateFolder.clear();
  Display.CustomBackground.clear();
  Settings.PicturePath.clear();

  const bool viewer = services_.configuration == WindowConfiguration::Viewer;
  Run.TempFolder = MakeProcessTempFolder(folders_.TempRoot, viewer ? QStringLiteral("RerovidEvev") : QStringLiteral("RorizIdor"));
  // What web album writings and CD builds of a killed run left goes now; the viewer
  // writes none and leaves them to the generator.
  if (!viewer) {
    RemoveDeadWebWritings(WritingRecordFolder(folders_.Settings));
    RemoveDeadCdWritings(WritingRecordFolder(folders_.Settings));
  }

  Document.LightTableView = false;
  Document.Modified = false;
  Run.FirstActivation = true;
  MenuItem("SaveasWebpage1")->setEnabled(false);

  // The process's current folder is left alone: relative names are resolved where they
  // are used.
  Settings.OpenPath.clear();
  Settings.EditorExtensions = PictureExtensions();
  Settings.EditorPrograms = QStringList();
  for (qsizetype i = 0; i < Settings.EditorExtensions.size(); ++i) Settings.EditorPrograms << QString();

  Album.AlbumTransitions = TTransitionSet::Range(trTopBottom, trSpotFade);
  Album.ThumbHighlight = 0x4EFE68;

  ReadSettingsFile();
  Run.ScreenSaverAfterPaint = true;

  Page.SlotControls[0].Bevel->SetBevelColor(Display.WindowColor);
  Page.BorderBevel->SetBevelColor(Display.WindowColor);
  Page.Label1->move(Page.Label1->x(), 10);
  Page.Label3->move(Page.Label3->x(), 5);
  for (QLabel* label : {Page.TitleShadowLabel, Page.SlotControls[0].DShadowLabel})
    SetTextColor(label, DarkerColor(Display.WindowColor));

  // Shortcuts: the keys set in code, then the table every category gives them back from.
  ActionTable& actions = *actions_;
  actions.SetCodeShortcuts();
  actions.SaveShortcuts();
  for (ActionCategory c : {ActionCategory::Command, ActionCategory::CommandViewer, ActionCategory::Sequence,
                           ActionCategory::SequenceViewer})
    actions.EnableCategory(c);
  actions.DisableCategory(ActionCategory::Edit);
  for (const char* name : {"acAutoTurn", "acLightTable", "acSequence"}) actions.Disable(actions[name]);
  // The window starts in the album view: the light table's keys (Esc, the arrows) would
  // otherwise meet the album view's on one key, and Qt runs neither. The slide show's
  // actions exist only while a show runs.
  actions.DisableCategory(ActionCategory::Lighttable);
  actions.DisableCategory(ActionCategory::SlideShow);
  actions.SetCategoryVisible(ActionCategory::SlideShow, false);
  // What RestoreActions gives back before anything suspended them: the state above.
  actions.SaveEnabledFlags();

  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) AppActivate();
  });

  Arrangement.ScrollBarWidth = screen_->ScrollBarWidth();
  Arrangement.NonClientHeight = (frameGeometry().height() - geometry().height()) +
                    (menuBar()->isHidden() ? 0 : menuBar()->sizeHint().height());

  const QSize screen = screen_->ScreenSize();
  Album.ThumbSize = ThumbSizeForScreen(screen.width());
  Arrangement.ScreenScale = ScreenScaleFor(screen.width());
  Album.FixedHeight = 480;
  Album.FixedWidth = 640;
  SetLoadingScreenHeight(screen.height());

  if (viewer) {
    // The viewer unpacks no thumbnail cache and keeps its licence item. It writes nothing
    // under the user's configuration, not even the open dialog's memory of folders: that
    // lasts the run, in its temp folder.
    Run.ViewerMode = true;
    if (!Run.TempFolder.isEmpty()) KeepToolkitMemoryIn(Run.TempFolder);
    actions.ViewerProgram();
    actions.SaveEnabledFlags();
    HideEditingMenuItems();
  } else {
    OpenAlbumThumbCache();
    MenuItem("L1")->setVisible(false);
    MenuItem("L1")->setEnabled(false);
  }

  ResetDisplayDefaults();
  ResetAlbumDefaults();
  Run.DefaultWindowBounds = geometry();
  if (!viewer) RestoreWindowPlacement();

  Album.KeepAspect = true;
  Album.PageAspect = 4.0f / 3.0f;
  setWindowTitle(GetCaptionText());
}

// The packed album thumbnail cache replaces a stale store beside it. A store newer than
// the packed file was kept because packing failed, or its run was killed: it holds what
// the index names, and is used as it is. A packed file that cannot be read leaves an empty
// store and a notice: the next exit packs a sound one.
void TMainForm::OpenAlbumThumbCache() {
  if (Settings.ThumbPath.isEmpty()) return;
  const QString packed = Settings.ThumbPath + "/Album20.jtf", unpacked = AlbumThumbStore::StoreName(Settings.ThumbPath);
  if (!QFileInfo(packed).isFile()) return;
  ThumbStore.Close();
  const QFileInfo kept(unpacked);
  if (kept.isFile() && kept.lastModified() > QFileInfo(packed).lastModified()) {
    if (ThumbStore.Open(Settings.ThumbPath, CDAlbumMode())) return;
  }
  // Another run of the program has the store open: it packs it at its exit, and removing
  // it here would take its thumbnails from under it. This run reads it meanwhile.
  if (kept.isFile() && TThumbFile::HeldForWriting(unpacked)) {
    ThumbStore.Open(Settings.ThumbPath, true);
    return;
  }
  QFile::remove(unpacked);
  TThumbFile* store = ThumbStore.Open(Settings.ThumbPath, CDAlbumMode());
  if (!store) return;
  try {
    store->LoadCompressed(packed);
  } catch (const Exception& e) {
    dialogs_->MessageDlg("The thumbnail cache " + packed + " could not be read (" + e.Message() +
                             "). The thumbnails will be made again.",
                         mtWarning, mbOK);
  }
}

// Packs the store of the thumbnail folder for the next run. The store's own file is
// removed only once the packed file is written; when packing fails, the older packed file
// goes instead, so that the store is what the next start uses. A CD's store is never
// written to.
void TMainForm::CloseAlbumThumbCache() {
  const QString unpacked = AlbumThumbStore::StoreName(Settings.ThumbPath), packedName = Settings.ThumbPath + "/Album20.jtf";
  TThumbFile* store = ThumbStore.File();
  if (!Settings.ThumbPath.isEmpty() && store && !store->ReadOnly() && store->FileName() == unpacked) {
    bool packed = false;
    try {
      store->SaveCompressed(packedName);
      packed = true;
    } catch (const Exception&) {
      if (QFileInfo(packedName).isFile()) QFile::remove(packedName);
    }
    ThumbStore.Close();
    if (packed) QFile::remove(unpacked);
  }
  ThumbStore.Close();
}

void TMainForm::SwitchScreenSaver(bool Active) {
  Run.ScreenSaverAfterPaint = false;
  screenSaver_->SetActive(Active);
}

QString TMainForm::ListThumbFolder() const {
  if (CDAlbumMode() && !Run.CDThumbPath.isEmpty()) return Run.CDThumbPath;
  // The default folder under the user's cache is made on first use; a folder the user
  // chose is never made, and while it is missing the temp folder stands in.
  if (!Settings.ThumbPath.isEmpty() && Settings.ThumbPath == folders_.Cache) QDir().mkpath(Settings.ThumbPath);
  return QFileInfo(Settings.ThumbPath).isDir() ? Settings.ThumbPath : WithoutSlash(Run.TempFolder);
}

// ---------------------------------------------------------------- first showing

void TMainForm::FormShow() {
  if (!Run.FirstActivation || services_.configuration == WindowConfiguration::Viewer) return;
  Run.Splash = services_.splashWindow;
  if (Run.Splash) PostMessage(Run.Splash, WM_CLOSESPLASH, 0, 0);
  if (Settings.AlbumVersion != kCurrentAlbumVersion) {
    // The splash stays on top of every window while it plays: the welcome comes once it
    // has gone, not under it.
    if (Run.Splash)
      connect(Run.Splash, &QObject::destroyed, this, [this] { PostMessage(this, WM_SHOWWELCOME, 0, 0); });
    else
      PostMessage(this, WM_SHOWWELCOME, 0, 0);
  }
  Settings.QueryCleanup = false;
}

void TMainForm::SplashMayPlay(bool AfterPaint) {
  if (Run.SplashTold) return;
  Run.SplashTold = true;
  if (AfterPaint) {
    // Told when the window's next update has painted (event()).
    Run.SplashAfterPaint = true;
    update();
    return;
  }
  // The splash deletes itself once it has played.
  if (Run.Splash) PostMessage(Run.Splash, WM_SPLASHPLAY, 0, 0);
}

qintptr TMainForm::WMShowWelcome() {
  actions_->RestoreActions();
  // Closed while the splash still played: the program is on its way out.
  if (Run.Closed) return 1;
  if (Settings.AlbumVersion != kCurrentAlbumVersion && services_.showWelcome) services_.showWelcome();
  return 1;
}

void TMainForm::FormActivate() {
  if (!Run.FirstActivation) return;
  unsetCursor();
  Run.FirstActivation = false;
  Run.HelpFile = folders_.Program + "Duzev.chm";

  const QStringList parameters =
      services_.parameters ? *services_.parameters : QCoreApplication::arguments().mid(1);
  const CommandLineRequest request = ParseCommandLine(parameters, Run.ViewerMode);
  if (!request.HasParameters) {
    SplashMayPlay(false);
    return;
  }
  Run.ShowPageOnEntry = true;
  if (request.ViewerMode) {
    Run.ViewerMode = true;
    if (request.CDMode) {
      Run.CDThumbPath = folders_.Program + "Thumbs";
      SetCDAlbumMode(true);
    }
    Run.HelpFile = folders_.Program + "Trellan.chm";
  }
  if (request.FileName.isEmpty()) {
    SplashMayPlay(false);
    return;
  }
  const QString current = services_.currentFolder.isEmpty() ? QDir::currentPath() : services_.currentFolder;
  const QString name = ResolveAlbumName(request.FileName, folders_.Program, current);
  Settings.OpenPath = FolderOf(name);
  ProcessMessages();
  OpenAlbum(name);
  // An album that is loading tells the splash once its first page is shown or its loading
  // has ended.
  if (!Document.Picturelist || Document.Picturelist->GetIdle()) SplashMayPlay(true);
}

// ---------------------------------------------------------------- activation

void TMainForm::AppActivate() {
  if (QWidget* modal = QApplication::activeModalWidget()) {
    modal->raise();
    modal->activateWindow();
  }
  // Pictures handed to an external editor come back as their files now are.
  if (services_.configuration != WindowConfiguration::Viewer) TakeBackFromEditor();
}

// ---------------------------------------------------------------- closing

void TMainForm::acExitExecute() { close(); }

bool TMainForm::FormCloseQuery() {
  if (DeferWhileLoading([this] { acExitExecute(); })) return false;
  if (services_.splashThreadRunning && services_.splashThreadRunning()) return false;
  return AskToSave();
}

void TMainForm::WMCloseViewer() {
  if (services_.configuration == WindowConfiguration::Viewer) close();
}

void TMainForm::HideEditingMenuItems() {
  // The automatic layouts of this page and of all pages are the two submenus of the
  // Layout menu; the layout type, the frame options and the bevel choices change the
  // album's look as much, and go with them.
  static const char* const kEditingItems[] = {
      "Storefilenameswith1", "Title2", "Fonts1", "PrintSetup1", "Print1", "DoAutoLayoutforallPagesMenu",
      "DoAutoLayoutforthisPageMenu", "Content1", "Export1", "Showinfomessages1", "Advanced1", "Style1",
      "TextAlignment1", "LayoutTypeMenu", "FrameOptions1", "Lowered", "Raised", "NoBevel"};
  // Menus of later work may not exist yet: hide what there is.
  for (const char* name : kEditingItems) {
    for (QAction* item : menuItems_)
      if (item->objectName() == QLatin1String(name)) item->setVisible(false);
    for (QMenu* menu : findChildren<QMenu*>(QLatin1String(name))) menu->menuAction()->setVisible(false);
  }
}

void TMainForm::FormClose() { acCloseFileExecute(false); }

void TMainForm::FormDestroy() {
  if (destroyed_) return;
  // A show under way ends first: the master volume goes back to its level.
  if (show_) {
    if (show_->State.ShowActive) acStopSlideShowExecute();
    EndMusicFade();
  }
  destroyed_ = true;
  StopAviExport();
  FreeAlbum();
  Album.MusicList.reset();
  Page.OldPageBitmap.reset();
  Page.NewPageBitmap.reset();
  if (!Run.ViewerMode) WriteSettingsFile();
  CloseAlbumThumbCache();
  SwitchScreenSaver(true);
  Settings.EditorExtensions.clear();
  Settings.EditorPrograms.clear();
  if (!Run.TempFolder.isEmpty()) DeleteDirectory(WithoutSlash(Run.TempFolder));
  SetDecimalSeparator(StartupDecimalSeparator());
  if (Application* app = Application::Instance()) app->OnException = nullptr;
}

// ---------------------------------------------------------------- exceptions

void TMainForm::AppException(const ExceptionInfo& Info) {
  dialogs_->MessageDlg("Something unexpected happened. The error description is:  " + Info.Message, mtError, mbOK);
  if (!Info.Fatal) return;
  dialogs_->MessageDlg(
      QStringLiteral("To be on the safe side and to avoid repeated errors, the application will be terminated. If "
                     "you can reproduce this error scenario reliably, you can help by sending a report to ") +
          kSupportAddress + ".",
      mtError, mbOK);
  close();
}

}  // namespace velmora
