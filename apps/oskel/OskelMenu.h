#pragma once
// The album menu of a CD folder, read from "Oskel.ini" and the albums beside it, and the
// geometry and textures of the menu window. Nothing here writes: a CD folder may be
// read-only, and the start menu never changes it.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/Bitmap.h"

namespace velmora {

class THashIniFile;

// More entries than this in [Albums] Number are a damaged file, not a CD.
constexpr int kMaxMenuAlbums = 500;
// What a label of the menu shows of a user's text at most: a title, the author or the CD's
// title longer than a few lines is cut, since laying out megabytes of text in a word-wrapped
// label takes minutes and shows nothing more.
constexpr int kMaxMenuTextChars = 200;
constexpr int kMaxMenuTextLines = 4;
// The problems listed in the menu's message at most; the rest are counted.
constexpr int kMaxMenuProblems = 10;

struct MenuEntry {
  int Number = 0;
  QString AlbumFile;  // as "Oskel.ini" names it
  QString AlbumPath;  // inside the CD folder; empty when the name leads out of it
  QString Title;      // cut to what a label shows
  QString FileName;   // the file name part of AlbumFile, cut likewise
  int ThumbIndex = -1;  // record of the CD's thumbnail store; -1 none
};

struct OskelMenu {
  QString Author;
  QString DiskTitle;
  std::vector<MenuEntry> Entries;
  // What could not be read, one line each, in the order met; the entries are listed anyway.
  QStringList Problems;
};

// Name (with "/" or "\" separators) inside Folder, symbolic links resolved: empty when it
// is absolute, when its ".." steps lead out of Folder, when a link on its way leads out
// (or nowhere), or when it is longer than any path can be. A name that does not exist is checked as far as its folders exist.
QString ResolveInsideFolder(const QString& Folder, const QString& Name);

// Text cut to kMaxMenuTextChars characters and kMaxMenuTextLines lines, with "…" where it
// was cut; a character is never split.
QString CutMenuText(const QString& Text);

// Reads "Oskel.ini" of CdFolder, each album's title and first picture's thumbnail record.
// Every album file is read once however many entries name it, only for the three keys the
// menu shows and only as far as its head (a page title after it is not looked for). A file that cannot be read (a FIFO, a device or a folder in its place,
// one too large, one behind a link out of the folder) adds a line to Problems and the menu
// goes on without it.
OskelMenu ReadOskelMenu(const QString& CdFolder);

// The same in steps: made, it has read "Oskel.ini" and the CD's index and listed the
// entries with the titles "Oskel.ini" gives; ReadAlbums then reads the albums of the first
// entries, so that a menu reads from a cold CD only the albums of the entries it shows
// first and the others after. An album is read once, at its first entry, and its title
// only when some entry naming it has none of its own.
class OskelMenuReader {
 public:
  explicit OskelMenuReader(const QString& CdFolder);
  ~OskelMenuReader();
  OskelMenuReader(const OskelMenuReader&) = delete;
  OskelMenuReader& operator=(const OskelMenuReader&) = delete;

  const OskelMenu& Menu() const { return menu_; }
  // Reads the albums the first Count entries name that are not read yet and completes
  // those entries (title, thumbnail record); the problems met join Menu().Problems.
  void ReadAlbums(size_t Count);
  // Entries completed so far, from the first.
  size_t EntriesRead() const { return read_; }
  // Asks the system to read, in the background and all at once, the heads of the albums
  // the first Count entries name that are neither read nor asked for yet, so that a cold
  // CD fetches them together rather than one after another as ReadAlbums opens them.
  // ReadAlbums asks for its own; asked for earlier, they are read while other work is done.
  void ReadAheadAlbums(size_t Count);

