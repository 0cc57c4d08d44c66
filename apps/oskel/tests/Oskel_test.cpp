#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "apps/oskel/MenuItemFrame.h"
#include "apps/oskel/OskelForm.h"
#include "apps/oskel/OskelMenu.h"
#include "foundations/AboutF.h"
#include "foundations/BitmapContainer.h"
#include "foundations/FastInifile.h"
#include "foundations/ThumbFile.h"
#include "platform/Shell.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::TempFolder;

namespace {

void Write(const QString& Path, const QByteArray& Text) {
  QDir().mkpath(QFileInfo(Path).path());
  test::WriteAll(Path, Text);
}

// Every file below Folder with its size and time: what "writes nothing" compares.
QStringList Listing(const QString& Folder) {
  QStringList list;
  QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo f(it.next());
    list << f.filePath() + " " + QString::number(f.size()) + " " + QString::number(f.lastModified().toMSecsSinceEpoch());
  }
  list.sort();
  return list;
}

// A CD folder of Albums albums "Album<n>.alb", each with one picture whose thumbnail (a
// W x H record of one colour) is in the CD's store.
void MakeCd(const QString& Cd, int Albums, QSize Thumb = QSize(160, 120)) {
  QDir().mkpath(Cd + "/Thumbs");
  QByteArray oskel = "[Author]\r\nName=Ann Example\r\n[Albums]\r\nNumber=" + QByteArray::number(Albums) +
                     "\r\n[Disk]\r\nTitle=Summer trips\r\n[Albums]\r\n";
  QByteArray index = "[Images\\]\r\n";
  TThumbFile store(ThumbStorePath(Cd), false);
  for (int a = 1; a <= Albums; ++a) {
    const QByteArray n = QByteArray::number(a);
    const QByteArray picture = "000" + n + " beach" + n + ".jpg";
    Write(Cd + "/Album" + n + ".alb", "[General]\r\nIsCDAlbum=1\r\nTitle=Trip " + n +
                                          "\r\n[Pictures]\r\nNumber=1\r\nFile1=*rel*Images\\" + picture + "\r\n");
    TBitmap thumb = test::PlainBitmap(Thumb.width(), Thumb.height(), qRgb(40 * a % 256, 120, 200), QImage::Format_BGR888);
    index += picture + "=" + QByteArray::number(store.AddThumb(&thumb)) + "\r\n";
    oskel += "Duzev" + n + "=Album" + n + ".alb\r\n";
  }
  store.Flush();
  Write(Cd + "/Oskel.ini", oskel);
  Write(Cd + "/Thumbs/Thumbs20.dat", index);
}

void Replace(const QString& Path, const std::function<void(const QString&)>& Make) {
  QFile::remove(Path);
  QDir(Path).removeRecursively();
  Make(Path);
}

const auto kFifo = [](const QString& Path) { ASSERT_EQ(::mkfifo(QFile::encodeName(Path).constData(), 0600), 0); };
const auto kFolder = [](const QString& Path) { QDir().mkpath(Path + "/inside"); };
const auto kDevice = [](const QString& Path) { ASSERT_TRUE(QFile::link("/dev/zero", Path)); };
// Larger than any ini file the suite reads, without the bytes on disk.
const auto kHuge = [](const QString& Path) {
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[General]\r\nTitle=huge\r\n");
  ASSERT_TRUE(f.resize((qint64(256) << 20) + 4096));
};

TEST(OskelMenu, NamesStayInsideTheCdFolder) {
  struct Case {
    const char* name;
    const char* given;
    const char* expected;  // relative to the folder; "" refused
  };
  const Case cases[] = {
      {"plain", "Holiday.alb", "Holiday.alb"},
      {"backslashes", "Albums\\Holiday.alb", "Albums/Holiday.alb"},
      {"slashes", "Albums/Holiday.alb", "Albums/Holiday.alb"},
      {"dots that stay inside", "Albums\\..\\Holiday.alb", "Holiday.alb"},
      {"dots that leave", "..\\secret.alb", ""},
      {"dots that leave deeper", "Albums/../../secret.alb", ""},
      {"absolute", "/etc/passwd", ""},
      {"drive letter", "C:\\x.alb", ""},
      {"empty", "", ""},
      {"the folder itself", ".", ""},
  };
  const QString folder = "/cd/root";
  for (const Case& c : cases) {
    const QString got = ResolveInsideFolder(folder, c.given);
    const QString want = *c.expected ? folder + "/" + c.expected : QString();
    EXPECT_EQ(got, want) << c.name;
  }
  EXPECT_TRUE(ResolveInsideFolder(folder, QString(5000, u'a')).isEmpty()) << "longer than any path";
}

