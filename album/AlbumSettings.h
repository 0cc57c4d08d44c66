#pragma once
// The album-wide settings an album file holds besides its pictures and pages: the display
// settings (fonts, colours, frames, bevels, background; also the whole of a style file)
// and the album settings (decimal separator, sizing switches, thumbnails, web album,
// background music, transitions, window size). Plain values read from and written to a
// THashIniFile; the main window applies them to its controls and captures them back.
#include <QChar>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "foundations/TransitionTypes.h"
#include "platform/Colors.h"

namespace velmora {

class THashIniFile;

struct FontSetting {
  QString Name;
  int Charset = 1;
  int Size = 0;  // points
  bool Bold = false;
  bool Italic = false;
  TColor Color = 0x555555;
};

// How the picture frames are drawn (the frame controls' style).
enum class FrameStyle { Plain = 0, Shadow = 1 };

struct DisplaySettings {
  FontSetting TitleFont{QStringLiteral("Comic Sans MS"), 1, 16};
  FontSetting DescriptionFont{QStringLiteral("Comic Sans MS"), 1, 11};
  // The font sizes before the page scales them.
  int TitleBaseSize = 16;
  int DescriptionBaseSize = 11;
  bool TitleShaded = true;
  bool DescriptionShaded = true;
  TColor TitleShadowColor = 0;
  TColor DescriptionShadowColor = 0;
  bool DescriptionTextShadow = true;  // "Description Text Shadow"
  TColor WindowColor = 0xF8F8F8;      // the page background
  TColor BevelColor = 0xF8F8F8;
  TColor ThumbBackgroundColor = 0xF8F8F8;
  int AlbumPixelsPerInch = 96;
  bool BevelBackground = true;
  bool FramesOn = false;
  FrameStyle BorderStyle = FrameStyle::Plain;
  TColor BorderColor = 0xFAFBFB;
  int FrameWidth = 12;
  bool BevelLowered = true;
  bool BevelRaised = false;
  // 0 none, 1000 the user's picture CustomBackground, else a built-in texture number.
  int BackgroundTag = 0;
  QString CustomBackground;
  // The background is also tiled behind the thumbnails.
  bool BitmapForThumbs = false;
};

// Reads the display keys over Display: what the file does not say takes its default;
// the frame colour is read only for plain frames, and with neither plain nor shadow
// frames the frame style and colour stay as they were. CustomBackground is decoded
// against BaseFolder (a folder with its trailing "/", or a file in it). Returns true when
// the file was made at another screen resolution than ScreenPixelsPerInch (its absolute
// font sizes are then converted to this screen).
bool ReadDisplaySettings(const THashIniFile& Ini, const QString& BaseFolder, int ScreenPixelsPerInch,
                         DisplaySettings& Display);
// Writes the display keys; PixelsPerInch is the screen's, CustomBackground is stored
// relative to BaseFolder when RelativePaths.
void WriteDisplaySettings(THashIniFile& Ini, const QString& BaseFolder, int ScreenPixelsPerInch, bool RelativePaths,
                          const DisplaySettings& Display);

struct TWebAlbumSettings {
  bool DefaultBg = true;
  TColor BrowserBg = 0xF8F8F8;
  int JpegCompression = 64;
  bool SharpenImages = false;
  int Turnbuttons = 4;
  bool BackgroundMusicTag = true;
  int ImagePrefix = 0;
  int ThumbPrefix = 0;
  QString BackLink;
  bool LargeImages = false;
  int ImageMax = 640;
  bool PageFramed = false;
  int PageAlignment = 2;
  bool BrowserTx = false;
  QString Backfile;

