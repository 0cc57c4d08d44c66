#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/DocumentFiles.h"
#include "mainwindow/MainForm.h"
#include "page/WindowGeometry.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "platform/FormatSettings.h"
#include "platform/ScreenInfo.h"
#include "platform/ScreenSaver.h"
#include "platform/Shell.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

namespace velmora {
// The window keeps its document to itself; the tests reach it here.
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  static DuzevSettings& Settings(TMainForm& Form) { return Form.Settings; }
  static void Open(TMainForm& Form, const QString& Name) { Form.OpenAlbum(Name); }
  static void Close(TMainForm& Form) { Form.acCloseFileExecute(true); }
  static bool AskToSave(TMainForm& Form) { return Form.AskToSave(); }
  static void SetViewerMode(TMainForm& Form, bool On) { Form.Run.ViewerMode = On; }
  static void RecentClick(TMainForm& Form, int Slot) { Form.RecentFileClick(Slot); }
  static TMainForm::RunState& Run(TMainForm& Form) { return Form.Run; }
  static qintptr RunDeferred(TMainForm& Form) { return Form.WMRunDeferred(); }
  static bool Defer(TMainForm& Form, std::function<void()> Command) { return Form.DeferWhileLoading(std::move(Command)); }
  static PageControls& Page(TMainForm& Form) { return Form.Page; }
  static int PageWidth(const TMainForm& Form) { return Form.PageWidth(); }
  static void OpenChosen(TMainForm& Form, const QString& Name) { Form.OpenChosenAlbum(Name); }
};
}  // namespace velmora

using namespace velmora;
using velmora::test::FakeDialogs;
using velmora::test::PumpUntil;
using velmora::test::TempFolder;
using Probe = velmora::MainFormProbe;

