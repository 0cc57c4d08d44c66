#pragma once
// "Duzev.Ini": the generator's settings between runs, read once at start and written once
// at exit. DuzevSettings holds every key; the window holds one and keeps the keys its
// menus show in their checks.
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>

namespace velmora {

class THashIniFile;

// Slot 0 is the album opened or saved last, slots 1..8 the recent-files menu.
using RecentFileList = std::array<QString, 9>;

struct DuzevSettings {
  int AlbumVersion = 10;
  QString OpenPath, PicturePath, ThumbPath, CDFolder, MusicFolder, AVIFolder;
  QString DefaultPictureFolder, DefaultAlbumFolder, LayoutFolder, StyleFolder, TextureFolder;
  bool Transitions = false;  // "Show enabled viewer transitions"
  bool QueryCleanup = true;
  bool RelativePaths = true;
  bool AbsolutePaths = false;
  int ThumbsCacheSize = 64;
  // Index-aligned: the editor program chosen for each picture extension.
  QStringList EditorExtensions;
  QStringList EditorPrograms;
  RecentFileList RecentFiles;
  // The colour dialog's custom colours, each entry a whole "ColorA=00404000" line.
  QStringList CustomColors;
  QString WebPath;
  bool ShowMessageBoxes = true;
  bool ShowEditorDialog = true;
  QString CDAuthor = QStringLiteral("Favorite User");
  bool PlayBackground = false;
  bool DisableScreensaver = true;
  int BrowserWidth = 760;
  int BrowserHeight = 0;
  bool BrowserMaximized = false;
  int BrowserThumbSize = 0;
  // The main window's normal bounds (client area) and whether it was maximized; invalid
  // bounds: none stored, the window keeps its default ones.
  QRect WindowBounds;
  bool WindowMaximized = false;
};

// What the defaults and folder fallbacks depend on.
struct SettingsContext {
  QString ProgramFolder;  // with a trailing "/"
  QString Documents;      // the user's folders; empty when the desktop has none
  QString MyMusic;
  QString MyPictures;
  int WorkAreaHeight = 0;
  // The viewer program reads neither ThumbPath nor the image file picker's sizes.
  bool ViewerProgram = false;
  // The thumbnail folder when the file names none (the user's cache folder); it is not
  // written back, so the file goes on naming none.
  QString DefaultThumbFolder;
  // The main window's bounds when nothing is stored: bounds equal to them are not
  // written, so the file names none.
  QRect DefaultWindowBounds;
};

constexpr int kCurrentAlbumVersion = 20;
inline constexpr const char* kSettingsFileName = "Duzev.Ini";

// The built-in custom colours A..P (0x00BBGGRR).
const std::array<int, 16>& DefaultCustomColors();

// Reads every key in file order. EditorExtensions must be filled before: it names the
// Editors keys. Folder values that name no existing folder fall back as each key says;
// recent files that no longer exist are dropped and the rest close up.
void ReadDuzevSettings(const THashIniFile& Ini, const SettingsContext& Context, DuzevSettings& Settings);

// Writes every key into Ini (which keeps its other sections and keys) in the order of
// the file; AlbumVersion becomes 20. Keys written default-aware use the default they are
// read with, so a value equal to that default reads back the same. Does not save the file.
void WriteDuzevSettings(THashIniFile& Ini, const SettingsContext& Context, const DuzevSettings& Settings);

// A packed cache of an older version in the thumbnail folder ("Albums.tfl") is deleted
// together with that version's index ("Thumbs20.dat").
void DeleteOldThumbCache(const QString& ThumbPath);

// Puts Name (may be empty) into slot 0, moving the slots before its old place (or all
// up to slot 8) down by one.
void AddRecentFile(RecentFileList& Files, const QString& Name);

// The caption of recent-files menu item n (1..8): "n. " and the file name without its
// folder; empty when the slot is empty (the item is then hidden).
QString RecentMenuCaption(const RecentFileList& Files, int n);

}  // namespace velmora
