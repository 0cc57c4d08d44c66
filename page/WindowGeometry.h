#pragma once
// The arithmetic behind the main window's size: the scale for a screen, the maximized
// bounds that keep the page aspect, the window bounds an album asks for, the page-area
// measures, the places of the thumbnail column and its neighbours, the scroll ranges and
// the picture placements in either unit system. Float formulas run in single precision.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <cmath>
#include <optional>
#include <vector>

#include "album/AlbumSettings.h"

namespace velmora {

class TPictureObject;
class TPicturelist;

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
// work area. A stored height of 0 or less means this screen's height. A size that comes
// out smaller than kMinAlbumWindow (an edited file, or one saved on an absurd screen)
// gives the Standard size instead: no window was ever that small to be saved so.
constexpr QSize kMinAlbumWindow{200, 150};
QRect AlbumWindowBounds(int FormWidth, int FormHeight, int StoredScreenHeight, QSize Screen, const QRect& WorkArea,
                        QSize Standard);

// The top left corner of a window of Size (frame included) at TopLeft, moved (not
// resized) so that it lies in the work area; a window larger than the work area keeps its
// top left corner on it. An empty work area keeps TopLeft.
QPoint ClampToWorkArea(QPoint TopLeft, QSize Size, const QRect& WorkArea);

// The client bounds of a window with Frame round its client that keep the frame inside
// the work area: Client itself where it lies inside, else moved in (the option dialogs'
// clamping), and made smaller where the window with its frame is larger than the work
// area. An empty work area keeps Client.
QRect KeepInWorkArea(const QRect& Client, const QMargins& Frame, const QRect& WorkArea);

// The client bounds of a window of Size with Frame round it, centred on the window whose
// frame bounds are Anchor, and kept inside the work area (KeepInWorkArea). An empty Anchor
// centres it on the work area.
QRect CentredOn(const QRect& Anchor, QSize Size, const QMargins& Frame, const QRect& WorkArea);

// The page area beside the thumbnail column, and the page on it. Every value is computed
// when asked, from the client size and the album's display choices.
struct PageMeasures {
  QSize Client;
  int ThumbSize = 100;
  int ScrollBarWidth = 17;
  bool ThumbsShown = true;
  bool ThumbsRight = false;
  // With KeepAspect the page is the smallest rectangle of PageAspect (width / height)
  // that covers the page area; the rest is reached by scrolling.
  bool KeepAspect = false;
  float PageAspect = 4.0f / 3.0f;
  // The page fits inside the page area instead (full screen: nothing left to scroll to):
  // the largest rectangle of PageAspect the area holds.
  bool FitInside = false;
  // The page a slide show sized to hold its contents (NarrowPageToFit); empty: the page
  // follows from the measures above.
  QSize ShowPage;
  // The column's own scroll bar is hidden (the window as a capture for the printer lays
  // itself out): the column is narrower by the bar and its room goes to the page. The
  // page's scroll bars keep their width.
  bool ColumnBarHidden = false;