TEST(OskelMenu, LinksAreResolvedBeforeTheInsideCheck) {
  TempFolder temp;
  const QString outside = temp.File("outside");
  const QString real = temp.File("real-cd");
  Write(outside + "/secret.alb", "[General]\nTitle=Secret\n");
  Write(real + "/Albums/Holiday.alb", "[General]\nTitle=Holiday\n");
  // The CD folder itself may be reached through a link (a mount point, a stick).
  ASSERT_TRUE(QFile::link(real, temp.File("cd")));
  const QString cd = temp.File("cd");
  ASSERT_TRUE(QFile::link(outside + "/secret.alb", real + "/out.alb"));
  ASSERT_TRUE(QFile::link(outside, real + "/OutFolder"));
  ASSERT_TRUE(QFile::link(real + "/Albums/Holiday.alb", real + "/in.alb"));
  ASSERT_TRUE(QFile::link("Albums", real + "/InFolder"));
  ASSERT_TRUE(QFile::link(outside + "/later.alb", real + "/dangling.alb"));
  ASSERT_TRUE(QFile::link("../outside/secret.alb", real + "/Albums/relative-out.alb"));
  struct Case {
    const char* name;
    const char* given;
    bool inside;
  };
  const Case cases[] = {
      {"link to a file outside", "out.alb", false},
      {"file in a linked folder outside", "OutFolder\\secret.alb", false},
      {"missing file in a linked folder outside", "OutFolder/new.alb", false},
      {"relative link climbing out", "Albums/relative-out.alb", false},
      {"dangling link to outside", "dangling.alb", false},
      {"link to a file inside", "in.alb", true},
      {"file in a linked folder inside", "InFolder/Holiday.alb", true},
      {"plain file", "Albums/Holiday.alb", true},
      {"missing file", "missing.alb", true},
      {"missing file in a missing folder", "Nothing/missing.alb", true},
  };
  for (const Case& c : cases) {
    const QString got = ResolveInsideFolder(cd, c.given);
    EXPECT_EQ(!got.isEmpty(), c.inside) << c.name << ": " << got.toStdString();
  }
}

TEST(OskelMenu, OskelIniIsReadWithCountsCappedAndTitlesFromTheAlbums) {
  struct Case {
    const char* name;
    QByteArray ini;
    size_t entries;
    QString firstTitle;
  };
  const Case cases[] = {
      {"missing", QByteArray(), 0, {}},
      {"garbage", QByteArray("\x01\x02[[[=\n\xff\xfe junk\n", 16), 0, {}},
      {"negative count", "[Albums]\nNumber=-5\n", 0, {}},
      {"huge count", "[Albums]\nNumber=2000000000\n", size_t(kMaxMenuAlbums), {}},
      {"title from Oskel.ini", "[Albums]\nNumber=1\nDuzev1=a.alb\n[Titles]\nTitle1=Given (*|*) as is\n", 1,
       "Given (*|*) as is"},
      {"title from the album's page", "[Albums]\nNumber=1\nDuzev1=a.alb\n", 1, "Two\r\nlines"},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    if (!c.ini.isNull()) Write(temp.File("Oskel.ini"), c.ini);
    Write(temp.File("a.alb"), "[Pages]\nTitle0=Two(*|*)lines\n[General]\nTitle=Other\n");
    const OskelMenu menu = ReadOskelMenu(temp.Path());
    ASSERT_EQ(menu.Entries.size(), c.entries) << c.name;
    if (c.entries) {
      EXPECT_EQ(menu.Entries[0].Title, c.firstTitle) << c.name;
    }
    EXPECT_TRUE(menu.Problems.isEmpty()) << c.name;
  }
}

TEST(OskelMenu, AlbumKeysAreFoundAsTheWholeFileWouldGiveThem) {
  struct Case {
    const char* name;
    QByteArray album;
    QString title;
    int thumb;
  };
  const Case cases[] = {
      {"page title first", "[General]\nTitle=Album\n[Pages]\nTitle0=Page\n", "Page", -1},
      {"album title when the page has none", "[Pages]\nTitle1=Second\n[General]\nTitle=Album\n", "Album", -1},
      {"names in any ASCII case", "[PAGES]\ntitle0=Page\n[pictures]\nFILE1=*rel*Images\\b.jpg\n", "Page", 7},
      {"the first of a repeated key", "[Pictures]\nFile1=*rel*Images\\b.jpg\nFile1=x.jpg\n[Pages]\nTitle0=One\n"
                                       "[Pages]\nTitle0=Two\n", "One", 7},
      {"keys with blanks are other keys", "[Pages]\nTitle0 =Blank\n[General]\nTitle=Album\n", "Album", -1},
      {"keys after many pictures", QByteArray("[Pictures]\n") + QByteArray("Desc9=x\n").repeated(20000) +
                                       "File1=*rel*Images\\b.jpg\n[Pages]\nTitle0=Late\n", "Late", 7},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    Write(temp.File("Oskel.ini"), "[Albums]\nNumber=1\nDuzev1=a.alb\n");
    Write(temp.File("Thumbs/Thumbs20.dat"), "[Images\\]\nb.jpg=7\nB.jpg=8\n");
    Write(temp.File("a.alb"), c.album);
    const OskelMenu menu = ReadOskelMenu(temp.Path());
    ASSERT_EQ(menu.Entries.size(), 1u) << c.name;
    EXPECT_EQ(menu.Entries[0].Title, c.title) << c.name;
    EXPECT_EQ(menu.Entries[0].ThumbIndex, c.thumb) << c.name;
  }
}

// An album is read only as far as its head: a page title after its first hundred
// pictures is not looked for (the album's own title stands in), so an album of a hundred
// thousand pictures costs a few kilobytes of reading however many entries name it.
TEST(OskelMenu, OnlyAnAlbumsHeadIsRead) {
  QByteArray pictures = "[Pictures]\nNumber=150\n";
  for (int n = 1; n <= 150; ++n) pictures += "File" + QByteArray::number(n) + "=*rel*Images\\p" + QByteArray::number(n) + ".jpg\n";
  struct Case {
    const char* name;
    QByteArray album;
    QString title;
    int thumb;
  };
  const Case cases[] = {
      {"a page title after the head", "[General]\nTitle=Album\n" + pictures + "[Pages]\nTitle0=Late\n", "Album", 7},
      {"a page title in the head", "[General]\nTitle=Album\n[Pages]\nTitle0=Early\n" + pictures, "Early", 7},
      {"an album title after the head", pictures + "[General]\nTitle=Late\n", QString(), 7},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    Write(temp.File("Oskel.ini"), "[Albums]\nNumber=2\nDuzev1=a.alb\nDuzev2=./a.alb\n");
    Write(temp.File("Thumbs/Thumbs20.dat"), "[Images\\]\np1.jpg=7\n");
    Write(temp.File("a.alb"), c.album);
    const OskelMenu menu = ReadOskelMenu(temp.Path());
    ASSERT_EQ(menu.Entries.size(), 2u) << c.name;
    for (const MenuEntry& e : menu.Entries) {
      EXPECT_EQ(e.Title, c.title) << c.name;
      EXPECT_EQ(e.ThumbIndex, c.thumb) << c.name;
    }
  }
}