namespace {

// ---------------------------------------------------------------- pure steps

TEST(AlbumName, IsTheFileNameCutBeforeItsExtension) {
  const struct {
    const char* file;
    const char* name;
  } cases[] = {
      {"/a/Holiday.alb", "Holiday"},
      {"/a/Holiday.~alb", "Holiday"},
      {"/a/Holiday", "Holiday"},              // no extension: the whole name
      {"/a/Summer.2020.alb", "Summer.2020"},
      {"/a/.alb", ".alb"},                    // only an extension: nothing would be left
      {"/a/x.alb.alb", "x"},                  // cut at the first occurrence
  };
  for (const auto& c : cases) EXPECT_EQ(AlbumNameOf(c.file), c.name) << c.file;
}

TEST(RecentFiles, FollowTheListRules) {
  const auto list = [](std::initializer_list<const char*> names) {
    RecentFileList l;
    size_t i = 0;
    for (const char* n : names) l[i++] = n;
    return l;
  };
  struct Case {
    const char* what;
    RecentFileList before;
    QString name;
    RecentFileList after;
  };
  const Case cases[] = {
      {"the current name again changes nothing", list({"A", "B", "C"}), "A", list({"A", "B", "C"})},
      {"an empty name when none is current changes nothing", list({"", "B"}), "", list({"", "B"})},
      {"a new name pushes the current one into the menu", list({"A", "B"}), "C", list({"C", "A", "B"})},
      {"a name in the menu moves to the front", list({"A", "B", "C", "D"}), "C", list({"C", "A", "B", "D"})},
      {"closing moves the current one into the menu", list({"A", "B"}), "", list({"", "A", "B"})},
      {"the ninth entry drops out",
       list({"0", "1", "2", "3", "4", "5", "6", "7", "8"}), "N", list({"N", "0", "1", "2", "3", "4", "5", "6", "7"})},
  };
  for (const Case& c : cases) {
    RecentFileList files = c.before;
    AddRecentFile(files, c.name);
    EXPECT_EQ(files, c.after) << c.what;
  }
  RecentFileList files = list({"A", "B", "C", "D"});
  RemoveRecentFile(files, 2);
  EXPECT_EQ(files, list({"A", "B", "D"}));
  RemoveRecentFile(files, 9);  // no such slot
  RemoveRecentFile(files, 0);  // the current entry is no menu entry
  EXPECT_EQ(files, list({"A", "B", "D"}));
}

TEST(CopyFileOver, ReplacesTheTargetAndRefusesToCopyAFileOntoItself) {
  TempFolder temp;
  const QString a = temp.File("a.jpg"), b = temp.File("b.jpg");
  test::WriteAll(a, "new");
  test::WriteAll(b, "old");
  ASSERT_TRUE(QFile::setPermissions(a, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
  QString error;
  ASSERT_TRUE(CopyFileOver(a, b, error)) << error.toStdString();
  EXPECT_EQ(test::ReadAll(b), "new");
  EXPECT_EQ(QFile::permissions(b), QFile::permissions(a));

  ASSERT_TRUE(QFile::link(a, temp.File("link.jpg")));
  for (const QString& same : {a, temp.File("link.jpg"), temp.File("./a.jpg")}) {
    error.clear();
    EXPECT_FALSE(CopyFileOver(a, same, error)) << same.toStdString();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(test::ReadAll(a), "new");
  }
  EXPECT_FALSE(CopyFileOver(temp.File("missing.jpg"), b, error));
  EXPECT_EQ(test::ReadAll(b), "new");
  EXPECT_FALSE(CopyFileOver(a, temp.File("no/such/folder/c.jpg"), error));
}

// The save replaces the album the way QSaveFile does: through a link it writes the link's
// target anew, and the link stays.
TEST(KeepBackup, HoldsTheFormerBytesOfAnAlbumThatIsALink) {
  struct Case {
    const char* what;
    bool link;
    bool linkedBackup;  // the backup's name is a link to the album's target already
  } cases[] = {
      {"a plain album", false, false},
      {"an album that is a link to its file", true, false},
      {"an album and its backup linked to one file", true, true},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    QDir().mkpath(temp.File("real"));
    const QString target = temp.File("real/album.alb");
    const QString file = temp.File("album.alb"), backup = temp.File("album.~alb");
    test::WriteAll(target, "first");
    if (c.link) {
      ASSERT_TRUE(QFile::link(target, file)) << c.what;
    } else {
      ASSERT_TRUE(QFile::rename(target, file)) << c.what;
    }
    if (c.linkedBackup) {
      ASSERT_TRUE(QFile::link(target, backup)) << c.what;
    }
    QString error;
    ASSERT_TRUE(KeepBackup(file, backup, error)) << c.what << " " << error.toStdString();
    QSaveFile save(file);
    ASSERT_TRUE(save.open(QIODevice::WriteOnly));
    save.write("second");
    ASSERT_TRUE(save.commit());
    EXPECT_EQ(test::ReadAll(backup), "first") << c.what;
    EXPECT_FALSE(QFileInfo(backup).isSymLink()) << c.what;
    EXPECT_EQ(test::ReadAll(file), "second") << c.what;
    EXPECT_EQ(QFileInfo(file).isSymLink(), c.link) << c.what;
  }
}

// Only regular files are copied: reading a pipe waits for a writer for ever, and a device
// such as /dev/zero never ends.
TEST(CopyFileOver, RefusesWhatIsNoRegularFile) {
  TempFolder temp;
  ASSERT_EQ(::mkfifo(QFile::encodeName(temp.File("pipe.jpg")).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link("/dev/zero", temp.File("zero.jpg")));
  QDir().mkpath(temp.File("folder.jpg"));
  for (const char* name : {"pipe.jpg", "zero.jpg", "folder.jpg"}) {
    const QString target = temp.File(QString("copy-") + name);
    QString error;
    EXPECT_FALSE(CopyFileOver(temp.File(name), target, error)) << name;
    EXPECT_TRUE(error.contains(temp.File(name))) << name << ": " << error.toStdString();
    EXPECT_TRUE(error.contains("not a regular file")) << name << ": " << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target)) << name;
  }
}

TEST(KeepBackup, HoldsTheFormerBytesAfterTheFileIsReplacedByARename) {
  TempFolder temp;
  const QString file = temp.File("a.alb"), backup = temp.File("a.~alb");
  test::WriteAll(file, "first");
  test::WriteAll(backup, "older");
  QString error;
  ASSERT_TRUE(KeepBackup(file, backup, error)) << error.toStdString();
  test::WriteAll(temp.File("next"), "second");
  ASSERT_TRUE(QFile::remove(file));
  ASSERT_TRUE(QFile::rename(temp.File("next"), file));
  EXPECT_EQ(test::ReadAll(backup), "first");
  EXPECT_EQ(test::ReadAll(file), "second");
  EXPECT_FALSE(QFileInfo::exists(backup + ".linking"));
  EXPECT_FALSE(KeepBackup(backup, backup, error));
  EXPECT_EQ(test::ReadAll(backup), "first");
}

// ---------------------------------------------------------------- the window

class Document : public ::testing::Test, protected test::SandboxFakes {
 protected:
  std::unique_ptr<TMainForm> window;

  void SetUp() override { window = MakeSandboxWindow(); }
  void TearDown() override {
    window.reset();
    SetCDAlbumMode(false);
    SetDecimalSeparator('.');
  }

  AlbumDocument& Doc() { return Probe::Document(*window); }
  TPicturelist& List() { return *Doc().Picturelist; }
  void WaitIdle() {
    ASSERT_TRUE(PumpUntil([&] { return Doc().Picturelist && Doc().Picturelist->GetIdle(); }));
    test::PumpUntil([] { return false; }, 30);
  }
  void Open(const QString& name) {
    Probe::Open(*window, name);
    WaitIdle();
  }
  void ShowInfoMessages(bool on) { window->SetInfoMessages(on); }
  // The pictures of the open album, by file name.
  QStringList Pictures() {
    QStringList names;
    for (int i = 0; i < List().Count(); ++i) names << QFileInfo(List().GetPicture(i)->FileName).fileName();
    return names;
  }
};

TEST_F(Document, SavingKeepsTheFormerFileAsAByteIdenticalBackup) {
  ShowInfoMessages(false);
  const QString album = test::MakeAlbum(temp.Path(), {.Count = 2});
  const QByteArray original = test::ReadAll(album);
  Open(album);
  window->acSaveExecute();
  EXPECT_EQ(test::ReadAll(temp.File("album.~alb")), original);
  const QByteArray firstSave = test::ReadAll(album);
  EXPECT_NE(firstSave, original);  // the window's settings are written now

  // The next save backs up what the first one wrote, not the file before it.
  List().GetPicture(0)->SetSharpen(2.0f);
  Doc().Modified = true;
  window->acSaveExecute();
  EXPECT_EQ(test::ReadAll(temp.File("album.~alb")), firstSave);
  EXPECT_FALSE(Doc().Modified);
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

TEST_F(Document, AnAlbumOpenedFromItsBackupIsSavedBesideItAndTheBackupStays) {
  ShowInfoMessages(false);
  test::MakeAlbum(temp.Path(), {.Count = 1});
  ASSERT_TRUE(QFile::rename(temp.File("album.alb"), temp.File("album.~alb")));
  const QByteArray backup = test::ReadAll(temp.File("album.~alb"));
  Open(temp.File("album.~alb"));
  window->acSaveExecute();
  EXPECT_EQ(test::ReadAll(temp.File("album.~alb")), backup);
  EXPECT_TRUE(QFileInfo::exists(temp.File("album.alb")));
  EXPECT_EQ(Doc().AlbumFile, temp.File("album.~alb"));
  // The backup is no recent album.
  EXPECT_TRUE(Probe::Settings(*window).RecentFiles[0].isEmpty());
}

TEST_F(Document, AFailedSaveLosesNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ShowInfoMessages(false);
  const QString folder = temp.File("ro");
  const QString album = test::MakeAlbum(folder, {.Count = 1});
  test::WriteAll(folder + "/album.~alb", "the backup before");
  const QByteArray original = test::ReadAll(album);
  Open(album);
  Doc().Modified = true;
  ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  dialogs.Answer(mrOk);
  window->acSaveExecute();
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].contains("The album was not saved")) << dialogs.MessageTexts()[0].toStdString();
  EXPECT_EQ(test::ReadAll(album), original);
  EXPECT_EQ(test::ReadAll(folder + "/album.~alb"), "the backup before");
  EXPECT_TRUE(Doc().Modified);
  // Nor does the save question let the album go when the save fails.
  ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  dialogs.Answer(mrYes).Answer(mrOk);
  EXPECT_FALSE(Probe::AskToSave(*window));
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_TRUE(Doc().Picturelist);
}

// Failures any user meets, root included: a backup that cannot be written, a folder
// that is not there.
TEST_F(Document, ASaveThatCannotBeWrittenChangesNoFileAndNoName) {
  ShowInfoMessages(false);
  const QString album = test::MakeAlbum(temp.Path(), {.Count = 1});
  const QByteArray original = test::ReadAll(album);
  Open(album);
  QDir().mkpath(temp.File("album.~alb"));  // something else holds the backup's name
  Doc().Modified = true;
  dialogs.Answer(mrOk);
  window->acSaveExecute();
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].contains("The album was not saved"));
  EXPECT_EQ(test::ReadAll(album), original);
  EXPECT_TRUE(QFileInfo(temp.File("album.~alb")).isDir());
  EXPECT_TRUE(Doc().Modified);

  const QString elsewhere = temp.File("no/such/folder/new.alb");
  dialogs.Answer(mrOk);
  window->SaveAlbumAs(elsewhere);
  EXPECT_EQ(dialogs.MessageTexts().size(), 2);
  EXPECT_EQ(Doc().AlbumFile, album);
  EXPECT_EQ(Doc().AlbumName, "album");
  EXPECT_EQ(Probe::Settings(*window).OpenPath, temp.Path() + "/");
  EXPECT_EQ(Probe::Settings(*window).RecentFiles[0], album);
  EXPECT_TRUE(Doc().Modified);
}

