#include "platform/Colors.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(Colors, PlainColoursPassThroughAndSystemColoursResolve) {
  EXPECT_EQ(ColorToRGB(0x00D000), 0x00D000);
  EXPECT_EQ(ColorToRGB(clBtnFace), RGBColor(240, 240, 240));
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  // The form older Windows albums carry: 0xFF in the high byte.
  EXPECT_EQ(ColorToRGB(TColor(0xFF00000F)), RGBColor(240, 240, 240));
  EXPECT_TRUE(IsSystemColor(clGrayText));
  EXPECT_FALSE(IsSystemColor(clWhite));
}

TEST(Colors, ChannelsAndQtEdge) {
  TColor c = RGBColor(10, 20, 30);
  EXPECT_EQ(c, 0x1E140A);
  EXPECT_EQ(GetRValue(c), 10);
  EXPECT_EQ(GetGValue(c), 20);
  EXPECT_EQ(GetBValue(c), 30);
  EXPECT_EQ(ToQColor(c), QColor(10, 20, 30));
  EXPECT_EQ(FromQColor(QColor(10, 20, 30)), c);
}