TEST(OskelMenu, TheFirstPicturesThumbnailRecordIsFoundInTheCdIndex) {
  TempFolder temp;
  Write(temp.File("Oskel.ini"),
        "[Author]\nName=Ann\n[Disk]\nTitle=Trips\n[Albums]\nNumber=2\nDuzev1=One.alb\nDuzev2=..\\Out.alb\n");
  Write(temp.File("One.alb"), "[Pictures]\nNumber=1\nFile1=*rel*Images\\beach.jpg\n[General]\nTitle=One\n");
  Write(temp.File("Thumbs/Thumbs20.dat"), "[Images\\]\nbeach.jpg=3\n");
  const OskelMenu menu = ReadOskelMenu(temp.Path());
  EXPECT_EQ(menu.Author, "Ann");
  EXPECT_EQ(menu.DiskTitle, "Trips");
  ASSERT_EQ(menu.Entries.size(), 2u);
  EXPECT_EQ(menu.Entries[0].ThumbIndex, 3);
  EXPECT_EQ(menu.Entries[0].Title, "One");
  EXPECT_EQ(menu.Entries[0].FileName, "One.alb");
  EXPECT_TRUE(menu.Entries[1].AlbumPath.isEmpty());
  EXPECT_EQ(menu.Entries[1].ThumbIndex, -1);
  EXPECT_EQ(menu.Entries[1].FileName, "Out.alb");
  ASSERT_EQ(menu.Problems.size(), 1);
  EXPECT_TRUE(menu.Problems[0].contains("..\\Out.alb")) << menu.Problems[0].toStdString();
}

// Each file of a CD folder replaced by something that is no readable file: the menu is read
// all the same, says which file it could not read, and lists what it could.
TEST(OskelMenu, FilesThatCannotBeReadAreReportedAndTheRestIsListed) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(const QString&)> make;
    size_t entries;  // of the two albums
    bool titles;     // the albums' own titles read
    bool thumbs;     // the index read
  };
  const Case cases[] = {
      {"Oskel.ini a FIFO", "Oskel.ini", kFifo, 0, false, false},
      {"Oskel.ini a folder", "Oskel.ini", kFolder, 0, false, false},
      {"Oskel.ini a device", "Oskel.ini", kDevice, 0, false, false},
      {"Oskel.ini over 256 MB", "Oskel.ini", kHuge, 0, false, false},
      {"index a FIFO", "Thumbs/Thumbs20.dat", kFifo, 2, true, false},
      {"index a folder", "Thumbs/Thumbs20.dat", kFolder, 2, true, false},
      {"index a device", "Thumbs/Thumbs20.dat", kDevice, 2, true, false},
      {"album a FIFO", "Album1.alb", kFifo, 2, false, false},
      {"album a folder", "Album1.alb", kFolder, 2, false, false},
      {"album a device", "Album1.alb", kDevice, 2, false, false},
      {"album over 256 MB", "Album1.alb", kHuge, 2, false, false},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    MakeCd(temp.Path(), 2);
    Replace(temp.File(c.file), c.make);
    OskelMenu menu;
    ASSERT_NO_THROW(menu = ReadOskelMenu(temp.Path())) << c.name;
    ASSERT_EQ(menu.Entries.size(), c.entries) << c.name;
    ASSERT_FALSE(menu.Problems.isEmpty()) << c.name;
    EXPECT_TRUE(menu.Problems[0].contains(QFileInfo(c.file).fileName())) << c.name << ": " << menu.Problems[0].toStdString();
    if (c.entries == 2) {
      // The other album is read whole.
      EXPECT_EQ(menu.Entries[1].Title, "Trip 2") << c.name;
      EXPECT_EQ(menu.Entries[0].Title.isEmpty(), !c.titles) << c.name;
      EXPECT_EQ(menu.Entries[1].ThumbIndex >= 0, c.thumbs || QString(c.file) == "Album1.alb") << c.name;
    }
  }
}

// Reading ahead is a hint: whatever stands in a CD file's place, it returns at once (a FIFO
// with no writer would hold an open() for ever), changes nothing and lets the menu be read
// as before.
// A CD file replaced by something else for a read-ahead case: "" keeps the CD as made.
struct ReadAheadCase {
  const char* name;
  const char* file;
  std::function<void(const QString&)> make;
};

TEST(OskelMenu, ReadingAheadWaitsForNothingAndChangesNothing) {
  const ReadAheadCase cases[] = {
      {"the CD as made", "", nullptr},
      {"Oskel.ini a FIFO", "Oskel.ini", kFifo},
      {"index a FIFO", "Thumbs/Thumbs20.dat", kFifo},
      {"store a FIFO", "Thumbs/Album20.tfl", kFifo},
      {"store a folder", "Thumbs/Album20.tfl", kFolder},
      {"store a device", "Thumbs/Album20.tfl", kDevice},
      {"Oskel.ini over 256 MB", "Oskel.ini", kHuge},
      {"no Thumbs folder", "Thumbs", [](const QString&) {}},
  };
  for (const ReadAheadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    MakeCd(temp.Path(), 2);
    if (*c.file) Replace(temp.File(c.file), c.make);
    const QStringList before = Listing(temp.Path());
    ReadAheadMenuFiles(temp.Path());
    EXPECT_EQ(Listing(temp.Path()), before);
    const OskelMenu menu = ReadOskelMenu(temp.Path());
    EXPECT_EQ(menu.Entries.size(), QString(c.file) == "Oskel.ini" ? 0u : 2u);
  }
  ReadAheadMenuFiles(QStringLiteral("/no/such/cd"));
}