TEST_F(Document, ADeferredCommandRunsOnceAndTheLastOneWins) {
  std::vector<int> ran;
  EXPECT_EQ(Probe::RunDeferred(*window), 1);  // nothing stored: nothing runs
  Doc().DeferredCommand = [&] { ran.push_back(1); };
  Doc().DeferredCommand = [&] { ran.push_back(2); };  // a second deferral replaces the first
  EXPECT_EQ(Probe::RunDeferred(*window), 1);
  EXPECT_EQ(ran, std::vector<int>{2});
  EXPECT_EQ(Probe::RunDeferred(*window), 1);  // a later notice finds nothing
  EXPECT_EQ(ran, std::vector<int>{2});
  // A command that has to wait once more stores itself again and survives its own run.
  Doc().DeferredCommand = [&] {
    ran.push_back(3);
    Doc().DeferredCommand = [&] { ran.push_back(4); };
  };
  Probe::RunDeferred(*window);
  Probe::RunDeferred(*window);
  EXPECT_EQ(ran, (std::vector<int>{2, 3, 4}));
}

TEST_F(Document, TheSaveQuestionFollowsTheAnswerTheInfoSwitchAndTheMode) {
  struct Case {
    const char* what;
    bool modified, viewer, info;
    std::vector<TModalResult> answers;
    bool result;
    QStringList messages;
  };
  const QString question = "Do you want to save changes to your current album first?";
  const Case cases[] = {
      {"unmodified: no question", false, false, true, {}, true, {}},
      {"viewer mode: no question", true, true, true, {}, true, {}},
      {"No goes on unsaved", true, false, true, {mrNo}, true, {question}},
      {"Cancel stops, said", true, false, true, {mrCancel, mrOk}, false, {question, "Action Cancelled"}},
      {"Cancel stops, silent", true, false, false, {mrCancel}, false, {question}},
      {"Yes saves and goes on", true, false, false, {mrYes}, true, {question}},
  };
  const QString album = test::MakeAlbum(temp.Path(), {.Count = 1});
  for (const Case& c : cases) {
    FakeDialogs fresh;
    Open(album);
    Doc().Modified = c.modified;
    Probe::SetViewerMode(*window, c.viewer);
    ShowInfoMessages(c.info);
    for (TModalResult r : c.answers) dialogs.Answer(r);
    const qsizetype before = dialogs.MessageTexts().size();
    EXPECT_EQ(Probe::AskToSave(*window), c.result) << c.what;
    EXPECT_EQ(dialogs.MessageTexts().mid(before), c.messages) << c.what;
    EXPECT_EQ(dialogs.Unused(), 0u) << c.what;
    Probe::SetViewerMode(*window, false);
    Doc().Modified = false;
  }
}

