#include "apps/oskel/OskelMenu.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <cmath>

#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"

namespace velmora {

QString ResolveInsideFolder(const QString& Folder, const QString& Name) {
  QString name = Name.trimmed();
  name.replace(u'\\', u'/');
  if (name.isEmpty() || name.startsWith(u'/') || (name.size() > 1 && name[1] == u':')) return {};
  const QString root = QDir::cleanPath(Folder);
  const QString path = QDir::cleanPath(root + u'/' + name);
  if (!path.startsWith(root + u'/')) return {};
  return path;
}

namespace {

QString AlbumTitle(const THashIniFile& Album) {
  QString title = DecodeLineBreaks(Album.ReadString("Pages", "Title0", QString()));
  if (title.isEmpty()) title = DecodeLineBreaks(Album.ReadString("General", "Title", QString()));
  return title;
}

int FirstPictureThumb(const THashIniFile& Album, const THashIniFile& Index, const QString& CdFolder) {
  bool relative = false;
  QString first = DecodeFilePath(Album.ReadString("Pictures", "File1", QString()), CdFolder + u'/', relative);
  first.replace(u'\\', u'/');
  const QString name = first.mid(first.lastIndexOf(u'/') + 1);
  if (name.isEmpty()) return -1;
  return Index.ReadInteger("Images\\", name, -1);
}

}  // namespace

OskelMenu ReadOskelMenu(const QString& CdFolder) {
  OskelMenu menu;
  const THashIniFile ini(CdFolder + "/Oskel.ini");
  const THashIniFile index(CdFolder + "/Thumbs/Thumbs20.dat");
  menu.Author = ini.ReadString("Author", "Name", QString());
  menu.DiskTitle = ini.ReadString("Disk", "Title", QString());
  const int count = std::clamp(ini.ReadInteger("Albums", "Number", 0), 0, kMaxMenuAlbums);
  for (int i = 1; i <= count; ++i) {
    MenuEntry entry;
    entry.Number = i;
    entry.AlbumFile = ini.ReadString("Albums", "Duzev" + QString::number(i), QString());
    entry.AlbumPath = ResolveInsideFolder(CdFolder, entry.AlbumFile);
    entry.Title = ini.ReadString("Titles", "Title" + QString::number(i), QString());
    if (!entry.AlbumPath.isEmpty() && QFileInfo(entry.AlbumPath).isFile()) {
      const THashIniFile album(entry.AlbumPath);
      if (entry.Title.isEmpty()) entry.Title = AlbumTitle(album);
      entry.ThumbIndex = FirstPictureThumb(album, index, CdFolder);
    }
    menu.Entries.push_back(std::move(entry));
  }
  return menu;
}

QImage MenuThumbnail(const QImage& Record, QColor Fill) {
  if (Record.isNull() || Record.height() <= 0) return {};
  // A record of width 0 still has a shape: one column.
  const double ratio = double(std::max(Record.width(), 1)) / std::max(Record.height(), 1);
  const int w = std::max(1, int(std::lround(90 * ratio)));
  const QImage scaled = Record.scaled(w, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (ratio > 4.0 / 3.0) return scaled.copy((w - 120) / 2, 0, 120, 90).convertToFormat(QImage::Format_RGB32);
  QImage thumb(120, 90, QImage::Format_RGB32);
  thumb.fill(Fill);
  QPainter p(&thumb);
  p.drawImage((120 - w) / 2, 0, scaled);
  return thumb;
}

QStringList ViewerArguments(const MenuEntry& Entry) { return {Entry.AlbumPath, QStringLiteral("/c")}; }

}  // namespace velmora
