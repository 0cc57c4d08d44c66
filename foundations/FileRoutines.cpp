#include "foundations/FileRoutines.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

bool HasDrivePrefix(const QString& path) {
  if (path.size() < 2 || path[1] != u':') return false;
  const char16_t c = path[0].unicode();
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// "C:", "C:\x" or "\\server\share": a path that only means something on Windows.
bool IsWindowsAbsolute(const QString& path) {
  if (path.startsWith(QLatin1String("\\\\"))) return true;
  return HasDrivePrefix(path) && (path.size() == 2 || path[2] == u'\\' || path[2] == u'/');
}

// Index of the separator that ends the folder part of path: the last "/" or "\", or the
// colon of a drive-letter prefix; -1 when there is none.
qsizetype FolderEnd(const QString& path) {
  const qsizetype slash = LastPathSeparator(path);
  return std::max(slash, HasDrivePrefix(path) ? qsizetype(1) : qsizetype(-1));
}

// Folder part of a native path, up to and including its last "/".
QString NativeFolderPart(const QString& path) { return path.left(path.lastIndexOf(u'/') + 1); }

QStringList FolderComponents(const QString& folder) {
  return QDir::cleanPath(folder).split(u'/', Qt::SkipEmptyParts);
}

}  // namespace

QString EncodeFilePath(const QString& Path, const QString& BaseDir, bool Relative) {
  if (!Relative) return Path;
  const QString prefix = QLatin1String(RelativePathPrefix);
  const QString baseFolder = NativeFolderPart(BaseDir);
  // A path that is not absolute here names no place the album's folder could be relative
  // to; marked relative, the next read would resolve it against that folder and each save
  // would move it again. It is stored as it stands, and read back the same.
  if (!Path.isEmpty() && !Path.startsWith(u'/') && !IsWindowsAbsolute(Path)) return Path;
  if (!Path.startsWith(u'/') || !baseFolder.startsWith(u'/')) return prefix + Path;

  const QString pathFolder = NativeFolderPart(Path);
  const QStringList base = FolderComponents(baseFolder);
  const QStringList target = FolderComponents(pathFolder);
  qsizetype common = 0;
  while (common < base.size() && common < target.size() && base[common] == target[common]) ++common;

  QString result = prefix;
  for (qsizetype i = common; i < base.size(); ++i) result += QLatin1String("..\\");
  for (qsizetype i = common; i < target.size(); ++i) result += target[i] + u'\\';
  return result + Path.mid(pathFolder.size());
}

QString DecodeFilePath(const QString& Stored, const QString& BaseDir, bool& WasRelative) {
  WasRelative = Stored.startsWith(QLatin1String(RelativePathPrefix));
  if (!WasRelative) return Stored;
  QString rest = Stored.mid(int(qstrlen(RelativePathPrefix)));
  if (rest.isEmpty()) return rest;
  if (IsWindowsAbsolute(rest)) return rest;
  rest.replace(u'\\', u'/');
  if (rest.startsWith(u'/')) return QDir::cleanPath(rest);
  return QDir::cleanPath(NativeFolderPart(BaseDir) + rest);
}

QString EncodeLineBreaks(const QString& Text) {
  const QString token = QLatin1String(LineBreakToken);
  QString result = Text;
  result.replace(QLatin1String("\r\n"), token);
  result.replace(u'\r', token);
  result.replace(u'\n', token);
  return result;
}

QString DecodeLineBreaks(const QString& Text) {
  QString result = Text;
  return result.replace(QLatin1String(LineBreakToken), QLatin1String("\r\n"));
}

QString IntToStrPadded(int Value, int Digits) {
  QString text = QString::number(Value);
  if (text.size() < Digits) text.prepend(QString(Digits - text.size(), u'0'));
  return text;
}

bool IsValidFileName(const QString& Name) {
  if (Name.isEmpty()) return false;
  static const QString forbidden = QStringLiteral("<>:\"/\\|;*?");
  for (QChar c : Name) {
    if (c.unicode() < 32 || forbidden.contains(c)) return false;
  }
  return true;
}

QString ExtractFileNameNoExt(const QString& Path) {
  const QString name = Path.mid(FolderEnd(Path) + 1);
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? name : name.left(dot);
}