TEST_F(Document, RecentAlbumsFollowTheOpenedOnesAndAGoneOneIsDropped) {
  ShowInfoMessages(false);
  QStringList albums;
  for (const char* name : {"A", "B", "C"})
    albums << test::MakeAlbum(temp.File(name), {.Name = QString(name) + ".alb", .Count = 1});
  for (const QString& album : albums) Open(album);
  const auto caption = [&](int n) { return window->MenuItem("RecentFile" + QString::number(n))->text(); };
  EXPECT_EQ(caption(1), "1. B.alb");
  EXPECT_EQ(caption(2), "2. A.alb");
  EXPECT_FALSE(window->MenuItem("RecentFile3")->isVisible());
  EXPECT_EQ(Probe::Settings(*window).RecentFiles[0], albums[2]);

  // Opening the same album again leaves one entry for it.
  Open(albums[2]);
  EXPECT_EQ(caption(1), "1. B.alb");

  // B is gone: choosing it says so, drops the entry and keeps C open.
  QFile::remove(albums[1]);
  dialogs.Answer(mrOk);
  Probe::RecentClick(*window, 1);
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].contains(albums[1]));
  EXPECT_EQ(caption(1), "1. A.alb");
  EXPECT_FALSE(window->MenuItem("RecentFile2")->isVisible());
  EXPECT_EQ(Doc().AlbumFile, albums[2]);

  // The recent list opens A.
  Probe::RecentClick(*window, 1);
  WaitIdle();
  EXPECT_EQ(Doc().AlbumFile, albums[0]);
  EXPECT_EQ(caption(1), "1. C.alb");
}

TEST_F(Document, ImportReadsTheFloatsOfTheImportedFileInItsOwnNotation) {
  ShowInfoMessages(false);
  QByteArray text = test::ReadAll(test::MakeAlbum(temp.File("point"), {.Count = 1}));
  test::WriteAll(temp.File("point/album.alb"),
                 "[General]\r\nDecimalSeparator=46\r\n" + text.replace("Desc1=", "Sharpen1=1.5\r\nDesc1="));
  text = test::ReadAll(test::MakeAlbum(temp.File("comma"), {.Count = 1}));
  test::WriteAll(temp.File("comma/album.alb"),
                 "[General]\r\nDecimalSeparator=44\r\n" + text.replace("Desc1=", "Sharpen1=0,25\r\nDesc1="));
  Open(temp.File("point/album.alb"));
  window->ImportAlbumFile(temp.File("comma/album.alb"));
  WaitIdle();
  ASSERT_EQ(List().Count(), 2);
  EXPECT_FLOAT_EQ(List().GetPicture(0)->Sharpen, 1.5f);
  EXPECT_FLOAT_EQ(List().GetPicture(1)->Sharpen, 0.25f);
  EXPECT_EQ(DecimalSeparator(), QChar('.'));  // the open album's notation stays in force
  EXPECT_TRUE(Doc().Modified);
  EXPECT_EQ(Doc().AlbumFile, temp.File("point/album.alb"));
  // The imported pictures keep their own folder.
  EXPECT_EQ(List().GetPicture(1)->FileName, temp.File("comma/Pictures/pic1.jpg"));
}

TEST_F(Document, ImportingSomethingThatIsNoAlbumIsRefused) {
  ShowInfoMessages(false);
  Open(test::MakeAlbum(temp.Path(), {.Count = 1}));
  dialogs.Answer(mrOk);
  window->ImportAlbumFile(temp.File("Pictures/pic1.jpg"));
  EXPECT_EQ(List().Count(), 1);
  EXPECT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_FALSE(Doc().Modified);
}

TEST_F(Document, CreateSaveCloseAndOpenGiveTheSameAlbum) {
  ShowInfoMessages(false);
  QDir().mkpath(temp.File("Photos"));
  QStringList files;
  for (int n = 1; n <= 3; ++n) {
    files << temp.File("Photos/p" + QString::number(n) + ".jpg");
    test::WritePicture(files.last(), 200, 150, n);
  }
  window->CreateAlbumFromFiles(files);
  WaitIdle();
  ASSERT_EQ(List().Count(), 3);
  EXPECT_TRUE(Doc().Modified);
  EXPECT_TRUE(Doc().AlbumFile.isEmpty());

  // Saving an album without a name asks for one.
  dialogs.AnswerSave(temp.File("Made.alb"));
  window->acSaveExecute();
  EXPECT_EQ(Doc().AlbumFile, temp.File("Made.alb"));
  EXPECT_EQ(Doc().AlbumName, "Made");
  EXPECT_FALSE(Doc().Modified);
  EXPECT_EQ(Probe::Settings(*window).RecentFiles[0], temp.File("Made.alb"));

  Probe::Close(*window);
  EXPECT_FALSE(Doc().Picturelist);
  EXPECT_EQ(window->MenuItem("RecentFile1")->text(), "1. Made.alb");
  Open(temp.File("Made.alb"));
  EXPECT_EQ(Pictures(), (QStringList{"p1.jpg", "p2.jpg", "p3.jpg"}));
  // Pictures never shown were laid out when the album was saved.
  for (int i = 0; i < List().Count(); ++i) EXPECT_FALSE(List().GetPicture(i)->NeedsLayout) << i;
  EXPECT_FALSE(Doc().Modified);
  EXPECT_EQ(dialogs.Unused(), 0u);
}

