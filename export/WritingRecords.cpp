#include "export/WritingRecords.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

const char* const kRecordEnd = "\nend\n";
const char* const kRecordSuffix = ".writing";

QByteArray Native(const QString& Path) { return QFile::encodeName(Path); }

// The record's name: the kind and a hash of the path, its folder taken through links so
// that two spellings of one place share one record.
QString RecordName(const QString& Kind, const QString& Path) {
  const QFileInfo info(Path);
  QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  if (folder.isEmpty()) folder = info.absolutePath();
  const QByteArray hash =
      QCryptographicHash::hash((folder + "/" + info.fileName()).toUtf8(), QCryptographicHash::Sha1).toHex();
  return Kind + "-" + QString::fromLatin1(hash.left(24)) + kRecordSuffix;
}

bool IsRegular(const QString& Path) {
  struct stat st;
  return ::lstat(Native(Path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

QStringList EntriesOfFolder(const QString& Folder) {
  QStringList names;
  const int fd = ::open(Native(Folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return names;
  }
  while (const dirent* e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names << QFile::decodeName(e->d_name);
  ::closedir(dir);
  names.sort();
  return names;
}

QString WritingRecordFolder(const QString& SettingsFolder) { return SettingsFolder + "/Writing"; }

WritingRecord::Take WritingRecord::Open(const QString& Folder, const QString& Kind, const QString& Path) {
  Release(false);
  QDir().mkpath(Folder);
  return Lock(Folder + "/" + RecordName(Kind, Path));
}

// Opens and locks a record; a record removed between the open and the lock (by a start
// that ended it) is opened again.
WritingRecord::Take WritingRecord::Lock(const QString& File) {
  Release(false);
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int fd = ::open(Native(File).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Take::Failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return Take::Busy;
    }
    struct stat opened, named;
    if (::fstat(fd, &opened) == 0 && ::lstat(Native(File).constData(), &named) == 0 && opened.st_ino == named.st_ino &&
        opened.st_dev == named.st_dev && S_ISREG(opened.st_mode)) {
      fd_ = fd;
      file_ = File;
      return Take::Taken;
    }
    ::close(fd);
  }
  return Take::Failed;
}

bool WritingRecord::Read(char& Phase, QString& Path) const {
  if (fd_ < 0) return false;
  char buffer[16384];
  const ssize_t n = ::pread(fd_, buffer, sizeof buffer, 0);
  if (n < 4) return false;
  const QByteArray text(buffer, int(n));
  if (text.at(1) != '\n' || !text.endsWith(kRecordEnd)) return false;
  Phase = text.at(0);
  Path = QFile::decodeName(text.mid(2, text.size() - 2 - int(std::strlen(kRecordEnd))));
  return QDir::isAbsolutePath(Path);
}

bool WritingRecord::Write(char Phase, const QString& Path) {
  const QByteArray text = QByteArray(1, Phase) + '\n' + Native(Path) + kRecordEnd;
  return fd_ >= 0 && ::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, text.constData(), size_t(text.size()), 0) == text.size();
}

bool WritingRecord::WritePhase(char Phase) { return fd_ >= 0 && ::pwrite(fd_, &Phase, 1, 0) == 1; }

void WritingRecord::Release(bool Finished) {
  if (fd_ < 0) return;
  if (Finished) ::unlink(Native(file_).constData());
  ::close(fd_);
  fd_ = -1;
  file_.clear();
}

int EndDeadWritings(const QString& Folder, const QString& Kind, const std::function<bool(char Phase, const QString& Path)>& End) {
  if (Folder.isEmpty()) return 0;
  int ended = 0;
  for (const QString& name : EntriesOfFolder(Folder)) {
    if (!name.startsWith(Kind + "-") || !name.endsWith(kRecordSuffix)) continue;
    const QString path = Folder + "/" + name;
    if (!IsRegular(path)) continue;
    WritingRecord record;
    if (record.Lock(path) != WritingRecord::Take::Taken) continue;  // still running, or not ours to open
    char phase = 0;
    QString named;
    // A record that names nothing was cut short before its writing made anything.
    if (!record.Read(phase, named) || End(phase, named)) {
      record.Release(true);
      ++ended;
    }
  }
  return ended;
}

}  // namespace velmora
