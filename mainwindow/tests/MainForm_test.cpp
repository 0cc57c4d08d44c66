#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QStandardPaths>
#include <QLineEdit>
#include <QTableWidget>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "album/Picturelist.h"
#include "export/CdFolder.h"
#include <QDirIterator>
#include "foundations/BitmapContainer.h"
#include "foundations/FastInifile.h"
#include "foundations/PictureControls.h"
#include "foundations/ThumbFile.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MainFormShow.h"
#include "mainwindow/WelcomeU.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Messages.h"
#include "platform/ScreenInfo.h"
#include "platform/ScreenSaver.h"
#include "platform/Shell.h"
#include "platform/Thread.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"
#include "pickers/Folderlist.h"

namespace velmora {
// The window keeps its state to itself; the tests read and set it here.
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  // An auto show under way, as far as the page display is concerned.
  static void SetAutoShow(TMainForm& Form, bool On) { Form.show_->State.AutoShow = On; }
  static AlbumThumbStore& ThumbStore(TMainForm& Form) { return Form.ThumbStore; }
  static DuzevSettings& Settings(TMainForm& Form) { return Form.Settings; }
  static DisplaySettings& Display(TMainForm& Form) { return Form.Display; }
  static AlbumSettings& Album(TMainForm& Form) { return Form.Album; }
  static PageControls& Page(TMainForm& Form) { return Form.Page; }
  static const TMainForm::RunState& Run(const TMainForm& Form) { return Form.Run; }
  static const TMainForm::WindowArrangement& Arrangement(const TMainForm& Form) { return Form.Arrangement; }
  static PageSizeValues PageSizeDialogValues(const TMainForm& Form) { return Form.PageSizeDialogValues(); }
  static bool ApplyPageSize(TMainForm& Form, const PageSizeValues& Values) { return Form.ApplyPageSize(Values); }
  static void UpdateScrollRanges(TMainForm& Form) { Form.UpdateScrollRanges(); }
  static void ShowPageAgain(TMainForm& Form) { Form.ShowPageAgain(); }
  static QString ThumbFolder(const TMainForm& Form) { return Form.ListThumbFolder(); }
  static bool ShowActive(const TMainForm& Form) { return Form.show_ && Form.show_->State.ShowActive; }
  static void ResetAlbumDefaults(TMainForm& Form) { Form.ResetAlbumDefaults(); }
};
}  // namespace velmora

using namespace velmora;
using velmora::test::FakeDialogs;
using velmora::test::TempFolder;
using velmora::test::PumpUntil;

namespace {

void Pump() { PumpUntil([] { return false; }, 50); }

// A sandbox for one or more runs of the window: program, settings, documents and temp
// folders, a 1280 x 1024 screen, recorded dialogs, screen saver and shell.
class Window : public ::testing::Test {
 protected:
  TempFolder temp;
  FakeDialogs dialogs;
  FixedScreenInfo screen{QSize(1280, 1024), QRect(0, 0, 1280, 994), 17, 96};
  RecordingScreenSaver saver;
  RecordingShell shell;
  AppFolders folders;
  int welcomes = 0;
  QObject* splash = nullptr;  // the splash window the program block made, if any

  void SetUp() override { folders = test::SandboxFolders(temp); }
  void TearDown() override {
    SetCDAlbumMode(false);
    SetDecimalSeparator('.');
  }

  // The program starts in currentFolder (the sandbox when empty).
  std::unique_ptr<TMainForm> Make(const QStringList& parameters = {}, const QString& currentFolder = {},
                                  WindowConfiguration configuration = WindowConfiguration::Generator) {
    MainFormServices s;
    s.configuration = configuration;
    s.dialogs = &dialogs;
    s.screen = &screen;
    s.folders = folders;
    s.shell = &shell;
    s.screenSaver = &saver;
    s.parameters = parameters;
    s.currentFolder = currentFolder.isEmpty() ? temp.Path() : currentFolder;
    s.showWelcome = [this] { ++welcomes; };
    s.splashWindow = splash;
    return std::make_unique<TMainForm>(std::move(s));
  }

  // Start, first showing and activation, close and end, as a user's run.
  void Run(const QStringList& parameters = {}) {
    auto window = Make(parameters);
    window->show();
    ASSERT_TRUE(PumpUntil([&] { return !MainFormProbe::Run(*window).FirstActivation; }));
    Pump();
    window->close();
  }

  QString IniFile() const { return folders.Settings + "/Duzev.Ini"; }

  // The settings file with the sandbox's folders written as <bin> and <Docs>.
  QByteArray IniText() const {
    QByteArray text = test::ReadAll(IniFile());
    text.replace(temp.File("bin").toUtf8(), "<bin>");
    text.replace(temp.File("Docs").toUtf8(), "<Docs>");
    return text.replace("\r\n", "\n");
  }

  // The settings text without the window's placement, which depends on how the window was
  // framed (TheWindowStartsAsTheLastRunLeftIt checks it).
  static QByteArray WithoutPlacement(const QByteArray& text) {
    QList<QByteArray> kept;
    for (const QByteArray& line : text.split('\n'))
      if (!line.startsWith("Main")) kept << line;
    return kept.join('\n').replace("[Dimensions]\n\n", "");
  }

  void WriteIni(const QByteArray& text) {
    QDir().mkpath(folders.Settings);
    test::WriteAll(IniFile(), text);
  }

  // An album of Count pictures that do not exist (quick to load, each a missing-picture
  // cross); the question about the first missing file is answered "No to all".
  QString MissingPicturesAlbum(int count) {
    QByteArray text = "[Pictures]\r\nNumber=" + QByteArray::number(count) + "\r\n";
    for (int n = 1; n <= count; ++n) text += "File" + QByteArray::number(n) + "=*rel*gone" + QByteArray::number(n) + ".jpg\r\n";
    text += "[Pages]\r\nPageCount=1\r\nPicCount0=" + QByteArray::number(count) + "\r\n";
    const QString path = temp.File("album.alb");
    test::WriteAll(path, text);
    dialogs.Answer(mrNoToAll);
    return path;
  }
};

}  // namespace

TEST_F(Window, AFirstRunWelcomesAndWritesTheSettingsFile) {
  Run();
  EXPECT_EQ(welcomes, 1);
  EXPECT_EQ(saver.Calls, (std::vector<bool>{false, true}));
  QByteArray colours;
  const char* const values[] = {"00404000", "00006200", "00565656", "00D3D3D3", "00D2FBF4", "00D0F7FD",
                                "00F3F3F3", "006C6C00"};
  for (int i = 0; i < 16; ++i) {
    const QByteArray letter(1, char('A' + i));
    colours += "Color" + letter + "=Color" + letter + "=" + (i < 8 ? values[i] : "00FFFFFF") + "\n";
  }
  EXPECT_EQ(WithoutPlacement(IniText()),
            "[General]\nAlbumVersion=20\n\n"
            "[Files]\nOpenPath=\nPicturePath=\nThumbPath=\nCDFolder=<Docs>\nAVIFolder=<Docs>\nMusicFolder=<Docs>\n"
            "DefaultPictureFolder=<Docs>\nDefaultAlbumFolder=<Docs>\nLayoutFolder=<Docs>\n"
            "StyleFolder=<bin>/AlbumStyles\nTextureFolder=<bin>/Textures\nWebPath=\n\n"
            "[Preferences]\nQueryCleanup=0\n\n"
            "[RecentFiles]\nFile1=\nFile2=\nFile3=\nFile4=\nFile5=\nFile6=\nFile7=\nFile8=\n\n"
            "[CustomColors]\n" +
                colours +
                "\n[CDAlbum]\nAuthor=Favorite User\n\n");

  // The second run finds version 20: no welcome, and the file stays as it was.
  const QByteArray first = test::ReadAll(IniFile());
  Run();
  EXPECT_EQ(welcomes, 1);
  EXPECT_EQ(test::ReadAll(IniFile()), first);
}

// The splash stays above every window while it plays; a welcome shown meanwhile stood
// under it.
TEST_F(Window, AFirstStartWelcomesOnceTheSplashHasGone) {
  auto* stand = new QObject;  // the splash window, gone when it is deleted
  splash = stand;
  auto window = Make();
  window->show();
  ASSERT_TRUE(PumpUntil([&] { return !MainFormProbe::Run(*window).FirstActivation; }));
  Pump();
  EXPECT_EQ(welcomes, 0) << "no welcome while the splash is up";
  delete stand;
  splash = nullptr;
  EXPECT_TRUE(PumpUntil([&] { return welcomes == 1; }));
  Pump();
  EXPECT_EQ(welcomes, 1);
  window->close();
}

// A window closed while the splash still plays: the splash going afterwards brings no
// welcome over a program on its way out.
TEST_F(Window, AWindowClosedWhileTheSplashPlaysWelcomesNobody) {
  auto* stand = new QObject;
  splash = stand;
  auto window = Make();
  window->show();
  ASSERT_TRUE(PumpUntil([&] { return !MainFormProbe::Run(*window).FirstActivation; }));
  Pump();
  ASSERT_TRUE(window->close());
  delete stand;
  splash = nullptr;
  Pump();
  EXPECT_EQ(welcomes, 0);
}

// The window's size and maximized state are kept between runs.
TEST_F(Window, TheWindowStartsAsTheLastRunLeftIt) {
  QRect left, byDefault;
  {
    auto window = Make();
    byDefault = window->geometry();
    window->show();
    ASSERT_TRUE(PumpUntil([&] { return !MainFormProbe::Run(*window).FirstActivation; }));
    window->setGeometry(210, 150, 820, 610);
    Pump();
    // Where the window settled (a kept page aspect corrects a size the user made).
    left = window->geometry();
    window->close();
  }
  ASSERT_NE(left, byDefault);
  {
    auto window = Make();
    EXPECT_EQ(window->geometry(), left);
    window->show();
    window->showMaximized();
    ASSERT_TRUE(PumpUntil([&] { return window->isMaximized(); }));
    Pump();
    window->close();
  }
  auto window = Make();
  window->show();
  ASSERT_TRUE(PumpUntil([&] { return window->isMaximized(); }));
  Pump();
  // Restored, it goes to its normal bounds of the last run.
  EXPECT_EQ(window->normalGeometry(), left);
  window->close();
}

TEST_F(Window, ViewerModeLeavesTheSettingsFileAlone) {
  WriteIni("[General]\r\nAlbumVersion=20\r\n[Files]\r\nOpenPath=/nowhere\r\n[Unknown]\r\nKey=kept\r\n");
  const QByteArray before = test::ReadAll(IniFile());
  dialogs.Answer(mrOk);  // "File not found"
  Run({"missing.alb", "/v"});
  EXPECT_EQ(dialogs.MessageTexts(), QStringList{"File not found"});
  EXPECT_EQ(test::ReadAll(IniFile()), before);
}

TEST_F(Window, TheCommandLineOpensTheAlbumInTheAskedMode) {
  auto window = Make({"x.alb", "/c"});
  dialogs.Answer(mrOk);  // "File not found": x.alb is in neither the current nor the program folder
  window->FormActivate();
  EXPECT_TRUE(MainFormProbe::Run(*window).ViewerMode);
  EXPECT_EQ(MainFormProbe::Document(*window).AlbumFile, temp.File("x.alb"));
  EXPECT_EQ(MainFormProbe::Run(*window).HelpFile, temp.File("bin/Trellan.chm"));
  EXPECT_TRUE(CDAlbumMode());
  EXPECT_EQ(MainFormProbe::Run(*window).CDThumbPath, temp.File("bin/Thumbs"));
}

