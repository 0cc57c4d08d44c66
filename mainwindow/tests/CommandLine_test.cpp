#include <QDir>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include "mainwindow/CommandLine.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

TEST(CommandLine, ParametersSwitchesAndNames) {
  struct Case {
    QStringList parameters;
    bool viewerOn;
    bool has, viewer, cd;
    QString name;
  } cases[] = {
      {{}, false, false, false, false, ""},
      {{}, true, true, true, false, ""},
      // A name with blanks arrives in pieces and is joined with one blank.
      {{"My", "Duzev.alb"}, false, true, false, false, "My Duzev.alb"},
      {{"C:\\A\\x.alb", "/c"}, false, true, true, true, "C:\\A\\x.alb"},
      {{"x.alb", "/v"}, false, true, true, false, "x.alb"},
      {{"/v"}, false, true, true, false, ""},
      {{"a.alb", "/v", "ignored.alb"}, false, true, true, false, "a.alb"},
      {{"a.alb", "/c", "/v"}, false, true, true, true, "a.alb"},
      {{"a.alb", "/v", "/c"}, false, true, true, true, "a.alb"},
      // Linux paths hold "/v" and "/c" without being switches.
      {{"/var/albums/x.alb"}, false, true, false, false, "/var/albums/x.alb"},
      {{"/cdrom/My", "Album.alb"}, false, true, false, false, "/cdrom/My Album.alb"},
      {{"/home/u/vacation/c.alb", "/c"}, false, true, true, true, "/home/u/vacation/c.alb"},
      {{"/V"}, false, true, false, false, "/V"},
  };
  for (const Case& c : cases) {
    const CommandLineRequest r = ParseCommandLine(c.parameters, c.viewerOn);
    const std::string label = c.parameters.join('|').toStdString();
    EXPECT_EQ(r.HasParameters, c.has) << label;
    EXPECT_EQ(r.ViewerMode, c.viewer) << label;
    EXPECT_EQ(r.CDMode, c.cd) << label;
    EXPECT_EQ(r.FileName, c.name) << label;
  }
}

TEST(CommandLine, RelativeNamesStartFromTheCurrentFolder) {
  test::TempFolder temp;
  for (const char* f : {"bin/trips", "home/trips", "home/cd"}) QDir().mkpath(temp.File(f));
  for (const char* f : {"bin/x.alb", "home/x.alb", "bin/only.alb", "bin/trips/t.alb"}) test::WriteAll(temp.File(f), "");
  const QString bin = temp.File("bin/"), home = temp.File("home");
  struct Case {
    const char* name;
    QString expected;
  } cases[] = {
      // Present in the current folder: that one, also when the program folder has one.
      {"x.alb", temp.File("home/x.alb")},
      {"./x.alb", temp.File("home/x.alb")},
      // Missing everywhere: the current folder's name, so "File not found" names it.
      {"summer.alb", temp.File("home/summer.alb")},
      {"trips/t.alb", temp.File("home/trips/t.alb")},
      // Only beside the program (a CD's start menu passes bare names): that one.
      {"only.alb", temp.File("bin/only.alb")},
      {"../home/x.alb", temp.File("home/x.alb")},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveAlbumName(c.name, bin, home), c.expected) << c.name;
  EXPECT_EQ(ResolveAlbumName("/srv/a/../b/x.alb", bin, home), "/srv/b/x.alb");
  EXPECT_EQ(ResolveAlbumName("only.alb", temp.File("bin"), home), temp.File("bin/only.alb"));
}

// The pictures read ahead while the viewer's window is made: those of the first page, as the
// album reader takes it.
TEST(CommandLine, TheFirstPagesPicturesAreThoseOfTheAlbumsHead) {
  test::TempFolder temp;
  const QString folder = temp.Path() + "/";
  QByteArray pictures = "[Pictures]\r\nNumber=6\r\n";
  for (int n = 1; n <= 6; ++n) pictures += "File" + QByteArray::number(n) + "=*rel*p" + QByteArray::number(n) + ".jpg\r\n";
  struct Case {
    const char* name;
    QByteArray text;  // empty: no album
    QStringList files;
  } cases[] = {
      {"the first page's four", pictures + "[Pages]\r\nPageCount=2\r\nPicCount0=4\r\n",
       {folder + "p1.jpg", folder + "p2.jpg", folder + "p3.jpg", folder + "p4.jpg"}},
      {"no count: one picture", pictures + "[Pages]\r\nPageCount=1\r\n", {folder + "p1.jpg"}},
      {"a count beyond the pictures", pictures + "[Pages]\r\nPicCount0=9\r\n", {}},
      {"no count at all", pictures + "[Pages]\r\nPicCount0=0\r\n", {}},
      {"a name of its own", "[Pictures]\r\nNumber=1\r\nFile1=/elsewhere/x.jpg\r\n", {"/elsewhere/x.jpg"}},
      {"no album", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString album = temp.File("a.alb");
    QFile::remove(album);
    if (!c.text.isEmpty()) test::WriteAll(album, c.text);
    EXPECT_EQ(FirstPageFiles(album), c.files);
    ReadAheadFirstPage({album, "/c"}, folder, folder);
  }
  // A FIFO named as the album is never opened: opening it would wait for a writer.
  const QString fifo = temp.File("fifo.alb");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_TRUE(FirstPageFiles(fifo).isEmpty());
  ReadAheadFirstPage({fifo}, folder, folder);
}
