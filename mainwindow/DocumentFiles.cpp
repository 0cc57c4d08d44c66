#include "mainwindow/DocumentFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <filesystem>
#include <system_error>

#include "foundations/FastInifile.h"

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
  QFile in(Source);
  if (!in.open(QIODevice::ReadOnly)) {
    Error = "Cannot read the file " + Source + ": " + in.errorString();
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

bool KeepBackup(const QString& Source, const QString& Backup, QString& Error) {
  if (IsSameFile(Source, Backup)) {
    Error = "The file " + Backup + " is the file being backed up.";
    return false;
  }
  // Linked under a passing name, then renamed over the old backup: the old backup stays
  // until the new one is complete.
  const QString passing = Backup + ".linking";
  QFile::remove(passing);
  std::error_code error;
  std::filesystem::create_hard_link(Source.toStdString(), passing.toStdString(), error);
  if (!error) {
    std::filesystem::rename(passing.toStdString(), Backup.toStdString(), error);
    if (!error) return true;
    QFile::remove(passing);
  }
  return CopyFileOver(Source, Backup, Error);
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