TEST_F(Window, ACDAlbumTakesItsThumbnailsFromTheCDAndWritesNothing) {
  QDir().mkpath(temp.File("Thumbs"));
  const QString album = MissingPicturesAlbum(3);
  test::WriteAll(album, "[General]\r\nIsCDAlbum=1\r\n" + test::ReadAll(album));
  auto window = Make({album, "/c"});
  window->show();
  ASSERT_TRUE(PumpUntil([&] {
    return MainFormProbe::Document(*window).Picturelist && MainFormProbe::Document(*window).Picturelist->GetIdle();
  }));
  EXPECT_TRUE(MainFormProbe::Run(*window).ViewerMode);
  EXPECT_TRUE(CDAlbumMode());
  EXPECT_EQ(MainFormProbe::Run(*window).CDThumbPath, temp.File("Thumbs"));
  EXPECT_EQ(MainFormProbe::Document(*window).AlbumFile, album);
  EXPECT_EQ(MainFormProbe::Document(*window).AlbumName, "album");
  EXPECT_EQ(MainFormProbe::Settings(*window).OpenPath, temp.Path() + "/");
  EXPECT_EQ(MainFormProbe::Document(*window).Picturelist->Count(), 3);
  EXPECT_EQ(window->windowTitle(), "Velmora: Showing album");
  EXPECT_TRUE(window->Actions().KeyConflicts().isEmpty()) << window->Actions().KeyConflicts().join("; ").toStdString();
  window->close();
  window.reset();
  // Viewer mode writes no settings; CD mode writes nothing into the CD's thumbnails.
  EXPECT_FALSE(QFile::exists(IniFile()));
  EXPECT_TRUE(QDir(temp.File("Thumbs")).isEmpty());
}

TEST_F(Window, TheStartStateHoldsEveryKeyOnce) {
  auto window = Make();
  EXPECT_TRUE(window->Actions().KeyConflicts().isEmpty()) << window->Actions().KeyConflicts().join("; ").toStdString();
  EXPECT_TRUE(window->Actions()["acExit"]->isEnabled());
  EXPECT_FALSE(window->Actions()["acDoneEditing"]->isEnabled());
  EXPECT_FALSE(window->Actions()["acLightTable"]->isEnabled());
  window->WMShowWelcome();
  EXPECT_TRUE(window->Actions().KeyConflicts().isEmpty());
  EXPECT_TRUE(window->Actions()["acExit"]->isEnabled());
  EXPECT_EQ(MainFormProbe::Album(*window).ThumbSize, 100);
  EXPECT_EQ(window->windowTitle().left(29), "Velmora: Duzev View  Page Siz");
}

// A packed thumbnail cache of Count thumbnails in Thumbs, made through a store at Maker.
static void WritePackedCache(const QString& Maker, const QString& Thumbs, int Count) {
  TThumbFile store(Maker, false);
  for (int i = 0; i < Count; ++i) {
    TBitmap bitmap(test::MakePicture(40, 30, i));
    store.AddThumb(&bitmap);
  }
  store.SaveCompressed(Thumbs + "/Album20.jtf");
}

TEST_F(Window, ThePackedCacheReplacesAStaleStoreAtStart) {
  const QString thumbs = temp.File("thumbs");
  QDir().mkpath(thumbs);
  WritePackedCache(temp.File("maker.tfl"), thumbs, 2);
  test::WriteAll(thumbs + "/Album20.tfl", "stale");
  WriteIni("[General]\r\nAlbumVersion=20\r\n[Files]\r\nThumbPath=" + thumbs.toUtf8() + "\r\n");
  auto window = Make();
  ASSERT_NE(MainFormProbe::ThumbStore(*window).File(), nullptr);
  EXPECT_EQ(MainFormProbe::ThumbStore(*window).File()->Count(), 2);
  window.reset();
  EXPECT_FALSE(QFile::exists(thumbs + "/Album20.tfl"));
  EXPECT_TRUE(QFile::exists(thumbs + "/Album20.jtf"));
}

TEST_F(Window, ADamagedPackedCacheGivesAnEmptyStoreAndANotice) {
  const QString thumbs = temp.File("thumbs");
  QDir().mkpath(thumbs);
  test::WriteAll(thumbs + "/Album20.jtf", QByteArray(300, 'x'));
  WriteIni("[General]\r\nAlbumVersion=20\r\n[Files]\r\nThumbPath=" + thumbs.toUtf8() + "\r\n");
  dialogs.Answer(mrOk);
  auto window = Make();
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("The thumbnail cache " + thumbs + "/Album20.jtf could not be read"));
  ASSERT_NE(MainFormProbe::ThumbStore(*window).File(), nullptr);
  EXPECT_EQ(MainFormProbe::ThumbStore(*window).File()->Count(), 0);
}

TEST_F(Window, TheStoreIsKeptWhenItCannotBePacked) {
  const QString thumbs = temp.File("thumbs");
  QDir().mkpath(thumbs + "/Album20.jtf");  // a folder where the packed file would go
  WriteIni("[General]\r\nAlbumVersion=20\r\n[Files]\r\nThumbPath=" + thumbs.toUtf8() + "\r\n");
  auto window = Make();
  {
    TPicturelist opener;
    opener.SetThumbStore(&MainFormProbe::ThumbStore(*window));
    opener.SetThumbFolder(thumbs);
    TBitmap bitmap(test::MakePicture(40, 30));
    ASSERT_NE(opener.GetThumbFile(), nullptr);
    opener.GetThumbFile()->AddThumb(&bitmap);
  }
  window.reset();
  EXPECT_TRUE(QFile::exists(thumbs + "/Album20.tfl"));
  EXPECT_NO_THROW(TThumbFile(thumbs + "/Album20.tfl", false));  // closed with the window
}

// Opened in the generator, a CD album reads its thumbnails from the CD's "Thumbs"; the
// user's thumbnail folder stays the one saved, and the CD's files are left as they were.
TEST_F(Window, ACDAlbumsThumbsFolderIsNeverSavedPackedOrDeleted) {
  const QString thumbs = temp.File("thumbs"), cd = temp.File("cd");
  QDir().mkpath(thumbs);
  const QString album = test::MakeAlbum(cd, {"x.alb", 2});
  test::WriteAll(album, "[General]\r\nIsCDAlbum=1\r\n" + test::ReadAll(album));
  QDir().mkpath(cd + "/Thumbs");
  {
    TThumbFile store(cd + "/Thumbs/Album20.tfl", false);
    TBitmap bitmap(test::MakePicture(133, 100));
    store.AddThumbWithInfo(&bitmap, 320, 240, 100);
  }
  test::WriteAll(cd + "/Thumbs/Thumbs20.dat", "[Images\\]\r\npic1.jpg=0\r\n");
  const QByteArray store = test::ReadAll(cd + "/Thumbs/Album20.tfl");
  WriteIni("[General]\r\nAlbumVersion=20\r\n[Files]\r\nThumbPath=" + thumbs.toUtf8() + "\r\n");

  auto window = Make({album});
  window->show();
  ASSERT_TRUE(PumpUntil([&] { return MainFormProbe::Document(*window).Picturelist && MainFormProbe::Document(*window).Picturelist->GetIdle(); }));
  EXPECT_FALSE(MainFormProbe::Run(*window).ViewerMode);
  EXPECT_TRUE(CDAlbumMode());
  EXPECT_EQ(MainFormProbe::Settings(*window).ThumbPath, thumbs);
  ASSERT_NE(MainFormProbe::ThumbStore(*window).File(), nullptr);
  EXPECT_EQ(MainFormProbe::ThumbStore(*window).File()->FileName(), cd + "/Thumbs/Album20.tfl");
  EXPECT_TRUE(MainFormProbe::Document(*window).Picturelist->GetPicture(0)->Thumb.Stored());
  window->close();
  window.reset();

  THashIniFile saved(IniFile());
  EXPECT_EQ(saved.ReadString("Files", "ThumbPath", "?"), thumbs);
  EXPECT_EQ(QDir(cd + "/Thumbs").entryList(QDir::Files), (QStringList{"Album20.tfl", "Thumbs20.dat"}));
  EXPECT_EQ(test::ReadAll(cd + "/Thumbs/Album20.tfl"), store);
}

// A store kept beside an older packed cache (its packing failed, or its run was killed)
// holds what the index names: the next start uses it as it is.
TEST_F(Window, AStoreNewerThanThePackedCacheIsUsedAsItIs) {
  const QString thumbs = temp.File("thumbs");
  QDir().mkpath(thumbs);
  {
    TThumbFile store(thumbs + "/Album20.tfl", false);
    for (int i = 0; i < 2; ++i) {
      TBitmap bitmap(test::MakePicture(40, 30, i));
      store.AddThumb(&bitmap);
    }
    store.SaveCompressed(thumbs + "/Album20.jtf");
    TBitmap third(test::MakePicture(40, 30, 2));
    store.AddThumb(&third);
  }
  QFile jtf(thumbs + "/Album20.jtf");
  ASSERT_TRUE(jtf.open(QIODevice::ReadWrite));
  jtf.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
  jtf.close();
  WriteIni("[General]\r\nAlbumVersion=20\r\n[Files]\r\nThumbPath=" + thumbs.toUtf8() + "\r\n");
  auto window = Make();
  ASSERT_NE(MainFormProbe::ThumbStore(*window).File(), nullptr);
  EXPECT_EQ(MainFormProbe::ThumbStore(*window).File()->Count(), 3);
}

// A store another run of the program holds is that run's: a second start reads it and
// neither removes it nor replaces it by the packed file, whichever is newer.
TEST_F(Window, AStoreAnotherRunHoldsIsReadNotReplaced) {
  for (const int packedAge : {-60, 60}) {
    SCOPED_TRACE(packedAge < 0 ? "packed file older" : "packed file newer");
    TempFolder folder;
    const QString thumbs = folder.File("thumbs");
    QDir().mkpath(thumbs);
    WritePackedCache(folder.File("maker.tfl"), thumbs, 1);
    QFile jtf(thumbs + "/Album20.jtf");
    ASSERT_TRUE(jtf.open(QIODevice::ReadWrite));
    jtf.setFileTime(QDateTime::currentDateTime().addSecs(packedAge), QFileDevice::FileModificationTime);
    jtf.close();
    TThumbFile otherRun(thumbs + "/Album20.tfl", false);
    for (int i = 0; i < 3; ++i) {
      TBitmap bitmap(test::MakePicture(40, 30, i));
      otherRun.AddThumb(&bitmap);
    }
    otherRun.Flush();
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(thumbs + "/Album20.tfl").constData(), &before), 0);
    WriteIni("[General]\r\nAlbumVersion=20\r\n[Files]\r\nThumbPath=" + thumbs.toUtf8() + "\r\n");
    auto window = Make();
    ASSERT_NE(MainFormProbe::ThumbStore(*window).File(), nullptr);
    EXPECT_TRUE(MainFormProbe::ThumbStore(*window).File()->ReadOnly());
    EXPECT_EQ(MainFormProbe::ThumbStore(*window).File()->Count(), 3);
    window.reset();
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(thumbs + "/Album20.tfl").constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(otherRun.Count(), 3);
  }
}

// When the store cannot be packed at exit, the older packed file goes, so that the next
// start does not replace the store by it.
TEST_F(Window, AFailedPackRemovesTheStalePackedCache) {
  const QString thumbs = temp.File("thumbs");
  QDir().mkpath(thumbs);
  WritePackedCache(temp.File("maker.tfl"), thumbs, 1);
  WriteIni("[General]\r\nAlbumVersion=20\r\n[Files]\r\nThumbPath=" + thumbs.toUtf8() + "\r\n");
  auto window = Make();
  ASSERT_NE(MainFormProbe::ThumbStore(*window).File(), nullptr);
  ASSERT_EQ(MainFormProbe::ThumbStore(*window).File()->Count(), 1);
  {
    // The record's header damaged on disk: packing cannot read it.
    QFile damage(thumbs + "/Album20.tfl");
    ASSERT_TRUE(damage.open(QIODevice::ReadWrite));
    damage.seek(24 + 16);
    damage.write(QByteArray(4, '\x7f'));
  }
  window.reset();
  EXPECT_FALSE(QFile::exists(thumbs + "/Album20.jtf"));
  EXPECT_TRUE(QFile::exists(thumbs + "/Album20.tfl"));
}

