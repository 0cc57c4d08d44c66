#pragma once
// The album menu of a CD folder, read from "Oskel.ini" and the albums beside it. Nothing
// here writes: a CD folder may be read-only, and the start menu never changes it.
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

namespace velmora {

// More entries than this in [Albums] Number are a damaged file, not a CD.
constexpr int kMaxMenuAlbums = 500;

struct MenuEntry {
  int Number = 0;
  QString AlbumFile;  // as "Oskel.ini" names it
  QString AlbumPath;  // inside the CD folder; empty when the name leaves it
  QString Title;
  int ThumbIndex = -1;  // record of the CD's thumbnail store; -1 none
};

struct OskelMenu {
  QString Author;
  QString DiskTitle;
  std::vector<MenuEntry> Entries;
};

// Name (with "/" or "\" separators) inside Folder; empty when it is absolute or its ".."
// steps lead out of Folder.
QString ResolveInsideFolder(const QString& Folder, const QString& Name);

// Reads "Oskel.ini" of CdFolder, each album's title and first picture's thumbnail record.
OskelMenu ReadOskelMenu(const QString& CdFolder);

// The entry's 120 x 90 thumbnail: wider than 4:3 scaled to 90 rows and its middle cut
// out; otherwise scaled to 90 rows and centred on Fill. A null or empty record gives a
// null image.
QImage MenuThumbnail(const QImage& Record, QColor Fill);

// The viewer's command line for an entry.
QStringList ViewerArguments(const MenuEntry& Entry);

}  // namespace velmora