// Asking for the albums ahead is a hint too: whatever stands in an album's place, it
// returns at once, reads nothing into the menu (an album's problem is met when it is read)
// and the albums are read after it as without it.
TEST(OskelMenu, AlbumsAskedForAheadAreReadAsWithout) {
  const ReadAheadCase cases[] = {
      {"the CD as made", "", nullptr},
      {"an album a FIFO", "Album2.alb", kFifo},
      {"an album a folder", "Album2.alb", kFolder},
      {"an album a device", "Album2.alb", kDevice},
      {"an album over 256 MB", "Album2.alb", kHuge},
      {"an album missing", "Album2.alb", [](const QString&) {}},
      {"an album a link out of the CD", "Album2.alb", [](const QString& Path) { ASSERT_TRUE(QFile::link("/etc/hostname", Path)); }},
  };
  for (const ReadAheadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    MakeCd(temp.Path(), 3);
    if (*c.file) Replace(temp.File(c.file), c.make);
    const OskelMenu without = ReadOskelMenu(temp.Path());
    const QStringList before = Listing(temp.Path());
    OskelMenuReader reader(temp.Path());
    const QStringList listed = reader.Menu().Problems;  // names leading out of the CD
    reader.ReadAheadAlbums(3);
    reader.ReadAheadAlbums(100);
    EXPECT_EQ(reader.EntriesRead(), 0u);
    EXPECT_EQ(reader.Menu().Problems, listed);
    EXPECT_TRUE(reader.Menu().Entries[1].Title.isEmpty()) << "not read yet";
    reader.ReadAlbums(3);
    EXPECT_EQ(Listing(temp.Path()), before);
    const OskelMenu& with = reader.Menu();
    EXPECT_EQ(with.Problems, without.Problems);
    ASSERT_EQ(with.Entries.size(), without.Entries.size());
    for (size_t i = 0; i < with.Entries.size(); ++i) {
      EXPECT_EQ(with.Entries[i].Title, without.Entries[i].Title) << i;
      EXPECT_EQ(with.Entries[i].ThumbIndex, without.Entries[i].ThumbIndex) << i;
    }
  }
}

TEST(OskelMenu, AnAlbumNamedByManyEntriesIsReadOnce) {
  TempFolder temp;
  QByteArray oskel = "[Albums]\r\nNumber=500\r\n";
  for (int i = 1; i <= 500; ++i)
    oskel += "Duzev" + QByteArray::number(i) + (i % 2 ? "=Big.alb\r\n" : "=.\\Sub\\..\\Big.alb\r\n");
  Write(temp.File("Oskel.ini"), oskel);
  ASSERT_EQ(::mkfifo(QFile::encodeName(temp.File("Big.alb")).constData(), 0600), 0);
  const OskelMenu menu = ReadOskelMenu(temp.Path());
  EXPECT_EQ(menu.Entries.size(), 500u);
  // One reading, one problem: the file was not opened again for each entry.
  EXPECT_EQ(menu.Problems.size(), 1);
  const QString message = ProblemsMessage(menu.Problems);
  EXPECT_TRUE(message.contains("Big.alb"));
}

// The reader lists the entries from "Oskel.ini" alone and reads an album when the first
// entry naming it is asked for, with its title when any entry naming it has none.
TEST(OskelMenu, AlbumsAreReadAsTheirEntriesAreAskedFor) {
  TempFolder temp;
  Write(temp.File("Oskel.ini"),
        "[Albums]\nNumber=3\nDuzev1=a.alb\nDuzev2=b.alb\nDuzev3=a.alb\n[Titles]\nTitle1=Given\n");
  Write(temp.File("a.alb"), "[General]\nTitle=Own\n[Pictures]\nFile1=*rel*Images\\p.jpg\n");
  Write(temp.File("Thumbs/Thumbs20.dat"), "[Images\\]\np.jpg=7\n");
  ASSERT_EQ(::mkfifo(QFile::encodeName(temp.File("b.alb")).constData(), 0600), 0);
  OskelMenuReader reader(temp.Path());
  const OskelMenu& menu = reader.Menu();
  ASSERT_EQ(menu.Entries.size(), 3u);
  EXPECT_EQ(reader.EntriesRead(), 0u);
  EXPECT_EQ(menu.Entries[0].Title, "Given");
  EXPECT_EQ(menu.Entries[0].ThumbIndex, -1);
  reader.ReadAlbums(1);
  EXPECT_EQ(reader.EntriesRead(), 1u);
  EXPECT_EQ(menu.Entries[0].Title, "Given");
  EXPECT_EQ(menu.Entries[0].ThumbIndex, 7);
  EXPECT_TRUE(menu.Problems.isEmpty()) << "the second album is not opened yet";
  EXPECT_TRUE(menu.Entries[2].Title.isEmpty());
  reader.ReadAlbums(10);
  EXPECT_EQ(reader.EntriesRead(), 3u);
  ASSERT_EQ(menu.Problems.size(), 1);
  EXPECT_TRUE(menu.Problems[0].contains("b.alb"));
  EXPECT_EQ(menu.Entries[2].Title, "Own") << "read with its title at the first entry";
  EXPECT_EQ(menu.Entries[2].ThumbIndex, 7);
}

