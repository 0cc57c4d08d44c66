#pragma once
// What the web album wizard decides, without its window: the order of its steps and what
// its buttons do on each, the main file a typed name gives, the image and thumbnail names
// its templates make and the checks on names the user typed, the option rules of the image
// step and which of its settings mark the album changed, and the back link of a build.
// TWebForm (WebU.h) is a view over these.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "album/AlbumSettings.h"
#include "platform/Colors.h"

namespace velmora {

// The six steps, in the order of the wizard's pages.
enum class WebStep { MainFile = 0, FileNames = 1, Options = 2, BackLink = 3, Build = 4, Result = 5 };
constexpr int kWebStepCount = 6;

// The heading of a step's page.
QString StepCaption(WebStep Step);
// Back goes one page back; there is none before the first step.
std::optional<WebStep> StepBefore(WebStep Step);
// Back is offered from the second step on; Next on every step but the last, whose own
// buttons preview the album or show its folder.
bool BackEnabled(WebStep Step);
bool NextShown(WebStep Step);

// The image name templates (list only) and the thumbnail prefixes (the user may type
// another).
QStringList ImageTemplates();
QStringList ThumbPrefixes();
// The index of Prefix among ThumbPrefixes(), compared exactly; -1 for a typed prefix.
int ThumbPrefixIndex(const QString& Prefix);
// The prefix shown for a stored index; a typed one (-1) was not kept and starts empty.
QString ThumbPrefixOf(int Index);

// One name per picture, without extension.
struct WebNames {
  QStringList Images;
  QStringList Thumbs;
};
// Names of template 0 ("Image" + the picture number in three digits), 1 (the number and
// the file's name without folder and extension) or 2 (that name alone); the thumbnail's is
// Prefix and the image's name.
WebNames GenerateWebNames(int Template, const QString& Prefix, const QStringList& PictureFiles);

// The main file that a name typed in step 1 gives in Folder: the typed extension kept in
// lower case when it is ".htm" or ".html", otherwise ".html" in its place. Error says why
// the name cannot be used; then MainFile is empty.
struct MainFileChoice {
  QString Error;
  QString MainFile;   // full path
  QString WebFolder;  // its folder, with the trailing "/"
};
MainFileChoice ChooseMainFile(const QString& Folder, const QString& Typed);

// Where a typed name fails the checks: Error to show, and the picture and the name list
// (Image or thumbnail) to put the cursor on.
struct WebNameProblem {
  QString Error;
  int Picture = -1;
  bool Thumb = false;
};
// The names the table holds, as the writer will use them: each is a file name in the
// support folder, so it must not be empty, name another folder ("/", "\", ".."), hold a
// character no file name may hold, or be too long; and no two files the build writes may
// get the same name (images, thumbnails when Thumbnails, large images "_lg" when
// LargeImages, and the background picture "Bg"). None when all is well.
std::optional<WebNameProblem> CheckWebNames(const WebNames& Names, bool Thumbnails, bool LargeImages);

// The image step's values as its controls show them.
struct WebImageOptions {
  int Quality = 64;
  bool Sharpen = false;
  bool UseOriginalJpegs = true;
  bool PlayMusic = false;
  int TurnButtons = 4;
  bool DefaultBg = true;
  TColor Colour = 0xF8F8F8;
  bool Texture = false;  // the browser background is the album's texture, not a colour
  bool LargeImages = false;
  int ImageMax = 640;
  bool PageFramed = false;
  int PageAlignment = 2;
  bool operator==(const WebImageOptions&) const = default;
};
// The values the image step starts with. UseOriginalJpegs is not kept between runs: the
// step offers it checked every time.
WebImageOptions OptionsFromSettings(const TWebAlbumSettings& Settings, TColor WindowColour);
// The rules between the controls: "Duzev background color" checked shows the window's
// colour; a colour picked by hand unchecks it; the texture shows the window's colour
// with the check set.
void SetDefaultBg(WebImageOptions& Options, bool Checked, TColor WindowColour);
void PickColour(WebImageOptions& Options, TColor Colour);
void SetTexture(WebImageOptions& Options, bool Texture, TColor WindowColour);
// Which controls are usable: the colour and its check not over the texture, the large
// size only with large images, "Advanced" (the music tag) only with music.
struct WebOptionEnables {
  bool Colour = true;
  bool DefaultBg = true;
  bool ImageMax = false;
  bool MusicTag = false;
};
WebOptionEnables EnablesOf(const WebImageOptions& Options);

// Steps taken into the settings; each returns true when a stored setting changed in a way
// that marks the album modified. The large size always goes in but counts only while large
// images are on; the two run-only values never count.
bool TakeFileNames(TWebAlbumSettings& Settings, int Template, int PrefixIndex, const WebNames& Names);
bool TakeOptions(TWebAlbumSettings& Settings, const WebImageOptions& Options);
bool TakeMusicTag(TWebAlbumSettings& Settings, bool BgSound);

// The support folder of a main file: its folder, its name without extension and "SPF",
// with the trailing "/".
QString SupportFolderOf(const QString& MainFile);
// A path written as a relative URL: "\" as "/", and what a URL cannot hold as it stands
// (blanks, "#", "%", "?", non-ASCII) percent-encoded.
QString PathToRelativeUrl(const QString& Path);
// Whether a typed back link is a web address rather than a file name.
bool IsWebAddress(const QString& Typed);
// The back link of a build: the picked file as a URL relative to the support folder, or,
// without a picked file, a typed web address unchanged; empty when neither.
QString BuildBackLink(const QString& SupportFolder, const QString& PickedFile, const QString& Typed);
// BackLink (the picked file) and Backfile (the build's link) into the settings.
bool TakeBackLink(TWebAlbumSettings& Settings, const QString& PickedFile, const QString& BuildLink);

}  // namespace velmora
