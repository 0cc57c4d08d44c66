#include "mainwindow/SettingsFile.h"

#include <QFile>
#include <QFileInfo>
#include <limits>

#include "foundations/FastInifile.h"

namespace velmora {

namespace {

const char* const kGeneral = "General";
const char* const kFiles = "Files";
const char* const kPreferences = "Preferences";
const char* const kDimensions = "Dimensions";

bool IsFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// Reads a folder key; a value that names no folder gives Fallback.
QString ReadFolder(const THashIniFile& ini, const char* key, const QString& def, const QString& fallback) {
  QString value = ini.ReadString(kFiles, key, def);
  return IsFolder(value) ? value : fallback;
}

QString ColorEntry(int index, int colour) {
  return QStringLiteral("Color") + QChar('A' + index) + '=' +
         QStringLiteral("%1").arg(uint(colour), 8, 16, QChar('0')).toUpper();
}

QString ColorKey(int index) { return QStringLiteral("Color") + QChar('A' + index); }

// Runs one write; a value the ini text cannot hold (a line break or NUL, which a Linux
// file name may contain) is refused before anything changes, and then that key keeps
// what the file held: one odd value must not cost every other setting of the run.
template <typename Write>
bool WriteOne(Write write) {
  try {
    write();
    return true;
  } catch (const EIniFormat&) {
    return false;
  }
}

}  // namespace

const std::array<int, 16>& DefaultCustomColors() {
  static const std::array<int, 16> colours = {0x404000, 0x006200, 0x565656, 0xD3D3D3, 0xD2FBF4, 0xD0F7FD,
                                              0xF3F3F3, 0x6C6C00, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                              0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  return colours;
}

void ReadDuzevSettings(const THashIniFile& Ini, const SettingsContext& C, DuzevSettings& S) {
  const QString& docs = C.Documents;
  S.AlbumVersion = Ini.ReadInteger(kGeneral, "AlbumVersion", 10);
  S.OpenPath = ReadFolder(Ini, "OpenPath", QString(), QString());
  S.PicturePath = ReadFolder(Ini, "PicturePath", QString(), QString());
  S.ThumbPath = C.ViewerProgram ? QString() : ReadFolder(Ini, "ThumbPath", QString(), QString());
  // Thumbnails kept between runs unless the user chose a folder; the folder is made when
  // the first store is opened in it.
  if (S.ThumbPath.isEmpty() && !C.ViewerProgram) S.ThumbPath = C.DefaultThumbFolder;
  S.CDFolder = ReadFolder(Ini, "CDFolder", docs, docs);
  S.MusicFolder = ReadFolder(Ini, "MusicFolder", C.MyMusic, docs);
  S.AVIFolder = ReadFolder(Ini, "AVIFolder", docs, docs);
  {
    QString alternative = docs + "/My Pictures";
    S.DefaultPictureFolder = ReadFolder(Ini, "DefaultPictureFolder", C.MyPictures, IsFolder(alternative) ? alternative : docs);
  }
  S.DefaultAlbumFolder = ReadFolder(Ini, "DefaultAlbumFolder", docs, docs);
  S.LayoutFolder = ReadFolder(Ini, "LayoutFolder", C.ProgramFolder + "Layouts", docs);
  S.StyleFolder = ReadFolder(Ini, "StyleFolder", C.ProgramFolder + "AlbumStyles", C.ProgramFolder + "AlbumStyles");
  S.TextureFolder = ReadFolder(Ini, "TextureFolder", C.ProgramFolder + "Textures", C.ProgramFolder + "Textures");
  S.Transitions = Ini.ReadBool("DisplayFormat", "Transitions", false);
  S.QueryCleanup = Ini.ReadBool(kPreferences, "QueryCleanup", true);
  S.RelativePaths = Ini.ReadBool(kPreferences, "RelativePaths", true);
  S.AbsolutePaths = Ini.ReadBool(kPreferences, "AbsolutePaths", false);
  S.ThumbsCacheSize = Ini.ReadInteger(kPreferences, "Thumbs Cache Size", 64);

  S.EditorPrograms.clear();
  for (const QString& ext : S.EditorExtensions) S.EditorPrograms << Ini.ReadString("Editors", ext.toLower(), QString());

  S.RecentFiles = {};
  int slot = 1;
  for (int n = 1; n <= 8; ++n) {
    QString name = Ini.ReadString("RecentFiles", "File" + QString::number(n), QString());
    if (!name.isEmpty() && QFileInfo(name).isFile()) S.RecentFiles[size_t(slot++)] = name;
  }

  S.CustomColors.clear();
  for (int i = 0; i < 16; ++i)
    S.CustomColors << Ini.ReadString("CustomColors", ColorKey(i), ColorEntry(i, DefaultCustomColors()[size_t(i)]));

  S.WebPath = ReadFolder(Ini, "WebPath", QString(), QString());
  S.ShowMessageBoxes = Ini.ReadBool(kGeneral, "ShowMessageBoxes", true);
  S.ShowEditorDialog = Ini.ReadBool(kGeneral, "ShowEditorDialog", true);
  S.CDAuthor = Ini.ReadString("CDAlbum", "Author", QStringLiteral("Favorite User"));
  S.PlayBackground = Ini.ReadBool("Music", "Play Background", false);
  S.DisableScreensaver = Ini.ReadBool("System", "Disable Screensaver", true);
  if (!C.ViewerProgram) {
    S.BrowserWidth = Ini.ReadInteger(kDimensions, "BrowserWidth", 760);
    S.BrowserHeight = Ini.ReadInteger(kDimensions, "BrowserHeight", C.WorkAreaHeight);
    S.BrowserMaximized = Ini.ReadBool(kDimensions, "BrowserMaximized", false);
    S.BrowserThumbSize = Ini.ReadInteger(kDimensions, "BrowserThumbSize", 0);
    // All four, or none: the window keeps its default bounds.
    constexpr int kNone = std::numeric_limits<int>::min();
    const int left = Ini.ReadInteger(kDimensions, "MainLeft", kNone), top = Ini.ReadInteger(kDimensions, "MainTop", kNone),
              width = Ini.ReadInteger(kDimensions, "MainWidth", kNone),
              height = Ini.ReadInteger(kDimensions, "MainHeight", kNone);
    S.WindowBounds = left == kNone || top == kNone || width <= 0 || height <= 0 ? QRect() : QRect(left, top, width, height);
    S.WindowMaximized = Ini.ReadBool(kDimensions, "MainMaximized", false);
  }
}

void WriteDuzevSettings(THashIniFile& Ini, const SettingsContext& C, const DuzevSettings& S) {
  Ini.WriteInteger(kGeneral, "AlbumVersion", kCurrentAlbumVersion);
  const std::pair<const char*, const QString*> folders[] = {
      {"OpenPath", &S.OpenPath},           {"PicturePath", &S.PicturePath},
      {"ThumbPath", &S.ThumbPath},         {"CDFolder", &S.CDFolder},
      {"AVIFolder", &S.AVIFolder},         {"MusicFolder", &S.MusicFolder},
      {"DefaultPictureFolder", &S.DefaultPictureFolder},
      {"DefaultAlbumFolder", &S.DefaultAlbumFolder},
      {"LayoutFolder", &S.LayoutFolder},   {"StyleFolder", &S.StyleFolder},
      {"TextureFolder", &S.TextureFolder},
  };
  for (const auto& folder : folders) {
    const QString& value = *folder.second;
    // The cache folder stands in for a folder the file does not name; it is not written.
    const bool defaultThumbs =
        folder.second == &S.ThumbPath && !C.DefaultThumbFolder.isEmpty() && value == C.DefaultThumbFolder;
    WriteOne([&] { Ini.WriteString(kFiles, folder.first, defaultThumbs ? QString() : value); });
  }

  Ini.WriteBoolDef(kPreferences, "RelativePaths", S.RelativePaths, true);
  Ini.WriteBoolDef(kPreferences, "AbsolutePaths", S.AbsolutePaths, false);
  Ini.WriteBoolDef(kPreferences, "QueryCleanup", S.QueryCleanup, true);
  Ini.WriteIntegerDef(kPreferences, "Thumbs Cache Size", S.ThumbsCacheSize, 64);

  for (qsizetype i = 0; i < S.EditorExtensions.size(); ++i)
    WriteOne([&] { Ini.WriteStringDef("Editors", S.EditorExtensions[i].toLower(), S.EditorPrograms.value(i), QString()); });

  // A name that cannot be written is left out and the names after it close up.
  int n = 1;
  for (const QString& name : S.RecentFiles) {
    if (name.isEmpty() || n > 8) continue;
    if (WriteOne([&] { Ini.WriteString("RecentFiles", "File" + QString::number(n), name); })) ++n;
  }
  for (; n <= 8; ++n) Ini.WriteString("RecentFiles", "File" + QString::number(n), QString());

  for (qsizetype i = 0; i < S.CustomColors.size() && i < 26; ++i)
    WriteOne([&] { Ini.WriteString("CustomColors", ColorKey(int(i)), S.CustomColors[i]); });

  WriteOne([&] { Ini.WriteString(kFiles, "WebPath", S.WebPath); });
  Ini.WriteBoolDef(kGeneral, "ShowMessageBoxes", S.ShowMessageBoxes, true);
  Ini.WriteBoolDef(kGeneral, "ShowEditorDialog", S.ShowEditorDialog, true);
  WriteOne([&] { Ini.WriteString("CDAlbum", "Author", S.CDAuthor); });
  Ini.WriteBoolDef("Music", "Play Background", S.PlayBackground, false);
  Ini.WriteBoolDef("System", "Disable Screensaver", S.DisableScreensaver, true);
  Ini.WriteBoolDef("DisplayFormat", "Transitions", S.Transitions, false);

  Ini.WriteIntegerDef(kDimensions, "BrowserWidth", S.BrowserWidth, 760);
  Ini.WriteIntegerDef(kDimensions, "BrowserHeight", S.BrowserHeight, C.WorkAreaHeight);
  Ini.WriteBoolDef(kDimensions, "BrowserMaximized", S.BrowserMaximized, false);
  Ini.WriteIntegerDef(kDimensions, "BrowserThumbSize", S.BrowserThumbSize, 0);
  // The window's bounds go together; the default bounds are not stored.
  const QRect& b = S.WindowBounds;
  const std::pair<const char*, int> bounds[] = {
      {"MainLeft", b.x()}, {"MainTop", b.y()}, {"MainWidth", b.width()}, {"MainHeight", b.height()}};
  for (const auto& [key, value] : bounds) {
    if (b.isValid() && b != C.DefaultWindowBounds) Ini.WriteInteger(kDimensions, key, value);
    else Ini.DeleteKey(kDimensions, key);
  }
  Ini.WriteBoolDef(kDimensions, "MainMaximized", S.WindowMaximized, false);
}

void DeleteOldThumbCache(const QString& ThumbPath) {
  if (ThumbPath.isEmpty()) return;
  const QString old = ThumbPath + "/Albums.tfl";
  if (!QFileInfo::exists(old)) return;
  QFile::remove(old);
  QFile::remove(ThumbPath + "/Thumbs20.dat");
}

void AddRecentFile(RecentFileList& Files, const QString& Name) {
  // Already the current entry: shifting would put it into the menu beside itself.
  if (Files[0] == Name) return;
  size_t i = 8;
  bool found = false;
  for (size_t s = 1; s <= 8; ++s) {
    if (Files[s] == Name) {
      i = s;
      found = true;
      break;
    }
  }
  if (!Files[0].isEmpty() || found)
    for (size_t s = i; s >= 1; --s) Files[s] = Files[s - 1];
  Files[0] = Name;
}

QString RecentMenuCaption(const RecentFileList& Files, int n) {
  if (n < 1 || n > 8 || Files[size_t(n)].isEmpty()) return QString();
  return QString::number(n) + ". " + QFileInfo(Files[size_t(n)]).fileName();
}

}  // namespace velmora
