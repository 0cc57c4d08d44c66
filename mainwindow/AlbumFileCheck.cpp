#include "mainwindow/AlbumFileCheck.h"

#include <QFile>
#include <QFileInfo>

#include "foundations/FastInifile.h"

namespace velmora {

namespace {

bool HasAlbumName(const QFileInfo& Info) {
  const QString suffix = Info.suffix().toLower();
  return suffix == QLatin1String("alb") || suffix == QLatin1String("~alb");
}

}  // namespace

bool IsAlbumFile(const QString& FileName) {
  const QFileInfo info(FileName);
  if (!info.isFile()) return false;
  if (HasAlbumName(info)) return true;
  if (info.size() > kMaxUnnamedAlbumBytes) return false;
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  // Pictures, sound and archives hold NUL bytes; ini text never does.
  if (bytes.contains('\0')) return false;
  try {
    THashIniFile ini{QString()};
    ini.LoadFromBytes(bytes);
    return ini.SectionExists(QStringLiteral("Pictures")) || ini.SectionExists(QStringLiteral("Pages"));
  } catch (const Exception&) {
    return false;
  }
}

bool MayWriteAlbum(const QString& FileName) {
  const QFileInfo info(FileName);
  if (!info.exists() && !info.isSymLink()) return true;
  return IsAlbumFile(FileName);
}

}  // namespace velmora