TEST(OskelMenu, TheMessageListsTenProblemsAndCountsTheRest) {
  QStringList problems;
  for (int i = 1; i <= 25; ++i) problems << QString("problem %1").arg(i);
  const QString message = ProblemsMessage(problems);
  EXPECT_TRUE(message.contains("problem 10"));
  EXPECT_FALSE(message.contains("problem 11"));
  EXPECT_TRUE(message.contains("15 more"));
  EXPECT_TRUE(ProblemsMessage({}).isEmpty());
}

TEST(OskelMenu, UserTextsAreCutToWhatALabelShows) {
  const QString longLine(20'000'000, u'x');
  struct Case {
    const char* name;
    QString text;
    QString expected;
  };
  QString emoji;
  for (int i = 0; i < kMaxMenuTextChars; ++i) emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
  const Case cases[] = {
      {"short stays", "Summer 2024", "Summer 2024"},
      {"exactly the limit stays", QString(kMaxMenuTextChars, u'a'), QString(kMaxMenuTextChars, u'a')},
      {"20 MB line", longLine, QString(kMaxMenuTextChars, u'x') + QChar(0x2026)},
      {"four lines stay", "a\r\nb\r\nc\r\nd", "a\r\nb\r\nc\r\nd"},
      {"many lines", QString("line\r\n").repeated(100000), "line\r\nline\r\nline\r\nline" + QString(QChar(0x2026))},
      {"no half character", emoji, emoji.left(kMaxMenuTextChars) + QChar(0x2026)},
  };
  for (const Case& c : cases) EXPECT_EQ(CutMenuText(c.text), c.expected) << c.name;
}

TEST(OskelMenu, HugeTitlesAuthorAndDiskTitleAreCut) {
  TempFolder temp;
  const QByteArray huge(2'000'000, 'w');
  Write(temp.File("Oskel.ini"), "[Author]\nName=" + huge + "\n[Disk]\nTitle=" + huge +
                                    "\n[Albums]\nNumber=2\nDuzev1=a.alb\nDuzev2=" + huge + ".alb\n[Titles]\nTitle1=" +
                                    huge + "\n");
  Write(temp.File("a.alb"), "[Pages]\nTitle0=" + huge + "\n");
  const OskelMenu menu = ReadOskelMenu(temp.Path());
  ASSERT_EQ(menu.Entries.size(), 2u);
  for (const QString* text : {&menu.Author, &menu.DiskTitle, &menu.Entries[0].Title, &menu.Entries[1].FileName})
    EXPECT_EQ(text->size(), kMaxMenuTextChars + 1);
}

TEST(OskelMenu, ThumbnailsAreCutOrPillarBoxedToTheEntrysSize) {
  struct Case {
    const char* name;
    QSize record;
    bool empty;
    QColor left;  // the colour at the thumbnail's left edge
    QColor middle;
  };
  const Case cases[] = {
      // 270 x 90 after scaling, columns 75 to 195 kept: red, green, red.
      {"panorama cut to its middle", QSize(300, 100), false, Qt::red, Qt::green},
      {"exactly 4:3 pillar path", QSize(120, 90), false, Qt::blue, Qt::blue},
      {"upright pillar-boxed", QSize(60, 90), false, Qt::white, Qt::blue},
      {"a line of a record", QSize(4096, 1), false, Qt::blue, Qt::blue},
      {"width 0", QSize(0, 90), true, {}, {}},
      {"height 0", QSize(90, 0), true, {}, {}},
  };
  for (const Case& c : cases) {
    QImage record(c.record, QImage::Format_RGB32);
    if (!record.isNull()) {
      record.fill(Qt::blue);
      // A panorama's outer thirds are red, its middle third green.
      if (c.record.width() == 300)
        for (int y = 0; y < record.height(); ++y)
          for (int x = 0; x < record.width(); ++x) record.setPixelColor(x, y, x >= 100 && x < 200 ? Qt::green : Qt::red);
    }
    const TBitmap thumb = MenuThumbnail(TBitmap(record), 0xFFFFFF);
    EXPECT_EQ(thumb.Empty(), c.empty) << c.name;
    if (thumb.Empty()) continue;
    EXPECT_EQ(thumb.Image().size(), QSize(120, 90)) << c.name;
    EXPECT_EQ(thumb.Image().pixelColor(2, 45), c.left) << c.name;
    EXPECT_EQ(thumb.Image().pixelColor(60, 45), c.middle) << c.name;
  }
}

TEST(OskelMenu, APanoramaIsStretchedOnlyAsFarAsItsMiddleNeeds) {
  struct Case {
    const char* name;
    int w, h;
    QRect source;
    QSize stretched;
    bool cut;
  };
  const Case cases[] = {
      {"4:3 pillar path", 160, 120, QRect(0, 0, 160, 120), QSize(120, 90), false},
      {"upright", 90, 120, QRect(0, 0, 90, 120), QSize(68, 90), false},
      {"panorama 3:1", 300, 100, QRect(0, 0, 300, 100), QSize(270, 90), true},
      {"a line of 4096", 4096, 1, QRect(2042, 0, 11, 1), QSize(990, 90), true},
      {"a wide strip", 4096, 20, QRect(1941, 0, 214, 20), QSize(963, 90), true},
  };
  for (const Case& c : cases) {
    const ThumbPlan plan = MenuThumbPlan(c.w, c.h);
    EXPECT_EQ(plan.Cut, c.cut) << c.name;
    EXPECT_EQ(plan.Source, c.source) << c.name;
    EXPECT_EQ(plan.Stretched, c.stretched) << c.name;
  }
}

