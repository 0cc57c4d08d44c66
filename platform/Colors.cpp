#include "Colors.h"

#include <array>

namespace velmora {

namespace {
// The classic desktop scheme the albums were designed against; pages must look the same
// whatever the user's widget theme is, so this table is fixed rather than read from Qt.
constexpr std::array<TColor, 31> kSystemColors = {
    RGBColor(200, 200, 200),  // 0 scroll bar
    RGBColor(0, 0, 0),        // 1 desktop
    RGBColor(10, 36, 106),    // 2 active caption
    RGBColor(128, 128, 128),  // 3 inactive caption
    RGBColor(240, 240, 240),  // 4 menu
    RGBColor(255, 255, 255),  // 5 window
    RGBColor(0, 0, 0),        // 6 window frame
    RGBColor(0, 0, 0),        // 7 menu text
    RGBColor(0, 0, 0),        // 8 window text
    RGBColor(255, 255, 255),  // 9 caption text
    RGBColor(212, 208, 200),  // 10 active border
    RGBColor(212, 208, 200),  // 11 inactive border
    RGBColor(171, 171, 171),  // 12 application work space
    RGBColor(51, 153, 255),   // 13 highlight
    RGBColor(255, 255, 255),  // 14 highlight text
    RGBColor(240, 240, 240),  // 15 button face
    RGBColor(160, 160, 160),  // 16 button shadow
    RGBColor(109, 109, 109),  // 17 grey text
    RGBColor(0, 0, 0),        // 18 button text
    RGBColor(212, 208, 200),  // 19 inactive caption text
    RGBColor(255, 255, 255),  // 20 button highlight
    RGBColor(105, 105, 105),  // 21 3D dark shadow
    RGBColor(227, 227, 227),  // 22 3D light
    RGBColor(0, 0, 0),        // 23 tooltip text
    RGBColor(255, 255, 225),  // 24 tooltip background
    RGBColor(0, 0, 0),        // 25 (unused)
    RGBColor(0, 102, 204),    // 26 hot light
    RGBColor(185, 209, 234),  // 27 gradient active caption
    RGBColor(215, 228, 242),  // 28 gradient inactive caption
    RGBColor(51, 153, 255),   // 29 menu highlight
    RGBColor(240, 240, 240),  // 30 menu bar
};
}  // namespace

bool IsSystemColor(TColor c) {
  uint32_t hi = uint32_t(c) >> 24;
  return hi == 0x80 || hi == 0xFF;
}

TColor ColorToRGB(TColor c) {
  if (IsSystemColor(c)) {
    uint32_t index = uint32_t(c) & 0xFF;
    return index < kSystemColors.size() ? kSystemColors[index] : clBlack;
  }
  return c & 0x00FFFFFF;
}

QColor ToQColor(TColor c) {
  TColor rgb = ColorToRGB(c);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor& c) { return RGBColor(c.red(), c.green(), c.blue()); }

}  // namespace velmora
