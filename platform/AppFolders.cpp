#include "platform/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace velmora {

namespace {
QString WithSlash(QString path) {
  if (!path.isEmpty() && !path.endsWith('/')) path += '/';
  return path;
}
QString Location(QStandardPaths::StandardLocation kind) {
  QString path = QStandardPaths::writableLocation(kind);
  // Without a folder of that kind some desktops answer with the home folder itself; a
  // home folder is no documents folder.
  if (path == QDir::homePath()) return QString();
  return QDir::cleanPath(path);
}
}  // namespace

QString ProgramFolder() {
  QString dir;
  if (QCoreApplication::instance()) dir = QCoreApplication::applicationDirPath();
  if (dir.isEmpty()) dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
  return WithSlash(dir);
}

QString SettingsFolder() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.config";
  return QDir::cleanPath(base + "/Velmora");
}

AppFolders AppFolders::System() {
  AppFolders f;
  f.Program = ProgramFolder();
  f.Settings = SettingsFolder();
  f.Documents = Location(QStandardPaths::DocumentsLocation);
  f.Music = Location(QStandardPaths::MusicLocation);
  f.Pictures = Location(QStandardPaths::PicturesLocation);
  f.TempRoot = QDir::tempPath();
  return f;
}

QString MakeProcessTempFolder(const QString& Root, const QString& Prefix) {
  // QTemporaryDir makes the folder with mode 0700 and a name no other process can take.
  QTemporaryDir dir(QDir(Root).filePath(Prefix + "-XXXXXX"));
  if (!dir.isValid()) return QString();
  dir.setAutoRemove(false);
  return WithSlash(dir.path());
}

}  // namespace velmora