// The splash's transitions wait until the window's start is done, so as not to slow it: the
// window tells the splash once, after its first page is painted, or at once when it opens no
// album.
TEST_F(Window, TheSplashIsToldToPlayOnceTheFirstPageIsPainted) {
  // Stands in for the splash: notes each message, and whether the page's first picture had
  // been painted by then.
  class Recorder : public QObject {
   public:
    bool painted = false;
    std::vector<std::pair<int, bool>> messages;
    bool event(QEvent* Event) override {
      if (UserMessageEvent* m = AsUserMessage(Event)) {
        messages.emplace_back(m->Msg(), painted);
        m->SetResult(1);
        return true;
      }
      return QObject::event(Event);
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
      if (Event->type() == QEvent::Paint && Watched->objectName() == QLatin1String("Image1"))
        if (auto* image = qobject_cast<TBitmapContainer*>(Watched); image && image->HasPicture()) painted = true;
      return false;
    }
  };
  const QString album = test::MakeAlbum(temp.File("albums"), {"a.alb", 2});
  for (const bool withAlbum : {true, false}) {
    SCOPED_TRACE(withAlbum ? "an album to open" : "no album");
    Recorder recorder;
    qApp->installEventFilter(&recorder);
    splash = &recorder;
    auto window = Make(withAlbum ? QStringList{album} : QStringList{});
    window->show();
    auto told = [&] {
      return std::count_if(recorder.messages.begin(), recorder.messages.end(),
                           [](const auto& m) { return m.first == TMainForm::WM_SPLASHPLAY; });
    };
    ASSERT_TRUE(PumpUntil([&] { return told() > 0; }));
    Pump();
    EXPECT_EQ(told(), 1);
    ASSERT_FALSE(recorder.messages.empty());
    EXPECT_EQ(recorder.messages.front().first, TMainForm::WM_CLOSESPLASH) << "asked to close on the first showing";
    for (const auto& [message, painted] : recorder.messages)
      if (message == TMainForm::WM_SPLASHPLAY) { EXPECT_EQ(painted, withAlbum); }
    qApp->removeEventFilter(&recorder);
    splash = nullptr;
    window->close();
  }
}

// Without a thumbnail folder of the user's, thumbnails are kept in the cache folder
// between runs; the settings file goes on naming none.
TEST_F(Window, WithoutAThumbFolderThumbnailsAreKeptInTheCacheFolder) {
  folders.Cache = temp.File("cache/Velmora");
  const QString album = test::MakeAlbum(temp.File("albums"), {"a.alb", 2});
  {
    auto window = Make({album});
    window->show();
    ASSERT_TRUE(PumpUntil([&] { return MainFormProbe::Document(*window).Picturelist && MainFormProbe::Document(*window).Picturelist->GetIdle(); }));
    EXPECT_EQ(MainFormProbe::Settings(*window).ThumbPath, folders.Cache);
    window->close();
  }
  EXPECT_TRUE(QFileInfo(folders.Cache + "/Album20.jtf").isFile());
  EXPECT_TRUE(QFileInfo(folders.Cache + "/Thumbs20.dat").isFile());
  EXPECT_FALSE(QFile::exists(folders.Cache + "/Album20.tfl"));
  EXPECT_EQ(THashIniFile(IniFile()).ReadString("Files", "ThumbPath", "?"), "");

  // The next run finds them.
  auto window = Make({album});
  window->show();
  ASSERT_TRUE(PumpUntil([&] { return MainFormProbe::Document(*window).Picturelist && MainFormProbe::Document(*window).Picturelist->GetIdle(); }));
  ASSERT_NE(MainFormProbe::ThumbStore(*window).File(), nullptr);
  EXPECT_EQ(MainFormProbe::ThumbStore(*window).File()->Count(), 2);
  EXPECT_TRUE(MainFormProbe::Document(*window).Picturelist->GetPicture(1)->Thumb.Stored());
  window->close();
}

TEST_F(Window, ClosingWhileLoadingIsRefusedOnceAndCompletesWhenTheThreadsStop) {
  auto window = Make({MissingPicturesAlbum(400)});
  window->FormActivate();
  ASSERT_TRUE(MainFormProbe::Document(*window).Picturelist);
  ASSERT_FALSE(MainFormProbe::Document(*window).Picturelist->GetIdle());
  window->show();
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(bool(MainFormProbe::Document(*window).DeferredCommand));
  // The stopped loader posts its end; the stored exit runs and the window closes.
  EXPECT_TRUE(PumpUntil([&] { return !window->isVisible(); }));
  EXPECT_FALSE(bool(MainFormProbe::Document(*window).DeferredCommand));
  EXPECT_EQ(MainFormProbe::Document(*window).Picturelist, nullptr);
  EXPECT_EQ(MainFormProbe::Settings(*window).RecentFiles[1], temp.File("album.alb"));
}

TEST_F(Window, UnexpectedExceptionsAreShownAndFaultsEndTheProgram) {
  auto window = Make();
  window->show();
  Pump();
  dialogs.Answer(mrOk);
  window->AppException({"Cannot read the file x", false});
  EXPECT_EQ(dialogs.MessageTexts(),
            QStringList{"Something unexpected happened. The error description is:  Cannot read the file x"});
  EXPECT_TRUE(window->isVisible());

  dialogs.Answer(mrOk).Answer(mrOk);
  window->AppException(DescribeException(std::make_exception_ptr(std::out_of_range("vector index"))));
  ASSERT_EQ(dialogs.MessageTexts().size(), 3);
  EXPECT_EQ(dialogs.MessageTexts()[1], "Something unexpected happened. The error description is:  vector index");
  EXPECT_TRUE(dialogs.MessageTexts()[2].startsWith("To be on the safe side and to avoid repeated errors, the "
                                                   "application will be terminated. If you can reproduce"));
  EXPECT_TRUE(dialogs.MessageTexts()[2].endsWith("sending a report to support@velmora.example."));
  EXPECT_FALSE(window->isVisible());
}

// The screen saver is switched off once the window has painted, not while it is made (the
// desktop's answer would hold up the first page), and a switch by the user before then stands.
TEST_F(Window, TheScreenSaverIsSwitchedOnceTheWindowHasPainted) {
  struct Case {
    const char* name;
    WindowConfiguration configuration;
    bool userSwitchesFirst;
    std::vector<bool> calls;
  };
  const Case cases[] = {
      {"generator", WindowConfiguration::Generator, false, {false}},
      {"viewer", WindowConfiguration::Viewer, false, {false}},
      {"the user's switch before the paint stands", WindowConfiguration::Generator, true, {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    saver.Calls.clear();
    auto window = Make({}, {}, c.configuration);
    EXPECT_TRUE(saver.Calls.empty());
    if (c.userSwitchesFirst) window->MenuItem("DisableScr1")->trigger();
    window->show();
    ASSERT_TRUE(PumpUntil([&] { return !MainFormProbe::Run(*window).FirstActivation && !saver.Calls.empty(); }));
    Pump();
    EXPECT_EQ(saver.Calls, c.calls);
    window.reset();
  }
}

TEST_F(Window, AnUnwritableSettingsFolderIsReportedAndTheRestOfTheEndRuns) {
  test::WriteAll(temp.File("config"), "a file where the folder should be");
  dialogs.Answer(mrOk);
  auto window = Make();
  const QString tempFolder = MainFormProbe::Run(*window).TempFolder;
  ASSERT_TRUE(QFileInfo(tempFolder).isDir());
  // A link inside the temp folder is removed, never followed.
  QDir().mkpath(temp.File("outside"));
  test::WriteAll(temp.File("outside/keep.txt"), "x");
  ASSERT_TRUE(QFile::link(temp.File("outside"), tempFolder + "link"));
  window.reset();
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("Your settings could not be saved."));
  EXPECT_FALSE(QFileInfo::exists(tempFolder));
  EXPECT_TRUE(QFile::exists(temp.File("outside/keep.txt")));
  EXPECT_TRUE(saver.Active);
}

TEST_F(Window, TheTempFolderIsPrivateToTheRun) {
  auto a = Make();
  auto b = Make();
  EXPECT_NE(MainFormProbe::Run(*a).TempFolder, MainFormProbe::Run(*b).TempFolder);
  EXPECT_TRUE(MainFormProbe::Run(*a).TempFolder.startsWith(temp.File("tmp/RorizIdor-")));
  EXPECT_EQ(QFileInfo(MainFormProbe::Run(*a).TempFolder).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(Window, AlbumSettingsGoThroughTheWindowUnchanged) {
  QDir().mkpath(temp.File("Backs"));
  test::WritePicture(temp.File("Backs/paper.png"), 32, 32);
  const QByteArray text =
      "[General]\r\nDecimalSeparator=44\r\n"
      "[TitleFont]\r\nName=Liberation Serif\r\nSize=20\r\nIsBold=1\r\nColor=-2147483640\r\nAbsSize=18\r\n"
      "DoShaded=0\r\nShadowColor=1118481\r\n"
      "[DescriptionFont]\r\nName=Liberation Sans\r\nCharset=0\r\nSize=10\r\nIsItalic=1\r\nColor=4214880\r\n"
      "Shadow=0\r\n"
      "[Colors]\r\nBackgroundColor=14737632\r\nBevelColor=10526880\r\nThumbBackgroundColor=11579568\r\n"
      "FrameColor=255\r\n"
      "[DisplayFormat]\r\nBorder=1\r\nFrameWidth=8\r\nBevelLowered=0\r\nThumbNails=0\r\nThumbSize=120\r\n"
      "Thumbs Right=1\r\nThumbHighlight=65280\r\n"
      "[BackGround]\r\nBitmap=1000\r\nCustomBm=*rel*Backs\\paper.png\r\nBitmap for Thumbs=1\r\n"
      "[Sizing]\r\nSmooth Stretch=1\r\nSimple Resample=0\r\nDisableSizeMove=1\r\n"
      "[Web Duzev]\r\nTurnbuttons=2\r\nBackLink=http://example.org/\r\n"
      "[Music]\r\nNumFiles=1\r\nFile1=*rel*Music\\a.mp3\r\nPage1=3\r\n"
      "[Transitions]\r\nGlobalEnabled=4102\r\nGlobalTransitTime=2500\r\n"
      "[Dimensions]\r\nFormWidth=900\r\nFormHeight=700\r\nScreenHeight=1024\r\nKeepAspect=1\r\n"
      "[Dimension]\r\nPageAspect=1,5\r\n";
  AlbumContext context;
  context.Screen = screen.Size;
  context.OpenPath = temp.Path() + "/";
  context.CurrentDecimalSeparator = ',';
  THashIniFile source{QString()}, expected{QString()};
  source.LoadFromBytes(text);
  DisplaySettings display;
  AlbumSettings album;
  ReadAlbumSettings(source, context, display, album);
  WriteAlbumSettings(expected, context, display, album);

  auto window = Make();
  MainFormProbe::Settings(*window).OpenPath = context.OpenPath;
  THashIniFile ini{QString()}, written{QString()};
  ini.LoadFromBytes(text);
  window->ReadAlbumSettings(ini);
  EXPECT_EQ(MainFormProbe::Page(*window).BackholderTag, 1000);
  EXPECT_EQ(window->geometry().size(), QSize(900, 700));
  window->WriteAlbumSettings(written);
  EXPECT_EQ(written.SaveToBytes(), expected.SaveToBytes());
}

TEST_F(Window, AnAlbumFromASmallerScreenIsScaledToThisOne) {
  auto window = Make();
  THashIniFile ini{QString()};
  ini.LoadFromBytes("[Dimensions]\r\nFormWidth=800\r\nFormHeight=500\r\nScreenHeight=768\r\n");
  window->ReadAlbumSettings(ini);
  EXPECT_EQ(window->geometry(), QRect(106, 178, 1067, 667));
  EXPECT_EQ(MainFormProbe::Arrangement(*window).MaxInfo, screen.Work);  // no kept aspect: the work area
  EXPECT_FALSE(MainFormProbe::Document(*window).Modified);
  ini.LoadFromBytes("[Scaling]\r\nPixelsPerInch=120\r\n");
  window->ReadAlbumSettings(ini);
  EXPECT_TRUE(MainFormProbe::Document(*window).Modified);
}

// The maximize button maximizes: the window manager's maximized state stays set (it was
// replaced by a normal window of the largest kept-aspect size), and the page inside keeps
// its aspect.
// Dialogs open centred on the main window, not where the window manager puts a window
// nobody placed (the screen's top-left corner): a wizard or option dialog made without a
// parent, a message box, and a dialog over another dialog (centred on that one).
TEST_F(Window, DialogsOpenCentredOnTheWindowTheyBelongTo) {
  auto window = Make();
  window->show();
  ASSERT_TRUE(PumpUntil([&] { return !MainFormProbe::Run(*window).FirstActivation; }));
  // A window that keeps its page's aspect corrects its size a while after a resize: on a
  // loaded machine that came midway, and the dialogs then rightly centred on a window that
  // had moved under the test's feet.
  MainFormProbe::Album(*window).KeepAspect = false;
  window->setGeometry(150, 120, 700, 500);
  Pump();
  const QPoint centre = window->frameGeometry().center();
  // Within a frame's width: a window not shown yet is centred with the main window's frame.
  auto near = [](QPoint a, QPoint b) { return std::abs(a.x() - b.x()) <= 4 && std::abs(a.y() - b.y()) <= 4; };

  QDialog wizard;  // made without a parent, as the wizards and option dialogs are
  wizard.resize(300, 200);
  wizard.show();
  // A loaded machine takes more than one turn of the event loop to settle a window's place.
  EXPECT_TRUE(PumpUntil([&] { return near(wizard.frameGeometry().center(), centre); }, 3000))
      << "a dialog without a parent";

  QDialog over(&wizard);  // a question of the wizard's own
  over.resize(100, 60);
  wizard.move(600, 500);
  Pump();
  over.show();
  EXPECT_TRUE(PumpUntil([&] { return near(over.frameGeometry().center(), wizard.frameGeometry().center()); }, 3000))
      << "a dialog over a dialog";
  over.hide();
  wizard.hide();

  QPoint boxCentre;
  QTimer::singleShot(0, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      boxCentre = box->frameGeometry().center();
      box->close();
    }
  });
  QtDialogs().MessageDlg("Do you want to save changes to your current album first?", mtConfirmation, mbYesNoCancel);
  EXPECT_TRUE(near(boxCentre, centre)) << "a message box";

  // The pointer far from the window: the option dialogs open beside it, the welcome not.
  QCursor::setPos(screen.Work.bottomRight() - QPoint(5, 5));
  TWelcomeForm welcome;
  welcome.show();
  EXPECT_TRUE(PumpUntil([&] { return near(welcome.frameGeometry().center(), centre); }, 3000))
      << "the welcome of a first start";
  welcome.hide();
  window->close();
}

TEST_F(Window, TheMaximizeButtonMaximizesAndThePageKeepsItsAspect) {
  auto window = Make();
  window->show();
  Pump();
  const QRect normal = window->geometry();
  MainFormProbe::Album(*window).KeepAspect = true;
  window->SetAspectMaxInfo(4.0f / 3.0f);
  ASSERT_NE(MainFormProbe::Arrangement(*window).MaxInfo, screen.Work);
  window->showMaximized();
  ASSERT_TRUE(PumpUntil([&] { return window->isMaximized(); }, 3000));
  Pump();
  EXPECT_TRUE(window->isMaximized()) << "the window manager's maximized state stays set";
  EXPECT_TRUE(window->WindowMaximized());
  const PageMeasures m = window->Measures();
  EXPECT_NEAR(float(m.PageWidth()) / float(m.PageHeight()), 4.0f / 3.0f, 2.0f / float(m.PageHeight()));
  const AlbumSettings captured = window->CaptureAlbumSettings();
  EXPECT_TRUE(captured.Maximized);
  EXPECT_EQ(QSize(captured.FormWidth, captured.FormHeight), normal.size());
  // Restored, the window goes back to its normal bounds.
  EXPECT_EQ(window->normalGeometry(), normal);
}

// "cd ~/Albums && Duzev Summer.alb": the name is the current folder's; a name that does
// not open is no recent album.
TEST_F(Window, ARelativeNameOpensFromTheCurrentFolderAndOnlyOpenedAlbumsAreRecent) {
  QDir().mkpath(temp.File("Albums"));
  test::WriteAll(temp.File("Albums/Summer.alb"), "[Pictures]\r\nNumber=0\r\n");
  test::WriteAll(temp.File("Albums/photo.jpg"), QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11));
  struct Case {
    const char* name;
    QStringList parameters;
    QString recent;  // slot 0 of the recent list after the start; empty: nothing added
    QStringList messages;
  } cases[] = {
      {"album in the current folder", {"Summer.alb"}, temp.File("Albums/Summer.alb"), {}},
      {"relative folder", {"../Albums/Summer.alb"}, temp.File("Albums/Summer.alb"), {}},
      {"missing album", {"Winter.alb"}, "", {"File not found"}},
      {"a photo", {"photo.jpg"}, "",
       {"The file " + temp.File("Albums/photo.jpg") + " is not an album (an \".alb\" file) and was not opened."}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < c.messages.size(); ++i) dialogs.Answer(mrOk);
    const qsizetype shownBefore = dialogs.MessageTexts().size();
    auto window = Make(c.parameters, temp.File("Albums"));
    window->FormActivate();
    EXPECT_EQ(MainFormProbe::Settings(*window).RecentFiles[0], c.recent) << c.name;
    EXPECT_EQ(dialogs.MessageTexts().mid(shownBefore), c.messages) << c.name;
    EXPECT_EQ(MainFormProbe::Document(*window).Picturelist != nullptr, c.messages.isEmpty()) << c.name;
    ASSERT_TRUE(PumpUntil([&] {
      return !MainFormProbe::Document(*window).Picturelist || MainFormProbe::Document(*window).Picturelist->GetIdle();
    })) << c.name;
    MainFormProbe::Document(*window).Modified = false;
    window.reset();
  }
}

