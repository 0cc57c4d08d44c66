#include "platform/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QDateTime>
#include <QDirIterator>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace velmora {

QString WithSlash(QString path) {
  if (!path.isEmpty() && !path.endsWith('/')) path += '/';
  return path;
}

QString WithoutSlash(QString path) {
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return path;
}

namespace {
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

QString CacheFolder() {
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/Velmora");
}

AppFolders AppFolders::System() {
  AppFolders f;
  f.Program = ProgramFolder();
  f.Settings = SettingsFolder();
  f.Documents = Location(QStandardPaths::DocumentsLocation);
  f.Music = Location(QStandardPaths::MusicLocation);
  f.Pictures = Location(QStandardPaths::PicturesLocation);
  f.TempRoot = QDir::tempPath();
  f.Cache = CacheFolder();
  return f;
}

namespace {

const char* const kOwnerFile = ".owner";
// Every program of the suite that keeps a temp folder of this kind.
const char* const kTempPrefixes[] = {"RorizIdor", "RerovidEvev"};
// A folder without an owner file may be one that another process has just made.
constexpr qint64 kUnownedGraceSeconds = 60;

// The owner files this process holds locked, by folder; a folder deleted meanwhile lets
// its descriptor go at the next call.
std::mutex gOwnedMutex;
std::vector<std::pair<QString, int>> gOwned;

void ReleaseDeletedFolders() {
  std::lock_guard<std::mutex> lock(gOwnedMutex);
  auto gone = std::remove_if(gOwned.begin(), gOwned.end(), [](const std::pair<QString, int>& owned) {
    if (QFileInfo(owned.first).isDir()) return false;
    ::close(owned.second);
    return true;
  });
  gOwned.erase(gone, gOwned.end());
}

bool OwnerHasEnded(const QString& folder) {
  const QByteArray owner = QFile::encodeName(folder + "/" + kOwnerFile);
  const int fd = ::open(owner.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) return false;
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) return false;
    return QDateTime::currentSecsSinceEpoch() - qint64(st.st_mtime) > kUnownedGraceSeconds;
  }
  // A lock held by a running process (this one included) refuses; the lock of an ended
  // process went with it.
  const bool ended = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return ended;
}

}  // namespace

int RemoveStaleTempFolders(const QString& Root, const QString& Prefix) {
  int removed = 0;
  if (Root.isEmpty() || Prefix.isEmpty()) return 0;
  const QDir::Filters filter = QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System | QDir::CaseSensitive;
  QDirIterator it(Root, {Prefix + "-*"}, filter);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
      continue;
    if (!OwnerHasEnded(path)) continue;
    // removeRecursively removes links inside, never what they point to.
    if (QDir(path).removeRecursively()) ++removed;
  }
  return removed;
}

QString MakeProcessTempFolder(const QString& Root, const QString& Prefix) {
  ReleaseDeletedFolders();
  for (const char* known : kTempPrefixes) RemoveStaleTempFolders(Root, known);
  if (std::none_of(std::begin(kTempPrefixes), std::end(kTempPrefixes), [&](const char* p) { return Prefix == p; }))
    RemoveStaleTempFolders(Root, Prefix);
  // QTemporaryDir makes the folder with mode 0700 and a name no other process can take.
  QTemporaryDir dir(QDir(Root).filePath(Prefix + "-XXXXXX"));
  if (!dir.isValid()) return QString();
  dir.setAutoRemove(false);
  const QByteArray owner = QFile::encodeName(dir.path() + "/" + kOwnerFile);
  const int fd = ::open(owner.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::lock_guard<std::mutex> lock(gOwnedMutex);
      gOwned.emplace_back(dir.path(), fd);
    } else {
      ::close(fd);
    }
  }
  return WithSlash(dir.path());
}

}  // namespace velmora