TEST_F(Document, CreatingWithoutPicturesLeavesNoAlbum) {
  window->CreateAlbumFromFiles({});
  EXPECT_FALSE(Doc().Picturelist);
  EXPECT_TRUE(Doc().AlbumFile.isEmpty());
}

TEST_F(Document, AStyleIsWrittenFromScratchAndReadWhateverItHolds) {
  ShowInfoMessages(false);
  const QString style = temp.File("plain.sty");
  test::WriteAll(style, "[TitleFont]\r\nIsBold=1\r\nStale=1\r\n[Other]\r\nKey=1\r\n");
  ASSERT_TRUE(window->SaveStyleFile(style));
  THashIniFile written(style);
  EXPECT_FALSE(written.ValueExists("TitleFont", "IsBold"));
  EXPECT_FALSE(written.ValueExists("TitleFont", "Stale"));
  EXPECT_FALSE(written.SectionExists("Other"));
  EXPECT_TRUE(written.ValueExists("Colors", "BackgroundColor"));
  EXPECT_FALSE(written.SectionExists("Pictures"));

  Open(test::MakeAlbum(temp.Path(), {.Count = 1}));
  const struct {
    const char* what;
    QByteArray text;
  } cases[] = {
      {"no sections", ""},
      {"zero sizes", "[TitleFont]\r\nSize=0\r\nAbsSize=0\r\n[DisplayFormat]\r\nFrameWidth=0\r\n"},
      {"negative sizes", "[TitleFont]\r\nSize=-12\r\n[DescriptionFont]\r\nSize=-3\r\n[DisplayFormat]\r\nFrameWidth=-5\r\n"},
      {"absurd sizes",
       "[TitleFont]\r\nSize=1000000000\r\nAbsSize=1000000000\r\n[DescriptionFont]\r\nSize=1000000000\r\n"
       "[Scaling]\r\nPixelsPerInch=1000000000\r\n[DisplayFormat]\r\nFrameWidth=1000000000\r\n"},
      {"not ini text", QByteArray("\x00\xFF\xFE garbage", 12)},
  };
  for (const auto& c : cases) {
    test::WriteAll(style, c.text);
    Doc().Modified = false;
    EXPECT_TRUE(window->OpenStyleFile(style)) << c.what;
    EXPECT_TRUE(Doc().Modified) << c.what;
    EXPECT_EQ(List().Count(), 1) << c.what;  // only the display changes
  }
  // A style read back from what was written gives the same style.
  ASSERT_TRUE(window->SaveStyleFile(style));
  const QByteArray once = test::ReadAll(style);
  ASSERT_TRUE(window->OpenStyleFile(style));
  ASSERT_TRUE(window->SaveStyleFile(style));
  EXPECT_EQ(test::ReadAll(style), once);
}

TEST_F(Document, RelocatingCopiesThePictureButNeverOntoItself) {
  ShowInfoMessages(false);
  Open(test::MakeAlbum(temp.Path(), {.Count = 1}));
  List().SelectThumb(&List().GetPicture(0)->Thumb);
  const QString source = temp.File("Pictures/pic1.jpg");
  const QByteArray bytes = test::ReadAll(source);
  QDir().mkpath(temp.File("Elsewhere"));
  window->RelocatePicture(temp.File("Elsewhere/copy.jpg"));
  EXPECT_EQ(test::ReadAll(temp.File("Elsewhere/copy.jpg")), bytes);
  EXPECT_EQ(Probe::Run(*window).RelocateFolder, temp.File("Elsewhere"));
  EXPECT_EQ(List().GetPicture(0)->FileName, source);  // the album keeps the old file

  dialogs.Answer(mrOk);
  window->RelocatePicture(source);
  EXPECT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_EQ(test::ReadAll(source), bytes);
}

TEST_F(Document, AnAlbumThatNamesItselfAsAPictureOpensAndSaves) {
  ShowInfoMessages(false);
  const QString album = temp.File("self.alb");
  test::WriteAll(album, "[Pictures]\r\nNumber=1\r\nFile1=*rel*self.alb\r\n[Pages]\r\nPageCount=1\r\nPicCount0=1\r\n");
  dialogs.Answer(mrNoToAll);  // in case the reader asks about a picture it cannot read
  Probe::Open(*window, album);
  WaitIdle();
  ASSERT_TRUE(Doc().Picturelist);
  Doc().Modified = true;
  window->acSaveExecute();
  EXPECT_FALSE(Doc().Modified);
  EXPECT_TRUE(IsSameFile(album, Doc().AlbumFile));
  THashIniFile saved(album);
  EXPECT_TRUE(saved.SectionExists("Pictures"));
}

}  // namespace

