#include "mainwindow/DocumentFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <filesystem>
#include <limits>
#include <system_error>

#include "foundations/FastInifile.h"
#include "foundations/PictureFormats.h"
#include "platform/Exception.h"

namespace velmora {

QString AlbumNameOf(const QString& FileName) {
  const QFileInfo info(FileName);
  const QString name = info.fileName();
  const QString suffix = info.suffix();
  if (suffix.isEmpty()) return name;
  const qsizetype cut = name.indexOf("." + suffix);
  return cut > 0 ? name.left(cut) : name;
}

bool IsSameFile(const QString& A, const QString& B) {
  std::error_code error;
  const bool same = std::filesystem::equivalent(std::filesystem::path(A.toStdString()),
                                                std::filesystem::path(B.toStdString()), error);
  return !error && same;
}

bool CopyFileOver(const QString& Source, const QString& Target, QString& Error) {
  if (IsSameFile(Source, Target)) {
    Error = "The file " + Target + " is the file being copied.";
    return false;
  }
  // Regular files only, opened without blocking: a pipe would wait for a writer for ever,
  // and a device such as /dev/zero never ends.
  if (const QFileInfo info(Source); info.exists() && !info.isFile()) {
    Error = "The file " + Source + " is not a regular file (it is a folder, a pipe or a device) and was not copied.";
    return false;
  }
  QFile in;
  try {
    OpenPictureFile(in, Source, std::numeric_limits<qint64>::max());
  } catch (const Exception& e) {
    Error = e.Message();
    return false;
  }
  QSaveFile out(Target);
  if (!out.open(QIODevice::WriteOnly)) {
    Error = "Cannot write the file " + Target + ": " + out.errorString();
    return false;
  }
  constexpr qint64 kChunk = 1 << 20;
  while (!in.atEnd()) {
    const QByteArray block = in.read(kChunk);
    if (block.isEmpty() && in.error() != QFileDevice::NoError) {
      Error = "Cannot read the file " + Source + ": " + in.errorString();
      out.cancelWriting();
      return false;
    }
    if (out.write(block) != block.size()) break;
  }
  if (!out.commit()) {
    Error = "Cannot write the file " + Target + ": " + out.errorString();
    return false;
  }
  // The copy keeps the source's permissions, as a copy made by the file manager does.
  QFile::setPermissions(Target, in.permissions());
  return true;
}

bool IsSameName(const QString& A, const QString& B) {
  return QFileInfo(A).absoluteFilePath() == QFileInfo(B).absoluteFilePath();
}

bool KeepBackup(const QString& Source, const QString& Backup, QString& Error) {
  if (IsSameName(Source, Backup)) {
    Error = "The file " + Backup + " is the file being backed up.";
    return false;
  }
  // A save through a link writes the link's target anew: the backup is of that file, and
  // never a second link to it.
  const QString file = QFileInfo(Source).canonicalFilePath();
  if (file.isEmpty()) {
    Error = "Cannot read the file " + Source + ": it does not exist.";
    return false;
  }
  // A link under the backup's name is replaced, never written through: it may lead to
  // the very file being saved.
  if (QFileInfo(Backup).isSymLink()) QFile::remove(Backup);
  // Linked under a passing name, then renamed over the old backup: the old backup stays
  // until the new one is complete.
  const QString passing = Backup + ".linking";
  QFile::remove(passing);
  std::error_code error;
  std::filesystem::create_hard_link(QFile::encodeName(file).toStdString(), QFile::encodeName(passing).toStdString(),
                                    error);
  if (!error) {
    std::filesystem::rename(QFile::encodeName(passing).toStdString(), QFile::encodeName(Backup).toStdString(), error);
    // Renaming onto a second name of the same file does nothing: the backup holds it already.
    QFile::remove(passing);
    if (!error) return true;
  }
  // No second name could be made here, but the backup's name is one of the file already.
  if (IsSameFile(file, Backup)) return true;
  return CopyFileOver(file, Backup, Error);
}

QString OpenDialogFolder(const QString& OpenPath, const QString& DefaultAlbumFolder) {
  QString last = OpenPath;
  if (last.size() > 1 && last.endsWith('/')) last.chop(1);
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  if (!DefaultAlbumFolder.isEmpty() && QFileInfo(DefaultAlbumFolder).isDir()) return DefaultAlbumFolder;
  return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

void RemoveRecentFile(RecentFileList& Files, int Slot) {
  if (Slot < 1 || Slot > 8) return;
  for (size_t s = size_t(Slot); s < 8; ++s) Files[s] = Files[s + 1];
  Files[8].clear();
}

QChar AlbumDecimalSeparator(const THashIniFile& Ini, QChar Startup) {
  const int code = Ini.ReadInteger("General", "DecimalSeparator", Startup.unicode()) & 0xFF;
  return (code == '.' || code == ',') ? QChar(code) : Startup;
}

}  // namespace velmora
