#include "platform/Exception.h"
#include "platform/Rounding.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;

TEST(Rounding, HalvesGoToEven) {
  struct { double in; int out; } cases[] = {
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {101.5, 102}};
  for (auto c : cases) EXPECT_EQ(Round(c.in), c.out) << c.in;
  // RoundSmall agrees wherever it may be used.
  for (auto c : cases) {
    if (c.in >= 0) {
      EXPECT_EQ(RoundSmall(c.in), c.out) << c.in;
    }
  }
  for (double x : {0.0, 254.5, 255.0, 0.49999999999999994, 1e9 + 0.5}) EXPECT_EQ(RoundSmall(x), Round(x)) << x;
}

TEST(Rounding, TruncCeilFloorTowardsTheirSides) {
  EXPECT_EQ(Trunc(-2.7), -2);
  EXPECT_EQ(Trunc(2.7), 2);
  EXPECT_EQ(Ceil(-2.7), -2);
  EXPECT_EQ(Ceil(2.1), 3);
  EXPECT_EQ(Floor(-2.1), -3);
  EXPECT_EQ(Floor(2.9), 2);
}

// Values from files may be anything a double can hold; every helper must give a defined
// answer: the nearest end of the range, and 0 for NaN.
TEST(Rounding, HostileValuesSaturateAndNanGivesZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const int max = std::numeric_limits<int>::max(), min = std::numeric_limits<int>::min();
  struct Case {
    const char* name;
    double in;
    int round, trunc, ceil, floor;
  } cases[] = {
      {"quiet NaN", nan, 0, 0, 0, 0},
      {"negative NaN", -nan, 0, 0, 0, 0},
      {"plus infinity", inf, max, max, max, max},
      {"minus infinity", -inf, min, min, min, min},
      {"huge aspect quotient", 7.7e32, max, max, max, max},
      {"huge negative", -1e300, min, min, min, min},
      {"just above int", 2147483648.0, max, max, max, max},
      {"top of int", 2147483647.0, max, max, max, max},
      {"half above top rounds to even beyond", 2147483647.5, max, max, max, max},
      {"fraction below top", 2147483646.6, max, max - 1, max, max - 1},
      {"bottom of int", -2147483648.0, min, min, min, min},
      {"just below bottom", -2147483649.0, min, min, min, min},
      {"fraction above bottom", -2147483647.5, min, min + 1, min + 1, min},
      {"denormal", 4.9e-324, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Round(c.in), c.round);
    EXPECT_EQ(Trunc(c.in), c.trunc);
    EXPECT_EQ(Ceil(c.in), c.ceil);
    EXPECT_EQ(Floor(c.in), c.floor);
  }
}

TEST(Rounding, Round64SaturatesAtItsOwnRange) {
  const int64_t max = std::numeric_limits<int64_t>::max(), min = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(Round64(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(Round64(std::numeric_limits<double>::infinity()), max);
  EXPECT_EQ(Round64(-std::numeric_limits<double>::infinity()), min);
  EXPECT_EQ(Round64(9.3e18), max);
  EXPECT_EQ(Round64(-9.3e18), min);
  EXPECT_EQ(Round64(-9223372036854775808.0), min);
  EXPECT_EQ(Round64(4294967296.5), 4294967296);  // halves to even beyond 32 bits too
  EXPECT_EQ(Round64(-3e9), -3000000000);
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
