#include "foundations/FileRoutines.h"

#include "platform/Exception.h"
#include "testsupport/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <cstring>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velmora;
using velmora::test::TempFolder;
using velmora::test::WriteAll;

namespace {

// Sets (or, with an empty value, unsets) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QString& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value.isEmpty())
      qunsetenv(name);
    else
      qputenv(name, QFile::encodeName(value));
  }
  ~ScopedEnv() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const QString& dir) : old_(QDir::currentPath()) { QDir::setCurrent(dir); }
  ~ScopedCurrentFolder() { QDir::setCurrent(old_); }

 private:
  QString old_;
};

}  // namespace

TEST(FileRoutines, IntToStrPadded) {
  struct Case {
    int value, digits;
    const char* expected;
  } cases[] = {{7, 3, "007"}, {1234, 3, "1234"}, {0, 0, "0"}, {42, 2, "42"}, {-5, 4, "00-5"}};
  for (const Case& c : cases) EXPECT_EQ(IntToStrPadded(c.value, c.digits), c.expected) << c.value;
}

TEST(FileRoutines, IsValidFileName) {
  struct Case {
    QString name;
    bool valid;
  } cases[] = {{"Holiday 2004", true}, {QString::fromUtf8("Café ü"), true}, {"a.b-c_(1)", true}, {"", false},
               {"a\tb", false},        {QString(QChar(31)), false}};
  for (const Case& c : cases) EXPECT_EQ(IsValidFileName(c.name), c.valid) << c.name.toStdString();
  for (QChar bad : QStringLiteral("<>:\"/\\|;*?"))
    EXPECT_FALSE(IsValidFileName(QString("a") + bad + "b")) << bad.toLatin1();
}

TEST(FileRoutines, ExtractFileNameNoExtAndFolder) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
  } cases[] = {
      {"C:\\P\\photo.jpg", "photo", "C:\\P"},
      {"C:\\P\\a.jpg.jpg", "a.jpg", "C:\\P"},
      {"C:\\P\\README", "README", "C:\\P"},
      {"C:\\P.d\\x", "x", "C:\\P.d"},
      {"C:\\a.jpg", "a", "C:"},
      {"C:a.jpg", "a", "C:"},
      {"a.jpg", "a", ""},
      {"/home/u/Pics.d/photo.jpg", "photo", "/home/u/Pics.d"},
      {"/a.jpg", "a", "/"},
      {"Pics\\sub/a.b.png", "a.b", "Pics\\sub"},
      {"/x/a:b.jpg", "a:b", "/x"},  // a colon past the drive position is part of the name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFileNameNoExt(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFolder(c.path), c.folder) << c.path;
  }
}

