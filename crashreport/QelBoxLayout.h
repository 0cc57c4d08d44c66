#pragma once
// Where the exception box puts its buttons: a right-hand column for continue, restart and
// close with mail, save and show in the bottom row when there is room for both kinds, else
// one row. Pure arithmetic on the captions' text widths, so it is tested without a window.
#include "crashreport/QelSettings.h"

#include <array>

namespace velmora::qel {

struct BoxRect {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool Present() const { return Width > 0; }
  bool operator==(const BoxRect&) const = default;
};

struct BoxLayout {
  bool Column = false;  // continue, restart and close stacked at the right
  int Width = 0;
  int ClientHeight = 0;    // without the report view
  int ExpandedHeight = 0;  // client height with the report view below
  int ReportAreaWidth = 0;
  std::array<BoxRect, 6> Buttons{};  // by TExceptAction; absent buttons have no width
  BoxRect Message;
};

// The width a caption's button takes: its text width + 39, 0 for an empty caption.
int ButtonWidth(int captionTextWidth, bool present);
// widths: the six buttons' widths in TExceptAction order; messageWidth: the first line's.
BoxLayout ComputeBoxLayout(const std::array<int, 6>& widths, int messageWidth, bool showReportAtOnce);
// The box after "show bug report": at least 538 wide, the report view shown, the column's
// buttons kept 12 pixels from the right edge, the show button gone.
BoxLayout ExpandedBoxLayout(const BoxLayout& layout);

}  // namespace velmora::qel