qsizetype LastPathSeparator(const QString& Path) {
  // One walk back to the nearest separator of either kind: looking for each in turn read
  // the whole of every path that has none of one kind, as nearly all paths here do.
  const QChar* chars = Path.constData();
  for (qsizetype i = Path.size() - 1; i >= 0; --i)
    if (chars[i] == u'/' || chars[i] == u'\\') return i;
  return -1;
}

QString ExtractFolder(const QString& Path) {
  const qsizetype end = FolderEnd(Path);
  if (end < 0) return QString();
  if (end == 0 && Path[0] == u'/') return QStringLiteral("/");
  // The drive colon stays; a separator is dropped.
  const bool colon = end == 1 && Path[1] == u':';
  return Path.left(colon ? end + 1 : end);
}

qint64 FileSizeByName(const QString& FileName) {
  const QFileInfo info(FileName);
  if (!info.exists() || info.isDir()) return 0;
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
  return file.size();
}

// ---------------------------------------------------------------------------------------
// Folder deletion

namespace {

bool SameOrHolds(const QString& folder, const QString& inner) {
  return !folder.isEmpty() && !inner.isEmpty() &&
         (inner == folder || folder == QLatin1String("/") || inner.startsWith(folder + u'/'));
}

// Folders no caller may ever delete: the root and the home folder with everything that
// holds it, by their cleaned spelling and by where they resolve to.
bool IsProtectedFolder(const QString& cleaned) {
  const QString home = QDir::cleanPath(QDir::homePath());
  if (SameOrHolds(cleaned, home)) return true;
  const QString realDir = QFileInfo(cleaned).canonicalFilePath();
  const QString realHome = QFileInfo(home).canonicalFilePath();
  return realDir == QLatin1String("/") || SameOrHolds(realDir, realHome);
}

// Removes the entry name below the open folder parentFd. Folders are opened with
// O_NOFOLLOW relative to their parent, so a link swapped in mid-way is never followed;
// links and other entries are unlinked as they are.
bool RemoveTreeAt(int parentFd, const char* name) {
  const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return false;
  }
  struct Entry {
    std::string name;
    bool isDir;
  };
  std::vector<Entry> entries;
  while (const dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    bool isDir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      isDir = fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({e->d_name, isDir});
  }
  bool ok = true;
  for (const Entry& entry : entries) {
    if (entry.isDir)
      ok = RemoveTreeAt(fd, entry.name.c_str()) && ok;
    else
      ok = unlinkat(fd, entry.name.c_str(), 0) == 0 && ok;
  }
  closedir(dir);
  return ok && unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

}  // namespace

