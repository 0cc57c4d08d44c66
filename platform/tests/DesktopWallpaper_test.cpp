#include "platform/DesktopWallpaper.h"

#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

TEST(DesktopWallpaper, TheDesktopIsTheFirstKnownNameOfTheSession) {
  struct Case {
    const char* name;
    QString current, session;
    DesktopFamily expected;
  } cases[] = {
      {"GNOME", "GNOME", "", DesktopFamily::Gnome},
      {"Ubuntu's GNOME", "ubuntu:GNOME", "", DesktopFamily::Gnome},
      {"Budgie", "Budgie:GNOME", "", DesktopFamily::Gnome},
      {"Cinnamon", "X-Cinnamon", "", DesktopFamily::Cinnamon},
      {"MATE", "MATE", "", DesktopFamily::Mate},
      {"Plasma", "KDE", "", DesktopFamily::Kde},
      {"Xfce", "XFCE", "", DesktopFamily::Xfce},
      {"only the session name", "", "xfce", DesktopFamily::Xfce},
      {"a window manager alone", "i3", "i3", DesktopFamily::Unknown},
      {"nothing", "", "", DesktopFamily::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopFromEnvironment(c.current, c.session), c.expected) << c.name;
}

TEST(DesktopWallpaper, EachDesktopGetsItsOwnArgumentList) {
  const QString file = "/home/a/my \"walls\"/DidUziro.bmp";
  const QString uri = "file:///home/a/my%20%22walls%22/DidUziro.bmp";
  const QString g = "org.gnome.desktop.background";
  struct Case {
    const char* name;
    DesktopFamily family;
    int style;
    std::vector<ProgramCall> expected;
  } cases[] = {
      {"GNOME, fitted",
       DesktopFamily::Gnome,
       0,
       {{"gsettings", {"set", g, "picture-options", "stretched"}},
        {"gsettings", {"set", g, "picture-uri", uri}},
        {"gsettings", {"set", g, "picture-uri-dark", uri}}}},
      {"Cinnamon, tiled",
       DesktopFamily::Cinnamon,
       2,
       {{"gsettings", {"set", "org.cinnamon.desktop.background", "picture-options", "wallpaper"}},
        {"gsettings", {"set", "org.cinnamon.desktop.background", "picture-uri", uri}}}},
      {"MATE, centred",
       DesktopFamily::Mate,
       1,
       {{"gsettings", {"set", "org.mate.background", "picture-options", "centered"}},
        {"gsettings", {"set", "org.mate.background", "picture-filename", file}}}},
      {"no known desktop", DesktopFamily::Unknown, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(WallpaperCalls(c.family, file, c.style), c.expected) << c.name;

  const auto kde = WallpaperCalls(DesktopFamily::Kde, file, 1);
  ASSERT_EQ(kde.size(), 1u);
  EXPECT_EQ(kde[0].Program, "dbus-send");
  EXPECT_EQ(kde[0].Arguments.mid(0, 6),
            QStringList({"--session", "--print-reply", "--type=method_call", "--dest=org.kde.plasmashell",
                         "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript"}));
  // The path reaches the script as a quoted, encoded string: nothing of it can end the string.
  EXPECT_TRUE(kde[0].Arguments[6].contains("d.writeConfig(\"Image\", \"" + uri + "\");"));
  EXPECT_TRUE(kde[0].Arguments[6].contains("d.writeConfig(\"FillMode\", 6);"));

  const QStringList xfce = XfceImageProperties(
      "/backdrop/screen0/monitorHDMI-1/workspace0/color-style\n"
      "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n"
      "/backdrop/screen0/monitoreDP-1/workspace0/last-image\n"
      "/desktop-icons/file-icons/show-home\n");
  ASSERT_EQ(xfce, QStringList({"/backdrop/screen0/monitorHDMI-1/workspace0/last-image",
                               "/backdrop/screen0/monitoreDP-1/workspace0/last-image"}));
  const auto x = WallpaperCalls(DesktopFamily::Xfce, file, 3, xfce.mid(0, 1));
  ASSERT_EQ(x.size(), 2u);
  EXPECT_EQ(x[0].Arguments, QStringList({"--channel", "xfce4-desktop", "--property",
                                         "/backdrop/screen0/monitorHDMI-1/workspace0/image-style", "--create", "--type",
                                         "int", "--set", "3"}));
  EXPECT_EQ(x[1].Arguments, QStringList({"--channel", "xfce4-desktop", "--property",
                                         "/backdrop/screen0/monitorHDMI-1/workspace0/last-image", "--set", file}));
}

// Stand-ins for the desktop tools on PATH: each writes its name and arguments, one a line,
// to a log beside it, and answers as told.
class FakeDesktopTools : public ::testing::Test {
 protected:
  test::TempFolder temp;
  QByteArray oldPath = qgetenv("PATH");
  void SetUp() override { qputenv("PATH", temp.Path().toUtf8() + ":" + oldPath); }
  void TearDown() override { qputenv("PATH", oldPath); }
  void Tool(const QString& Name, const QByteArray& Body = "exit 0\n") {
    const QString path = temp.File(Name);
    test::WriteAll(path, "#!/bin/sh\n{ echo \"" + Name.toUtf8() + "\"; printf '<%s>\\n' \"$@\"; } >> \"" +
                             temp.File("log").toUtf8() + "\"\n" + Body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QString Log() const { return QString::fromUtf8(test::ReadAll(temp.File("log"))); }
};

TEST_F(FakeDesktopTools, TheToolsAreCalledWithTheExpectedArguments) {
  Tool("gsettings");
  Tool("dbus-send");
  Tool("xfconf-query",
       "[ \"$3\" = --list ] && echo /backdrop/screen0/monitorVGA-1/workspace0/last-image\nexit 0\n");
  const QString file = temp.File("a b;$(x)/DidUziro.bmp");
  const QString uri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);

  EXPECT_TRUE(SetDesktopWallpaper(DesktopFamily::Gnome, file, 2).Set);
  EXPECT_EQ(Log(), "gsettings\n<set>\n<org.gnome.desktop.background>\n<picture-options>\n<wallpaper>\n"
                   "gsettings\n<set>\n<org.gnome.desktop.background>\n<picture-uri>\n<" + uri + ">\n"
                   "gsettings\n<set>\n<org.gnome.desktop.background>\n<picture-uri-dark>\n<" + uri + ">\n");
  QFile::remove(temp.File("log"));

  EXPECT_TRUE(SetDesktopWallpaper(DesktopFamily::Xfce, file, 0).Set);
  EXPECT_EQ(Log(), "xfconf-query\n<--channel>\n<xfce4-desktop>\n<--list>\n"
                   "xfconf-query\n<--channel>\n<xfce4-desktop>\n<--property>\n"
                   "</backdrop/screen0/monitorVGA-1/workspace0/image-style>\n<--create>\n<--type>\n<int>\n<--set>\n<3>\n"
                   "xfconf-query\n<--channel>\n<xfce4-desktop>\n<--property>\n"
                   "</backdrop/screen0/monitorVGA-1/workspace0/last-image>\n<--set>\n<" + file + ">\n");
  QFile::remove(temp.File("log"));

  EXPECT_TRUE(SetDesktopWallpaper(DesktopFamily::Kde, file, 0).Set);
  EXPECT_TRUE(Log().startsWith("dbus-send\n<--session>\n<--print-reply>\n<--type=method_call>\n"
                               "<--dest=org.kde.plasmashell>\n</PlasmaShell>\n<org.kde.PlasmaShell.evaluateScript>\n"
                               "<string:var all = desktops();\n"));
}

TEST_F(FakeDesktopTools, ADesktopThatDoesNotTakeItSaysWhy) {
  Tool("gsettings", "echo 'No such schema \"org.mate.background\"' >&2\nexit 1\n");
  const WallpaperResult refused = SetDesktopWallpaper(DesktopFamily::Mate, "/w.bmp", 0);
  EXPECT_FALSE(refused.Set);
  EXPECT_EQ(refused.Problem,
            "The desktop could not be told: \"gsettings\" ended with exit code 1: No such schema \"org.mate.background\"");

  const WallpaperResult unknown = SetDesktopWallpaper(DesktopFamily::Unknown, "/w.bmp", 0);
  EXPECT_FALSE(unknown.Set);
  EXPECT_TRUE(unknown.Problem.contains("\"/w.bmp\"")) << unknown.Problem.toStdString();
  EXPECT_TRUE(unknown.Problem.contains("no known desktop")) << unknown.Problem.toStdString();

  qputenv("PATH", temp.File("empty").toUtf8());
  const WallpaperResult missing = SetDesktopWallpaper(DesktopFamily::Xfce, "/w.bmp", 0);
  EXPECT_FALSE(missing.Set);
  EXPECT_TRUE(missing.Problem.contains("\"xfconf-query\" could not be started")) << missing.Problem.toStdString();
}

// The real gsettings, on its memory backend: every key named exists in the installed schema
// and takes the value given.
TEST(DesktopWallpaper, RealGsettingsTakesEveryKeyAndValue) {
  if (QStandardPaths::findExecutable("gsettings").isEmpty()) GTEST_SKIP() << "gsettings is not installed";
  const QByteArray old = qgetenv("GSETTINGS_BACKEND");
  qputenv("GSETTINGS_BACKEND", "memory");
  for (int style = 0; style < 4; ++style) {
    const WallpaperResult r = SetDesktopWallpaper(DesktopFamily::Gnome, "/home/a/Velmora/DidUziro.bmp", style);
    EXPECT_TRUE(r.Set) << style << ": " << r.Problem.toStdString();
  }
  if (old.isNull())
    qunsetenv("GSETTINGS_BACKEND");
  else
    qputenv("GSETTINGS_BACKEND", old);
}

// The desktop's tools are waited for with the window going on: the GUI thread's timer that
// lets the tool end fires while RunProgram waits. A tool that cannot start says so.
TEST(DesktopWallpaper, TheWindowGoesOnWhileADesktopToolRuns) {
  test::TempFolder folder;
  QTimer go;
  int fired = 0;
  QObject::connect(&go, &QTimer::timeout, [&] {
    if (fired++ == 0) test::WriteAll(folder.File("go"), "go");
  });
  go.start(10);
  const ProgramAnswer answer = RunProgram(
      {"/bin/sh", {"-c", "while [ ! -f \"$0\" ]; do sleep 0.02; done; echo done", folder.File("go")}});
  EXPECT_GE(fired, 1) << "the GUI thread stood still";
  EXPECT_TRUE(answer.Ran) << answer.Problem.toStdString();
  EXPECT_EQ(answer.Output.trimmed(), "done");
  const ProgramAnswer missing = RunProgram({folder.File("no-such-tool"), {}});
  EXPECT_FALSE(missing.Ran);
  EXPECT_TRUE(missing.Problem.contains("could not be started")) << missing.Problem.toStdString();
}

}  // namespace
}  // namespace velmora