TEST(OskelMenu, TheWindowIsLaidOutForTheNumberOfAlbums) {
  const int bar = 16;
  struct Case {
    const char* name;
    int albums;
    QRect box;
    int clientHeight;
    bool light;
    int range;
  };
  const Case cases[] = {
      {"none", 0, QRect(32, 64, 430, 208), 362, false, 20},
      {"one", 1, QRect(32, 64, 430, 208), 362, false, 198},
      {"two: one row", 2, QRect(32, 64, 430, 208), 362, false, 198},
      {"three: two rows", 3, QRect(32, 64, 430, 416), 569, false, 376},
      {"four: no scroll bar", 4, QRect(32, 64, 430, 416), 569, false, 376},
      {"five: light, bordered, moved left", 5, QRect(24, 64, 430, 416), 569, true, 554},
      {"five hundred", 500, QRect(24, 64, 430, 416), 569, true, 250 * 178 + 20},
  };
  for (const Case& c : cases) {
    const MenuLayout layout = LayoutMenu(c.albums, bar);
    EXPECT_EQ(layout.ScrollBox, c.box) << c.name;
    EXPECT_EQ(layout.ClientHeight, c.clientHeight) << c.name;
    EXPECT_EQ(layout.LightTile, c.light) << c.name;
    EXPECT_EQ(layout.Border, c.light) << c.name;
    EXPECT_EQ(layout.VertRange, c.range) << c.name;
  }
  EXPECT_EQ(EntryPosition(1, 0), QPoint(10, 10));
  EXPECT_EQ(EntryPosition(2, 0), QPoint(212, 10));
  EXPECT_EQ(EntryPosition(5, 100), QPoint(10, 2 * 178 + 10 - 100));
  EXPECT_EQ(MenuTileOffset(QSize(64, 48)), QPoint(-32, -48));
}

// The menu's faces are looked up once by the first installed family of their list.
TEST(OskelMenu, TheFirstInstalledFamilyIsTaken) {
  const QStringList installed = QFontDatabase::families();
  ASSERT_FALSE(installed.isEmpty());
  const QString some = installed.value(installed.size() / 2);
  struct Case {
    const char* name;
    QStringList families;
    QString taken;
  };
  const Case cases[] = {
      {"a missing family passed over", {"No Such Face 7", some, installed.value(0)}, some},
      {"letter case ignored", {some.toUpper()}, some.toUpper()},
      {"none installed: the last", {"No Such Face 7", "No Such Face 8"}, "No Such Face 8"},
      {"no families", {}, QString()},
  };
  for (const Case& c : cases) EXPECT_EQ(InstalledFamily(c.families), c.taken) << c.name;
}

TEST(OskelMenu, TexturesRepeatWithoutSeams) {
  for (MenuTexture kind : {MenuTexture::Dark, MenuTexture::Light}) {
    const QImage tile = MakeMenuTexture(kind);
    ASSERT_EQ(tile.format(), QImage::Format_BGR888);
    EXPECT_EQ(tile, MakeMenuTexture(kind)) << "always the same pixels";
    // Across the tile's edge the texture changes no more than between neighbours inside it.
    auto step = [&](int x0, int y0, int x1, int y1) {
      const QColor a = tile.pixelColor(x0, y0), b = tile.pixelColor(x1, y1);
      return std::abs(a.green() - b.green());
    };
    double inside = 0, across = 0;
    const int w = tile.width(), h = tile.height();
    for (int y = 0; y < h; ++y) {
      inside += step(w / 2 - 1, y, w / 2, y);
      across += step(w - 1, y, 0, y);
    }
    for (int x = 0; x < w; ++x) {
      inside += step(x, h / 2 - 1, x, h / 2);
      across += step(x, h - 1, x, 0);
    }
    EXPECT_LT(across, inside * 1.6) << int(kind);
    double green = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) green += tile.pixelColor(x, y).green();
    green /= w * h;
    if (kind == MenuTexture::Dark)
      EXPECT_NEAR(green, MenuFormColor().green(), 4);
    else
      EXPECT_GT(green, MenuFormColor().green() + 40);
  }
}

// ---- the window --------------------------------------------------------------------------------