// "Duzev Holiday.jpg" opened an empty album called Holiday, and Ctrl+S replaced the photo.
TEST_F(Window, AFileThatIsNoAlbumIsNeitherOpenedNorReplaced) {
  const QString photo = temp.File("Holiday.jpg");
  test::WritePicture(photo, 64, 48);
  const QByteArray bytes = test::ReadAll(photo);
  dialogs.Answer(mrOk);
  auto window = Make({photo});
  window->FormActivate();
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].contains("is not an album"));
  EXPECT_EQ(MainFormProbe::Document(*window).Picturelist, nullptr);
  EXPECT_EQ(MainFormProbe::Document(*window).AlbumFile, "");
  window->acSaveExecute();
  EXPECT_EQ(test::ReadAll(photo), bytes);

  // Saving an open album over the photo refuses too, and says so.
  const QString album = test::MakeAlbum(temp.Path(), {"trip.alb", 1});
  window->OpenAlbum(album);
  ASSERT_TRUE(PumpUntil([&] {
    return MainFormProbe::Document(*window).Picturelist && MainFormProbe::Document(*window).Picturelist->GetIdle();
  }));
  dialogs.Answer(mrOk);
  EXPECT_FALSE(window->SaveAlbumFile(photo));
  EXPECT_TRUE(dialogs.MessageTexts().last().contains("is not an album and was not replaced"));
  EXPECT_EQ(test::ReadAll(photo), bytes);
  EXPECT_FALSE(QFile::exists(temp.File("Holiday.~alb")));
  // An album file is written as always.
  EXPECT_TRUE(window->SaveAlbumFile(album));
  MainFormProbe::Document(*window).Modified = false;
}

// A texture number and its thumbnail flag came back as 0 when the number gave no picture.
TEST_F(Window, BackgroundChoicesAreWrittenBackAsTheyWereRead) {
  test::WritePicture(temp.File("paper.png"), 8, 8);
  test::WriteAll(temp.File("broken.png"), "not a picture");
  struct Case {
    const char* name;
    QByteArray keys;
    int bitmap;
    bool forThumbs;
  } cases[] = {
      {"texture for page and thumbnails", "Bitmap=7\r\nBitmap for Thumbs=1\r\n", 7, true},
      {"texture for the page", "Bitmap=21\r\n", 21, false},
      {"a texture number unknown here", "Bitmap=40\r\nBitmap for Thumbs=1\r\n", 40, true},
      {"the user's picture", "Bitmap=1000\r\nCustomBm=*rel*paper.png\r\nBitmap for Thumbs=1\r\n", 1000, true},
      {"no background", "Bitmap=0\r\nBitmap for Thumbs=1\r\n", 0, false},
      {"nothing said", "", 0, false},
      // A picture that cannot be taken is no background, and is written as none.
      {"the user's picture gone", "Bitmap=1000\r\nCustomBm=*rel*gone.png\r\nBitmap for Thumbs=1\r\n", 0, false},
      {"the user's picture unreadable", "Bitmap=1000\r\nCustomBm=*rel*broken.png\r\nBitmap for Thumbs=1\r\n", 0,
       false},
      {"a negative number", "Bitmap=-3\r\nBitmap for Thumbs=1\r\n", 0, false},
  };
  auto window = Make();
  MainFormProbe::Settings(*window).OpenPath = temp.Path() + "/";
  for (const Case& c : cases) {
    THashIniFile ini{QString()}, written{QString()};
    ini.LoadFromBytes("[BackGround]\r\n" + c.keys);
    window->ReadAlbumSettings(ini);
    window->WriteAlbumSettings(written);
    EXPECT_EQ(written.ReadInteger("BackGround", "Bitmap", -1), c.bitmap) << c.name;
    EXPECT_EQ(written.ReadBool("BackGround", "Bitmap for Thumbs", false), c.forThumbs) << c.name;
  }
  // A new background choice replaces the kept one.
  THashIniFile ini{QString()}, written{QString()};
  ini.LoadFromBytes("[BackGround]\r\nBitmap=7\r\nBitmap for Thumbs=1\r\n");
  window->ReadAlbumSettings(ini);
  window->SetBackgroundTexture(0);
  window->WriteAlbumSettings(written);
  EXPECT_EQ(written.ReadInteger("BackGround", "Bitmap", -1), 0);
  EXPECT_FALSE(written.ReadBool("BackGround", "Bitmap for Thumbs", false));
}

TEST_F(Window, ARecentNameWithALineBreakDoesNotCostTheOtherSettings) {
  auto window = Make();
  MainFormProbe::Settings(*window).RecentFiles[0] = temp.File("odd\nname.alb");
  MainFormProbe::Settings(*window).CDAuthor = "Ann";
  MainFormProbe::Settings(*window).ThumbsCacheSize = 200;
  window.reset();
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
  const QByteArray text = test::ReadAll(IniFile());
  EXPECT_TRUE(text.contains("Author=Ann\r\n"));
  EXPECT_TRUE(text.contains("Thumbs Cache Size=200\r\n"));
  EXPECT_FALSE(text.contains("odd"));
}

// The choice made for a missing picture is part of the album: without the mark it was
// lost at exit and the question came back next time.
TEST_F(Window, LocatingAMissingPictureMarksTheAlbumModified) {
  QDir().mkpath(temp.File("found"));
  const QString found = temp.File("found/gone1.jpg");
  test::WritePicture(found, 64, 48);
  const QString album = temp.File("album.alb");
  test::WriteAll(album, "[Pictures]\r\nNumber=1\r\nFile1=*rel*gone1.jpg\r\n[Pages]\r\nPageCount=1\r\nPicCount0=1\r\n");
  struct Case {
    const char* name;
    std::function<void()> answers;
    bool modified;
  } cases[] = {
      {"located", [&] { dialogs.Answer(mrYes).AnswerOpen(found).Answer(mrNo); }, true},
      {"located, folder remembered", [&] { dialogs.Answer(mrYes).AnswerOpen(found).Answer(mrYes); }, true},
      {"not located", [&] { dialogs.Answer(mrNo); }, false},
      {"locating cancelled", [&] { dialogs.Answer(mrYes).AnswerOpen(QString()); }, false},
  };
  for (const Case& c : cases) {
    auto window = Make();
    c.answers();
    window->OpenAlbum(album);
    ASSERT_TRUE(PumpUntil([&] {
      return MainFormProbe::Document(*window).Picturelist && MainFormProbe::Document(*window).Picturelist->GetIdle();
    })) << c.name;
    EXPECT_EQ(MainFormProbe::Document(*window).Modified, c.modified) << c.name;
    EXPECT_EQ(dialogs.Unused(), 0u) << c.name;
    MainFormProbe::Document(*window).Modified = false;
    window.reset();
  }
}

