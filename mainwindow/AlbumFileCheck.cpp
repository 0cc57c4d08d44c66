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

QString AlbumFileProblem(const QString& FileName, const QString& Done) {
  const QFileInfo info(FileName);
  if (!info.exists()) return QStringLiteral("File not found");
  const QString file = "The file " + FileName;
  const QString end = " and was not " + Done + ".";
  if (info.isDir()) return file + " is a folder, not an album," + end;
  if (!info.isFile()) return file + " is not a regular file (it is a pipe, a device or a socket)" + end;
  if (!IsAlbumFile(FileName)) return file + " is not an album (an \".alb\" file)" + end;
  if (info.size() == 0) return file + " is empty, holds no album," + end;
  QFile in(FileName);
  if (!in.open(QIODevice::ReadOnly)) return file + " cannot be read (" + in.errorString() + ")" + end;
  const QByteArray head = in.read(kAlbumHeadBytes);
  // Ini text never holds a NUL byte; pictures, archives and random data nearly always do.
  if (head.contains('\0')) return file + " is not album text (it holds binary data)" + end;
  bool section = false;
  for (qsizetype at = 0; at < head.size() && !section;) {
    qsizetype next = head.indexOf('\n', at);
    if (next < 0) next = head.size();
    // The first line may begin with the UTF-8 byte order mark.
    const qsizetype start = at == 0 && head.startsWith("\xEF\xBB\xBF") ? 3 : at;
    section = start < next && head[start] == '[';
    at = next + 1;
  }
  if (!section) return file + " is not album text (it has no section)" + end;
  return {};
}

bool MayWriteAlbum(const QString& FileName) {
  const QFileInfo info(FileName);
  if (!info.exists() && !info.isSymLink()) return true;
  return IsAlbumFile(FileName);
}

}  // namespace velmora
