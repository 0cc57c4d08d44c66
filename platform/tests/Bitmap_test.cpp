#include "platform/Bitmap.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(Bitmap, TwentyFourBitsAreBlueGreenRedRowsPaddedToFour) {
  TBitmap b(5, 3);
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  EXPECT_EQ(b.BytesPerLine(), 16);
  EXPECT_EQ(b.ImageSize(), 48);
  b.Fill(0x00112233);  // 0x00BBGGRR
  EXPECT_EQ(b.ScanLine(2)[0], 0x11);
  EXPECT_EQ(b.ScanLine(2)[2], 0x33);
  EXPECT_EQ(b.Image().pixel(0, 0), qRgb(0x33, 0x22, 0x11));
}

TEST(Bitmap, ResizeKeepsTopLeftAndFillsWhite) {
  TBitmap b(2, 2);
  b.Fill(0);
  b.SetSize(3, 3);
  EXPECT_EQ(b.Image().pixel(1, 1), qRgb(0, 0, 0));
  EXPECT_EQ(b.Image().pixel(2, 2), qRgb(255, 255, 255));
  b.SetSize(0, 5);
  EXPECT_TRUE(b.Empty());
}

TEST(Bitmap, FormatChangesKeepPixels) {
  TBitmap b(4, 4);
  b.Fill(0x00804020);
  b.SetPixelFormat(pf32bit);
  EXPECT_EQ(b.PixelFormat(), pf32bit);
  EXPECT_EQ(b.Image().pixel(3, 3), qRgb(0x20, 0x40, 0x80));
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(b.ScanLine(3)[9], 0x80);
  b.SetPixelFormat(pf8bit);
  EXPECT_EQ(b.PixelFormat(), pf8bit);
  EXPECT_EQ(b.Image().colorCount(), 256);
}

TEST(Bitmap, CopiesAreIndependent) {
  TBitmap a(2, 2);
  a.Fill(0);
  TBitmap c(a);
  c.ScanLine(0)[0] = 7;
  EXPECT_EQ(a.ScanLine(0)[0], 0);
  int fired = 0;
  c.OnChange = [&] { ++fired; };
  c.Changed();
  EXPECT_EQ(fired, 1);
}
