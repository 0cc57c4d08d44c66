#pragma once
// The index arithmetic of moving through an album: pictures, pages, moving a picture on
// the light table, and the window caption. Pure functions, so that every
// edge (no selection, first and last picture, first and last page) is checked without a
// window. A result of -1 means "nothing to do".
#include <QString>
#include <optional>
#include <vector>

namespace velmora {

// The picture after (before) Selected, or -1 when there is none or nothing is selected.
int NextPictureTarget(int Count, int Selected);
int PreviousPictureTarget(int Count, int Selected);
// The first (last) picture, or -1 in an empty album.
int FirstPictureTarget(int Count);
int LastPictureTarget(int Count);

// The first picture of the page after (before) the page of Selected, given the number of
// pictures on every page in order. -1 on the last (first) page, and when nothing is
// selected: a page turn by key has no page to start from then.
int PageTurnTarget(const std::vector<int>& PagePictureCounts, int Selected, bool Forward);

// The thumbnail to scroll into view ahead of (behind) Index by Places, kept in the album.
int ScrollAheadTarget(int Count, int Index, int Places);
int ScrollBehindTarget(int Index, int Places);

// Moving the selected picture one place on the light table: exchange From with To, then
// select To, arrange from ArrangeFrom to the end and scroll ScrollTo into view.
struct PictureMove {
  int From = -1;
  int To = -1;
  int ArrangeFrom = -1;
  int ScrollTo = -1;
  bool operator==(const PictureMove&) const = default;
};
// None when nothing is selected or the picture is at that end already.
std::optional<PictureMove> MovePictureStep(int Count, int Selected, bool Up);

// The window caption.
struct CaptionState {
  bool LightTableView = false;
  bool ViewerMode = false;
  QString AlbumName;
  int PageWidth = 0;
  int PageHeight = 0;
  // The program word the caption starts with.
  QString Program = QStringLiteral("Velmora:");
};
QString CaptionText(const CaptionState& State);

}  // namespace velmora
