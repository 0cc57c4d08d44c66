#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
