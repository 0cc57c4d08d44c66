#pragma once
// The arithmetic behind the main window's size: the scale for a screen, the maximized
// bounds that keep the page aspect, the window bounds an album asks for, and
// the page-area measures. Float formulas run in single precision.
#include <QRect>
#include <QSize>

namespace velmora {

// Screen width / 1152, computed as a single and kept as a double.
double ScreenScaleFor(int ScreenWidth);

// The maximized bounds: the whole work area.
QRect WorkAreaMaxInfo(const QRect& WorkArea);
// The maximized bounds that keep the page area at Aspect (width / height), centred in the
// work area. HorizontalOverhead is what the window adds to the page area's width (frame
// and thumbnail column), VerticalOverhead what it adds to its height (caption, menu,
// frame). A work area too small for the overheads gives the whole work area.
QRect AspectMaxInfo(const QRect& WorkArea, int HorizontalOverhead, int VerticalOverhead, float Aspect);

// The bounds for an album's FormWidth x FormHeight, saved on a screen StoredScreenHeight
// pixels high: scaled to this screen's height, centred on the screen, and kept inside the
// work area. A stored height of 0 or less means this screen's height.
QRect AlbumWindowBounds(int FormWidth, int FormHeight, int StoredScreenHeight, QSize Screen, const QRect& WorkArea);

// The page area beside the thumbnail column.
struct PageMeasures {
  QSize Client;
  int ThumbSize = 100;
  int ScrollBarWidth = 17;
  bool ThumbsShown = true;
  bool ThumbsRight = false;

  int ColumnWidth() const { return ThumbSize + ScrollBarWidth + 8; }
  int UsableWidth() const;
  int UsableHeight() const;
  int PageLeft() const;
};

// Where the loading progress panel of Size stands: at the bottom left of the page area,
// 8 pixels in, so that it covers neither the thumbnail column with its page labels nor
// the page-turn buttons at the right; in the light table at the bottom left of the window.
QPoint ProgressPanelPosition(const PageMeasures& Measures, QSize Size, bool LightTable);

}  // namespace velmora