  // Held by the program for this run only, never read from or written to the album file:
  // the wizard's choices for the web album it builds. Picture p's names are entry p + 1
  // of the name lists (entry 0 is empty); names carry no extension.
  bool UseOriginalJpegs = false;
  bool PlayMusic = false;
  QString MainFile;  // the main HTML file, full path
  QStringList ImageNames;
  QStringList ThumbNames;
};

// The ranges the web album values keep: a value read from a file outside its range takes
// the default, except ImageMax, which is held to its range.
constexpr int kMinWebQuality = 1, kMaxWebQuality = 99;
constexpr int kMinWebImageMax = 100, kMaxWebImageMax = 1600;
constexpr int kWebTurnButtonPlaces = 6;  // top left, top right, bottom left, bottom right, top centre, bottom centre
constexpr int kWebImageTemplates = 3;
constexpr int kWebThumbPrefixes = 7;
TWebAlbumSettings SaneWebAlbumSettings(const TWebAlbumSettings& Read);

// One background music file and the 0-based page where it starts.
struct MusicEntry {
  QString File;
  int StartPage = 0;
};
using TMusicList = std::vector<MusicEntry>;

struct AlbumSettings {
  QChar DecimalSeparator = '.';
  // Written only: the first page's title (line breaks as they are; encoded on writing).
  QString Title;
  bool PlainStretch = false;
  bool SmoothStretch = false;
  bool Resample = false;
  bool SimpleResample = true;
  bool DisableSizeMove = false;
  // 0 best fit, 2 maximize, 5 original, 6 fixed width, 7 fixed height.
  int SizingMode = 0;
  bool ThumbNails = true;
  int ThumbSize = 100;
  bool ThumbsRight = false;
  TColor ThumbHighlight = 0x4EFE68;
  int FixedHeight = 480;
  int FixedWidth = 640;
  // The window: its normal-position size on a screen of ScreenHeight pixels.
  int ScreenHeight = 0;
  int FormWidth = 0;
  int FormHeight = 0;
  bool Maximized = false;
  bool KeepAspect = false;
  float PageAspect = 4.0f / 3.0f;
  TTransitionSet AlbumTransitions = TTransitionSet::Range(trTopBottom, trSpotFade);
  int GlobalTransitTime = 1800;
  // Sorted by start page; none without music.
  std::optional<TMusicList> MusicList;
  TWebAlbumSettings Web;
};

// The screen and window the defaults are measured on.
struct AlbumContext {
  QSize Screen{1280, 1024};
  int PixelsPerInch = 96;
  int ScrollBarWidth = 17;
  int NonClientHeight = 0;  // window height less client height
  QChar StartupDecimalSeparator = '.';
  QChar CurrentDecimalSeparator = '.';  // the one in force when writing
  QString OpenPath;  // the album's folder with its trailing "/": music paths are relative to it
  bool RelativePaths = true;
};

// Reads the album file's settings. The decimal separator comes first and is given to Ini
// for the floats after it; only "." and "," are taken, anything else keeps the start-up
// separator. Then the display settings (into Display, as ReadDisplaySettings), the rest
// into Album. Returns ReadDisplaySettings' answer.
bool ReadAlbumSettings(THashIniFile& Ini, const AlbumContext& Context, DisplaySettings& Display, AlbumSettings& Album);
// Writes them in the file's order; Ini is expected to be cleared first.
void WriteAlbumSettings(THashIniFile& Ini, const AlbumContext& Context, const DisplaySettings& Display,
                        const AlbumSettings& Album);

// The thumbnail size an album gets when it says nothing: Round(screen width x 100 / 1280),
// halves to even: 1280 gives 100, 1312 gives 102.
int ThumbSizeForScreen(int ScreenWidth);
// The window size an album gets when it says nothing: 3/5 of the screen for the page
// area plus the thumbnail column and the window's frame.
QSize DefaultFormSize(QSize Screen, int ThumbSize, int ScrollBarWidth, int NonClientHeight);

// The thumbnail heights the picture list can draw; a size from a file is held to them.
constexpr int kMinThumbSize = 30;
constexpr int kMaxThumbSize = 180;
// The album's thumbnail height ("DisplayFormat" "ThumbSize"), Default when it names none,
// held to the heights above.
int ReadAlbumThumbSize(const THashIniFile& Ini, int Default);
// The page aspects (width / height) an album may keep. Outside them the page would be
// hundreds of times wider or taller than the window; such a value, infinity or NaN
// gives the default 4/3.
constexpr double kMinPageAspect = 0.1;
constexpr double kMaxPageAspect = 10.0;
float SanePageAspect(double Aspect);

// The font sizes (points) an album may keep; a size read from a file is held to them.
constexpr int kMaxFontSize = 500;
// The frame width is in thousandths of the box's longer side: a frame as thick as the box.
constexpr int kMaxFrameWidth = 1000;
// The given width and height of the layouts that take one: what the size dialog can set.
constexpr int kMaxGivenSize = 65535;

// A picture's placement on its page: the picture box and the description box beside it.
struct Placement {
  float Left = 0, Top = 0, Width = 0, Height = 0;
  float DescLeft = 0, DescTop = 0, DescWidth = 0;
  bool operator==(const Placement&) const = default;
};
// A placement read from an album file, held to what a page can show in the album's units:
// scaled albums (1/640 of the page width, the left edge as a share of the free width, the
// top in three quarters of the page width) to boxes of two pages at the page's most
// extreme aspect, fixed albums (pixels) to 65536. Sizes are never negative; NaN gives 0.
Placement SanePlacement(const Placement& Read, bool Scaled);
class TPictureObject;
Placement PlacementOf(const TPictureObject& Picture);
void SetPlacement(TPictureObject& Picture, const Placement& Value);

// The sizing mode set by the five sizing keys (the last true one wins); Current when none.
int ReadSizingMode(const THashIniFile& Ini, int Current);

}  // namespace velmora
