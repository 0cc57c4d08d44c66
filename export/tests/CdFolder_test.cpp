#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <QTransform>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "export/CdFolder.h"
#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"
#include "foundations/ReducedDecode.h"
#include "foundations/ThumbFile.h"
#include "platform/Bitmap.h"
#include "testsupport/CameraThumbnail.h"
#include "testsupport/OrientedPictures.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::TempFolder;

namespace {

void Write(const QString& Path, const QByteArray& Text) {
  QDir().mkpath(QFileInfo(Path).path());
  test::WriteAll(Path, Text);
}

void Picture(const QString& Path, QSize Size) {
  QDir().mkpath(QFileInfo(Path).path());
  QImage image(Size, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  ASSERT_TRUE(image.save(Path));
}

QStringList Tree(const QString& Folder) {
  QStringList list;
  QDirIterator it(Folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) list << QDir(Folder).relativeFilePath(it.next());
  list.sort();
  return list;
}

// The thumbnail the CD's store holds for the copy in "Images" named Copy, with the size
// its record keeps; a null image when the index names none.
struct StoredThumb {
  QImage Image;
  QSize Original;
};
StoredThumb CdThumbnail(const QString& Cd, const QString& Copy) {
  const THashIniFile index(Cd + "/Thumbs/Thumbs20.dat", true);
  TThumbFile store(Cd + "/Thumbs/Album20.tfl", true);
  const int record = index.ReadInteger("Images\\", Copy, -1);
  if (record < 0) return {};
  TBitmap thumb(0, 0);
  store.GetThumb(&thumb, record);
  int a = 0, b = 0;
  store.GetThumbInfo(record, a, b);
  return {thumb.Image(), QSize(a, b)};
}

// Two albums in folders of their own sharing one picture; the second has a background
// that is also its first picture, and music.
struct Fixture {
  TempFolder temp;
  CdFolderRequest request;
  Fixture() {
    const QString programs = temp.File("bin");
    for (const char* f : {"Trellan", "Oskel", "Ijl15.ell", "VelmoraMedia.so"}) Write(programs + "/" + f, "program " + QByteArray(f));
    QFile::setPermissions(programs + "/Oskel", QFile::permissions(programs + "/Oskel") | QFileDevice::ExeOwner);
    Picture(temp.File("pics/beach.jpg"), QSize(400, 300));
    Picture(temp.File("pics/tower.png"), QSize(200, 400));
    Picture(temp.File("pics/paper.png"), QSize(64, 32));
    Write(temp.File("pics/song.mp3"), "ID3 music");
    Write(temp.File("one/Summer.alb"),
          "[Pictures]\r\nNumber=2\r\nFile1=" + temp.File("pics/beach.jpg").toUtf8() + "\r\nFile2=*rel*..\\pics\\tower.png\r\n"
          "[Pages]\r\nTitle0=Summer\r\n");
    Write(temp.File("two/Winter.alb"),
          "[BackGround]\r\nCustomBm=*rel*..\\pics\\paper.png\r\n[Music]\r\nNumFiles=1\r\nFile1=*rel*..\\pics\\song.mp3\r\n"
          "[Pictures]\r\nNumber=2\r\nFile1=*rel*..\\pics\\paper.png\r\nFile2=*rel*..\\pics\\gone.jpg\r\n");
    QDir().mkpath(temp.File("cd"));
    request.CdFolder = temp.File("cd");
    request.ProgramFolder = programs;
    request.Author = "Ann";
    request.DiskTitle = "Trips";
    request.Albums = {{temp.File("one/Summer.alb"), "Summer days"}, {temp.File("two/Winter.alb"), "Winter"}};
    request.ThumbSize = 60;
  }
};

TEST(CdFolder, ATwoAlbumCdHoldsItsFilesAndTheStartMenusList) {
  Fixture f;
  const CdFolderResult r = BuildCdFolder(f.request);
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  const QString cd = f.temp.File("cd/Current_Album_CD_Files");
  EXPECT_EQ(r.Folder, cd);
  EXPECT_EQ(Tree(cd), (QStringList{"Autorun.inf", "Ijl15.ell", "Images", "Images/0001 beach.jpg", "Images/0002 tower.png", "Images/0003 paper.png",
                                   "Music", "Music/001 song.mp3", "Oskel", "Oskel.ini", "Summer.alb", "Thumbs",
                                   "Thumbs/Album20.tfl", "Thumbs/Thumbs20.dat", "Trellan", "VelmoraMedia.so", "Winter.alb", "autorun"}));
  EXPECT_EQ(test::ReadAll(cd + "/Oskel.ini").replace("\r\n", "\n").toStdString(),
            "[Author]\nName=Ann\n\n[Albums]\nNumber=2\nDuzev1=Summer.alb\nDuzev2=Winter.alb\n\n[Disk]\nTitle=Trips\n\n"
            "[Titles]\nTitle1=Summer days\nTitle2=Winter\n\n");
  EXPECT_EQ(test::ReadAll(cd + "/Autorun.inf"), "[Autorun]\r\nOPEN=Oskel\r\nICON=Oskel,0\r\nLABEL=\"Photo Duzev CD\"\r\n");
  EXPECT_TRUE(QFileInfo(cd + "/autorun").isExecutable());
  EXPECT_TRUE(QFileInfo(cd + "/Oskel").isExecutable());
  // No help pages beside the generator: said on its own, not as a failed copy.
  EXPECT_TRUE(r.HelpMissing);
  EXPECT_EQ(r.FailedCopies, QStringList());
}

TEST(CdFolder, TheViewersHelpPagesGoOntoTheCdWithTheirFolders) {
  Fixture f;
  const QString help = f.temp.File("bin/help");
  Write(help + "/index.html", "<html>start</html>");
  Write(help + "/topics/slides.html", "<html>shows</html>");
  Write(help + "/topics/img/arrow.png", "png bytes");
  // A link to a folder outside is not followed: it could lead anywhere.
  QDir().mkpath(f.temp.File("elsewhere/private"));
  Write(f.temp.File("elsewhere/private/secret.txt"), "no");
  ASSERT_TRUE(QFile::link(f.temp.File("elsewhere/private"), help + "/outside"));
  const int64_t without = EstimateProgramFiles(f.temp.File("bin"));
  const CdFolderResult r = BuildCdFolder(f.request);
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  EXPECT_FALSE(r.HelpMissing);
  EXPECT_EQ(r.FailedCopies, QStringList());
  EXPECT_EQ(Tree(r.Folder + "/help"),
            (QStringList{"index.html", "topics", "topics/img", "topics/img/arrow.png", "topics/slides.html"}));
  EXPECT_EQ(test::ReadAll(r.Folder + "/help/topics/slides.html"), "<html>shows</html>");
  EXPECT_GE(without, 64 + int64_t(strlen("<html>start</html>")));
}

TEST(CdFolder, AnAlbumsEstimateCountsPicturesMusicAndNamesTheFirstMissingFile) {
  Fixture f;
  struct Case {
    const char* name;
    const char* album;
    int64_t bytes;  // beyond the album file itself
    const char* missing;
  };
  const auto size = [&](const char* File) { return QFileInfo(f.temp.File(File)).size(); };
  const Case cases[] = {
      {"two pictures", "one/Summer.alb", size("pics/beach.jpg") + size("pics/tower.png") + 2 * 45, ""},
      {"music counted, missing picture named", "two/Winter.alb",
       size("pics/song.mp3") + size("pics/paper.png") + 2 * 45, "pics/gone.jpg"},
  };
  for (const Case& c : cases) {
    const CdAlbumEstimate e = EstimateCdAlbum(f.temp.File(c.album));
    EXPECT_EQ(e.Bytes - size(c.album), c.bytes) << c.name;
    EXPECT_EQ(e.MissingFile, *c.missing ? f.temp.File(c.missing) : QString()) << c.name;
  }
}

// The CD's thumbnails are the album's own: the picture turned by the code the album stores
// (a camera's tag became that code when the photo was added; the tag alone turns nothing,
// as in the viewer), at the album's thumbnail height.
TEST(CdFolder, ThumbnailsHaveTheAlbumsTurnAtTheThumbnailHeight) {
  Fixture f;
  struct Case {
    const char* name;
    int orientation;     // the camera's tag in the file
    int rotation;        // the turn the album stores
    QSize thumb;         // at the thumbnail height 60
    int turnToUpright;   // degrees the thumbnail still needs to show the scene upright
  };
  const Case cases[] = {
      {"as taken", 1, 0, {80, 60}, 0},
      {"taken turned left, turned right on adding", 6, 1, {80, 60}, 0},
      {"taken turned right, turned left on adding", 8, 2, {80, 60}, 0},
      {"taken upside down, half turned on adding", 3, 3, {80, 60}, 0},
      {"the tag alone turns nothing", 6, 0, {46, 60}, 90},
      {"turned by the album against its tag", 1, 3, {80, 60}, 180},
  };
  std::vector<test::OrientedFile> files;
  QByteArray text = "[Pictures]\r\nNumber=" + QByteArray::number(std::size(cases)) + "\r\n";
  for (size_t i = 0; i < std::size(cases); ++i) {
    const QString path = f.temp.File("turned/p" + QString::number(i + 1) + ".jpg");
    files.push_back({path, cases[i].orientation});
    const QByteArray k = QByteArray::number(int(i) + 1);
    text += "File" + k + "=" + path.toUtf8() + "\r\nRotation" + k + "=" + QByteArray::number(cases[i].rotation) + "\r\n";
  }
  QDir().mkpath(f.temp.File("turned"));
  // Large enough that the decode is scaled down on the way.
  const QString problem = test::WriteOrientedPictures(files, 800, 600);
  ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
  Write(f.temp.File("turned/Turned.alb"), text);
  f.request.Albums = {{f.temp.File("turned/Turned.alb"), "Turned"}};
  const CdFolderResult r = BuildCdFolder(f.request);
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const StoredThumb thumb = CdThumbnail(r.Folder, IntToStrPadded(int(i) + 1, 4) + " p" + QString::number(i + 1) + ".jpg");
    EXPECT_EQ(thumb.Image.size(), c.thumb) << c.name;
    QString why;
    EXPECT_TRUE(test::ShowsUprightScene(thumb.Image.transformed(QTransform().rotate(c.turnToUpright)), &why))
        << c.name << ": " << why.toStdString();
    // The real size of the file as stored, whatever the turn.
    EXPECT_EQ(thumb.Original, c.orientation >= 5 ? QSize(600, 800) : QSize(800, 600)) << c.name;
  }
}

// Each album's thumbnails have the height that album shows them at; an album that names
// none gets the height the CD is made with, and a height no list can draw is held to one
// it can.
TEST(CdFolder, EachAlbumsThumbnailsHaveItsOwnHeight) {
  Fixture f;
  struct Case {
    const char* name;
    const char* setting;  // the album's [DisplayFormat] lines
    int height;
  };
  const Case cases[] = {
      {"its own height", "ThumbSize=90\r\n", 90},
      {"none of its own", "", 60},
      {"far too high", "ThumbSize=100000\r\n", 180},
      {"below any list's", "ThumbSize=-5\r\n", 30},
  };
  f.request.Albums.clear();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const QString n = QString::number(i + 1);
    Picture(f.temp.File("sized/s" + n + ".jpg"), QSize(400, 300));
    Write(f.temp.File("sized/A" + n + ".alb"), "[DisplayFormat]\r\n" + QByteArray(cases[i].setting) +
                                                   "[Pictures]\r\nNumber=1\r\nFile1=*rel*s" + n.toUtf8() + ".jpg\r\n");
    f.request.Albums.push_back({f.temp.File("sized/A" + n + ".alb"), n});
  }
  const CdFolderResult r = BuildCdFolder(f.request);
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const StoredThumb thumb = CdThumbnail(r.Folder, IntToStrPadded(int(i) + 1, 4) + " s" + QString::number(i + 1) + ".jpg");
    EXPECT_EQ(thumb.Image.size(), QSize(c.height * 4 / 3, c.height)) << c.name;
    // The CD album keeps the album's own setting as it was.
    const THashIniFile album(r.Folder + "/A" + QString::number(i + 1) + ".alb");
    EXPECT_EQ(album.ReadString("DisplayFormat", "ThumbSize", ""), QString(c.setting).section('=', 1).trimmed()) << c.name;
  }
}

