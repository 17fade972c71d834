/*
 * Checks three number helpers: formatting with fixed decimals, rounding to a 32-bit integer, and
 * the seeded random source. The formatting and rounding tests pass tables of values through direct
 * calls, and one of them compares RoundToInt with std::nearbyint on values partly drawn from
 * RandomSource. The last two tests check the inclusive range of that source and that equal seeds
 * give equal sequences.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Random.h"

namespace brakovel {
namespace {

TEST(FormatFixed, RoundsToTheGivenDecimals) {
  struct Case {
    float value;
    int decimals;
    const char* expected;
  };
  // -3.25 and 7.5 are exact in binary, so both are real ties and go to the even digit: -3.2 rather
  // than -3.3, and 8.
  const Case cases[] = {{1.073F, 2, "1.07"}, {0.0F, 1, "0.0"}, {2.0F, 1, "2.0"},
                        {118.0F, 1, "118.0"}, {-3.25F, 1, "-3.2"}, {7.5F, 0, "8"}};
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.decimals), c.expected) << c.value;
  }
}

TEST(RoundToInt, HalvesToEvenAndSaturates) {
  struct Case {
    double value;
    std::int32_t expected;
  };
  const Case cases[] = {{2.5, 2},
                        {3.5, 4},
                        {10.5, 10},
                        {11.5, 12},
                        {-2.5, -2},
                        {700.5, 700},
                        {700.51, 701},
                        {1e12, INT_MAX},
                        {-1e12, INT_MIN},
                        {std::numeric_limits<double>::infinity(), INT_MAX},
                        {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(RoundToInt(c.value), c.expected) << c.value;
  }
}

// The rounding without nearbyint, against nearbyint itself: around every
// half, near the int32 limits, and on random values of every magnitude.
TEST(RoundToInt, MatchesNearbyintEverywhere) {
  // NaN and values out of range are settled before the cast, which would be undefined for them.
  // 2147483647.5 becomes 2147483648.0 first and is then held at INT_MAX.
  const auto expected = [](double value) -> std::int32_t {
    if (std::isnan(value)) {
      return 0;
    }
    const double rounded = std::nearbyint(value);
    if (rounded <= static_cast<double>(INT_MIN)) {
      return INT_MIN;
    }
    return rounded >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<std::int32_t>(rounded);
  };
  // 0.49999999999999994 is the largest double below one half; adding 0.5 to it gives 1.0, so
  // rounding by floor(x + 0.5) would return 1 instead of 0.
  std::vector<double> values = {0.0,
                                -0.0,
                                0.49999999999999994,
                                -0.5,
                                1.5,
                                2147483646.5,
                                2147483647.0,
                                2147483647.49,
                                2147483647.5,
                                2147483648.0,
                                -2147483648.0,
                                -2147483648.49,
                                -2147483648.5,
                                -2147483649.0,
                                4503599627370495.5,
                                1e300,
                                -1e300,
                                std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::infinity()};
  for (int k = -2000; k <= 2000; ++k) {
    values.push_back(k * 0.5);
    // The doubles next to a tie are no ties: 2.5 goes to 2, but the next double above it goes to
    // 3.
    values.push_back(std::nextafter(k * 0.5, 1e9));
    values.push_back(std::nextafter(k * 0.5, -1e9));
  }
  RandomSource random(5);
  for (int k = 0; k < 20000; ++k) {
    // The exponent runs from -20 to 60 and the factor below from -1 to 1, so values range from
    // tiny fractions to far beyond int32.
    const double scale = std::ldexp(1.0, random.RandomUpTo(80) - 20);
    values.push_back((random.RandomUpTo(2000000) - 1000000) * 1e-6 * scale);
  }
  for (const double value : values) {
    ASSERT_EQ(RoundToInt(value), expected(value)) << value;
  }
}

TEST(RandomUpTo, StaysInRangeAndReachesBothEnds) {
  RandomSource random(42);
  for (const int n : {0, 1, 16, 1000}) {
    std::vector<int> seen(static_cast<std::size_t>(n) + 1, 0);
    for (int draw = 0; draw < 200 * (n + 1); ++draw) {
      const int value = random.RandomUpTo(n);
      // ASSERT, not EXPECT: a value out of range must end the test before it indexes seen.
      ASSERT_GE(value, 0);
      ASSERT_LE(value, n);
      ++seen[static_cast<std::size_t>(value)];
    }
    EXPECT_GT(seen.front(), 0) << n;
    EXPECT_GT(seen.back(), 0) << n;
  }
  EXPECT_EQ(random.RandomUpTo(-5), 0);
}

TEST(RandomUpTo, SameSeedSameSequence) {
  RandomSource first(9);
  RandomSource second(9);
  RandomSource other(10);
  bool differs = false;
  for (int draw = 0; draw < 50; ++draw) {
    const int value = first.RandomUpTo(1000);
    EXPECT_EQ(value, second.RandomUpTo(1000));
    // Once a difference is found, || stops drawing from other; one difference is enough.
    differs = differs || value != other.RandomUpTo(1000);
  }
  EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace brakovel