// Lowered and Raised were independent check boxes: both checked, and saved so.
TEST_F(Window, BevelAndStretchChoicesAreRadioGroups) {
  auto window = Make();
  QMenu* stretch = window->findChild<QMenu*>("ImageStretchOptionsMenu");
  ASSERT_NE(stretch, nullptr);
  EXPECT_EQ(stretch->title(), "Image Stretch Options");
  QStringList captions;
  for (QAction* a : stretch->actions()) captions << a->text();
  EXPECT_EQ(captions, (QStringList{"Simple Windows Stretch", "Smooth Windows Stretch", "Simple Resampling",
                                   "Quality Resampling (takes longest)"}));
  for (const char* name : {"PlainStretch", "SmoothStretch", "BoxResampling", "Resamp", "Lowered", "Raised", "NoBevel"}) {
    QAction* item = window->MenuItem(name);
    ASSERT_NE(item->actionGroup(), nullptr) << name;
    EXPECT_TRUE(item->actionGroup()->isExclusive()) << name;
  }
  EXPECT_EQ(window->MenuItem("NoBevel")->text(), "None");
  EXPECT_EQ(window->MenuItem("Lowered")->actionGroup(), window->MenuItem("NoBevel")->actionGroup());
  EXPECT_NE(window->MenuItem("Lowered")->actionGroup(), window->MenuItem("Resamp")->actionGroup());
  // A misspelt name is refused like an unknown action, never answered with nothing.
  EXPECT_THROW(window->MenuItem("Lowerd"), EAssertionFailed);

  struct Case {
    const char* name;
    QByteArray keys;
    QStringList checked;
    QByteArray written;  // the keys of the two groups as written back
  } cases[] = {
      {"defaults", "", {"BoxResampling", "Lowered"}, "BevelLowered=|BevelRaised=|Plain Stretch=|Smooth Stretch=|Resample=|Simple Resample="},
      {"both bevels", "[DisplayFormat]\r\nBevelLowered=1\r\nBevelRaised=1\r\n", {"BoxResampling", "Raised"},
       "BevelLowered=0|BevelRaised=1|Plain Stretch=|Smooth Stretch=|Resample=|Simple Resample="},
      {"no bevel", "[DisplayFormat]\r\nBevelLowered=0\r\n", {"BoxResampling", "NoBevel"},
       "BevelLowered=0|BevelRaised=|Plain Stretch=|Smooth Stretch=|Resample=|Simple Resample="},
      {"several stretches", "[Sizing]\r\nPlain Stretch=1\r\nSmooth Stretch=1\r\nSimple Resample=0\r\n",
       {"SmoothStretch", "Lowered"},
       "BevelLowered=|BevelRaised=|Plain Stretch=|Smooth Stretch=1|Resample=|Simple Resample=0"},
      {"quality over simple", "[Sizing]\r\nResample=1\r\n", {"BoxResampling", "Lowered"},
       "BevelLowered=|BevelRaised=|Plain Stretch=|Smooth Stretch=|Resample=|Simple Resample="},
      {"quality alone", "[Sizing]\r\nResample=1\r\nSimple Resample=0\r\n", {"Resamp", "Lowered"},
       "BevelLowered=|BevelRaised=|Plain Stretch=|Smooth Stretch=|Resample=1|Simple Resample=0"},
  };
  const char* const items[] = {"PlainStretch", "SmoothStretch", "BoxResampling", "Resamp", "Lowered", "Raised", "NoBevel"};
  for (const Case& c : cases) {
    THashIniFile ini{QString()}, written{QString()};
    ini.LoadFromBytes(c.keys);
    MainFormProbe::Document(*window).Modified = false;
    window->ReadAlbumSettings(ini);
    QStringList checked;
    for (const char* name : items)
      if (window->MenuItem(name)->isChecked()) checked << name;
    EXPECT_EQ(checked, c.checked) << c.name;
    EXPECT_FALSE(MainFormProbe::Document(*window).Modified) << c.name;
    window->WriteAlbumSettings(written);
    QByteArrayList keys;
    for (const char* key : {"BevelLowered", "BevelRaised"})
      keys << key + QByteArray("=") + written.ReadString("DisplayFormat", key, "").toUtf8();
    for (const char* key : {"Plain Stretch", "Smooth Stretch", "Resample", "Simple Resample"})
      keys << key + QByteArray("=") + written.ReadString("Sizing", key, "").toUtf8();
    EXPECT_EQ(keys.join('|'), c.written) << c.name;
  }

  // Choosing the checked item changes nothing; choosing another one changes the album.
  THashIniFile empty{QString()};
  window->ReadAlbumSettings(empty);
  MainFormProbe::Document(*window).Modified = false;
  window->MenuItem("Lowered")->trigger();
  EXPECT_TRUE(window->MenuItem("Lowered")->isChecked());
  EXPECT_FALSE(MainFormProbe::Document(*window).Modified);
  window->MenuItem("Raised")->trigger();
  EXPECT_FALSE(window->MenuItem("Lowered")->isChecked());
  EXPECT_TRUE(MainFormProbe::Document(*window).Modified);
  MainFormProbe::Document(*window).Modified = false;
  window->MenuItem("Resamp")->trigger();
  EXPECT_FALSE(window->MenuItem("BoxResampling")->isChecked());
  EXPECT_TRUE(MainFormProbe::Document(*window).Modified);
}

// "Loaded 120 of 300" came out as "Loade 120 of 300", over the first page label.
TEST_F(Window, TheProgressPanelShowsItsWholeTextBesideTheThumbnailColumn) {
  struct Case {
    const char* name;
    bool thumbsRight;
    bool lightTable;
  } cases[] = {{"column at the left", false, false}, {"column at the right", true, false}, {"light table", false, true}};
  for (const Case& c : cases) {
    auto window = Make();
    window->show();
    MainFormProbe::Album(*window).ThumbsRight = c.thumbsRight;
    MainFormProbe::Document(*window).LightTableView = c.lightTable;
    window->FormResize();
    MainFormProbe::Page(*window).Label6->setText("of 300");
    MainFormProbe::Page(*window).Label5->setText("1");
    window->ShowProgressPanel();
    Pump();
    MainFormProbe::Page(*window).Label5->setText("120");
    window->ShowProgressPanel();
    Pump();
    for (QLabel* label : {MainFormProbe::Page(*window).Label4, MainFormProbe::Page(*window).Label5,
                          MainFormProbe::Page(*window).Label6})
      EXPECT_GE(label->width(), label->sizeHint().width()) << c.name << " " << label->text().toStdString();
    const QRect panel = MainFormProbe::Page(*window).Panel2->geometry();
    EXPECT_TRUE(MainFormProbe::Page(*window).ClientArea->rect().contains(panel)) << c.name;
    if (!c.lightTable) {
      EXPECT_FALSE(panel.intersects(MainFormProbe::Page(*window).Scrollbox1->geometry())) << c.name;
      EXPECT_FALSE(panel.intersects(MainFormProbe::Page(*window).BitBtn1->geometry())) << c.name;
    }
    // Growing the window keeps it in its corner.
    window->resize(window->size() + QSize(40, 30));
    Pump();
    EXPECT_EQ(MainFormProbe::Page(*window).Panel2->geometry().bottom(),
              MainFormProbe::Page(*window).ClientArea->height() - 9)
        << c.name;
  }
}

// Under a window manager the frame is known only once the window is shown. Bounds
// computed before then lacked the caption, and the maximized page came out 25 pixels
// taller than the window.
TEST_F(Window, TheKeptAspectIsComputedAgainOnceTheFrameIsKnown) {
  auto window = Make();
  MainFormProbe::Album(*window).KeepAspect = true;
  MainFormProbe::Album(*window).PageAspect = 4.0f / 3.0f;
  window->SetAspectMaxInfo(MainFormProbe::Album(*window).PageAspect);
  const QRect frameless = MainFormProbe::Arrangement(*window).MaxInfo;
  const QMargins frame(4, 25, 4, 4);
  window->FrameMarginsChanged(frame);
  const QRect framed = MainFormProbe::Arrangement(*window).MaxInfo;
  EXPECT_NE(framed, frameless);
  EXPECT_TRUE(screen.Work.contains(framed));
  // Maximized to those bounds, the client area holds the page exactly: the page is no
  // taller (and no wider) than the area it is shown in.
  const int menu = window->height() - window->ClientSize().height();
  const QSize client = framed.size().shrunkBy(frame) - QSize(0, menu);
  PageMeasures m = window->Measures();
  m.Client = client;
  const float aspect = float(m.UsableWidth()) / float(m.UsableHeight());
  EXPECT_NEAR(aspect, 4.0f / 3.0f, 2.0f / float(m.UsableHeight()));
  EXPECT_LE(std::max(m.UsableHeight(), int(std::lrint(m.UsableWidth() / (4.0 / 3.0)))) - m.UsableHeight(), 1);
  // The same frame again changes nothing; without a kept aspect the work area stays.
  window->FrameMarginsChanged(frame);
  EXPECT_EQ(MainFormProbe::Arrangement(*window).MaxInfo, framed);
  MainFormProbe::Album(*window).KeepAspect = false;
  window->SetWorkAreaMaxInfo();
  window->FrameMarginsChanged(QMargins(1, 20, 1, 1));
  EXPECT_EQ(MainFormProbe::Arrangement(*window).MaxInfo, screen.Work);
}

// The start's default window is placed before the window manager has drawn its frame.
// Once the frame is known the window, frame included, stands where the default bounds
// say, as every album opened later puts it: it does not move when the first album opens.
// A window moved meanwhile stays where it was put.
TEST_F(Window, TheDefaultWindowTakesItsFrameIntoItsBounds) {
  struct Case {
    const char* name;
    QPoint moved;
  };
  for (const Case c : {Case{"untouched", {}}, Case{"moved before the frame came", {30, 40}}}) {
    auto window = Make();
    const QRect bounds = window->geometry();
    if (!c.moved.isNull()) window->move(bounds.topLeft() + c.moved);
    window->show();
    ASSERT_TRUE(PumpUntil([&] { return window->frameGeometry() != window->geometry(); })) << c.name;
    Pump();
    if (!c.moved.isNull()) {
      EXPECT_EQ(window->pos(), bounds.topLeft() + c.moved) << c.name;
      continue;
    }
    EXPECT_EQ(window->frameGeometry(), bounds) << c.name;
    // Opening an album (here: its defaults) puts it in the same place.
    MainFormProbe::ResetAlbumDefaults(*window);
    Pump();
    EXPECT_EQ(window->frameGeometry(), bounds) << c.name;
  }
}

TEST_F(Window, SavingAnAlbumWhoseLoadWasCutShortAsksFirst) {
  const QString album = MissingPicturesAlbum(3);
  const QByteArray before = test::ReadAll(album);
  auto window = Make({album});
  window->FormActivate();
  ASSERT_TRUE(MainFormProbe::Document(*window).Picturelist);
  ASSERT_TRUE(PumpUntil([&] { return MainFormProbe::Document(*window).Picturelist->GetIdle(); }));
  // As a reader that an error ended leaves the list.
  MainFormProbe::Document(*window).Picturelist->LoadIncomplete = true;
  dialogs.Answer(mrNo);
  window->acSaveExecute();
  ASSERT_FALSE(dialogs.MessageTexts().isEmpty());
  EXPECT_EQ(dialogs.MessageTexts().back(), TPicturelist::IncompleteSaveQuestion());
  EXPECT_EQ(test::ReadAll(album), before);
  EXPECT_EQ(dialogs.Unused(), 0u);
}

