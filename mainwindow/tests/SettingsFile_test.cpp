#include <QDir>
#include <functional>
#include <gtest/gtest.h>

#include "foundations/FastInifile.h"
#include "mainwindow/SettingsFile.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::TempFolder;

namespace {

// A program folder and user folders inside a sandbox; Pictures is missing.
class Settings : public ::testing::Test {
 protected:
  TempFolder temp;
  SettingsContext context;
  void SetUp() override {
    for (const char* f : {"bin", "Docs", "Music"}) QDir().mkpath(temp.File(f));
    context.ProgramFolder = temp.File("bin/");
    context.Documents = temp.File("Docs");
    context.MyMusic = temp.File("Music");
    context.MyPictures = temp.File("Pictures");
    context.WorkAreaHeight = 994;
  }
  DuzevSettings Read(const QByteArray& text) {
    THashIniFile ini{QString()};
    ini.LoadFromBytes(test::KeepFuzzSeed("SettingsFuzz", text));
    DuzevSettings s;
    s.EditorExtensions = {"jpg", "png"};
    ReadDuzevSettings(ini, context, s);
    return s;
  }
};

}  // namespace

TEST_F(Settings, AMissingFileGivesEveryDefault) {
  const DuzevSettings s = Read("");
  EXPECT_EQ(s.AlbumVersion, 10);
  EXPECT_EQ(s.OpenPath, "");
  EXPECT_EQ(s.ThumbPath, "");
  EXPECT_EQ(s.CDFolder, context.Documents);
  EXPECT_EQ(s.MusicFolder, context.MyMusic);
  EXPECT_EQ(s.DefaultPictureFolder, context.Documents);  // no Pictures, no Docs/My Pictures
  EXPECT_EQ(s.LayoutFolder, context.Documents);          // bin/Layouts does not exist
  EXPECT_EQ(s.StyleFolder, context.ProgramFolder + "AlbumStyles");
  EXPECT_EQ(s.TextureFolder, context.ProgramFolder + "Textures");
  EXPECT_TRUE(s.QueryCleanup);
  EXPECT_TRUE(s.RelativePaths);
  EXPECT_FALSE(s.AbsolutePaths);
  EXPECT_EQ(s.ThumbsCacheSize, 64);
  EXPECT_EQ(s.EditorPrograms, QStringList({"", ""}));
  EXPECT_EQ(s.CustomColors.size(), 16);
  EXPECT_EQ(s.CustomColors.first(), "ColorA=00404000");
  EXPECT_EQ(s.CustomColors[4], "ColorE=00D2FBF4");
  EXPECT_EQ(s.CustomColors.last(), "ColorP=00FFFFFF");
  EXPECT_TRUE(s.ShowMessageBoxes);
  EXPECT_EQ(s.CDAuthor, "Favorite User");
  EXPECT_TRUE(s.DisableScreensaver);
  EXPECT_EQ(s.BrowserWidth, 760);
  EXPECT_EQ(s.BrowserHeight, 994);
}

TEST_F(Settings, FolderKeysFallBackWhenTheFolderIsGone) {
  QDir().mkpath(temp.File("Docs/My Pictures"));
  QDir().mkpath(temp.File("Shots"));
  const QString gone = temp.File("gone");
  const QString shots = temp.File("Shots");
  QByteArray text = "[Files]\r\n";
  for (const char* key : {"OpenPath", "PicturePath", "ThumbPath", "CDFolder", "MusicFolder", "AVIFolder",
                          "DefaultPictureFolder", "DefaultAlbumFolder", "LayoutFolder", "StyleFolder",
                          "TextureFolder", "WebPath"})
    text += QByteArray(key) + "=" + gone.toUtf8() + "\r\n";
  DuzevSettings s = Read(text);
  EXPECT_EQ(s.OpenPath, "");
  EXPECT_EQ(s.PicturePath, "");
  EXPECT_EQ(s.ThumbPath, "");
  EXPECT_EQ(s.CDFolder, context.Documents);
  EXPECT_EQ(s.MusicFolder, context.Documents);
  EXPECT_EQ(s.AVIFolder, context.Documents);
  EXPECT_EQ(s.DefaultPictureFolder, context.Documents + "/My Pictures");
  EXPECT_EQ(s.DefaultAlbumFolder, context.Documents);
  EXPECT_EQ(s.LayoutFolder, context.Documents);
  EXPECT_EQ(s.StyleFolder, context.ProgramFolder + "AlbumStyles");
  EXPECT_EQ(s.TextureFolder, context.ProgramFolder + "Textures");
  EXPECT_EQ(s.WebPath, "");

  s = Read("[Files]\r\nThumbPath=" + shots.toUtf8() + "\r\nMusicFolder=" + shots.toUtf8() + "\r\n");
  EXPECT_EQ(s.ThumbPath, shots);
  EXPECT_EQ(s.MusicFolder, shots);
  // The viewer program never takes a thumbnail folder or the picker's sizes.
  context.ViewerProgram = true;
  s = Read("[Files]\r\nThumbPath=" + shots.toUtf8() + "\r\n[Dimensions]\r\nBrowserWidth=1000\r\n");
  EXPECT_EQ(s.ThumbPath, "");
  EXPECT_EQ(s.BrowserWidth, 760);
}

