#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "mainwindow/AlbumFileCheck.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::TempFolder;

TEST(AlbumFileCheck, AlbumsByNameOrByTheirSections) {
  TempFolder temp;
  const QByteArray album = "[General]\r\nTitle=Summer\r\n[Pictures]\r\nNumber=1\r\nFile1=a.jpg\r\n";
  struct Case {
    const char* name;
    QByteArray bytes;
    bool album;
  } cases[] = {
      {"Holiday.alb", album, true},
      {"Holiday.ALB", album, true},
      {"Holiday.~alb", album, true},
      // The name says album: a style file saved as ".alb" opens with default album settings.
      {"Style.alb", "[TitleFont]\r\nName=Arial\r\n", true},
      {"Empty.alb", "", true},
      // Other names are albums only by their contents.
      {"Holiday.txt", album, true},
      {"Pages only", "[Pages]\r\nPageCount=0\r\n", true},
      {"Settings.ini", "[General]\r\nAlbumVersion=20\r\n", false},
      {"Style.sty", "[TitleFont]\r\nName=Arial\r\n", false},
      {"Holiday.jpg", QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) + album, false},
      {"Notes.txt", "Pictures of the summer\r\n", false},
      {"Empty", "", false},
      {"Holiday.alb.jpg", album + QByteArray(1, '\0'), false},
  };
  for (const Case& c : cases) {
    const QString path = temp.File(c.name);
    test::WriteAll(path, c.bytes);
    EXPECT_EQ(IsAlbumFile(path), c.album) << c.name;
    EXPECT_EQ(MayWriteAlbum(path), c.album) << c.name;
  }
}

TEST(AlbumFileCheck, MissingFilesMayBeWrittenButFoldersAndSpecialFilesNot) {
  TempFolder temp;
  EXPECT_FALSE(IsAlbumFile(temp.File("new.alb")));
  EXPECT_TRUE(MayWriteAlbum(temp.File("new.alb")));
  EXPECT_TRUE(MayWriteAlbum(temp.File("new.jpg")));
  QDir().mkpath(temp.File("folder.alb"));
  EXPECT_FALSE(IsAlbumFile(temp.File("folder.alb")));
  EXPECT_FALSE(MayWriteAlbum(temp.File("folder.alb")));
  // A pipe named like an album is never opened (reading it would wait for a writer).
  ASSERT_EQ(mkfifo(QFile::encodeName(temp.File("pipe.alb")).constData(), 0600), 0);
  EXPECT_FALSE(IsAlbumFile(temp.File("pipe.alb")));
  EXPECT_FALSE(MayWriteAlbum(temp.File("pipe.alb")));
}