// The picture commands open their dialogs on the selected picture and take the result.
TEST_F(Window, PictureCommandsOpenTheirDialogsOnTheSelectedPicture) {
  const QString album = test::MakeAlbum(temp.File("albums"), {"a.alb", 2});
  auto window = Make({album});
  window->show();
  ASSERT_TRUE(PumpUntil([&] {
    return MainFormProbe::Document(*window).Picturelist && MainFormProbe::Document(*window).Picturelist->GetIdle();
  }));
  TPicturelist& list = *MainFormProbe::Document(*window).Picturelist;
  list.SelectThumb(&list.GetPicture(1)->Thumb);
  // Runs Step on the modal dialog the command opens, then closes it with OK.
  auto withDialog = [&](const char* action, std::function<void(QDialog&)> Step) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr) << action;
      seen = true;
      Step(*d);
      d->accept();
    });
    QAction* a = window->Actions()[action];
    ASSERT_TRUE(a->isEnabled()) << action;
    a->trigger();
    EXPECT_TRUE(seen) << action;
  };
  withDialog("acCopyRight", [](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Copyright Info");
    d.findChild<QLineEdit*>("Edit1")->setText("Anna Maier");
  });
  EXPECT_EQ(list.GetPicture(1)->CopyrightName, "Anna Maier");
  EXPECT_TRUE(list.GetPicture(1)->DisplayCopyright);
  EXPECT_TRUE(list.GetPicture(0)->CopyrightName.isEmpty());
  EXPECT_TRUE(MainFormProbe::Document(*window).Modified);
  withDialog("acFileInfo", [&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "File Properties");
    const auto labels = d.findChildren<QLabel*>();
    QStringList texts;
    for (const QLabel* l : labels) texts << l->text();
    EXPECT_TRUE(texts.contains("320 x 240")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(list.GetPicture(1)->FileName)) << texts.join('|').toStdString();
  });
  window->Actions()["acShowShortCuts"]->trigger();
  auto* shortcuts = window->findChild<QDialog*>();
  ASSERT_NE(shortcuts, nullptr);
  EXPECT_TRUE(shortcuts->isVisible());
  EXPECT_EQ(shortcuts->windowTitle(), "List of Keyboard Shortcuts");
  auto* grid = shortcuts->findChild<QTableWidget*>("StringGrid1");
  ASSERT_NE(grid, nullptr);
  ASSERT_GT(grid->rowCount(), 0);
  QStringList keys;
  for (int r = 0; r < grid->rowCount(); ++r) keys << grid->item(r, 0)->text();
  EXPECT_TRUE(keys.contains("Ctrl+K")) << keys.join(' ').toStdString();
  ASSERT_GE(keys.indexOf("I"), 0);
  EXPECT_LT(keys.indexOf("I"), keys.indexOf("Ctrl+K")) << "single keys first";
  shortcuts->close();
  MainFormProbe::Document(*window).Modified = false;
}

TEST_F(Window, TheThumbnailColumnChangesSides) {
  auto window = Make();
  window->resize(1000, 700);
  window->FormResize();  // a hidden window gets no resize event
  QAction* left = window->Actions()["acThumbsLeft"];
  ASSERT_TRUE(left->isEnabled());
  ASSERT_TRUE(left->isChecked());
  const PageControls& page = MainFormProbe::Page(*window);
  const int column = window->Measures().ColumnWidth();
  const QSize client = window->ClientSize();
  EXPECT_EQ(page.Scrollbox1->geometry(), QRect(0, 0, column, client.height()));
  EXPECT_EQ(window->PageLeft(), column);

  left->trigger();
  EXPECT_FALSE(left->isChecked());
  EXPECT_TRUE(MainFormProbe::Album(*window).ThumbsRight);
  EXPECT_TRUE(window->CaptureAlbumSettings().ThumbsRight);
  EXPECT_TRUE(MainFormProbe::Document(*window).Modified);
  EXPECT_EQ(window->PageLeft(), 0);
  EXPECT_EQ(page.Scrollbox1->geometry(), QRect(client.width() - column, 0, column, client.height()));
  EXPECT_EQ(page.BitBtn2->x(), page.Scrollbox1->x() - 28);
  EXPECT_EQ(page.BorderBevel->geometry(), QRect(0, 0, client.width(), client.height()));

  left->trigger();
  EXPECT_FALSE(MainFormProbe::Album(*window).ThumbsRight);
  EXPECT_EQ(page.Scrollbox1->x(), 0);
  EXPECT_EQ(page.BitBtn2->x(), client.width() - 28);
  MainFormProbe::Document(*window).Modified = false;
}

TEST_F(Window, TheUnitSwitchConvertsTheOpenAlbum) {
  auto window = Make();
  window->resize(1000, 700);
  QAction* scaled = window->MenuItem("Scaled2");
  QAction* fixed = window->MenuItem("Fixed2");
  // Without an album the choice changes nothing, its check mark neither.
  fixed->trigger();
  EXPECT_FALSE(fixed->isChecked());
  EXPECT_TRUE(scaled->isChecked());
  EXPECT_FALSE(MainFormProbe::Document(*window).Modified);

  window->OpenAlbum(test::MakeAlbum(temp.Path(), {"trip.alb", 3}));
  ASSERT_TRUE(PumpUntil([&] {
    return MainFormProbe::Document(*window).Picturelist && MainFormProbe::Document(*window).Picturelist->GetIdle();
  }));
  TPicturelist& list = *MainFormProbe::Document(*window).Picturelist;
  ASSERT_TRUE(list.Scaled);
  ASSERT_GT(list.GetSelectedCount(), 0);
  const Placement start{0.25f, 0.1f, 320, 240, 5, 250, 300};
  for (int i = 0; i < list.Count(); ++i) SetPlacement(*list.GetPicture(i), start);
  MainFormProbe::Document(*window).Modified = false;
  const int pageWidth = window->Measures().PageWidth();

  // Choosing the system in use changes nothing.
  scaled->trigger();
  EXPECT_TRUE(scaled->isChecked());
  EXPECT_FALSE(MainFormProbe::Document(*window).Modified);
  EXPECT_EQ(PlacementOf(*list.GetPicture(0)), start);

  fixed->trigger();
  EXPECT_TRUE(fixed->isChecked());
  EXPECT_FALSE(scaled->isChecked());
  EXPECT_FALSE(list.Scaled);
  EXPECT_TRUE(MainFormProbe::Document(*window).Modified);
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(PlacementOf(*list.GetPicture(i)), FixedPlacement(start, pageWidth));

  MainFormProbe::Document(*window).Modified = false;
  fixed->trigger();
  EXPECT_TRUE(fixed->isChecked());
  EXPECT_FALSE(MainFormProbe::Document(*window).Modified);

  scaled->trigger();
  EXPECT_TRUE(list.Scaled);
  EXPECT_TRUE(MainFormProbe::Document(*window).Modified);
  EXPECT_NEAR(list.GetPicture(2)->Width, start.Width, 1.0f);
  EXPECT_NEAR(list.GetPicture(2)->Left, start.Left, 1e-5f);
  MainFormProbe::Document(*window).Modified = false;

  // An album in fixed sizes shows so once its first page is shown.
  const QString fixedAlbum = temp.File("fixed.alb");
  test::WriteAll(fixedAlbum, "[Pictures]\r\nNumber=1\r\nFile1=*rel*gone.jpg\r\n"
                             "[Pages]\r\nPageCount=1\r\nPicCount0=1\r\nScaled=0\r\n");
  dialogs.Answer(mrNoToAll);
  auto other = Make();
  other->OpenAlbum(fixedAlbum);
  ASSERT_TRUE(PumpUntil([&] {
    return MainFormProbe::Document(*other).Picturelist && MainFormProbe::Document(*other).Picturelist->GetIdle();
  }));
  EXPECT_TRUE(other->MenuItem("Fixed2")->isChecked());
  EXPECT_FALSE(other->MenuItem("Scaled2")->isChecked());
}

TEST_F(Window, ScrollRangesFollowTheShownPage) {
  auto window = Make();
  window->resize(1000, 700);
  window->OpenAlbum(test::MakeAlbum(temp.Path(), {"trip.alb", 2}));
  ASSERT_TRUE(PumpUntil([&] {
    return MainFormProbe::Document(*window).Picturelist && MainFormProbe::Document(*window).Picturelist->GetIdle();
  }));
  ASSERT_GT(MainFormProbe::Document(*window).Picturelist->GetSelectedCount(), 0);
  MainFormProbe::Album(*window).KeepAspect = false;
  window->MenuItem("Fixed2")->trigger();
  PageControls& page = MainFormProbe::Page(*window);
  const int left = window->PageLeft();
  TPictureObject& first = *MainFormProbe::Document(*window).Picturelist->GetPicture(0);
  Placement wide = PlacementOf(first);
  wide.Left = wide.Top = 10;
  wide.Width = 1500;
  wide.Height = 75;
  wide.DescLeft = 0;
  wide.DescWidth = 100;
  SetPlacement(first, wide);
  MainFormProbe::ShowPageAgain(*window);
  MainFormProbe::UpdateScrollRanges(*window);
  EXPECT_EQ(MainFormProbe::Arrangement(*window).ScrollRange, (ScrollRanges{left + 1510, 0}));
  EXPECT_FALSE(MainFormProbe::Arrangement(*window).ArrangingWindow);
  // The ranges are the page's, wherever the picture's control stands and whether it is seen.
  page.SlotControls[0].Image->setGeometry(left + 10, 10, 100, 100);
  MainFormProbe::UpdateScrollRanges(*window);
  EXPECT_EQ(MainFormProbe::Arrangement(*window).ScrollRange, (ScrollRanges{left + 1510, 0})) << "the control moved";
  page.SlotControls[0].Image->hide();
  MainFormProbe::UpdateScrollRanges(*window);
  EXPECT_EQ(MainFormProbe::Arrangement(*window).ScrollRange, (ScrollRanges{left + 1510, 0})) << "the control hidden";

  // An auto show scrolls nothing.
  MainFormProbe::SetAutoShow(*window, true);
  MainFormProbe::UpdateScrollRanges(*window);
  EXPECT_EQ(MainFormProbe::Arrangement(*window).ScrollRange, ScrollRanges{});
  MainFormProbe::SetAutoShow(*window, false);
  MainFormProbe::Document(*window).Modified = false;
}

TEST_F(Window, ThePageSizeDialogSizesThePageArea) {
  auto window = Make();
  window->resize(1000, 700);
  MainFormProbe::Album(*window).KeepAspect = false;
  const PageSizeValues start = MainFormProbe::PageSizeDialogValues(*window);
  EXPECT_EQ(start.Width, window->UsableWidth());
  EXPECT_EQ(start.Height, window->UsableHeight());
  EXPECT_EQ(start.AspectHeight, "12");
  EXPECT_FALSE(start.KeepAspect);

  struct Case {
    const char* name;
    PageSizeValues values;
    bool applied;
    QSize usable;
    bool keepAspect;
    float aspect;
  } cases[] = {
      {"a 640 x 480 page kept at its aspect", {640, 480, "16", "12", true, true}, true, {640, 480}, true, 4.0f / 3.0f},
      {"the same page, aspect free", {640, 480, "16", "12", false, false}, true, {640, 480}, false, 4.0f / 3.0f},
      {"a wide page", {900, 300, "36", "12", true, true}, true, {900, 300}, true, 3.0f},
      {"no width", {0, 300, "0", "12", true, true}, false, {900, 300}, true, 3.0f},
      {"no height", {300, -4, "0", "12", true, true}, false, {900, 300}, true, 3.0f},
  };
  for (const Case& c : cases) {
    MainFormProbe::Document(*window).Modified = false;
    EXPECT_EQ(MainFormProbe::ApplyPageSize(*window, c.values), c.applied) << c.name;
    EXPECT_EQ(QSize(window->UsableWidth(), window->UsableHeight()), c.usable) << c.name;
    EXPECT_EQ(MainFormProbe::Album(*window).KeepAspect, c.keepAspect) << c.name;
    EXPECT_FLOAT_EQ(MainFormProbe::Album(*window).PageAspect, c.aspect) << c.name;
    EXPECT_EQ(MainFormProbe::Document(*window).Modified, c.applied) << c.name;
  }

  // A page larger than the screen: the window stays on the work area.
  EXPECT_TRUE(MainFormProbe::ApplyPageSize(*window, {5000, 5000, "12", "12", false, false}));
  EXPECT_LE(window->frameGeometry().right(), screen.WorkArea().right());
  EXPECT_LE(window->frameGeometry().bottom(), screen.WorkArea().bottom());

  // The shown window, maximized: restored and sized at once.
  window->show();
  window->showMaximized();
  Pump();
  ASSERT_TRUE(window->WindowMaximized());
  EXPECT_TRUE(MainFormProbe::ApplyPageSize(*window, {640, 480, "16", "12", false, false}));
  EXPECT_FALSE(window->WindowMaximized());
  EXPECT_EQ(QSize(window->UsableWidth(), window->UsableHeight()), QSize(640, 480));
  EXPECT_LE(window->frameGeometry().right(), screen.WorkArea().right());
  EXPECT_LE(window->frameGeometry().bottom(), screen.WorkArea().bottom());
  MainFormProbe::Document(*window).Modified = false;
}