// A widget painted in bands looks as it does painted at once, scrolled or not, whole or in
// part; a widget no taller than a band is painted at once.
TEST(OskelForm, AWidgetPaintedInBandsLooksAsPaintedAtOnce) {
  struct Case {
    const char* name;
    Qt::Orientation orientation;
    QSize size;
    int value;
    QRect part;  // empty: the whole
    int bands;
  };
  const Case cases[] = {
      {"tall bar at the top", Qt::Vertical, QSize(15, 414), 0, QRect(), 7},
      {"tall bar scrolled", Qt::Vertical, QSize(15, 414), 600, QRect(), 7},
      {"part of a tall bar", Qt::Vertical, QSize(15, 414), 300, QRect(0, 50, 15, 200), 4},
      {"one band high", Qt::Vertical, QSize(15, PaintBandRows), 10, QRect(), 1},
      {"wide bar", Qt::Horizontal, QSize(414, 15), 300, QRect(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto makeBar = [&] {
      auto bar = std::make_unique<QScrollBar>(c.orientation);
      bar->resize(c.size);
      bar->setRange(0, 1000);
      bar->setPageStep(300);
      bar->setValue(c.value);
      return bar;
    };
    const auto plain = makeBar();
    const auto banded = makeBar();
    struct PaintCounter : QObject {
      int paints = 0;
      bool eventFilter(QObject*, QEvent* Event) override {
        paints += Event->type() == QEvent::Paint;
        return false;
      }
    } counter;
    banded->installEventFilter(&counter);
    PaintInBands(banded.get());
    const QRect part = c.part.isEmpty() ? QRect(QPoint(), c.size) : c.part;
    const QImage once = plain->grab(part).toImage();
    const QImage inBands = banded->grab(part).toImage();
    EXPECT_EQ(counter.paints, c.bands);
    EXPECT_EQ(inBands, once);
    banded->removeEventFilter(&counter);
  }
}

TEST(OskelForm, AClickStartsTheViewerOnTheAlbumAndTheMenuWritesNothing) {
  TempFolder temp;
  const QString cd = temp.File("cd");
  Write(cd + "/Oskel.ini", "[Albums]\nNumber=3\nDuzev1=My Trip.alb\nDuzev2=..\\..\\etc\\x.alb\nDuzev3=missing.alb\n");
  Write(cd + "/My Trip.alb", "[General]\nTitle=Trip\n");
  Write(cd + "/Thumbs/Thumbs20.dat", "[Images\\]\n");
  Write(cd + "/Thumbs/Album20.tfl", "not a thumbnail store");
  const QStringList before = Listing(cd);
  QFile::setPermissions(cd, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  std::vector<QStringList> started;
  test::FakeDialogs dialogs;
  dialogs.Answer(mrOk);
  {
    TOskelForm form(
        cd,
        [&](const QStringList& a) {
          started.push_back(a);
          return true;
        },
        {&dialogs, nullptr});
    form.show();
    form.OpenEntry(0);
    form.OpenEntry(1);
    form.OpenEntry(2);
    form.OpenEntry(7);
    form.close();
  }
  QFile::setPermissions(cd, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0], (QStringList{cd + "/My Trip.alb", "/c"}));
  EXPECT_EQ(started[1], (QStringList{cd + "/missing.alb", "/c"}));
  EXPECT_EQ(Listing(cd), before);
}

TEST(OskelForm, SpecialFilesGiveOneMessageAndAWindowWithTheEntriesItCouldRead) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(const QString&)> make;
    size_t entries;
    int thumbs;  // entries showing a picture
  };
  const Case cases[] = {
      {"Oskel.ini a FIFO", "Oskel.ini", kFifo, 0, 0},
      {"Oskel.ini a folder", "Oskel.ini", kFolder, 0, 0},
      {"index a FIFO", "Thumbs/Thumbs20.dat", kFifo, 3, 0},
      {"store a FIFO", "Thumbs/Album20.tfl", kFifo, 3, 0},
      {"store a folder", "Thumbs/Album20.tfl", kFolder, 3, 0},
      {"store a device", "Thumbs/Album20.tfl", kDevice, 3, 0},
      {"album over 256 MB", "Album2.alb", kHuge, 3, 2},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    MakeCd(temp.Path(), 3);
    Replace(temp.File(c.file), c.make);
    test::FakeDialogs dialogs;
    dialogs.Answer(mrOk);
    TOskelForm form(temp.Path(), [](const QStringList&) { return true; }, {&dialogs, nullptr});
    form.show();
    ASSERT_TRUE(test::PumpUntil([&] { return !dialogs.MessageTexts().isEmpty(); }, 5000)) << c.name;
    ASSERT_EQ(dialogs.MessageTexts().size(), 1) << c.name;
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains(QFileInfo(c.file).fileName())) << c.name;
    ASSERT_EQ(form.Items.size(), c.entries) << c.name;
    int thumbs = 0;
    for (TMenuItemFrame* item : form.Items) thumbs += item->BitmapContainer1->HasPicture();
    EXPECT_EQ(thumbs, c.thumbs) << c.name;
  }
}

TEST(OskelForm, EntriesAreCardsInTwoColumnsOnATexturedScrollBox) {
  for (int albums : {2, 5}) {
    TempFolder temp;
    MakeCd(temp.Path(), albums, albums == 2 ? QSize(300, 100) : QSize(90, 120));
    test::FakeDialogs dialogs;
    TOskelForm form(temp.Path(), [](const QStringList&) { return true; }, {&dialogs, nullptr});
    form.show();
    ASSERT_EQ(form.Items.size(), size_t(albums));
    const MenuLayout layout = LayoutMenu(albums, form.ScrollBox1->ScrollBarWidth());
    EXPECT_EQ(form.size(), QSize(kMenuWidth, layout.ClientHeight));
    EXPECT_EQ(form.ScrollBox1->geometry(), layout.ScrollBox);
    EXPECT_TRUE(form.ScrollBox1->HasBackBmp());
    EXPECT_EQ(form.ScrollBox1->BackBmp()->Image(), albums >= 5 ? form.LightTile : form.BackTile);
    EXPECT_EQ(form.ScrollBox1->frameShape() != QFrame::NoFrame, albums >= 5);
    EXPECT_EQ(form.ScrollBox1->verticalScrollBar()->maximum() > 0, albums >= 5);
    for (int i = 0; i < albums; ++i) {
      TMenuItemFrame* item = form.Items[size_t(i)];
      EXPECT_EQ(item->parentWidget(), form.ScrollBox1->Client());
      EXPECT_EQ(item->geometry(), QRect(EntryPosition(i + 1, 0), QSize(192, 168)));
      EXPECT_EQ(item->AlbumFile, QString("Album%1.alb").arg(i + 1));
      EXPECT_EQ(item->FrameLabel1->Caption(), QString("Album%1.alb").arg(i + 1));
      EXPECT_EQ(item->FrameLabel2->Caption(), QString("Trip %1").arg(i + 1));
      EXPECT_EQ(item->FrameLabel3->Caption(), QString::number(i + 1));
      EXPECT_TRUE(item->BitmapContainer1->HasPicture());
    }
    // The card's colour where nothing is drawn on it, and the picture pillar-boxed in it.
    const QImage card = form.Items[0]->grab().toImage();
    EXPECT_EQ(card.pixelColor(100, 140 + 20), QColor(238, 239, 240));
    EXPECT_EQ(card.pixelColor(18, 120), QColor(238, 239, 240));
    EXPECT_EQ(card.pixelColor(175, 90), QColor(238, 239, 240));
    if (albums == 5) { EXPECT_EQ(card.pixelColor(36 + 5, 45 + 45), QColor(238, 239, 240)); }
    EXPECT_NE(card.pixelColor(36 + 60, 45 + 45), QColor(238, 239, 240));
  }
}