TEST_F(Settings, RecentFilesThatAreGoneAreDroppedAndTheRestCloseUp) {
  test::WriteAll(temp.File("kept.alb"), "[Pictures]\r\n");
  test::WriteAll(temp.File("also.alb"), "[Pictures]\r\n");
  const DuzevSettings s = Read("[RecentFiles]\r\nFile3=" + temp.File("deleted.alb").toUtf8() + "\r\nFile5=" +
                               temp.File("kept.alb").toUtf8() + "\r\nFile8=" + temp.File("also.alb").toUtf8() +
                               "\r\nFile9=" + temp.File("kept.alb").toUtf8() + "\r\n");
  RecentFileList expected;
  expected[1] = temp.File("kept.alb");
  expected[2] = temp.File("also.alb");
  EXPECT_EQ(s.RecentFiles, expected);
  EXPECT_EQ(RecentMenuCaption(s.RecentFiles, 1), "1. kept.alb");
  EXPECT_EQ(RecentMenuCaption(s.RecentFiles, 3), "");
}

// Every key read with the default it is written against: values equal to the other
// program's write defaults (800, 600) survive a run.
TEST_F(Settings, WrittenValuesReadBackTheSame) {
  DuzevSettings s = Read("");
  s.OpenPath = temp.File("Docs/");
  s.QueryCleanup = false;
  s.RelativePaths = false;
  s.AbsolutePaths = true;
  s.ThumbsCacheSize = 200;
  s.EditorPrograms = {"/usr/bin/gimp", ""};
  s.CustomColors[0] = "ColorA=00123456";
  s.ShowMessageBoxes = false;
  s.CDAuthor = "Ann";
  s.PlayBackground = true;
  s.DisableScreensaver = false;
  s.Transitions = true;
  s.BrowserWidth = 800;
  s.BrowserHeight = 600;
  s.BrowserMaximized = true;
  s.BrowserThumbSize = 2;
  THashIniFile ini{QString()};
  WriteDuzevSettings(ini, context, s);
  const DuzevSettings back = Read(ini.SaveToBytes());
  EXPECT_EQ(back.AlbumVersion, kCurrentAlbumVersion);
  EXPECT_EQ(back.OpenPath, s.OpenPath);
  EXPECT_FALSE(back.QueryCleanup);
  EXPECT_FALSE(back.RelativePaths);
  EXPECT_TRUE(back.AbsolutePaths);
  EXPECT_EQ(back.ThumbsCacheSize, 200);
  EXPECT_EQ(back.EditorPrograms, s.EditorPrograms);
  EXPECT_EQ(back.CustomColors, s.CustomColors);
  EXPECT_FALSE(back.ShowMessageBoxes);
  EXPECT_EQ(back.CDAuthor, "Ann");
  EXPECT_TRUE(back.PlayBackground);
  EXPECT_FALSE(back.DisableScreensaver);
  EXPECT_TRUE(back.Transitions);
  EXPECT_EQ(back.BrowserWidth, 800);
  EXPECT_EQ(back.BrowserHeight, 600);
  EXPECT_TRUE(back.BrowserMaximized);
  EXPECT_EQ(back.BrowserThumbSize, 2);
  // An editor of none is no key, and neither is a value equal to its default.
  EXPECT_TRUE(ini.ValueExists("Editors", "jpg"));
  EXPECT_FALSE(ini.ValueExists("Editors", "png"));
  THashIniFile defaults{QString()};
  WriteDuzevSettings(defaults, context, Read(""));
  EXPECT_FALSE(defaults.ValueExists("Preferences", "RelativePaths"));
  EXPECT_FALSE(defaults.ValueExists("Dimensions", "BrowserHeight"));
  EXPECT_TRUE(defaults.ValueExists("RecentFiles", "File8"));
}