namespace {

// A folder of small pictures, in the order given, which the image file picker opens on.
QString PictureFolderFor(TMainForm& window, const QString& folder, const QStringList& names) {
  EXPECT_TRUE(QDir().mkpath(folder));
  int seed = 0;
  for (const QString& name : names) test::WritePicture(folder + "/" + name, 64, 48, ++seed);
  MainFormProbe::Settings(window).PicturePath = folder;
  return folder;
}

// Triggers command; in the image file picker it opens, every one of the count files listed
// is added, and the picker is closed. False when no picker showed. shownFolder: the folder
// the picker showed.
bool PickEverything(TMainForm& window, const char* command, int count, QString* shownFolder = nullptr) {
  bool picked = false;
  // The command may run the event loop before the picker shows (entering the light
  // table does): the picker is taken once it is the modal window.
  auto waiting = std::make_shared<bool>(true);
  std::function<void()> pick = [&, waiting] {
    if (!*waiting) return;
    TForm2* picker = window.findChild<TForm2*>();
    if (!picker || QApplication::activeModalWidget() != picker) {
      QTimer::singleShot(10, &window, pick);
      return;
    }
    ASSERT_TRUE(PumpUntil([&] { return picker->ListModel()->rowCount(picker->ListRoot()) == count; }));
    if (shownFolder) *shownFolder = picker->Folder();
    picker->acSelectAllExecute();
    picker->acAllSelectedExecute();
    picked = true;
    picker->done(QDialog::Accepted);
  };
  QTimer::singleShot(0, &window, pick);
  window.Actions()[command]->trigger();
  *waiting = false;
  return picked;
}

}  // namespace

// Add Pictures: the picker opens on the picture folder; the chosen files join the album
// behind the selected picture (the last one here), and the picker's size and folder are kept for the next time.
TEST_F(Window, AddPicturesAppendsThePickedFiles) {
  auto window = Make();
  window->show();
  ASSERT_TRUE(PumpUntil([&] { return !MainFormProbe::Run(*window).FirstActivation; }));
  window->OpenAlbum(test::MakeAlbum(temp.Path(), {"trip.alb", 2}));
  ASSERT_TRUE(PumpUntil([&] {
    return MainFormProbe::Document(*window).Picturelist && MainFormProbe::Document(*window).Picturelist->GetIdle();
  }));
  const QString more = PictureFolderFor(*window, temp.File("more"), {"b.jpg", "a.jpg"});
  // Added behind the selected picture, here the last one, after saying so.
  {
    TPicturelist& list = *MainFormProbe::Document(*window).Picturelist;
    list.SelectThumb(&list.GetPicture(1)->Thumb);
  }
  dialogs.Answer(mrYes);
  QString shown;
  ASSERT_TRUE(PickEverything(*window, "acAddPictures", 2, &shown));
  EXPECT_EQ(shown, more);
  TPicturelist& list = *MainFormProbe::Document(*window).Picturelist;
  ASSERT_TRUE(PumpUntil([&] { return list.GetIdle(); }));
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetPicture(2)->FileName, more + "/a.jpg");
  EXPECT_EQ(list.GetPicture(3)->FileName, more + "/b.jpg");
  EXPECT_TRUE(MainFormProbe::Document(*window).Modified);
  EXPECT_EQ(MainFormProbe::Settings(*window).PicturePath, more);
  MainFormProbe::Document(*window).Modified = false;
  window->close();
}

// The picker opens inside the work area, however tall it was kept, and where the folders
// named are gone, on the user's pictures (or home) shown in its tree and path box.
TEST_F(Window, ThePickerOpensInsideTheWorkAreaOnAFolderThatExists) {
  auto window = Make();
  window->show();
  ASSERT_TRUE(PumpUntil([&] { return !MainFormProbe::Run(*window).FirstActivation; }));
  auto& settings = MainFormProbe::Settings(*window);
  settings.BrowserWidth = 760;
  settings.BrowserHeight = 1080;
  settings.PicturePath = temp.File("gone");
  settings.DefaultPictureFolder = temp.File("gone too");
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  const QString expected = QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
  bool seen = false;
  QTimer::singleShot(0, window.get(), [&] {
    TForm2* picker = window->findChild<TForm2*>();
    ASSERT_NE(picker, nullptr);
    seen = true;
    EXPECT_TRUE(screen.WorkArea().contains(picker->frameGeometry())) << picker->frameGeometry().height();
    EXPECT_EQ(picker->Folder(), expected);
    auto* box = picker->findChild<QLabel*>("PathBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(test::ShownToolTip(box->toolTip()), expected);
    picker->AddedCount = 1;  // closes without asking
    picker->done(QDialog::Accepted);
  });
  window->Actions()["acCreateAlbum"]->trigger();
  EXPECT_TRUE(seen);
  EXPECT_EQ(settings.PicturePath, expected);
  window->close();
}

// Create New with an album open: the files chosen in the picker make a new album, and the
// open one neither receives them nor changes on disk.
TEST_F(Window, CreateNewMakesANewAlbumOfThePickedFilesAndLeavesTheOpenOne) {
  auto window = Make();
  window->show();
  ASSERT_TRUE(PumpUntil([&] { return !MainFormProbe::Run(*window).FirstActivation; }));
  const QString old = test::MakeAlbum(temp.Path(), {"trip.alb", 2});
  const QByteArray before = test::ReadAll(old);
  window->OpenAlbum(old);
  ASSERT_TRUE(PumpUntil([&] {
    return MainFormProbe::Document(*window).Picturelist && MainFormProbe::Document(*window).Picturelist->GetIdle();
  }));
  const QString more = PictureFolderFor(*window, temp.File("more"), {"a.jpg", "b.jpg"});
  ASSERT_TRUE(PickEverything(*window, "acCreateAlbum", 2));
  ASSERT_TRUE(PumpUntil([&] {
    return MainFormProbe::Document(*window).Picturelist && MainFormProbe::Document(*window).Picturelist->GetIdle();
  }));
  TPicturelist& list = *MainFormProbe::Document(*window).Picturelist;
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetPicture(0)->FileName, more + "/a.jpg");
  EXPECT_EQ(list.GetPicture(1)->FileName, more + "/b.jpg");
  EXPECT_TRUE(MainFormProbe::Document(*window).AlbumFile.isEmpty());
  EXPECT_EQ(test::ReadAll(old), before);
  MainFormProbe::Document(*window).Modified = false;
  window->close();
}