TEST(CdFolder, TheCdAlbumsFindEveryPictureAndThumbnailFromAMovedReadOnlyFolder) {
  Fixture f;
  ASSERT_TRUE(BuildCdFolder(f.request).Ok);
  const QString moved = f.temp.File("elsewhere");
  ASSERT_TRUE(QDir().rename(f.temp.File("cd/Current_Album_CD_Files"), moved));
  QFile::setPermissions(moved, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  const THashIniFile index(moved + "/Thumbs/Thumbs20.dat", true);
  TThumbFile store(moved + "/Thumbs/Album20.tfl", true);
  struct Case {
    const char* name;
    const char* album;
    const char* section;
    const char* key;
    QSize original;  // zero: no thumbnail expected (music)
  };
  const Case cases[] = {
      {"first album's first picture", "Summer.alb", "Pictures", "File1", QSize(400, 300)},
      {"shared picture", "Summer.alb", "Pictures", "File2", QSize(200, 400)},
      {"background copied first, thumbnail still made", "Winter.alb", "Pictures", "File1", QSize(64, 32)},
      {"music", "Winter.alb", "Music", "File1", QSize()},
  };
  for (const Case& c : cases) {
    const THashIniFile album(moved + "/" + c.album);
    EXPECT_EQ(album.ReadInteger("General", "IsCDAlbum", 0), 1) << c.name;
    bool relative = false;
    const QString file = DecodeFilePath(album.ReadString(c.section, c.key, QString()), moved + "/", relative);
    EXPECT_TRUE(relative) << c.name;
    EXPECT_TRUE(QFileInfo(file).isFile()) << c.name << " " << file.toStdString();
    if (!c.original.isValid()) continue;
    const int record = index.ReadInteger("Images\\", QFileInfo(file).fileName(), -1);
    ASSERT_GE(record, 0) << c.name;
    int a = 0, b = 0;
    store.GetThumbInfo(record, a, b);
    EXPECT_EQ(QSize(a, b), c.original) << c.name;
  }
  // A picture that does not exist keeps its stored value.
  const THashIniFile winter(moved + "/Winter.alb");
  EXPECT_EQ(winter.ReadString("Pictures", "File2", QString()), "*rel*..\\pics\\gone.jpg");
  QFile::setPermissions(moved, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(CdFolder, BadRequestsAndCancelsLeaveNoFolderBehind) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> spoil;
    bool cancel;
  };
  const Case cases[] = {
      {"two albums with one CD name",
       [](Fixture& f) {
         Write(f.temp.File("three/summer.alb"), "[General]\r\n");
         f.request.Albums.push_back({f.temp.File("three/summer.alb"), "Again"});
       },
       false},
      {"target folder missing", [](Fixture& f) { f.request.CdFolder = f.temp.File("no/such"); }, false},
      {"cancelled", [](Fixture&) {}, true},
  };
  for (const Case& c : cases) {
    Fixture f;
    c.spoil(f);
    const CdFolderResult r = BuildCdFolder(f.request, [&](int) { return !c.cancel; });
    EXPECT_FALSE(r.Ok) << c.name;
    EXPECT_FALSE(r.Error.isEmpty()) << c.name;
    EXPECT_EQ(Tree(f.temp.File("cd")), QStringList()) << c.name;
  }
}

// What stood under the CD folder's name before the build goes, as an entry of its own:
// whatever a link points to stays as it was, and nothing of a build is left beside.
TEST(CdFolder, TheOldEntryGoesWithoutTouchingWhatItLinksTo) {
  struct Case {
    const char* name;
    std::function<void(const QString& Old, const QString& Outside)> make;
  };
  const Case cases[] = {
      {"a link to a folder of the user's", [](const QString& Old, const QString& Outside) { ASSERT_TRUE(QFile::link(Outside, Old)); }},
      {"a link to nowhere", [](const QString& Old, const QString& Outside) { ASSERT_TRUE(QFile::link(Outside + "/gone", Old)); }},
      {"a file", [](const QString& Old, const QString&) { Write(Old, "not a folder"); }},
      {"a FIFO", [](const QString& Old, const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(Old).constData(), 0600), 0); }},
      {"an old folder holding a FIFO and links out",
       [](const QString& Old, const QString& Outside) {
         Write(Old + "/Images/0001 old.jpg", "old");
         ASSERT_EQ(::mkfifo(QFile::encodeName(Old + "/Oskel.ini").constData(), 0600), 0);
         ASSERT_TRUE(QFile::link(Outside, Old + "/Images/stick"));
         ASSERT_TRUE(QFile::link(Outside + "/keep.txt", Old + "/Music"));
       }},
  };
  for (const Case& c : cases) {
    Fixture f;
    const QString outside = f.temp.File("stick");
    Write(outside + "/keep.txt", "the user's");
    Write(outside + "/photos/a.jpg", "the user's too");
    const QString old = f.temp.File("cd/Current_Album_CD_Files");
    c.make(old, outside);
    const CdFolderResult r = BuildCdFolder(f.request);
    ASSERT_TRUE(r.Ok) << c.name << ": " << r.Error.toStdString();
    EXPECT_FALSE(QFileInfo(old).isSymLink()) << c.name;
    EXPECT_TRUE(QFileInfo(old + "/Oskel.ini").isFile()) << c.name;
    EXPECT_TRUE(QFileInfo(old + "/Images/0001 beach.jpg").isFile()) << c.name;
    EXPECT_EQ(Tree(outside), (QStringList{"keep.txt", "photos", "photos/a.jpg"})) << c.name;
    EXPECT_EQ(test::ReadAll(outside + "/keep.txt"), "the user's") << c.name;
    EXPECT_EQ(QDir(f.temp.File("cd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{"Current_Album_CD_Files"})
        << c.name;
  }
}

// Folders that dead builds left are removed by the next build; a running build's folder
// and a link of the same kind of name stay, and nothing is removed through a link.
TEST(CdFolder, TheNextBuildRemovesWhatDeadBuildsLeft) {
  Fixture f;
  const QString cd = f.temp.File("cd");
  const QString outside = f.temp.File("stick");
  Write(outside + "/keep.txt", "the user's");
  Write(cd + "/Current_Album_CD_Files.partial-dead01/Images/0001 beach.jpg", "half");
  ASSERT_TRUE(QFile::link(outside, cd + "/Current_Album_CD_Files.partial-dead01/Images/stick"));
  Write(cd + "/Current_Album_CD_Files.partial-dead02-old/Oskel.ini", "old");
  ASSERT_TRUE(QFile::link(outside, cd + "/Current_Album_CD_Files.partial-link01"));
  QDir().mkpath(cd + "/Current_Album_CD_Files.partial-live01");
  const int live = ::open(QFile::encodeName(cd + "/Current_Album_CD_Files.partial-live01").constData(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);
  const CdFolderResult r = BuildCdFolder(f.request);
  ::close(live);
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  EXPECT_EQ(QDir(cd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            (QStringList{"Current_Album_CD_Files", "Current_Album_CD_Files.partial-link01",
                         "Current_Album_CD_Files.partial-live01"}));
  EXPECT_EQ(Tree(outside), QStringList{"keep.txt"});
  // Once its build has gone, the next sweep takes the last one.
  EXPECT_EQ(RemoveDeadCdBuilds(cd), 1);
}

// What a build killed with its program left is removed at the program's next start, as
// the build's record under the settings folder says, without waiting for a next build;
// a running build's folder and record stay.
TEST(CdFolder, TheNextStartRemovesWhatKilledBuildsLeft) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
  GTEST_SKIP() << "forking under ThreadSanitizer";
#endif
#endif
  auto entries = [](const QString& Folder) {
    return QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  };
  {
    SCOPED_TRACE("a build whose process died");
    Fixture f;
    f.request.RecordFolder = f.temp.File("settings/Writing");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Gone in the middle of copying, as a program is when it is killed.
      BuildCdFolder(f.request, [](int) -> bool { ::_exit(0); });
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(entries(f.request.CdFolder).size(), 1);
    EXPECT_TRUE(entries(f.request.CdFolder)[0].startsWith("Current_Album_CD_Files.partial-"));
    ASSERT_EQ(entries(f.request.RecordFolder).size(), 1);
    EXPECT_EQ(RemoveDeadCdWritings(f.request.RecordFolder), 1);
    EXPECT_EQ(entries(f.request.CdFolder), QStringList());
    EXPECT_EQ(entries(f.request.RecordFolder), QStringList());
  }
  {
    SCOPED_TRACE("a build still running");
    Fixture f;
    f.request.RecordFolder = f.temp.File("settings/Writing");
    int ended = -1;
    QStringList during;
    const CdFolderResult r = BuildCdFolder(f.request, [&](int) {
      if (ended < 0) {
        ended = RemoveDeadCdWritings(f.request.RecordFolder);
        during = entries(f.request.CdFolder);
      }
      return true;
    });
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(during.size(), 1);
    EXPECT_TRUE(during[0].startsWith("Current_Album_CD_Files.partial-"));
    EXPECT_EQ(entries(f.request.CdFolder), QStringList{"Current_Album_CD_Files"});
    EXPECT_EQ(entries(f.request.RecordFolder), QStringList());
  }
}

// A build runs in a child process that is killed at moments spread over its whole run,
// over and over, each build naming other albums than the one before: the CD folder is
// always one build's folder whole, and after the next build nothing else is left.
TEST(CdFolder, AKilledBuildLeavesTheOldOrTheNewFolderWhole) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
  // ThreadSanitizer's runtime fails its own check in the forked child of a process whose
  // earlier tests left pool threads behind; what this test pins is the folder on disk, which
  // the build without it checks.
  GTEST_SKIP() << "forking under ThreadSanitizer";
#endif
#endif
  if (qEnvironmentVariableIsSet("VELMORA_CD_KILL_CHILD")) {
    // The child: one build from the request the parent put in the environment.
    const QStringList a = qEnvironmentVariable("VELMORA_CD_KILL_CHILD").split(u'|');
    CdFolderRequest request;
    request.CdFolder = a[0];
    request.ProgramFolder = a[1];
    request.Albums = {{a[2], "Album"}};
    request.RecordFolder = a[3];
    std::printf("building\n");
    std::fflush(stdout);
    const CdFolderResult r = BuildCdFolder(request);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    return;
  }
  Fixture f;
  // Two albums of many pictures each, so that copying, thumbnails, the switch and the
  // removal of the old folder each take a share of the run.
  for (const char* name : {"Odd", "Even"}) {
    QByteArray text = "[Pictures]\r\nNumber=24\r\n";
    for (int i = 1; i <= 24; ++i) {
      const QString pic = f.temp.File(QString("%1/p%2.png").arg(name).arg(i));
      Picture(pic, QSize(120, 90));
      text += "File" + QByteArray::number(i) + "=" + pic.toUtf8() + "\r\n";
    }
    Write(f.temp.File(QString("%1/%1.alb").arg(name)), text);
  }
  auto start = [&](int n, QProcess& child) {
    const QString album = f.temp.File(n % 2 ? "Odd/Odd.alb" : "Even/Even.alb");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELMORA_CD_KILL_CHILD",
               f.request.CdFolder + "|" + f.request.ProgramFolder + "|" + album + "|" + f.temp.File("settings/Writing"));
    // What a killed child keeps in its temp folder stays in the test's.
    QDir().mkpath(f.temp.File("childtmp"));
    env.insert("TMPDIR", f.temp.File("childtmp"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=CdFolder.AKilledBuildLeavesTheOldOrTheNewFolderWhole"});
    EXPECT_TRUE(child.waitForStarted());
    // The kill is timed from the start of the build, not of the program.
    for (bool building = false; !building;) {
      while (!building && child.canReadLine()) building = child.readLine().trimmed() == "building";
      if (!building && !child.waitForReadyRead(20000)) break;
    }
  };
  const QString cd = f.temp.File("cd/Current_Album_CD_Files");
  QStringList trees[2];
  qint64 run = 0;
  for (int n : {0, 1}) {
    QProcess child;
    QElapsedTimer timer;
    start(n, child);
    timer.start();
    ASSERT_TRUE(child.waitForFinished(120000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    run = std::max(run, timer.elapsed());
    trees[n] = Tree(cd);
  }
  ASSERT_NE(trees[0], trees[1]);
  // The moments are spread evenly over a run and a little past it, the first at its start;
  // VELMORA_CD_KILLS asks for more of them.
  const int kKills = std::max(8, qEnvironmentVariableIntValue("VELMORA_CD_KILLS"));
  for (int k = 0; k < kKills; ++k) {
    QProcess child;
    start(k, child);
    QThread::usleep(uint64_t(run * 1000 * k * 5 / 4 / kKills));
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(20000);
    const QStringList tree = Tree(cd);
    EXPECT_TRUE(tree == trees[0] || tree == trees[1]) << "kill " << k << ": " << tree.join(", ").toStdString();
  }
  // The next start ends what the killed builds left, as their records say.
  RemoveDeadCdWritings(f.temp.File("settings/Writing"));
  EXPECT_EQ(QDir(f.request.CdFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList{"Current_Album_CD_Files"});
  EXPECT_EQ(QDir(f.temp.File("settings/Writing")).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

// A file name may hold characters the thumbnail index refuses in a key or a CD path reads
// otherwise: the picture's copy gets a name without them, and the CD has every picture
// with its thumbnail.
TEST(CdFolder, PicturesOfAnyNameGoOntoTheCdWithTheirThumbnails) {
  struct Case {
    const char* name;
    QString file, copy;
  };
  const Case cases[] = {
      {"an equals sign", "x=1.png", "0001 x_1.png"},
      {"a backslash", "a\\b=c.png", "0001 a_b_c.png"},
      {"a plain name", "plain.png", "0001 plain.png"},
  };
  for (const Case& c : cases) {
    Fixture f;
    const QString pic = f.temp.File("odd/") + c.file;
    Picture(pic, QSize(80, 60));
    Write(f.temp.File("odd/Odd.alb"), "[Pictures]\r\nNumber=1\r\nFile1=" + pic.toUtf8() + "\r\n");
    f.request.Albums = {{f.temp.File("odd/Odd.alb"), "Odd"}};
    const CdFolderResult r = BuildCdFolder(f.request);
    ASSERT_TRUE(r.Ok) << c.name << ": " << r.Error.toStdString();
    EXPECT_TRUE(QFileInfo(r.Folder + "/Images/" + c.copy).isFile()) << c.name;
    EXPECT_EQ(CdThumbnail(r.Folder, c.copy).Image.height(), 60) << c.name;
    const THashIniFile album(r.Folder + "/Odd.alb");
    EXPECT_EQ(album.ReadString("Pictures", "File1", QString()), "*rel*Images\\" + c.copy) << c.name;
  }
  // A line break, which no album value can name, would be refused by the index too.
  EXPECT_EQ(CdCopyName(12, 3, "two\nlines\r.jpg"), "012 two_lines_.jpg");
}

// Counts an album claims beyond the File keys it holds cost nothing: the estimate and the
// build look at the pictures and music the album names, and no further.
TEST(CdFolder, HostileCountsCostOnlyTheFilesNamed) {
  Fixture f;
  Write(f.temp.File("one/Huge.alb"), "[Pictures]\r\nNumber=2000000000\r\nFile1=*rel*..\\pics\\beach.jpg\r\n"
                                      "[Music]\r\nNumFiles=2000000000\r\nFile1=*rel*..\\pics\\song.mp3\r\n");
  const CdAlbumEstimate e = EstimateCdAlbum(f.temp.File("one/Huge.alb"));
  EXPECT_EQ(e.Bytes, QFileInfo(f.temp.File("one/Huge.alb")).size() + QFileInfo(f.temp.File("pics/beach.jpg")).size() + 45 +
                         QFileInfo(f.temp.File("pics/song.mp3")).size());
  EXPECT_EQ(e.MissingFile, QString());
  f.request.Albums = {{f.temp.File("one/Huge.alb"), "Huge"}};
  const CdFolderResult r = BuildCdFolder(f.request);
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  EXPECT_TRUE(QFileInfo(r.Folder + "/Images/0001 beach.jpg").isFile());
  EXPECT_TRUE(QFileInfo(r.Folder + "/Music/001 song.mp3").isFile());
}

// Special files where the build reads a program or a picture are left out, never waited
// for.
TEST(CdFolder, SpecialFilesInPlaceOfSourcesAreLeftOut) {
  Fixture f;
  ASSERT_TRUE(QFile::remove(f.temp.File("bin/Trellan")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(f.temp.File("bin/Trellan")).constData(), 0700), 0);
  ASSERT_TRUE(QFile::remove(f.temp.File("pics/tower.png")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(f.temp.File("pics/tower.png")).constData(), 0600), 0);
  const CdFolderResult r = BuildCdFolder(f.request);
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  EXPECT_EQ(r.FailedCopies, QStringList{f.temp.File("bin/Trellan")});
  EXPECT_FALSE(QFileInfo::exists(r.Folder + "/Trellan"));
  EXPECT_TRUE(QFileInfo(r.Folder + "/Images/0001 beach.jpg").isFile());
  EXPECT_FALSE(QFileInfo::exists(r.Folder + "/Images/0002 tower.png"));
}

// The thumbnail workers decode within the process's decode budget: while it is all taken
// they wait, and once it is given back the CD is made with every thumbnail.
TEST(CdFolder, ThumbnailDecodesWaitForTheSharedBudget) {
  Fixture f;
  DecodeBudget& budget = DecodeBudget::Shared();
  ASSERT_TRUE(budget.Acquire(budget.Bytes(), {}));
  CdFolderResult r;
  std::atomic<bool> built{false};
  std::thread build([&] {
    r = BuildCdFolder(f.request);
    built = true;
  });
  const bool waited = test::PumpUntil([&] { return budget.Waiting() > 0 || built; }, 20000) && budget.Waiting() > 0;
  budget.Release(budget.Bytes());
  build.join();
  EXPECT_TRUE(waited);
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  EXPECT_EQ(CdThumbnail(r.Folder, "0001 beach.jpg").Image.height(), 60);
  EXPECT_EQ(CdThumbnail(r.Folder, "0002 tower.png").Image.height(), 60);
}

TEST(CdFolder, TheSizeEstimateCountsBeyondFourGigabytes) {
  Fixture f;
  // A sparse picture of 5 GB: the sum must not wrap at 32 bits.
  const QString big = f.temp.File("pics/huge.jpg");
  QFile file(big);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.resize(int64_t(5) << 30));
  file.close();
  Write(f.temp.File("one/Big.alb"), "[Pictures]\r\nNumber=1\r\nFile1=" + big.toUtf8() + "\r\n");
  f.request.Albums = {{f.temp.File("one/Big.alb"), "Big"}};
  EXPECT_GT(EstimateCdSize(f.request), int64_t(5) << 30);
}

TEST(CdFolder, CopiesKeepTheirBytesAndRunBits) {
  TempFolder temp;
  QByteArray bytes(3 << 20, '\0');
  for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  Write(temp.File("a"), bytes);
  QFile::setPermissions(temp.File("a"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  ASSERT_TRUE(CopyWholeFile(temp.File("a"), temp.File("b")));
  EXPECT_EQ(test::ReadAll(temp.File("b")), bytes);
  EXPECT_TRUE(QFileInfo(temp.File("b")).isExecutable());
  EXPECT_FALSE(CopyWholeFile(temp.File("missing"), temp.File("c")));
  EXPECT_FALSE(QFile::exists(temp.File("c")));
}

}  // namespace

// A camera picture's own thumbnail stands in for decoding it where it is the same picture
// with rows enough; otherwise the picture is decoded. The camera's thumbnail is red, the
// picture blue, so the CD's thumbnail tells which it came from.
TEST(CdFolder, ACameraThumbnailStandsInOnlyWhereItCan) {
  Fixture f;
  struct Case {
    const char* name;
    QSize thumb, recorded;
    bool fromCamera;
  };
  const Case cases[] = {
      {"the camera's thumbnail", {160, 120}, {800, 600}, true},
      {"a picture changed after the camera", {160, 120}, {1024, 768}, false},
      {"a thumbnail with fewer rows than the CD's", {64, 48}, {800, 600}, false},
  };
  QByteArray text = "[Pictures]\r\nNumber=" + QByteArray::number(std::size(cases)) + "\r\n";
  QDir().mkpath(f.temp.File("camera"));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const QString path = f.temp.File("camera/c" + QString::number(i + 1) + ".jpg");
    test::WriteAll(path, test::WithCameraThumbnail(test::FlatJpeg({800, 600}, qRgb(20, 20, 220)),
                                                   test::FlatJpeg(cases[i].thumb, qRgb(220, 20, 20)), cases[i].recorded));
    text += "File" + QByteArray::number(int(i) + 1) + "=" + path.toUtf8() + "\r\n";
  }
  Write(f.temp.File("camera/Camera.alb"), text);
  f.request.Albums = {{f.temp.File("camera/Camera.alb"), "Camera"}};
  const CdFolderResult r = BuildCdFolder(f.request);
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const StoredThumb thumb = CdThumbnail(r.Folder, IntToStrPadded(int(i) + 1, 4) + " c" + QString::number(i + 1) + ".jpg");
    ASSERT_EQ(thumb.Image.size(), QSize(80, 60)) << c.name;
    const QColor middle = thumb.Image.pixelColor(40, 30);
    EXPECT_EQ(middle.red() > middle.blue(), c.fromCamera) << c.name << ": " << middle.name().toStdString();
    EXPECT_EQ(thumb.Original, QSize(800, 600)) << c.name;
  }
}