bool DeleteDirectory(const QString& Dir) {
  if (Dir.isEmpty() || !QDir::isAbsolutePath(Dir)) return false;
  const QString cleaned = QDir::cleanPath(Dir);
  if (cleaned == QLatin1String("/") || IsProtectedFolder(cleaned)) return false;

  const QByteArray native = QFile::encodeName(cleaned);
  struct stat st;
  if (lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;

  const qsizetype slash = cleaned.lastIndexOf(u'/');
  const QByteArray parent = QFile::encodeName(slash == 0 ? QStringLiteral("/") : cleaned.left(slash));
  const QByteArray name = QFile::encodeName(cleaned.mid(slash + 1));
  const int parentFd = open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return false;
  RemoveTreeAt(parentFd, name.constData());
  close(parentFd);
  return lstat(native.constData(), &st) != 0 && errno == ENOENT;
}

void RecreateDirectory(const QString& Dir) {
  if (DeleteDirectory(Dir)) QDir().mkdir(Dir);
}

// ---------------------------------------------------------------------------------------
// Associated programs, after the freedesktop.org rules for default applications

namespace {

// The folders an XDG variable names, or its fallback when it is unset or empty.
QStringList EnvDirs(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  return (value.isEmpty() ? fallback : value).split(u':', Qt::SkipEmptyParts);
}

QStringList ConfigDirs() {
  return QStringList{EnvDirs("XDG_CONFIG_HOME", QDir::homePath() + QLatin1String("/.config")).value(0)} +
         EnvDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
}

QStringList ApplicationDirs() {
  QStringList dirs =
      QStringList{EnvDirs("XDG_DATA_HOME", QDir::homePath() + QLatin1String("/.local/share")).value(0)} +
      EnvDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
  for (QString& dir : dirs) dir += QLatin1String("/applications");
  return dirs;
}

// Keys of one [group] of a desktop-entry style file; the first occurrence of a key wins.
QHash<QString, QString> ReadGroup(const QString& fileName, const QString& group) {
  QHash<QString, QString> keys;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return keys;
  bool inGroup = false;
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  for (QString line : lines) {
    line = line.trimmed();
    if (line.startsWith(u'[')) {
      inGroup = line == u'[' + group + u']';
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (!inGroup || eq <= 0 || line.startsWith(u'#')) continue;
    const QString key = line.left(eq).trimmed();
    if (!keys.contains(key)) keys.insert(key, line.mid(eq + 1).trimmed());
  }
  return keys;
}

// A desktop ID "vendor-app.desktop" may live as "vendor/app.desktop".
QString FindDesktopFileIn(const QString& dir, const QString& id) {
  const QString direct = dir + u'/' + id;
  if (QFileInfo(direct).isFile()) return direct;
  for (qsizetype i = id.indexOf(u'-'); i > 0; i = id.indexOf(u'-', i + 1)) {
    const QString sub = dir + u'/' + id.left(i);
    if (QFileInfo(sub).isDir()) {
      const QString found = FindDesktopFileIn(sub, id.mid(i + 1));
      if (!found.isEmpty()) return found;
    }
  }
  return QString();
}

// The first word of an Exec line, with the quoting rules of desktop entries.
QString ExecProgram(const QString& exec) {
  QString word;
  qsizetype i = 0;
  while (i < exec.size() && exec[i].isSpace()) ++i;
  if (i < exec.size() && exec[i] == u'"') {
    for (++i; i < exec.size() && exec[i] != u'"'; ++i) {
      if (exec[i] == u'\\' && i + 1 < exec.size()) ++i;
      word += exec[i];
    }
  } else {
    while (i < exec.size() && !exec[i].isSpace()) word += exec[i++];
  }
  return word;
}

// Full path of the program an installed, visible desktop entry starts; empty otherwise.
QString ProgramOfDesktopId(const QString& id) {
  for (const QString& dir : ApplicationDirs()) {
    const QString file = FindDesktopFileIn(dir, id);
    if (file.isEmpty()) continue;
    const QHash<QString, QString> entry = ReadGroup(file, QStringLiteral("Desktop Entry"));
    if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true")) return QString();
    const QString program = ExecProgram(entry.value(QStringLiteral("Exec")));
    if (program.isEmpty()) return QString();
    if (!QDir::isAbsolutePath(program)) return QStandardPaths::findExecutable(program);
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable() ? program : QString();
  }
  return QString();
}

QString FirstProgramOf(const QString& idList) {
  for (const QString& id : idList.split(u';', Qt::SkipEmptyParts)) {
    const QString program = ProgramOfDesktopId(id.trimmed());
    if (!program.isEmpty()) return program;
  }
  return QString();
}

QStringList MimeAppsLists() {
  QStringList desktops;
  for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
    desktops += desktop.toLower() + QLatin1String("-mimeapps.list");
  desktops += QStringLiteral("mimeapps.list");
  QStringList files;
  for (const QString& dir : ConfigDirs() + ApplicationDirs())
    for (const QString& name : desktops) files += dir + u'/' + name;
  return files;
}

QString ProgramForMimeType(const QString& type) {
  for (const QString& list : MimeAppsLists()) {
    const QString program =
        FirstProgramOf(ReadGroup(list, QStringLiteral("Default Applications")).value(type));
    if (!program.isEmpty()) return program;
  }
  for (const QString& dir : ApplicationDirs()) {
    const QString cache = dir + QLatin1String("/mimeinfo.cache");
    const QString program = FirstProgramOf(ReadGroup(cache, QStringLiteral("MIME Cache")).value(type));
    if (!program.isEmpty()) return program;
  }
  return QString();
}

}  // namespace

QString FindExecutableFor(const QString& Document) {
  if (Document.isEmpty()) return QString();
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(Document);
  QStringList types{mime.name()};
  types += mime.aliases();
  types += mime.allAncestors();
  for (const QString& type : types) {
    if (type.isEmpty()) continue;
    const QString program = ProgramForMimeType(type);
    if (!program.isEmpty()) return program;
  }
  return QString();
}

QString GetProgramFilesDir() { return QStringLiteral("/usr/bin"); }

}  // namespace velmora
