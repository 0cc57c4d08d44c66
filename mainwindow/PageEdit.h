#pragma once
// Editing a page by hand: a picture or description box dragged on the page turned back
// into the picture's stored placement, the overlap check of a page's items, and a page's
// placements written to or taken from a page layout. Plain values in and out, so that
// every rule runs as a table without a window; the main window only gathers and applies.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

#include "album/AlbumSettings.h"
#include "foundations/PageLayout.h"

namespace velmora {

struct PageScene;

// A page control's box in page coordinates: the page's left edge and the scroll taken off.
QRect BoxOnPage(const QRect& InClient, QPoint Scroll, int PageLeft);

// The placement of a picture whose box now stands at Box (page coordinates) on a page
// PageWidth wide: scaled albums in their units, fixed albums in pixels. With ResizedFrom
// (the box's size when it was taken up; only one control was moved) a description below
// or right of the picture keeps its place relative to the picture's size.
Placement PicturePlacementFromBox(const Placement& Old, const QRect& Box, bool Scaled, int PageWidth,
                                  std::optional<QSize> ResizedFrom);
// The placement of a picture whose description label now stands Offset from the
// picture's top-left corner, LabelWidth wide.
Placement DescriptionPlacementFromLabel(const Placement& Old, QPoint Offset, int LabelWidth, bool Scaled,
                                        int PageWidth);

// The items of a page the overlap check looks at, and what it marks: an item not wholly
// inside the page is marked with the page; two items that share pixels are both marked.
struct OverlapMarks {
  std::vector<bool> Items;  // one per item
  bool Page = false;
  bool Any() const;
};
OverlapMarks FindOverlaps(const std::vector<QRect>& Items, const QRect& PageRect);
// The rectangle a picture box takes in the check: its frame round it (a plain frame) or
// below and right of it (a drop shadow, of half the thickness), and the bevel.
QRect OverlapPictureRect(const QRect& Box, int FramePixels, bool FramesOn, bool ShadowStyle, bool Bevel);
// The items of a page's scene the check looks at, in the scene's coordinates: the title
// with its shadow, every picture as it is drawn (OverlapPictureRect), every description
// that has words and every copyright line shown.
std::vector<QRect> OverlapItems(const PageScene& Scene, const DisplaySettings& Display);

// The part of the page a layout of Aspect takes: as large as fits, centred.
struct LayoutTarget {
  int Width = 0, Height = 0;
  int Left = 0, Top = 0;
  bool operator==(const LayoutTarget&) const = default;
};
LayoutTarget LayoutTargetOnPage(int PageWidth, int PageHeight, float Aspect);
// A layout box narrowed to a picture of shape K (shown height / shown width): the side
// that is too long for it shrinks, the left and top stay.
TLayoutPictureBox NarrowToShape(const TLayoutPictureBox& Box, double K);
// Box Index of Layout as the placement of a picture of shape K on a page of PageWidth x
// PageHeight (its description alignment is Layout's to give).
Placement PlacementFromLayout(const TLayout& Layout, int Index, double K, bool Scaled, int PageWidth, int PageHeight);
// A picture's placement as a layout box (a fixed album's pixels converted at PageWidth).
void AddPlacementToLayout(TLayout& Layout, const Placement& P, quint8 Alignment, bool Scaled, int PageWidth);

// The page title's in-place editor over the page: the page's width, from 8 pixels above
// the title, three lines of the title font high above the title (an empty title: three
// lines of text).
QRect PageTitleEditorBounds(int PageLeft, int UsableWidth, const QRect& Title, bool HasText, int FontHeight,
                            int TextHeight);

// Where a click on a page picture may take up the stretch handle: not within 20 pixels of
// the client area's right or bottom edge, where the handle's boxes could not be grabbed.
bool HandleMayAttachAt(QPoint InClient, QSize Client);

}  // namespace velmora
