#include <QDir>
#include <QFile>
#include <QImage>
#include <QDirIterator>
#include <gtest/gtest.h>

#include "apps/oskel/OskelForm.h"
#include "apps/oskel/OskelMenu.h"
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
  EXPECT_TRUE(menu.Entries[1].AlbumPath.isEmpty());
  EXPECT_EQ(menu.Entries[1].ThumbIndex, -1);
}

TEST(OskelMenu, ThumbnailsAreCutOrPillarBoxedToTheEntrysSize) {
  struct Case {
    const char* name;
    QSize record;
    bool null;
    QColor left;  // the colour at the thumbnail's left edge
    QColor middle;
  };
  const Case cases[] = {
      // 270 x 90 after scaling, columns 75 to 195 kept: red, green, red.
      {"panorama cut to its middle", QSize(300, 100), false, Qt::red, Qt::green},
      {"exactly 4:3 pillar path", QSize(120, 90), false, Qt::blue, Qt::blue},
      {"upright pillar-boxed", QSize(60, 90), false, Qt::white, Qt::blue},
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
    const QImage thumb = MenuThumbnail(record, Qt::white);
    EXPECT_EQ(thumb.isNull(), c.null) << c.name;
    if (thumb.isNull()) continue;
    EXPECT_EQ(thumb.size(), QSize(120, 90)) << c.name;
    EXPECT_EQ(thumb.pixelColor(2, 45), c.left) << c.name;
    EXPECT_EQ(thumb.pixelColor(60, 45), c.middle) << c.name;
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
  {
    TOskelForm form(cd, [&](const QStringList& a) {
      started.push_back(a);
      return true;
    });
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

}  // namespace