namespace {

TEST_F(Document, SavingAnAlbumThatIsALinkKeepsItsFormerTextAsTheBackup) {
  ShowInfoMessages(false);
  for (bool linkedBackup : {false, true}) {
    const QString folder = temp.File(linkedBackup ? "both" : "one");
    const QString real = test::MakeAlbum(folder, {.Name = "real.alb", .Count = 1});
    const QByteArray original = test::ReadAll(real);
    const QString album = folder + "/album.alb";
    ASSERT_TRUE(QFile::link(real, album));
    if (linkedBackup) {
      ASSERT_TRUE(QFile::link(real, folder + "/album.~alb"));
    }
    Open(album);
    Doc().Modified = true;
    window->acSaveExecute();
    EXPECT_FALSE(Doc().Modified) << linkedBackup;
    EXPECT_EQ(test::ReadAll(folder + "/album.~alb"), original) << linkedBackup;
    EXPECT_NE(test::ReadAll(album), original) << linkedBackup;
    EXPECT_TRUE(QFileInfo(album).isSymLink()) << linkedBackup;
  }
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

// An album of three pictures whose second is missing: its reader stops at the second and
// waits for the main thread to ask about it, so a stop asked before the main thread runs
// again always comes before the end.
QString AlbumWithAGap(const QString& folder) {
  const QString album = test::MakeAlbum(folder, {.Count = 3});
  QFile::remove(folder + "/Pictures/pic2.jpg");
  return album;
}

TEST_F(Document, AStoppedLoadIsNeverSavedUnasked) {
  ShowInfoMessages(false);
  const QString album = AlbumWithAGap(temp.Path());
  const QByteArray before = test::ReadAll(album);
  Probe::Open(*window, album);
  // As the progress notices of a larger album would have shown it by now.
  Probe::Page(*window).Panel2->show();
  bool ran = false;
  ASSERT_TRUE(Probe::Defer(*window, [&] { ran = true; }));
  ASSERT_TRUE(PumpUntil([&] { return ran; }));
  EXPECT_TRUE(List().GetIdle());
  EXPECT_LT(List().Count(), 3);
  EXPECT_TRUE(List().LoadIncomplete);
  // The progress of a load that ended is no longer shown.
  EXPECT_FALSE(Probe::Page(*window).Panel2->isVisibleTo(window.get()));

  // Save, answered No: nothing is written, not even the backup.
  dialogs.Answer(mrNo);
  window->acSaveExecute();
  EXPECT_EQ(dialogs.MessageTexts(), QStringList{TPicturelist::IncompleteSaveQuestion()});
  EXPECT_EQ(test::ReadAll(album), before);
  EXPECT_FALSE(QFileInfo::exists(temp.File("album.~alb")));
  // Nor under another name.
  dialogs.Answer(mrNo);
  window->SaveAlbumAs(temp.File("other.alb"));
  EXPECT_FALSE(QFileInfo::exists(temp.File("other.alb")));
  EXPECT_EQ(Doc().AlbumFile, album);
  EXPECT_EQ(dialogs.Unused(), 0u);
}

TEST_F(Document, ClosingDuringTheLoadOfAModifiedAlbumDoesNotSaveItShort) {
  ShowInfoMessages(false);
  const QString album = AlbumWithAGap(temp.Path());
  const QByteArray before = test::ReadAll(album);
  Probe::Open(*window, album);
  Doc().Modified = true;
  // Save changes? Yes. Save the album short? No: nothing is written and the album stays.
  dialogs.Answer(mrYes).Answer(mrNo);
  Probe::Close(*window);
  ASSERT_TRUE(PumpUntil([&] { return dialogs.MessageTexts().size() == 2; }));
  test::PumpUntil([] { return false; }, 50);
  EXPECT_EQ(dialogs.MessageTexts()[1], TPicturelist::IncompleteSaveQuestion());
  EXPECT_EQ(test::ReadAll(album), before);
  EXPECT_FALSE(QFileInfo::exists(temp.File("album.~alb")));
  ASSERT_TRUE(Doc().Picturelist);
  EXPECT_TRUE(Doc().Modified);
}

TEST_F(Document, AnAlbumWhoseLoadEndedIsSavedWithoutAQuestion) {
  ShowInfoMessages(false);
  const QString album = AlbumWithAGap(temp.Path());
  dialogs.Answer(mrNo);  // the missing picture is not looked for
  Open(album);
  ASSERT_EQ(List().Count(), 3);
  EXPECT_FALSE(List().LoadIncomplete);
  // A stop asked after the end changes nothing.
  EXPECT_FALSE(Probe::Defer(*window, [] {}));
  Doc().Modified = true;
  window->acSaveExecute();
  EXPECT_FALSE(Doc().Modified);
  EXPECT_EQ(dialogs.MessageTexts().size(), 1);  // only the question about the missing file
}

// The text of a scaled or fixed album whose one picture has the given placement, with
// its own thumbnail style and highlight colour.
QString PlacedAlbum(const QString& folder, bool scaled, const Placement& p, bool pretty, int highlight) {
  QByteArray text = test::ReadAll(test::MakeAlbum(folder, {.Count = 1}));
  const auto num = [](float v) { return QByteArray::number(double(v), 'g', 9); };
  text.replace("Desc1=", "Left1=" + num(p.Left) + "\r\nTop1=" + num(p.Top) + "\r\nWidth1=" + num(p.Width) +
                             "\r\nHeight1=" + num(p.Height) + "\r\nDesc1=");
  text.replace("PageCount=", QByteArray("Scaled=") + (scaled ? "1" : "0") + "\r\nPageCount=");
  text += "[DescriptionSizing]\r\nNewLeft1=" + num(p.DescLeft) + "\r\nNewTop1=" + num(p.DescTop) +
          "\r\nWidth1=" + num(p.DescWidth) + "\r\n";
  text += QByteArray("[Thumbs]\r\nPretty=") + (pretty ? "1" : "0") + "\r\n";
  text += "[Colors]\r\nThumbHighLight=" + QByteArray::number(highlight) + "\r\n";
  test::WriteAll(folder + "/album.alb", text);
  return folder + "/album.alb";
}

TEST_F(Document, AnImportKeepsTheOpenAlbumsSettingsAndBringsItsPicturesIntoItsUnits) {
  ShowInfoMessages(false);
  const Placement fixed{120, 80, 400, 300, 10, 310, 400};
  const Placement scaled{0.25f, 0.1f, 200, 150, 5, 155, 200};
  struct Case {
    const char* what;
    bool openScaled, importScaled;
  } cases[] = {
      {"a scaled album into a fixed one", false, true},
      {"a fixed album into a scaled one", true, false},
      {"a fixed album into a fixed one", false, false},
      {"a scaled album into a scaled one", true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString folder = temp.File(QString::number(n++));
    const Placement own = c.openScaled ? scaled : fixed;
    const Placement imported = c.importScaled ? scaled : fixed;
    Open(PlacedAlbum(folder + "/open", c.openScaled, own, true, 0x0000FF));
    const TColor highlight = List().HighlightColor;
    const Placement ownBefore = PlacementOf(*List().GetPicture(0));
    const int pageWidth = Probe::PageWidth(*window);
    window->ImportAlbumFile(PlacedAlbum(folder + "/import", c.importScaled, imported, false, 0x00FF00));
    WaitIdle();
    ASSERT_EQ(List().Count(), 2) << c.what;
    EXPECT_EQ(List().Scaled, c.openScaled) << c.what;
    EXPECT_TRUE(List().Pretty) << c.what;
    EXPECT_EQ(List().HighlightColor, highlight) << c.what;
    EXPECT_TRUE(List().GetPicture(1)->Thumb.Pretty) << c.what;
    EXPECT_EQ(PlacementOf(*List().GetPicture(0)), ownBefore) << c.what;
    const Placement expected = c.openScaled == c.importScaled ? imported
                               : c.openScaled               ? ScaledPlacement(imported, pageWidth)
                                                            : FixedPlacement(imported, pageWidth);
    EXPECT_EQ(PlacementOf(*List().GetPicture(1)), expected) << c.what;
    EXPECT_FALSE(List().GetPicture(1)->NeedsLayout) << c.what;
    // And the album is saved so.
    window->SaveAlbumAs(folder + "/saved.alb");
    THashIniFile saved(folder + "/saved.alb");
    EXPECT_EQ(saved.ReadBool("Pages", "Scaled", true), c.openScaled) << c.what;
    EXPECT_TRUE(saved.ReadBool("Thumbs", "Pretty", true)) << c.what;
  }
}

// What is wrong with a file given as the album is said, and nothing is opened.
TEST_F(Document, AFileThatIsNoAlbumSaysWhatItIs) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(temp.File("pipe.alb")).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link("/dev/zero", temp.File("zero.alb")));
  QDir().mkpath(temp.File("folder.alb"));
  test::WriteAll(temp.File("empty.alb"), "");
  QByteArray garbage(1 << 20, '\0');
  for (int i = 0; i < garbage.size(); ++i) garbage[i] = char((uint32_t(i) * 7919u + uint32_t(i >> 7) * 104729u) & 0xFFu);
  test::WriteAll(temp.File("garbage.alb"), garbage);
  test::WriteAll(temp.File("text.alb"), "no section here, only words\r\nand more words\r\n");
  const struct {
    const char* name;
    const char* says;
  } cases[] = {
      {"missing.alb", "File not found"},
      {"pipe.alb", "not a regular file"},
      {"zero.alb", "not a regular file"},
      {"folder.alb", "is a folder"},
      {"empty.alb", "is empty"},
      {"garbage.alb", "not album text"},
      {"text.alb", "not album text"},
  };
  for (const auto& c : cases) {
    const QString file = temp.File(c.name);
    dialogs.Answer(mrOk);
    const qsizetype before = dialogs.MessageTexts().size();
    Probe::Open(*window, file);
    ASSERT_EQ(dialogs.MessageTexts().size(), before + 1) << c.name;
    const QString text = dialogs.MessageTexts().back();
    EXPECT_TRUE(text.contains(c.says)) << c.name << ": " << text.toStdString();
    EXPECT_FALSE(Doc().Picturelist) << c.name;
    if (QString(c.says) == "File not found") continue;
    EXPECT_TRUE(text.contains(file)) << c.name << ": " << text.toStdString();
    EXPECT_TRUE(Doc().AlbumFile.isEmpty()) << c.name;
  }
  // A file of display keys only is an album with default settings.
  test::WriteAll(temp.File("style.alb"), "[TitleFont]\r\nSize=20\r\n");
  Open(temp.File("style.alb"));
  EXPECT_EQ(List().Count(), 0);
  EXPECT_EQ(dialogs.Unused(), 0u);
}

TEST_F(Document, ChoosingTheOpenUnmodifiedAlbumOnlyEntersTheAlbumView) {
  ShowInfoMessages(false);
  const QString album = test::MakeAlbum(temp.File("a"), {.Count = 2});
  const QString other = test::MakeAlbum(temp.File("b"), {.Count = 1});
  Open(album);
  window->Actions()["acLightTable"]->trigger();
  ASSERT_TRUE(Doc().LightTableView);
  const TPicturelist* list = Doc().Picturelist.get();
  List().GetPicture(1)->Description = "kept while the album is open";

  Probe::OpenChosen(*window, album);
  EXPECT_EQ(Doc().Picturelist.get(), list);  // not read again
  EXPECT_FALSE(Doc().LightTableView);
  EXPECT_EQ(List().GetPicture(1)->Description, "kept while the album is open");

  // A modified album is read again from its file.
  Doc().Modified = true;
  Probe::OpenChosen(*window, album);
  WaitIdle();
  EXPECT_EQ(List().GetPicture(1)->Description, "Picture 2");
  EXPECT_FALSE(Doc().Modified);

  // Another album is opened.
  Probe::OpenChosen(*window, other);
  WaitIdle();
  EXPECT_EQ(Doc().AlbumFile, other);
  EXPECT_EQ(List().Count(), 1);
}

TEST(OpenDialogFolder, IsTheLastAlbumFolderElseTheDefaultAlbumFolder) {
  TempFolder temp;
  QDir().mkpath(temp.File("last"));
  QDir().mkpath(temp.File("albums"));
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  const struct {
    const char* what;
    QString openPath, defaultFolder, folder;
  } cases[] = {
      {"the folder of the last album", temp.File("last/"), temp.File("albums"), temp.File("last")},
      {"a gone last folder gives the default album folder", temp.File("gone/"), temp.File("albums"),
       temp.File("albums")},
      {"no last folder gives the default album folder", "", temp.File("albums"), temp.File("albums")},
      {"neither gives the Pictures folder", temp.File("gone/"), temp.File("gone too"), pictures},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenDialogFolder(c.openPath, c.defaultFolder), c.folder) << c.what;
}

}  // namespace

