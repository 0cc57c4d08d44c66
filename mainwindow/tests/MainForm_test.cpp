#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "foundations/ThumbFile.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "platform/Application.h"
#include "platform/FormatSettings.h"
#include "platform/ScreenInfo.h"
#include "platform/ScreenSaver.h"
#include "platform/Shell.h"
#include "platform/Thread.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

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

  void SetUp() override {
    for (const char* f : {"bin", "Docs", "tmp"}) QDir().mkpath(temp.File(f));
    folders.Program = temp.File("bin/");
    folders.Settings = temp.File("config/Velmora");
    folders.Documents = temp.File("Docs");
    folders.TempRoot = temp.File("tmp");
  }
  void TearDown() override {
    TPicturelist().CloseThumbFile();
    SetCDAlbumMode(false);
    SetDecimalSeparator('.');
  }

  std::unique_ptr<TMainForm> Make(const QStringList& parameters = {}) {
    MainFormServices s;
    s.dialogs = &dialogs;
    s.screen = &screen;
    s.folders = folders;
    s.shell = &shell;
    s.screenSaver = &saver;
    s.parameters = parameters;
    s.currentFolder = temp.Path();
    s.showWelcome = [this] { ++welcomes; };
    return std::make_unique<TMainForm>(std::move(s));
  }

  // Start, first showing and activation, close and end, as a user's run.
  void Run(const QStringList& parameters = {}) {
    auto window = Make(parameters);
    window->show();
    ASSERT_TRUE(PumpUntil([&] { return !window->FirstActivation; }));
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
  EXPECT_EQ(IniText(),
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
  dialogs.Answer(mrOk);  // "File not found": x.alb is looked for beside the program
  window->FormActivate();
  EXPECT_TRUE(window->ViewerMode);
  EXPECT_EQ(window->AlbumFile, temp.File("bin/x.alb"));
  EXPECT_EQ(window->HelpFile, temp.File("bin/Trellan.chm"));
  EXPECT_TRUE(CDAlbumMode());
  EXPECT_EQ(window->CDThumbPath, temp.File("bin/Thumbs"));
}

TEST_F(Window, ACDAlbumTakesItsThumbnailsFromTheCDAndWritesNothing) {
  QDir().mkpath(temp.File("Thumbs"));
  const QString album = MissingPicturesAlbum(3);
  test::WriteAll(album, "[General]\r\nIsCDAlbum=1\r\n" + test::ReadAll(album));
  auto window = Make({album, "/c"});
  window->show();
  ASSERT_TRUE(PumpUntil([&] { return window->Picturelist && window->Picturelist->GetIdle(); }));
  EXPECT_TRUE(window->ViewerMode);
  EXPECT_TRUE(CDAlbumMode());
  EXPECT_EQ(window->CDThumbPath, temp.File("Thumbs"));
  EXPECT_EQ(window->AlbumFile, album);
  EXPECT_EQ(window->AlbumName, "album");
  EXPECT_EQ(window->OpenPath, temp.Path() + "/");
  EXPECT_EQ(window->Picturelist->Count(), 3);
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
  EXPECT_EQ(window->ThumbSize, 100);
  EXPECT_EQ(window->windowTitle().left(29), "Velmora: Duzev View  Page Siz");
}

TEST_F(Window, ThePackedCacheReplacesAStaleStoreAtStart) {
  const QString thumbs = temp.File("thumbs");
  QDir().mkpath(thumbs);
  {
    TThumbFile store(temp.File("maker.tfl"), false);
    for (int i = 0; i < 2; ++i) {
      TBitmap bitmap(test::MakePicture(40, 30, i));
      store.AddThumb(&bitmap);
    }
    store.SaveCompressed(thumbs + "/Album20.jtf");
  }
  test::WriteAll(thumbs + "/Album20.tfl", "stale");
  WriteIni("[General]\r\nAlbumVersion=20\r\n[Files]\r\nThumbPath=" + thumbs.toUtf8() + "\r\n");
  auto window = Make();
  ASSERT_NE(AlbumThumbFile(), nullptr);
  EXPECT_EQ(AlbumThumbFile()->Count(), 2);
  window.reset();
  EXPECT_EQ(AlbumThumbFile(), nullptr);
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
  ASSERT_NE(AlbumThumbFile(), nullptr);
  EXPECT_EQ(AlbumThumbFile()->Count(), 0);
}

TEST_F(Window, TheStoreIsKeptWhenItCannotBePacked) {
  const QString thumbs = temp.File("thumbs");
  QDir().mkpath(thumbs + "/Album20.jtf");  // a folder where the packed file would go
  WriteIni("[General]\r\nAlbumVersion=20\r\n[Files]\r\nThumbPath=" + thumbs.toUtf8() + "\r\n");
  auto window = Make();
  {
    TPicturelist opener;
    opener.SetThumbFolder(thumbs);
    TBitmap bitmap(test::MakePicture(40, 30));
    ASSERT_NE(opener.GetThumbFile(), nullptr);
    opener.GetThumbFile()->AddThumb(&bitmap);
  }
  window.reset();
  EXPECT_EQ(AlbumThumbFile(), nullptr);
  EXPECT_TRUE(QFile::exists(thumbs + "/Album20.tfl"));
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
  ASSERT_TRUE(PumpUntil([&] { return window->Picturelist && window->Picturelist->GetIdle(); }));
  EXPECT_FALSE(window->ViewerMode);
  EXPECT_TRUE(CDAlbumMode());
  EXPECT_EQ(window->ThumbPath, thumbs);
  ASSERT_NE(AlbumThumbFile(), nullptr);
  EXPECT_EQ(AlbumThumbFile()->FileName(), cd + "/Thumbs/Album20.tfl");
  EXPECT_TRUE(window->Picturelist->GetPicture(0)->Thumb.Stored());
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
  ASSERT_NE(AlbumThumbFile(), nullptr);
  EXPECT_EQ(AlbumThumbFile()->Count(), 3);
}

// When the store cannot be packed at exit, the older packed file goes, so that the next
// start does not replace the store by it.
TEST_F(Window, AFailedPackRemovesTheStalePackedCache) {
  const QString thumbs = temp.File("thumbs");
  QDir().mkpath(thumbs);
  {
    TThumbFile store(temp.File("maker.tfl"), false);
    TBitmap bitmap(test::MakePicture(40, 30));
    store.AddThumb(&bitmap);
    store.SaveCompressed(thumbs + "/Album20.jtf");
  }
  WriteIni("[General]\r\nAlbumVersion=20\r\n[Files]\r\nThumbPath=" + thumbs.toUtf8() + "\r\n");
  auto window = Make();
  ASSERT_NE(AlbumThumbFile(), nullptr);
  ASSERT_EQ(AlbumThumbFile()->Count(), 1);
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

// Without a thumbnail folder of the user's, thumbnails are kept in the cache folder
// between runs; the settings file goes on naming none.
TEST_F(Window, WithoutAThumbFolderThumbnailsAreKeptInTheCacheFolder) {
  folders.Cache = temp.File("cache/Velmora");
  const QString album = test::MakeAlbum(temp.File("albums"), {"a.alb", 2});
  {
    auto window = Make({album});
    window->show();
    ASSERT_TRUE(PumpUntil([&] { return window->Picturelist && window->Picturelist->GetIdle(); }));
    EXPECT_EQ(window->ThumbPath, folders.Cache);
    window->close();
  }
  EXPECT_TRUE(QFileInfo(folders.Cache + "/Album20.jtf").isFile());
  EXPECT_TRUE(QFileInfo(folders.Cache + "/Thumbs20.dat").isFile());
  EXPECT_FALSE(QFile::exists(folders.Cache + "/Album20.tfl"));
  EXPECT_EQ(THashIniFile(IniFile()).ReadString("Files", "ThumbPath", "?"), "");

  // The next run finds them.
  auto window = Make({album});
  window->show();
  ASSERT_TRUE(PumpUntil([&] { return window->Picturelist && window->Picturelist->GetIdle(); }));
  ASSERT_NE(AlbumThumbFile(), nullptr);
  EXPECT_EQ(AlbumThumbFile()->Count(), 2);
  EXPECT_TRUE(window->Picturelist->GetPicture(1)->Thumb.Stored());
  window->close();
}

TEST_F(Window, ClosingWhileLoadingIsRefusedOnceAndCompletesWhenTheThreadsStop) {
  auto window = Make({MissingPicturesAlbum(400)});
  window->FormActivate();
  ASSERT_TRUE(window->Picturelist);
  ASSERT_FALSE(window->Picturelist->GetIdle());
  window->show();
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(bool(window->DeferredCommand));
  // The stopped loader posts its end; the stored exit runs and the window closes.
  EXPECT_TRUE(PumpUntil([&] { return !window->isVisible(); }));
  EXPECT_FALSE(bool(window->DeferredCommand));
  EXPECT_EQ(window->Picturelist, nullptr);
  EXPECT_EQ(window->RecentFiles[1], temp.File("album.alb"));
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

TEST_F(Window, AnUnwritableSettingsFolderIsReportedAndTheRestOfTheEndRuns) {
  test::WriteAll(temp.File("config"), "a file where the folder should be");
  dialogs.Answer(mrOk);
  auto window = Make();
  const QString tempFolder = window->TempFolder;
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
  EXPECT_NE(a->TempFolder, b->TempFolder);
  EXPECT_TRUE(a->TempFolder.startsWith(temp.File("tmp/RorizIdor-")));
  EXPECT_EQ(QFileInfo(a->TempFolder).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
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
      "[Sizing]\r\nSmooth Stretch=1\r\nDisableSizeMove=1\r\n"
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
  window->OpenPath = context.OpenPath;
  THashIniFile ini{QString()}, written{QString()};
  ini.LoadFromBytes(text);
  window->ReadAlbumSettings(ini);
  EXPECT_EQ(window->BackholderTag, 1000);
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
  EXPECT_EQ(window->MaxInfo, screen.Work);  // no kept aspect: the work area
  EXPECT_FALSE(window->Modified);
  ini.LoadFromBytes("[Scaling]\r\nPixelsPerInch=120\r\n");
  window->ReadAlbumSettings(ini);
  EXPECT_TRUE(window->Modified);
}

TEST_F(Window, MaximizingKeepsThePageAspect) {
  auto window = Make();
  window->show();
  Pump();
  const QRect normal = window->geometry();
  window->KeepAspect = true;
  window->SetAspectMaxInfo(4.0f / 3.0f);
  const QRect maxInfo = window->MaxInfo;
  ASSERT_NE(maxInfo, screen.Work);
  window->showMaximized();
  ASSERT_TRUE(PumpUntil([&] { return window->WindowMaximized() && !window->isMaximized(); }, 3000));
  EXPECT_EQ(window->frameGeometry(), maxInfo);
  const AlbumSettings captured = window->CaptureAlbumSettings();
  EXPECT_TRUE(captured.Maximized);
  EXPECT_EQ(QSize(captured.FormWidth, captured.FormHeight), normal.size());
  // Asked again, the window goes back to its normal bounds.
  window->showMaximized();
  ASSERT_TRUE(PumpUntil([&] { return !window->WindowMaximized(); }, 3000));
  EXPECT_EQ(window->geometry(), normal);
}