// OpenPath is the base of an album's relative paths and the open dialog's start: a name
// without a folder must not make that the root folder.
TEST(FolderOf, KeepsOneTrailingSlashAndNoFolderForABareName) {
  struct Case {
    const char* name;
    QString file, folder;
  } cases[] = {
      {"folder", "/home/u/Albums/Summer.alb", "/home/u/Albums/"},
      {"root folder", "/Summer.alb", "/"},
      {"relative folder", "Albums/Summer.alb", "Albums/"},
      {"bare name", "Summer.alb", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TMainForm::FolderOf(c.file), c.folder) << c.name;
}

namespace {

bool IsViewerCategoryName(const QString& Name) {
  return Name == "CommandViewer" || Name == "SequenceViewer";
}

TEST_F(Window, TheViewerConfigurationKeepsOnlyTheViewerCommandsWithoutSharedKeys) {
  auto window = Make({}, {}, WindowConfiguration::Viewer);
  window->show();
  ASSERT_TRUE(PumpUntil([&] { return !MainFormProbe::Run(*window).FirstActivation; }));
  ActionTable& actions = window->Actions();
  QStringList editing;
  for (QAction* a : actions.Actions())
    if (!IsViewerCategoryName(CategoryName(actions.Category(a))) && (a->isEnabled() || a->isVisible()))
      editing << a->objectName();
  EXPECT_TRUE(editing.isEmpty()) << editing.join(", ").toStdString();
  EXPECT_TRUE(actions.KeyConflicts().isEmpty()) << actions.KeyConflicts().join("; ").toStdString();
  EXPECT_TRUE(MainFormProbe::Run(*window).ViewerMode);
  EXPECT_TRUE(window->windowTitle().startsWith("Trellan")) << window->windowTitle().toStdString();
  EXPECT_TRUE(MainFormProbe::Run(*window).TempFolder.contains("RerovidEvev"));
  // The licence item stays in the viewer.
  EXPECT_TRUE(window->MenuItem("L1")->isVisible());
  window->close();
}

// The visible, enabled entries of a menu and its submenus, in menu order.
void MenuEntries(const QList<QAction*>& Actions, QList<QAction*>& Entries) {
  for (QAction* a : Actions) {
    if (a->isSeparator() || !a->isVisible() || !a->isEnabled()) continue;
    if (a->menu())
      MenuEntries(a->menu()->actions(), Entries);
    else
      Entries << a;
  }
}

// The viewer with Album open, once it is shown and the album is read; null when it did not
// come to that.
std::unique_ptr<TMainForm> ShownViewer(test::SandboxFakes& Fakes, const QString& Album) {
  auto window = Fakes.MakeSandboxWindow({Album}, [](MainFormServices& s) { s.configuration = WindowConfiguration::Viewer; });
  window->show();
  if (!PumpUntil([&] {
        return MainFormProbe::Document(*window).Picturelist && MainFormProbe::Document(*window).Picturelist->GetIdle() &&
               !MainFormProbe::Run(*window).FirstActivation;
      }))
    return nullptr;
  Pump();
  return window;
}

// Every entry the viewer's menus show and let the user choose leaves the album as it
// was: the editing entries are hidden, and their handlers do nothing in the viewer.
TEST_F(Window, NoMenuEntryOfTheViewerChangesTheAlbum) {
  QDir().mkpath(temp.File("pics"));
  QByteArray text = "[Pictures]\r\nNumber=4\r\n";
  for (int i = 1; i <= 4; ++i) {
    QImage image(QSize(160 + 40 * i, 120), QImage::Format_RGB32);
    image.fill(QColor::fromHsv(60 * i, 200, 200));
    ASSERT_TRUE(image.save(temp.File(QString("pics/p%1.png").arg(i))));
    text += "File" + QByteArray::number(i) + "=*rel*p" + QByteArray::number(i) + ".png\r\n";
  }
  text += "[Pages]\r\nPageCount=2\r\nPicCount0=2\r\nPicCount1=2\r\nTitle0=One\r\nTitle1=Two\r\n";
  test::WriteAll(temp.File("pics/Look.alb"), text);
  test::SandboxFakes fakes;
  auto window = ShownViewer(fakes, temp.File("pics/Look.alb"));
  ASSERT_TRUE(window);
  // The album as a save would write it, less how the viewer shows it: the window's size,
  // the thumbnail column and its side and how pictures are stretched on the screen are
  // what the viewer's own commands choose (and a save of the generator would keep).
  auto album = [&] {
    const QString file = temp.File("snapshot.alb");
    QFile::remove(file);
    EXPECT_TRUE(window->SaveAlbumFile(file));
    QByteArray kept;
    for (const QByteArray& line : test::ReadAll(file).split('\n')) {
      const QByteArray key = line.left(line.indexOf('='));
      // A section that holds only such keys is left out with them.
      if (line.trimmed().isEmpty() || line.startsWith('[')) continue;
      if (!QByteArrayList{"FormWidth", "FormHeight", "ThumbNails", "Thumbs Right", "Plain Stretch", "Smooth Stretch",
                          "Resample", "Simple Resample"}
               .contains(key))
        kept += line + '\n';
    }
    return kept;
  };
  const QByteArray before = album();
  ASSERT_FALSE(before.isEmpty());
  // Windows an entry opens (the about box, the file information) are closed as they show.
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  closer.start();
  QList<QAction*> entries;
  MenuEntries(window->menuBar()->actions(), entries);
  ASSERT_GT(entries.size(), 10);
  QStringList tried;
  for (QAction* entry : entries) {
    const QString name = entry->objectName();
    // These leave the album, which is no change of it.
    if (name == "acExit" || name == "acCloseFile" || name == "acOpenFile" || name.startsWith("RecentFile")) continue;
    tried << name;
    // The notes a show or the full screen gives, and its questions, are answered.
    for (int i = 0; i < 3; ++i) fakes.dialogs.Answer(mrNo);
    entry->trigger();
    Pump();
    if (MainFormProbe::ShowActive(*window)) {
      window->acStopSlideShowExecute();
      Pump();
    }
    ASSERT_NE(MainFormProbe::Document(*window).Picturelist, nullptr) << name.toStdString();
    const QByteArray after = album();
    QStringList changed;
    const QList<QByteArray> was = before.split('\n'), now = after.split('\n');
    for (const QByteArray& line : now)
      if (!was.contains(line)) changed << QString::fromUtf8(line.trimmed());
    EXPECT_EQ(after, before) << name.toStdString() << ": " << changed.join(" ").toStdString();
  }
  closer.stop();
  // The entries that change an album are not among them.
  for (const char* editing : {"FullPageImage2", "MaximizeImage1", "Scaled2", "Fixed2", "FrameOptions1", "Lowered",
                              "Raised", "NoBevel", "acBestFit"})
    EXPECT_FALSE(tried.contains(editing)) << editing;
  window->close();
}

// Each editing entry's handler does nothing in the viewer, should it be reached all the
// same (a key, a stale menu).
TEST_F(Window, TheViewersEditingHandlersDoNothing) {
  QDir().mkpath(temp.File("pics"));
  QImage image(QSize(300, 100), QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  ASSERT_TRUE(image.save(temp.File("pics/wide.png")));
  test::WriteAll(temp.File("pics/Wide.alb"), "[Pictures]\r\nNumber=1\r\nFile1=*rel*wide.png\r\n"
                                             "[Pages]\r\nPageCount=1\r\nPicCount0=1\r\n");
  test::SandboxFakes fakes;
  auto window = ShownViewer(fakes, temp.File("pics/Wide.alb"));
  ASSERT_TRUE(window);
  const QString file = temp.File("before.alb");
  ASSERT_TRUE(window->SaveAlbumFile(file));
  const QByteArray before = test::ReadAll(file);
  // A window a handler opens (the frame options, the given size) is closed as it shows.
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
  });
  closer.start();
  for (const char* name : {"FullPageImage2", "MaximizeImage1", "MaximizedImageWidth1", "MaximizedImageHeight1",
                           "OriginalSize", "FixedWidth1", "FixedHeight1", "Scaled2", "Fixed2", "Lowered", "Raised",
                           "NoBevel", "FrameOptions1"}) {
    QAction* item = window->MenuItem(name);
    ASSERT_NE(item, nullptr) << name;
    emit item->triggered(item->isChecked());
    Pump();
    EXPECT_FALSE(MainFormProbe::Document(*window).Modified) << name;
    ASSERT_TRUE(window->SaveAlbumFile(file));
    EXPECT_EQ(test::ReadAll(file), before) << name;
  }
  for (const char* hidden : {"DoAutoLayoutforthisPageMenu", "DoAutoLayoutforallPagesMenu", "LayoutTypeMenu"}) {
    QMenu* menu = window->menuBar()->findChild<QMenu*>(hidden);
    ASSERT_NE(menu, nullptr) << hidden;
    EXPECT_FALSE(menu->menuAction()->isVisible()) << hidden;
  }
  window->close();
}

// The viewer writes nothing under the user's configuration: Qt's file dialog keeps its
// memory of folders there unless sent elsewhere.
TEST_F(Window, TheViewersOpenDialogLeavesTheUsersConfigurationAlone) {
  const QString config = temp.File("userconfig");
  QDir().mkpath(config);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
  {
    auto window = Make({}, {}, WindowConfiguration::Viewer);
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    closer.start();
    FileRequest request;
    request.Filter = "Duzev Files *.alb|*.alb";
    request.InitialDir = temp.Path();
    QtDialogs().OpenFile(request);
    closer.stop();
  }
  EXPECT_FALSE(QFileInfo::exists(config + "/QtProject.conf"));
  const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  KeepToolkitMemoryIn(user);
}

TEST_F(Window, TheViewerReadsTheSettingsFileAndNeverWritesIt) {
  const QByteArray text = "[General]\r\nAlbumVersion=1\r\nThumbPath=" + temp.File("elsewhere").toUtf8() + "\r\n";
  WriteIni(text);
  {
    auto window = Make({}, {}, WindowConfiguration::Viewer);
    window->show();
    ASSERT_TRUE(PumpUntil([&] { return !MainFormProbe::Run(*window).FirstActivation; }));
    // The viewer keeps no thumbnail folder of its own.
    EXPECT_TRUE(MainFormProbe::Settings(*window).ThumbPath.isEmpty());
    window->close();
  }
  EXPECT_EQ(test::ReadAll(IniFile()), text);
  EXPECT_FALSE(QDir(temp.File("elsewhere")).exists());
}

TEST_F(Window, OnlyTheViewerClosesOnTheClosingMessage) {
  struct Case {
    const char* name;
    WindowConfiguration configuration;
    bool closes;
  };
  for (const Case& c : {Case{"viewer", WindowConfiguration::Viewer, true},
                        Case{"generator", WindowConfiguration::Generator, false}}) {
    auto window = Make({}, {}, c.configuration);
    window->show();
    ASSERT_TRUE(PumpUntil([&] { return !MainFormProbe::Run(*window).FirstActivation; })) << c.name;
    window->WMCloseViewer();
    Pump();
    EXPECT_EQ(!window->isVisible(), c.closes) << c.name;
    window->close();
  }
}

}  // namespace

namespace {

// Every file below Folder with its size and time.
QStringList FilesWithTimes(const QString& Folder) {
  QStringList list;
  QDirIterator it(Folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo f(it.next());
    list << f.filePath() + " " + QString::number(f.size()) + " " + QString::number(f.lastModified().toMSecsSinceEpoch());
  }
  list.sort();
  return list;
}

TEST_F(Window, TheViewersOpenCommandOffersAlbumsAndBackupsFromTheLastFolder) {
  const QString album = test::MakeAlbum(temp.File("albums"), {"Trip.alb", 2, 80, 60});
  auto window = Make({}, {}, WindowConfiguration::Viewer);
  window->show();
  ASSERT_TRUE(PumpUntil([&] { return !MainFormProbe::Run(*window).FirstActivation; }));
  MainFormProbe::Settings(*window).OpenPath = temp.File("albums/");
  dialogs.AnswerOpen(album);
  window->Actions()["acOpenFile"]->trigger();
  ASSERT_FALSE(dialogs.History().empty());
  const auto& asked = dialogs.History().back();
  EXPECT_EQ(asked.kind, test::FakeDialogs::kOpenFile);
  EXPECT_EQ(asked.file.Filter, "Duzev Files *.alb|*.alb|Duzev Backup Files *.~alb|*.~alb");
  EXPECT_EQ(asked.file.InitialDir, temp.File("albums/"));
  ASSERT_TRUE(PumpUntil([&] {
    auto& list = MainFormProbe::Document(*window).Picturelist;
    return list && list->GetIdle() && list->Count() == 2;
  }));
  EXPECT_EQ(MainFormProbe::Document(*window).AlbumFile, album);
  window->close();
}

TEST_F(Window, OnlyTheGeneratorCleansTheThumbnailFolderAfterAnAlbumHasLoaded) {
  struct Case {
    const char* name;
    WindowConfiguration configuration;
    bool cleaned;
  };
  for (const Case& c : {Case{"generator", WindowConfiguration::Generator, true},
                        Case{"viewer", WindowConfiguration::Viewer, false}}) {
    const QString album = test::MakeAlbum(temp.File(c.name), {"Trip.alb", 2, 80, 60});
    auto window = Make({}, {}, c.configuration);
    window->show();
    ASSERT_TRUE(PumpUntil([&] { return !MainFormProbe::Run(*window).FirstActivation; })) << c.name;
    // A bitmap an old index names: every clean-up of the folder removes it.
    const QString folder = MainFormProbe::ThumbFolder(*window);
    QDir().mkpath(folder);
    test::WriteAll(folder + "/Thumbs.dat", "[Old]\r\nbeach=7\r\n");
    test::WriteAll(folder + "/th7.bmp", "BM");
    window->OpenAlbum(album);
    ASSERT_TRUE(PumpUntil([&] {
      auto& list = MainFormProbe::Document(*window).Picturelist;
      return list && list->GetIdle() && list->Count() == 2 && MainFormProbe::Page(*window).Panel2->isHidden();
    })) << c.name;
    ProcessMessages();
    EXPECT_EQ(!QFile::exists(folder + "/th7.bmp"), c.cleaned) << c.name;
    window->close();
  }
}

TEST_F(Window, TheViewerOpensACdAlbumFromAMovedReadOnlyFolderAndWritesNothingThere) {
  QDir().mkpath(temp.File("pics"));
  for (const char* name : {"a.jpg", "b.png"}) {
    QImage image(QSize(160, 120), QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    ASSERT_TRUE(image.save(temp.File(QString("pics/") + name)));
  }
  test::WriteAll(temp.File("pics/Trip.alb"),
                 "[Pictures]\r\nNumber=2\r\nFile1=*rel*a.jpg\r\nFile2=" + temp.File("pics/b.png").toUtf8() +
                     "\r\n[Pages]\r\nPageCount=1\r\nPicCount0=2\r\nTitle0=Trip\r\n");
  QDir().mkpath(temp.File("burn"));
  CdFolderRequest request;
  request.CdFolder = temp.File("burn");
  request.ProgramFolder = temp.File("bin");
  request.Albums = {{temp.File("pics/Trip.alb"), "Trip"}};
  const CdFolderResult made = BuildCdFolder(request);
  ASSERT_TRUE(made.Ok) << made.Error.toStdString();
  const QString cd = temp.File("stick");
  ASSERT_TRUE(QDir().rename(made.Folder, cd));
  // The originals are gone: only the CD's copies can be found.
  ASSERT_TRUE(QDir(temp.File("pics")).removeRecursively());
  const QStringList before = FilesWithTimes(cd);
  QFile::setPermissions(cd, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  folders.Program = cd + "/";
  {
    auto window = Make({"Trip.alb", "/c"}, cd, WindowConfiguration::Viewer);
    window->show();
    ASSERT_TRUE(PumpUntil([&] {
      return MainFormProbe::Document(*window).Picturelist && MainFormProbe::Document(*window).Picturelist->GetIdle();
    }));
    TPicturelist& list = *MainFormProbe::Document(*window).Picturelist;
    ASSERT_EQ(list.Count(), 2);
    for (int i = 0; i < list.Count(); ++i)
      EXPECT_TRUE(QFileInfo(list.GetPicture(i)->FileName).isFile()) << list.GetPicture(i)->FileName.toStdString();
    EXPECT_TRUE(CDAlbumMode());
    EXPECT_EQ(MainFormProbe::Run(*window).CDThumbPath, cd + "/Thumbs");
    EXPECT_EQ(window->windowTitle(), "Trellan Showing Trip");
    window->close();
  }
  QFile::setPermissions(cd, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(FilesWithTimes(cd), before);
  EXPECT_FALSE(QFile::exists(IniFile()));
}

}  // namespace
