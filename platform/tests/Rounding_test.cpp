#include "platform/Exception.h"
#include "platform/Rounding.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(Rounding, HalvesGoToEven) {
  struct { double in; int out; } cases[] = {
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {101.5, 102}};
  for (auto c : cases) EXPECT_EQ(Round(c.in), c.out) << c.in;
}

TEST(Rounding, TruncCeilFloorTowardsTheirSides) {
  EXPECT_EQ(Trunc(-2.7), -2);
  EXPECT_EQ(Trunc(2.7), 2);
  EXPECT_EQ(Ceil(-2.7), -2);
  EXPECT_EQ(Ceil(2.1), 3);
  EXPECT_EQ(Floor(-2.1), -3);
  EXPECT_EQ(Floor(2.9), 2);
}

TEST(Rounding, MulDivRoundsHalfAwayAndReportsFailure) {
  EXPECT_EQ(MulDiv(10, 3, 4), 8);    // 7.5 -> 8
  EXPECT_EQ(MulDiv(-10, 3, 4), -8);  // -7.5 -> -8
  EXPECT_EQ(MulDiv(7, 1, 2), 4);
  EXPECT_EQ(MulDiv(100000, 100000, 100), 100000000);  // 64-bit intermediate
  EXPECT_EQ(MulDiv(1, 2, 0), -1);
  EXPECT_EQ(MulDiv(0x7FFFFFFF, 4, 1), -1);
}

TEST(Assert, ThrowsWithItsTextAlsoInReleaseBuilds) {
  EXPECT_NO_THROW(Assert(true, "never"));
  try {
    Assert(false, "HashList must have traits");
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), "HashList must have traits");
  }
}