// The main window's bounds and maximized state are kept between runs; bounds equal to the
// window's default ones, or none at all, leave no keys. The viewer reads none.
TEST_F(Settings, TheMainWindowsPlacementIsKept) {
  context.DefaultWindowBounds = QRect(100, 80, 900, 700);
  struct Case {
    const char* name;
    QRect bounds;
    bool maximized;
    bool keys;  // the four bound keys are written
    QRect back;
  } cases[] = {
      {"moved and sized", {40, 30, 1200, 800}, false, true, {40, 30, 1200, 800}},
      {"maximized", {40, 30, 1200, 800}, true, true, {40, 30, 1200, 800}},
      {"the default bounds", {100, 80, 900, 700}, false, false, QRect()},
      {"none known", QRect(), false, false, QRect()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DuzevSettings s = Read("");
    s.WindowBounds = c.bounds;
    s.WindowMaximized = c.maximized;
    THashIniFile ini{QString()};
    // Keys of an earlier run go when the window is back at its default.
    ini.LoadFromBytes("[Dimensions]\r\nMainLeft=1\r\nMainTop=2\r\nMainWidth=300\r\nMainHeight=200\r\n");
    WriteDuzevSettings(ini, context, s);
    EXPECT_EQ(ini.ValueExists("Dimensions", "MainWidth"), c.keys);
    const DuzevSettings back = Read(ini.SaveToBytes());
    EXPECT_EQ(back.WindowBounds, c.back);
    EXPECT_EQ(back.WindowMaximized, c.maximized);
  }
  context.ViewerProgram = true;
  EXPECT_FALSE(Read("[Dimensions]\r\nMainLeft=1\r\nMainTop=2\r\nMainWidth=300\r\nMainHeight=200\r\n")
                   .WindowBounds.isValid());
  context.ViewerProgram = false;
  // A part of the bounds, or a size of none, is no bounds.
  EXPECT_FALSE(Read("[Dimensions]\r\nMainLeft=1\r\nMainWidth=300\r\nMainHeight=200\r\n").WindowBounds.isValid());
  EXPECT_FALSE(
      Read("[Dimensions]\r\nMainLeft=1\r\nMainTop=2\r\nMainWidth=0\r\nMainHeight=200\r\n").WindowBounds.isValid());
}

TEST(RecentFiles, OpeningMovesTheCurrentAlbumIntoTheMenu) {
  RecentFileList files;
  for (const char* name : {"A", "B", "C"}) AddRecentFile(files, name);
  EXPECT_EQ(files[0], "C");
  EXPECT_EQ(files[1], "B");
  EXPECT_EQ(files[2], "A");
  // Opening one from the menu takes it out of its slot rather than doubling it.
  AddRecentFile(files, "A");
  EXPECT_EQ((std::vector<QString>{files[0], files[1], files[2], files[3]}), (std::vector<QString>{"A", "C", "B", ""}));
  // Closing puts the current album at the top of the menu.
  AddRecentFile(files, "");
  EXPECT_EQ((std::vector<QString>{files[0], files[1], files[2], files[3]}), (std::vector<QString>{"", "A", "C", "B"}));
  // A ninth album pushes the oldest out.
  RecentFileList full;
  for (int i = 1; i <= 10; ++i) AddRecentFile(full, QString::number(i));
  EXPECT_EQ(full[0], "10");
  EXPECT_EQ(full[8], "2");
}

TEST_F(Settings, AnOldCacheIsDeletedWithItsIndex) {
  const QString thumbs = temp.File("Thumbs");
  QDir().mkpath(thumbs);
  test::WriteAll(thumbs + "/Thumbs20.dat", "[x]\r\n");
  DeleteOldThumbCache(thumbs);
  EXPECT_TRUE(QFile::exists(thumbs + "/Thumbs20.dat"));  // no old cache: the index stays
  test::WriteAll(thumbs + "/Albums.tfl", "old");
  DeleteOldThumbCache(thumbs);
  EXPECT_FALSE(QFile::exists(thumbs + "/Albums.tfl"));
  EXPECT_FALSE(QFile::exists(thumbs + "/Thumbs20.dat"));
}

// Linux allows line breaks in file names; the ini text cannot hold them on one line.
// Such a value is left out (its key keeps what the file held), and every other setting
// is still written.
TEST_F(Settings, AValueWithALineBreakIsLeftOutAndTheRestIsWritten) {
  const QString broken = temp.File("Docs/two\nlines");
  struct Case {
    const char* name;
    std::function<void(DuzevSettings&)> set;
    const char* section;
    const char* key;
  } cases[] = {
      {"open path", [&](DuzevSettings& s) { s.OpenPath = broken; }, "Files", "OpenPath"},
      {"picture path", [&](DuzevSettings& s) { s.PicturePath = broken + "\r"; }, "Files", "PicturePath"},
      {"web path", [&](DuzevSettings& s) { s.WebPath = broken; }, "Files", "WebPath"},
      {"texture folder", [&](DuzevSettings& s) { s.TextureFolder = "a" + QString(QChar(0)) + "b"; }, "Files",
       "TextureFolder"},
      {"editor", [&](DuzevSettings& s) { s.EditorPrograms = {"/usr/bin/gimp\n--new", ""}; }, "Editors", "jpg"},
      {"CD author", [&](DuzevSettings& s) { s.CDAuthor = "Ann\r\nand Bob"; }, "CDAlbum", "Author"},
      {"custom colour", [&](DuzevSettings& s) { s.CustomColors[3] = "ColorD=\n"; }, "CustomColors", "ColorD"},
  };
  const QByteArray before =
      "[Files]\r\nOpenPath=old\r\nPicturePath=old\r\nWebPath=old\r\nTextureFolder=old\r\n"
      "[Editors]\r\njpg=old\r\n[CDAlbum]\r\nAuthor=old\r\n[CustomColors]\r\nColorD=old\r\n";
  for (const Case& c : cases) {
    DuzevSettings s = Read("");
    s.ThumbsCacheSize = 200;
    s.BrowserWidth = 800;
    c.set(s);
    THashIniFile ini{QString()};
    ini.LoadFromBytes(before);
    ASSERT_NO_THROW(WriteDuzevSettings(ini, context, s)) << c.name;
    EXPECT_EQ(ini.ReadString(c.section, c.key, "none"), "old") << c.name;
    const DuzevSettings back = Read(ini.SaveToBytes());
    EXPECT_EQ(back.ThumbsCacheSize, 200) << c.name;
    EXPECT_EQ(back.BrowserWidth, 800) << c.name;
    EXPECT_EQ(back.AlbumVersion, kCurrentAlbumVersion) << c.name;
  }
}

TEST_F(Settings, ARecentNameWithALineBreakIsLeftOutAndTheOthersCloseUp) {
  const QString a = temp.File("a.alb"), b = temp.File("b.alb");
  test::WriteAll(a, "");
  test::WriteAll(b, "");
  DuzevSettings s = Read("");
  s.RecentFiles = {a, temp.File("odd\nname.alb"), b};
  THashIniFile ini{QString()};
  ASSERT_NO_THROW(WriteDuzevSettings(ini, context, s));
  EXPECT_EQ(ini.ReadString("RecentFiles", "File1", ""), a);
  EXPECT_EQ(ini.ReadString("RecentFiles", "File2", ""), b);
  EXPECT_EQ(ini.ReadString("RecentFiles", "File3", "none"), "");
}

// The cache folder stands in for a thumbnail folder the file does not name (or names one
// that is gone), without being written into the file; the user's own folder is kept, and
// the viewer program reads none.
TEST_F(Settings, TheCacheFolderIsTheThumbnailFolderWhenTheFileNamesNone) {
  context.DefaultThumbFolder = temp.File("cache/Velmora");  // made only when first used
  QDir().mkpath(temp.File("mine"));
  const QByteArray mine = "[Files]\r\nThumbPath=" + temp.File("mine").toUtf8() + "\r\n";
  struct Case {
    const char* name;
    QByteArray text;
    bool viewer;
    QString expected;
  } cases[] = {
      {"no key", "", false, context.DefaultThumbFolder},
      {"empty", "[Files]\r\nThumbPath=\r\n", false, context.DefaultThumbFolder},
      {"gone", "[Files]\r\nThumbPath=" + temp.File("gone").toUtf8() + "\r\n", false, context.DefaultThumbFolder},
      {"the user's", mine, false, temp.File("mine")},
      {"viewer", "", true, ""},
  };
  for (const Case& c : cases) {
    context.ViewerProgram = c.viewer;
    const DuzevSettings s = Read(c.text);
    EXPECT_EQ(s.ThumbPath, c.expected) << c.name;
    THashIniFile written{QString()};
    WriteDuzevSettings(written, context, s);
    const QString inFile = written.ReadString("Files", "ThumbPath", "?");
    EXPECT_EQ(inFile, c.expected == context.DefaultThumbFolder ? QString() : c.expected) << c.name;
  }
}