  int ColumnWidth() const { return ThumbSize + (ColumnBarHidden ? 0 : ScrollBarWidth) + 8; }
  // The page area, never below 10 x 10.
  int UsableWidth() const;
  int UsableHeight() const;
  int PageLeft() const;
  int PageWidth() const;
  int PageHeight() const;
  // The column stands beside the page, at its left or right.
  bool ThumbsAtLeft() const { return ThumbsShown && !ThumbsRight; }
  bool ThumbsAtRight() const { return ThumbsShown && ThumbsRight; }
  // An aspect that can size a page (a NaN or non-positive one keeps the page area's).
  bool AspectKept() const { return KeepAspect && PageAspect > 0.0f && std::isfinite(PageAspect); }
};

// A slide show has nothing to scroll. The contents of a scaled page are measured in page
// widths, so a page shown wider than the one they were laid out on grows taller with them.
// The page Page narrowed until Extent, the far right and bottom edges of its contents laid
// out on it (from the page's corner), lies within Area; unchanged when it does already.
// A kept aspect narrows the height with the width; otherwise the page keeps its height.
// Contents grow a little less than in step with the page (text keeps at least its line),
// so a narrowed page is always a pixel narrower at least: measured again and narrowed
// again, the contents come to fit. Never below 10 x 10.
QSize NarrowPageToFit(QSize Page, QSize Extent, QSize Area, bool AspectKept, float PageAspect);

// The client size with the room of each scroll bar whose Visible property is set (they
// are set except while a slide show hides the bars).
QSize FullClientSize(QSize Client, int ScrollBarWidth, bool VerticalBarVisible, bool HorizontalBarVisible);

// Where the thumbnail column, the bevel round the page and the page-turn buttons stand.
struct StripBounds {
  QRect Scrollbox1;
  QRect BorderBevel;
  QRect BitBtn1;  // previous page
  QRect BitBtn2;  // next page
};
StripBounds ArrangeStripBounds(const PageMeasures& Measures);

// The thickness of the frame round a picture box of W x H pixels: FrameWidth thousandths
// of its longer side, rounded up; 0 without frames.
int PictureFramePixels(int W, int H, bool FramesOn, int FrameWidth);

// The page controls of one slot as they stand on the client area (scrolled).
struct SlotBox {
  QRect Picture;
  QRect Description;
};

struct ScrollRangeInput {
  PageMeasures Measures;
  QSize FullClient;    // FullClientSize
  QPoint Position;     // the scroll positions
  // "Fixed Sizes": the boxes are pixels and may reach beyond the page area.
  bool Fixed = false;
  bool FramesOn = false;
  int FrameWidth = 12;
  // The slots of the page shown; a page holding more than four pictures fills four.
  std::vector<SlotBox> Slots;
};

struct ScrollRanges {
  int Horizontal = 0;
  int Vertical = 0;
  bool operator==(const ScrollRanges&) const = default;
};

// The window's scroll ranges for the page shown: room for a kept-aspect page larger than
// the page area and, in a fixed album, for boxes beyond it. A bar's range grows by the
// other bar's width when both are needed.
ScrollRanges ComputeScrollRanges(const ScrollRangeInput& Input);

// One of the page's scroll bars as the window shows it: whether it stands, the largest
// position it offers (a range's far edge at the page area's far edge), the step of a
// page and the position, held inside 0 .. Maximum.
struct ScrollBarState {
  bool Shown = false;
  int Maximum = 0;
  int PageStep = 0;
  int Position = 0;
  bool operator==(const ScrollBarState&) const = default;
};
struct PageScrollBars {
  ScrollBarState Horizontal;
  ScrollBarState Vertical;
  bool operator==(const PageScrollBars&) const = default;
};
// The bars for Ranges over a page area of Area (the room of both bars included). A bar
// stands when its range passes the area left beside the other bar, so one bar can bring
// the other. Bars whose Visible property is cleared stand nowhere and scroll nothing; a
// range that shrank pulls the position back to the new end.
PageScrollBars LayOutScrollBars(QSize Area, int BarWidth, bool Visible, const ScrollRanges& Ranges, QPoint Position);

// The ranges and bars of a page area of Area (the room of both bars included) that agree
// with each other: the ranges are computed for the client beside the bars that stand
// (In's client and full client are set here), and those ranges stand the same bars. A
// bar takes room from the page, so it can take away the need it stood for (a kept aspect
// within a bar's width of the area's): where no bars agree, none stands and nothing
// scrolls, rather than a bar scrolling nothing.
struct SettledScrollBars {
  ScrollRanges Ranges;
  PageScrollBars Bars;
  bool operator==(const SettledScrollBars&) const = default;
};
SettledScrollBars SettleScrollBars(ScrollRangeInput In, QSize Area, bool Visible);

// The change of the scroll positions a wheel turn of AngleDelta (eighths of a degree)
// asks for: Lines lines of LineStep pixels per notch, turning away from the user moving
// the page up. Shift, or a wheel that only turns sideways, scrolls horizontally.
QPoint WheelScrollStep(QPoint AngleDelta, bool Shift, int Lines, int LineStep);

// Where the background texture's first tile goes: the page's left edge, moved by the
// scroll positions, so that the texture scrolls with the page.
QPoint PageBackgroundOrigin(int PageLeft, QPoint ScrollPosition);

// The client width that gives the page area Value: the column is added when shown. The
// client height is Value itself.
int PageClientWidth(const PageMeasures& Measures, int Value);
// The largest extent a window starting at WindowStart may have before it leaves the work
// area (given by its start and length on the same axis). A window that does not start
// inside the work area may take the work area's whole length.
int MaxWindowExtent(int WorkStart, int WorkLength, int WindowStart);

// The values the page size dialog starts with, and what the user leaves in it.
struct PageSizeValues {
  int Width = 640;            // SpinEdit1
  int Height = 480;           // SpinEdit2
  QString AspectWidth;        // Edit3: the n of "n : 12"
  QString AspectHeight;       // Edit4
  bool KeepAspect = false;    // CheckBox2 "Keep Aspect Ratio on any Resize"
  bool LockAspect = false;    // CheckBox1 "Lock Aspect Ratio"
  bool operator==(const PageSizeValues&) const = default;
};
PageSizeValues InitialPageSizeValues(const PageMeasures& Measures);
// The aspect a page of Width x Height keeps; none unless both are at least 1. Held to the
// aspects an album file can hold, so that the album reads back the page it saved.
std::optional<float> KeptPageAspect(int Width, int Height);

// Between the two unit systems at page width PageWidth: scaled (1/640 of the page width,
// left edge as a fraction of the free width, top in three quarters of the page width) and
// fixed (pixels from the page's top-left corner).
Placement ScaledPlacement(const Placement& Fixed, int PageWidth);
Placement FixedPlacement(const Placement& Scaled, int PageWidth);
// Puts a picture's placement into the other unit system at page width PageWidth.
void ConvertPlacement(TPictureObject& Picture, bool ToScaled, int PageWidth);
// Records the album's new unit system and converts every picture to it. False, with
// nothing changed, when the album uses that system already.
bool ConvertAlbumUnits(TPicturelist& List, bool ToScaled, int PageWidth);

// The window's bounds when the thumbnail column beside the page grows by Delta pixels
// (shrinks when negative): at the right edge with the column at the right, else at the
// left edge, so that the page stays where it was on the screen.
QRect BoundsForThumbColumn(const QRect& Bounds, int Delta, bool ThumbsRight);

// Where the loading progress panel of Size stands: at the bottom left of the page area,
// 8 pixels in, so that it covers neither the thumbnail column with its page labels nor
// the page-turn buttons at the right; in the light table at the bottom left of the window.
QPoint ProgressPanelPosition(const PageMeasures& Measures, QSize Size, bool LightTable);

// The end of a move or resize of the main window, and what follows from it. Only a size
// the user made is corrected to the kept page aspect: a size the program asked for itself
// (a restored placement, a hidden menu, a page size chosen in a dialog) is what it meant.
struct SizeMoveEnd {
  QSize Start;        // the window's size when the move or resize began
  QSize Now;          // its size once it settled
  QSize ProgramSize;  // the size the program itself asked for last (empty: none yet)
  // The size the last correction started from: a window manager that puts the window
  // back there refuses the correction, and asking again would go on for ever.
  QSize CorrectedFrom;
  bool KeepAspect = false;
  float PageAspect = 0;
  QSize Usable;  // the page area's usable size now
};
enum class SizeMoveFix { None, Relayout, ClientHeight, ClientWidth };
struct SizeMoveCorrection {
  SizeMoveFix Fix = SizeMoveFix::None;
  int Value = 0;  // the page area's new client height or width
  bool operator==(const SizeMoveCorrection&) const = default;
};
// The side that changed more leads and the other follows the page aspect; equal changes
// keep both and only lay the page out again.
SizeMoveCorrection SizeMoveCorrectionFor(const SizeMoveEnd& End);

}  // namespace velmora
