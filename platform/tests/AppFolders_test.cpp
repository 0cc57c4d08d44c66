#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/AppFolders.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

TEST(AppFolders, SettingsFolderFollowsXdgConfigHome) {
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", "/srv/conf");
  EXPECT_EQ(SettingsFolder(), "/srv/conf/Velmora");
  // A relative value is no base folder by the XDG rules.
  qputenv("XDG_CONFIG_HOME", "conf");
  EXPECT_EQ(SettingsFolder(), QDir::homePath() + "/.config/Velmora");
  qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(SettingsFolder(), QDir::homePath() + "/.config/Velmora");
  if (!saved.isNull()) qputenv("XDG_CONFIG_HOME", saved);
}

TEST(AppFolders, ProgramFolderIsTheExecutablesWithSlash) {
  const QString folder = ProgramFolder();
  ASSERT_TRUE(folder.endsWith('/'));
  EXPECT_TRUE(QFileInfo::exists(folder + QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
}

TEST(AppFolders, TempFoldersArePrivateAndOnePerCall) {
  test::TempFolder root;
  const QString a = MakeProcessTempFolder(root.Path(), "RorizIdor");
  const QString b = MakeProcessTempFolder(root.Path(), "RorizIdor");
  ASSERT_FALSE(a.isEmpty());
  ASSERT_FALSE(b.isEmpty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.endsWith('/'));
  EXPECT_TRUE(QDir(a).dirName().startsWith("RorizIdor-"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(a).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(MakeProcessTempFolder(root.File("missing/deeper"), "X").isEmpty());
}

TEST(AppFolders, CacheFolderFollowsXdgCacheHome) {
  test::TempFolder home;
  const QByteArray saved = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", QFile::encodeName(home.Path()));
  EXPECT_EQ(CacheFolder(), home.Path() + "/Velmora");
  EXPECT_EQ(AppFolders::System().Cache, home.Path() + "/Velmora");
  EXPECT_FALSE(QFileInfo::exists(home.Path() + "/Velmora"));  // made when first used
  if (saved.isNull()) qunsetenv("XDG_CACHE_HOME");
  else qputenv("XDG_CACHE_HOME", saved);
}

// Temp folders of processes that have ended (killed before deleting theirs) go when a
// program makes its own; those of running processes, fresh ones and anything else stay.
TEST(AppFolders, TempFoldersOfEndedProcessesAreRemovedAtStart) {
  test::TempFolder root;
  auto folder = [&](const QString& name, bool ownerFile) {
    QDir().mkpath(root.File(name));
    test::WriteAll(root.File(name + "/data"), "x");
    if (ownerFile) test::WriteAll(root.File(name + "/.owner"), "");
  };
  auto age = [&](const QString& name) {
    const QByteArray path = QFile::encodeName(root.File(name));
    struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimes(path.constData(), old), 0);
  };
  folder("RorizIdor-ended1", true);        // its owner's lock went with the process
  folder("RerovidEvev-ended2", true);      // the viewer's
  folder("RorizIdor-older1", false);       // made before there were owner files
  age("RorizIdor-older1");
  folder("RorizIdor-fresh1", false);       // just made by a process that is starting
  folder("RorizIdor-alive1", true);        // a running process holds the lock
  folder("Unrelated-ended", true);
  age("Unrelated-ended");
  QDir().mkpath(root.File("outside"));
  test::WriteAll(root.File("outside/keep"), "x");
  ASSERT_TRUE(QFile::link(root.File("outside"), root.File("RorizIdor-link01")));
  const int alive = ::open(QFile::encodeName(root.File("RorizIdor-alive1/.owner")).constData(), O_RDONLY);
  ASSERT_GE(alive, 0);
  ASSERT_EQ(::flock(alive, LOCK_EX | LOCK_NB), 0);

  const QString mine = MakeProcessTempFolder(root.Path(), "RorizIdor");
  ::close(alive);
  ASSERT_FALSE(mine.isEmpty());
  QStringList left = QDir(root.Path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  left.removeOne(QDir(mine).dirName());
  left.sort();
  EXPECT_EQ(left, (QStringList{"RorizIdor-alive1", "RorizIdor-fresh1", "RorizIdor-link01", "Unrelated-ended",
                               "outside"}));
  EXPECT_TRUE(QFile::exists(root.File("outside/keep")));

  // This process's own folder is locked while it runs: another start leaves it alone.
  EXPECT_EQ(RemoveStaleTempFolders(root.Path(), "RorizIdor"), 1);  // alive1, now unlocked
  EXPECT_TRUE(QFileInfo(mine).isDir());
  EXPECT_TRUE(QFileInfo::exists(mine + ".owner"));
}
