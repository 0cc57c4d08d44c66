#pragma once
// Where the controls of an album page stand: a picture's stored placement turned into
// pixels on the page shown, the frame, bevel, copyright line and shadow labels round it,
// the font scale and the render mode. Plain values in and out, so that every rule runs
// as a table without a window; the main window only applies the results.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "page/WindowGeometry.h"

namespace velmora {

// A picture box and its description box in client pixels (scrolled). The description
// box has no height: the word-wrapping label takes it from its text.
struct SlotPixels {
  QRect Box;
  int DescLeft = 0;
  int DescTop = 0;
  int DescWidth = 0;
  bool operator==(const SlotPixels&) const = default;
};

// The placement P on a page of size Page, page left edge PageLeft and scroll position
// Scroll. Scaled albums keep widths in 1/640 of the page width, the left edge as a share
// of the free width and the top in three quarters of the page width; fixed albums keep
// pixels. MinDescWidth holds a scaled description to a width that can still show text.
// Whatever P holds, the box is at most kPageMultiple pages on a side (shrunk keeping its
// shape) and lies within that many pages of the page, and so does the description.
constexpr int kPageMultiple = 2;
SlotPixels PlaceSlot(const Placement& P, bool Scaled, QSize Page, int PageLeft, QPoint Scroll, int MinDescWidth);

// A box too large to render (an album file may hold any number) gets no picture; the
// limit is far beyond any page a screen shows.
bool BoxRenderable(QSize Box);

// The slots a page of PictureCount pictures fills: at most four, since there are four
// slots; the rest of a larger page is not shown.
int SlotsShown(int PictureCount);
// The slots that can hold their pictures when Loaded pictures of the album are there:
// the page's first ones, none of a page whose pictures have not come yet.
int SlotsLoaded(int FirstPicture, int PictureCount, int Loaded);

// The frame round Box of thickness F (PictureFramePixels). A plain frame surrounds the
// box; a drop shadow lies F below and right of it with a band of 2F.
struct FrameBounds {
  QRect Bounds;
  int Width = 0;
  bool operator==(const FrameBounds&) const = default;
};
FrameBounds PictureFrameBounds(const QRect& Box, int F, bool Plain);
// The bevel two pixels outside the box, or outside a plain frame.
QRect BevelBounds(const QRect& Box, int F, bool Plain);
// The top-left corner of the copyright line of Label's size: right-aligned with the box,
// Gap pixels above it, above a plain frame rather than over it.
QPoint CopyrightPosition(const QRect& Box, QSize Label, int Gap, int F, bool Plain);
// The top-left corner of a label's shadow: moved by round(font size / 24) + 1.
QPoint ShadowPosition(QPoint Label, int FontSize);

// The most of a description a page lays out and shows: far more than any page has room
// for, and little enough that wrapping it costs nothing. The picture keeps the whole text.
constexpr int kMaxLaidOutChars = 10000;
// Text as laid out: its first kMaxLaidOutChars characters (a pair of surrogates stays whole).
QString LaidOutText(const QString& Text);

// The font scale of a page: a 1024 x 768 page is 1. Single precision, as the sizes were
// always worked out: a product that lands near a half rounds the way stored layouts did.
float PageFontScale(int PageWidth, int PageHeight);
// A stored font size as shown and as laid out (the two must agree): multiplied by the
// font scale in a scaled album, never below 1 point.
int ShownFontSize(int BaseSize, float FontScale, bool Scaled);

// The render mode of the stretch options, taken in the order quality resampling, simple
// resampling, smooth stretch: 3, 2, 1, else plain stretch 0.
int StretchMode(bool Resamp, bool BoxResampling, bool SmoothStretch);

// Whether showing a picture composes its page: a show, a rehearsal or a forced show
// always do; else only the album's first picture or a change of page.
struct PageShowRequest {
  bool Rehearsing = false;
  bool ShowPlaying = false;
  bool Force = false;
  int SelectedIndex = -1;
  int OldPage = -1;
  int NewPage = -1;
};
bool PageShowNeeded(const PageShowRequest& Request);

}  // namespace velmora
