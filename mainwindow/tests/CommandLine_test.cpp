#include <gtest/gtest.h>

#include "mainwindow/CommandLine.h"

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

TEST(CommandLine, NamesWithoutFolderLieInTheProgramFolder) {
  EXPECT_EQ(ResolveAlbumName("x.alb", "/opt/velmora/", "/home/u"), "/opt/velmora/x.alb");
  EXPECT_EQ(ResolveAlbumName("x.alb", "/opt/velmora", "/home/u"), "/opt/velmora/x.alb");
  EXPECT_EQ(ResolveAlbumName("trips/x.alb", "/opt/velmora/", "/home/u"), "/home/u/trips/x.alb");
  EXPECT_EQ(ResolveAlbumName("/srv/a/../b/x.alb", "/opt/velmora/", "/home/u"), "/srv/b/x.alb");
  EXPECT_EQ(ResolveAlbumName("", "/opt/velmora/", "/home/u"), "");
}