// A long list shows at once with the entries in sight; the others follow after the first
// paint, in their places even when the list was scrolled before they came, each with its
// album's picture; a click on one not made yet opens it all the same.
TEST(OskelForm, EntriesOutOfSightAreMadeAfterTheFirstPaint) {
  TempFolder temp;
  MakeCd(temp.Path(), 40);
  std::vector<QStringList> started;
  test::FakeDialogs dialogs;
  TOskelForm form(
      temp.Path(),
      [&](const QStringList& a) {
        started.push_back(a);
        return true;
      },
      {&dialogs, nullptr});
  EXPECT_EQ(form.Items.size(), 6u) << "three rows in sight";
  form.OpenEntry(20);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (QStringList{temp.File("Album21.alb"), "/c"}));
  form.ScrollBox1->SetPosition(Qt::Vertical, 500);
  const int scroll = form.ScrollBox1->Position(Qt::Vertical);
  EXPECT_GT(scroll, 0);
  form.show();
  ASSERT_TRUE(test::PumpUntil([&] { return form.Items.size() == 40; }, 5000));
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    TMenuItemFrame* item = form.Items[size_t(i)];
    EXPECT_EQ(item->geometry(), QRect(EntryPosition(i + 1, scroll), QSize(192, 168)));
    EXPECT_EQ(item->FrameLabel2->Caption(), QString("Trip %1").arg(i + 1));
    EXPECT_TRUE(item->BitmapContainer1->HasPicture());
    EXPECT_TRUE(item->isVisible());
  }
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

// A cold CD is read before the first paint only for the entries in sight: an album out of
// sight that cannot be read is met, and said, once the window stands.
TEST(OskelForm, AlbumsOutOfSightAreReadAfterTheFirstPaint) {
  TempFolder temp;
  MakeCd(temp.Path(), 8);
  Replace(temp.File("Album8.alb"), kFifo);
  test::FakeDialogs dialogs;
  dialogs.Answer(mrOk);
  TOskelForm form(temp.Path(), [](const QStringList&) { return true; }, {&dialogs, nullptr});
  ASSERT_EQ(form.Items.size(), 6u);
  EXPECT_TRUE(form.Menu().Problems.isEmpty());
  EXPECT_TRUE(form.Menu().Entries[6].Title.isEmpty());
  form.show();
  ASSERT_TRUE(test::PumpUntil([&] { return !dialogs.MessageTexts().isEmpty(); }, 5000));
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].contains("Album8.alb"));
  ASSERT_EQ(form.Items.size(), 8u);
  EXPECT_EQ(form.Items[6]->FrameLabel2->Caption(), "Trip 7");
  EXPECT_TRUE(form.Items[6]->BitmapContainer1->HasPicture());
  EXPECT_FALSE(form.Items[7]->BitmapContainer1->HasPicture());
}

TEST(OskelForm, UserTextsAreShownAsPlainText) {
  TempFolder temp;
  Write(temp.File("Oskel.ini"), "[Author]\nName=<b>Ann</b> & Co\n[Disk]\nTitle=My <i>CD</i>\n[Albums]\nNumber=1\n"
                                "Duzev1=a&b.alb\n[Titles]\nTitle1=<u>Trip</u> &Back\n");
  test::FakeDialogs dialogs;
  TOskelForm form(temp.Path(), [](const QStringList&) { return true; }, {&dialogs, nullptr});
  EXPECT_EQ(form.Label6->text(), "My <i>CD</i>");
  EXPECT_EQ(form.Label8->text(), "<b>Ann</b> & Co");
  for (QLabel* label : form.findChildren<QLabel*>())
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
  ASSERT_EQ(form.Items.size(), 1u);
  for (TFrameLabel* label : form.Items[0]->findChildren<TFrameLabel*>())
    EXPECT_FALSE(label->ShowAccelChar) << label->objectName().toStdString();
  EXPECT_EQ(form.Items[0]->FrameLabel2->Caption(), "<u>Trip</u> &Back");
  EXPECT_EQ(form.Items[0]->FrameLabel1->Caption(), "a&b.alb");
}

TEST(OskelForm, HelpExitAndTheWebLinkDoWhatTheySay) {
  TempFolder temp;
  MakeCd(temp.Path(), 1);
  test::FakeDialogs dialogs;
  dialogs.Answer(mrOk);
  RecordingShell shell;
  TOskelForm form(temp.Path(), [](const QStringList&) { return true; }, {&dialogs, &shell});
  form.show();
  EXPECT_EQ(form.Label4->text(), "Photo Duzev List: ");
  EXPECT_EQ(form.Label5->text(), "Albums and Duzev-CD created by");
  EXPECT_EQ(form.Label8->text(), "Ann Example");
  EXPECT_EQ(form.Label6->text(), "Summer trips");
  EXPECT_TRUE(form.Label3->font().underline());
  form.SpeedButton1->click();
  ASSERT_EQ(dialogs.MessageTexts().size(), 1);
  EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("The display window shows titles"));
  form.Label2Click();
  EXPECT_EQ(shell.Opened, QStringList{QString::fromLatin1(kMakerHomePage)});
  form.SpeedButton2->click();
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