 private:
  // An album file the entries name, keyed by its real path.
  struct Album {
    bool WantTitle = false;
    bool Read = false;
    bool ReadAhead = false;
    QString Title;
    QString FirstPicture;  // the file name of its first picture
  };
  QString cdFolder_;
  OskelMenu menu_;
  std::unique_ptr<THashIniFile> index_;
  QHash<QString, Album> albums_;
  std::vector<QString> albumOf_;  // per entry: the album's key, empty for none
  size_t read_ = 0;
  size_t readAhead_ = 0;  // entries whose albums were asked for, from the first
};

// Asks the system to start reading, in the background, what a menu reads of CdFolder
// before its first paint: "Oskel.ini", the thumbnail index and the start of the thumbnail
// store (kReadAheadBytes of each at most), while the program is still busy loading its
// fonts. Only regular files inside the folder; it never waits and never fails.
constexpr qint64 kReadAheadBytes = qint64(4) << 20;
void ReadAheadMenuFiles(const QString& CdFolder);
// What is asked for of an album: its head, as far as the menu reads it of the albums the
// suite writes.
constexpr qint64 kAlbumReadAheadBytes = qint64(64) << 10;

// The CD's thumbnail store, or why it cannot be opened: empty when it is a regular file
// inside the folder.
QString ThumbStoreProblem(const QString& CdFolder);
QString ThumbStorePath(const QString& CdFolder);

// The one message the menu shows about Problems: at most kMaxMenuProblems lines and a count
// of the others; empty when there are none.
QString ProblemsMessage(const QStringList& Problems);

// How the entry's thumbnail is made from a W x H record: the record's columns Source are
// stretched to Stretched; the thumbnail is then the middle 120 x 90 of that (Cut) or the
// stretch centred in 120 x 90 (pillar-boxed). A panorama is first narrowed to the columns
// that its middle 120 come from and a few beyond for the filter, so a record a thousand
// times wider than high is never stretched to tens of thousands of columns.
struct ThumbPlan {
  QRect Source;
  QSize Stretched;
  bool Cut = false;
};
ThumbPlan MenuThumbPlan(int W, int H);

// The entry's 120 x 90 thumbnail, Lanczos3-resampled: wider than 4:3 scaled to 90 rows
// and its middle cut out; otherwise scaled to 90 rows and centred on Fill (0x00BBGGRR).
// A null or empty record gives an empty bitmap.
TBitmap MenuThumbnail(const TBitmap& Record, int Fill);

// The viewer's command line for an entry.
QStringList ViewerArguments(const MenuEntry& Entry);

// ---- the menu window's geometry ------------------------------------------------------------

// The entry frame's size.
constexpr int kEntryWidth = 192;
constexpr int kEntryHeight = 168;
// The window's client size as designed, for three albums and more.
constexpr int kMenuWidth = 603;
constexpr int kMenuHeight = 569;

// Where the scroll box goes for Albums entries and how it looks: one row for one or two
// albums (the window a row shorter), two rows up to four, and from five on a scroll bar, a
// lighter tile, a border and the box moved left by half a scroll bar.
struct MenuLayout {
  QRect ScrollBox;  // in the window's client coordinates
  int ClientHeight = kMenuHeight;
  bool LightTile = false;
  bool Border = false;
  int VertRange = 0;  // the scroll range of the entries
};
MenuLayout LayoutMenu(int Albums, int ScrollBarWidth);

// Entry Number's (1-based) top-left corner in the scroll box at scroll position Scroll.
QPoint EntryPosition(int Number, int Scroll);

// The start of the tiling that continues the window's texture inside its scroll box: half
// a tile left of and a tile above the box's corner.
QPoint MenuTileOffset(QSize Tile);

// The first of Families that is installed; the last of them when none is (Qt then finds
// what stands in for it). Needs the application object.
QString InstalledFamily(const QStringList& Families);

// Arial where it is installed, else its metric twin, else the face every Debian desktop has.
QFont MenuFont(int Pixels, bool Bold);

// ---- the two background textures ----------------------------------------------------------

enum class MenuTexture { Dark, Light };
// A 24-bit tile that repeats without seams: mottled green around the window's colour
// (Dark), or a lighter one for a long list's scroll box (Light). Always the same pixels.
QImage MakeMenuTexture(MenuTexture Kind);
// The window's colour, the dark texture's mean.
QColor MenuFormColor();

}  // namespace velmora