// The preferences of the Options menu are values the commands change; their checks only
// show them, and a check changed behind the window's back changes nothing it does.
TEST_F(Document, TheAlbumSwitchesAreValuesTheirChecksOnlyShow) {
  struct Case {
    const char* name;
    const char* action;
    std::function<bool(const AlbumSettings&)> value;
  } cases[] = {
      {"thumbnail column", "acThumbNails", [](const AlbumSettings& a) { return a.ThumbNails; }},
      {"thumbnails left", "acThumbsLeft", [](const AlbumSettings& a) { return !a.ThumbsRight; }},
      {"size and move locked", "acDisableSizeMove", [](const AlbumSettings& a) { return a.DisableSizeMove; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QAction* item = window->Actions()[c.action];
    const bool before = c.value(window->CaptureAlbumSettings());
    EXPECT_EQ(item->isChecked(), before);
    item->setChecked(!before);
    EXPECT_EQ(c.value(window->CaptureAlbumSettings()), before) << "a check set behind the window's back";
    item->setChecked(before);
    item->trigger();
    EXPECT_EQ(c.value(window->CaptureAlbumSettings()), !before);
    EXPECT_EQ(item->isChecked(), !before);
    item->trigger();
    EXPECT_EQ(c.value(window->CaptureAlbumSettings()), before);
    EXPECT_EQ(item->isChecked(), before);
  }
}

TEST_F(Document, ThePreferencesAreValuesTheirChecksOnlyShow) {
  struct Case {
    const char* name;
    QAction* item;
    std::function<bool()> value;
  };
  DuzevSettings& s = Probe::Settings(*window);
  const std::vector<Case> cases = {
      {"relative paths", window->Actions()["acRelativePaths"], [&] { return s.RelativePaths; }},
      {"absolute paths", window->Actions()["acAbsolutePaths"], [&] { return s.AbsolutePaths; }},
      {"info messages", window->MenuItem("Showinfomessages1"), [&] { return s.ShowMessageBoxes; }},
      {"editor dialog", window->MenuItem("ShowEditorDialog1"), [&] { return s.ShowEditorDialog; }},
      {"screensaver", window->MenuItem("DisableScr1"), [&] { return s.DisableScreensaver; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool before = c.value();
    c.item->setChecked(!before);
    EXPECT_EQ(c.value(), before) << "a check set behind the window's back";
    c.item->setChecked(before);
  }

  // Info messages: turning them off asks first; a No keeps them.
  ASSERT_TRUE(s.ShowMessageBoxes);
  dialogs.Answer(mrNo);
  window->MenuItem("Showinfomessages1")->trigger();
  EXPECT_TRUE(s.ShowMessageBoxes);
  EXPECT_TRUE(window->MenuItem("Showinfomessages1")->isChecked());
  dialogs.Answer(mrYes);
  window->MenuItem("Showinfomessages1")->trigger();
  EXPECT_FALSE(s.ShowMessageBoxes);
  EXPECT_FALSE(window->MenuItem("Showinfomessages1")->isChecked());
  window->MenuItem("Showinfomessages1")->trigger();
  EXPECT_TRUE(s.ShowMessageBoxes);

  // The editor dialog and the screensaver flip; the path pair is a radio pair.
  const bool editor = s.ShowEditorDialog, saver = s.DisableScreensaver;
  window->MenuItem("ShowEditorDialog1")->trigger();
  window->MenuItem("DisableScr1")->trigger();
  EXPECT_EQ(s.ShowEditorDialog, !editor);
  EXPECT_EQ(s.DisableScreensaver, !saver);
  EXPECT_EQ(window->MenuItem("ShowEditorDialog1")->isChecked(), !editor);
  EXPECT_EQ(window->MenuItem("DisableScr1")->isChecked(), !saver);
  window->Actions()["acAbsolutePaths"]->trigger();
  EXPECT_TRUE(s.AbsolutePaths);
  EXPECT_FALSE(s.RelativePaths);
  EXPECT_FALSE(window->Actions()["acRelativePaths"]->isChecked());
  window->Actions()["acRelativePaths"]->trigger();
  EXPECT_TRUE(s.RelativePaths);
  EXPECT_FALSE(s.AbsolutePaths);
  EXPECT_TRUE(window->Actions()["acRelativePaths"]->isChecked());
}