TEST(FileRoutines, EncodeFilePathAndRoundTrip) {
  struct Case {
    const char* base;
    const char* path;
    const char* stored;
    bool roundTrips;
  } cases[] = {
      {"/home/u/Albums/", "/home/u/Albums/a.jpg", "*rel*a.jpg", true},
      {"/home/u/Albums/", "/home/u/Albums/Pics/a.jpg", "*rel*Pics\\a.jpg", true},
      {"/home/u/Albums/", "/home/u/Photos/a.jpg", "*rel*..\\Photos\\a.jpg", true},
      {"/home/u/Albums/Trip/", "/home/u/Photos/2004/a.jpg", "*rel*..\\..\\Photos\\2004\\a.jpg", true},
      {"/home/u/Albums/", "C:\\x\\a.jpg", "*rel*C:\\x\\a.jpg", true},
      // The text after the base's last separator is a file name and ignored.
      {"/home/u/Albums/Trip.album", "/home/u/Albums/Pics/a.jpg", "*rel*Pics\\a.jpg", true},
      // Path identity is case-sensitive.
      {"/home/u/albums/", "/home/u/Albums/a.jpg", "*rel*..\\Albums\\a.jpg", true},
      {"/", "/x/a.jpg", "*rel*x\\a.jpg", true},
      {"/home/u/Albums/", "/a.jpg", "*rel*..\\..\\..\\a.jpg", true},
      {"/home/u//Albums/./", "/home/u/x/../Albums/a.jpg", "*rel*a.jpg", false},
      {"", "/x/a.jpg", "*rel*/x/a.jpg", true},
      {"Albums/", "/x/a.jpg", "*rel*/x/a.jpg", true},
      // A path that is neither absolute nor stored relative is kept as it stands: with the
      // prefix, the next read would take it against the album's folder and the next save
      // would change its text again.
      {"/home/u/Albums/", "a.jpg", "a.jpg", true},
      {"/home/u/Albums/", "Backs/paper.jpg", "Backs/paper.jpg", true},
      {"/home/u/Albums/", "*re/l*Backs\\paper.jpg", "*re/l*Backs\\paper.jpg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " | " + c.path);
    EXPECT_EQ(EncodeFilePath(c.path, c.base, false), c.path);
    EXPECT_EQ(EncodeFilePath(c.path, c.base, true), c.stored);
    if (!c.roundTrips) continue;
    bool wasRelative = false;
    EXPECT_EQ(DecodeFilePath(c.stored, c.base, wasRelative), c.path);
    EXPECT_EQ(wasRelative, QString(c.stored).startsWith("*rel*"));
  }
}

TEST(FileRoutines, DecodeFilePath) {
  const char* base = "/home/u/Albums/";
  struct Case {
    const char* stored;
    const char* base;
    const char* expected;
    bool wasRelative;
  } cases[] = {
      // Made on Windows, and with either separator.
      {"*rel*..\\Photos\\a.jpg", base, "/home/u/Photos/a.jpg", true},
      {"*rel*Pics/a.jpg", base, "/home/u/Albums/Pics/a.jpg", true},
      {"*rel*.\\Pics\\..\\b.jpg", "/home/u/Albums/x.album", "/home/u/Albums/b.jpg", true},
      {"*rel*/x/a.jpg", base, "/x/a.jpg", true},
      // Windows absolute paths stay as they are and read as missing files.
      {"*rel*C:\\x\\a.jpg", base, "C:\\x\\a.jpg", true},
      {"*rel*\\\\srv\\share\\a.jpg", base, "\\\\srv\\share\\a.jpg", true},
      {"*rel*", base, "", true},
      {"*rel*a.jpg", "", "a.jpg", true},
      {"C:\\x\\a.jpg", base, "C:\\x\\a.jpg", false},
      {"/x/../a.jpg", base, "/x/../a.jpg", false},
      {"*REL*a.jpg", base, "*REL*a.jpg", false},
      {" *rel*a.jpg", base, " *rel*a.jpg", false},
  };
  for (const Case& c : cases) {
    bool wasRelative = !c.wasRelative;
    EXPECT_EQ(DecodeFilePath(c.stored, c.base, wasRelative), c.expected) << c.stored;
    EXPECT_EQ(wasRelative, c.wasRelative) << c.stored;
  }
}

TEST(FileRoutines, DecodeLeavesTheCurrentFolderAlone) {
  TempFolder here, albums;
  ScopedCurrentFolder cwd(here.Path());
  const QString before = QDir::currentPath();
  bool wasRelative = false;
  EXPECT_EQ(DecodeFilePath("*rel*a.jpg", albums.Path() + "/", wasRelative), albums.Path() + "/a.jpg");
  EXPECT_EQ(DecodeFilePath("C:\\x\\a.jpg", albums.Path() + "/", wasRelative), "C:\\x\\a.jpg");
  // A base that does not exist is no error: resolution is textual.
  EXPECT_EQ(DecodeFilePath("*rel*a.jpg", albums.Path() + "/missing/", wasRelative),
            albums.Path() + "/missing/a.jpg");
  EXPECT_EQ(QDir::currentPath(), before);
}

TEST(FileRoutines, LineBreaks) {
  struct Case {
    const char* text;
    const char* stored;
    const char* readBack;
  } cases[] = {
      {"Line1\r\nLine2", "Line1(*|*)Line2", "Line1\r\nLine2"},
      {"a\nb", "a(*|*)b", "a\r\nb"},
      {"a\rb", "a(*|*)b", "a\r\nb"},
      {"a\r\r\nb", "a(*|*)(*|*)b", "a\r\n\r\nb"},
      {"a\n\rb", "a(*|*)(*|*)b", "a\r\n\r\nb"},
      {"a(*|*)b", "a(*|*)b", "a\r\nb"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeLineBreaks(c.text), c.stored) << c.stored;
    EXPECT_EQ(DecodeLineBreaks(c.stored), c.readBack) << c.stored;
  }
}

TEST(FileRoutines, FileSizeByName) {
  TempFolder dir;
  EXPECT_EQ(FileSizeByName(dir.File("missing.jpg")), 0);
  EXPECT_EQ(FileSizeByName(dir.Path()), 0);
  WriteAll(dir.File("five.bin"), "12345");
  EXPECT_EQ(FileSizeByName(dir.File("five.bin")), 5);

  // Sizes past 4 GiB come back whole (a sparse file, so nothing is written).
  QFile big(dir.File("big.bin"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big.resize(qint64(5) << 30));
  big.close();
  EXPECT_EQ(FileSizeByName(big.fileName()), qint64(5) << 30);

  // A socket exists but cannot be opened, not even by root.
  const QByteArray socketPath = QFile::encodeName(dir.File("sock"));
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(size_t(socketPath.size()), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, socketPath.constData(), socketPath.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_THROW(FileSizeByName(dir.File("sock")), EFileError);
  close(fd);
}

// Root ("/") itself is not tried here: a fault would wipe the machine. The guard that
// refuses it is the one that refuses every folder holding the home folder, tried below
// with a stand-in home.
TEST(FileRoutines, DeleteDirectoryRefusals) {
  TempFolder sandbox;
  const QString home = sandbox.File("home");
  ASSERT_TRUE(QDir().mkpath(home + "/sub"));
  WriteAll(home + "/keep.txt", "x");
  WriteAll(sandbox.File("plain.txt"), "x");
  ScopedEnv homeEnv("HOME", home);
  ScopedCurrentFolder cwd(sandbox.Path());

  const QString refused[] = {"",
                             "home",
                             "./home",
                             home,
                             home + "/",
                             home + "/sub/..",
                             sandbox.Path(),
                             sandbox.File("plain.txt"),
                             sandbox.File("missing")};
  for (const QString& dir : refused) EXPECT_FALSE(DeleteDirectory(dir)) << dir.toStdString();
  EXPECT_TRUE(QFile::exists(home + "/keep.txt"));
  EXPECT_TRUE(QFile::exists(sandbox.File("plain.txt")));
  EXPECT_FALSE(QFileInfo::exists(sandbox.File("missing")));
}

TEST(FileRoutines, DeleteDirectoryRemovesLinksNotTheirTargets) {
  TempFolder sandbox;
  const QString outside = sandbox.File("outside");
  const QString tree = sandbox.File("tree");
  ASSERT_TRUE(QDir().mkpath(outside));
  ASSERT_TRUE(QDir().mkpath(tree + "/deep/deeper"));
  WriteAll(outside + "/photo.jpg", "keep");
  WriteAll(tree + "/a.jpg", "x");
  WriteAll(tree + "/deep/deeper/b.jpg", "x");
  ASSERT_TRUE(QFile::link(outside, tree + "/deep/folderlink"));
  ASSERT_TRUE(QFile::link(outside + "/photo.jpg", tree + "/filelink"));
  ASSERT_TRUE(QFile::link(sandbox.File("nowhere"), tree + "/dangling"));

  // A Dir that is a link itself is refused: neither link nor target goes.
  ASSERT_TRUE(QFile::link(tree, sandbox.File("treelink")));
  EXPECT_FALSE(DeleteDirectory(sandbox.File("treelink")));
  EXPECT_TRUE(QFileInfo(sandbox.File("treelink")).isSymLink());
  EXPECT_TRUE(QFile::exists(tree + "/a.jpg"));

  EXPECT_TRUE(DeleteDirectory(tree + "/"));
  EXPECT_FALSE(QFileInfo::exists(tree));
  EXPECT_EQ(test::ReadAll(outside + "/photo.jpg"), "keep");
}

TEST(FileRoutines, RecreateDirectory) {
  TempFolder sandbox;
  RecreateDirectory(sandbox.File("missing"));
  EXPECT_FALSE(QFileInfo::exists(sandbox.File("missing")));

  const QString full = sandbox.File("full");
  ASSERT_TRUE(QDir().mkpath(full + "/sub"));
  WriteAll(full + "/sub/a.jpg", "x");
  RecreateDirectory(full);
  EXPECT_TRUE(QFileInfo(full).isDir());
  EXPECT_TRUE(QDir(full).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
}

TEST(FileRoutines, FindExecutableForUsesTheDesktopDefault) {
  TempFolder sandbox;
  const QString config = sandbox.File("config"), data = sandbox.File("data"),
                dataDirs = sandbox.File("share");
  const QString apps = data + "/applications";
  ASSERT_TRUE(QDir().mkpath(config) && QDir().mkpath(apps + "/velmora") &&
              QDir().mkpath(dataDirs + "/applications"));
  // The sandbox sees the system's MIME database but none of the installed applications.
  const QString mimeDb =
      QStandardPaths::locate(QStandardPaths::GenericDataLocation, "mime", QStandardPaths::LocateDirectory);
  if (!mimeDb.isEmpty()) {
    ASSERT_TRUE(QFile::link(mimeDb, dataDirs + "/mime"));
  }
  ScopedEnv e1("XDG_CONFIG_HOME", config), e2("XDG_CONFIG_DIRS", sandbox.File("etc")),
      e3("XDG_DATA_HOME", data), e4("XDG_DATA_DIRS", dataDirs), e5("XDG_CURRENT_DESKTOP", "");

  const QString document = sandbox.File("notes.txt");
  WriteAll(document, "plain words\n");
  const QString type = QMimeDatabase().mimeTypeForFile(document).name();
  ASSERT_EQ(type.toStdString(), "text/plain");
  EXPECT_EQ(FindExecutableFor(document), "");

  // Uninstalled entries are skipped; "velmora-viewer.desktop" lives as velmora/viewer.desktop.
  const QString program = QCoreApplication::applicationFilePath();
  WriteAll(config + "/mimeapps.list",
           ("[Added Associations]\n" + type + "=other.desktop;\n[Default Applications]\n" + type +
            "=gone.desktop;velmora-viewer.desktop;\n")
               .toUtf8());
  WriteAll(apps + "/velmora/viewer.desktop",
           ("[Desktop Entry]\nType=Application\nExec=\"" + program + "\" --view %f\n").toUtf8());
  EXPECT_EQ(FindExecutableFor(document), program);

  // An entry whose program is missing gives no program.
  WriteAll(apps + "/velmora/viewer.desktop", "[Desktop Entry]\nExec=/nonexistent/velmora-viewer %f\n");
  EXPECT_EQ(FindExecutableFor(document), "");
}
