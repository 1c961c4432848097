/*
 * Checks float_text's text against a table of values, and checks shortest_digits' digits, point
 * and sign on their own. The cases cover zero and negative zero, exact and rounded values, both
 * ends of the double range and the special values.
 */
#include "base/float_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace zarn::base {
namespace {

TEST(FloatText, WritesTheShortestRoundTripDigitsPositionally) {
  // 5e-324, the smallest subnormal, has point -323, so 323 zeros stand between the decimal point
  // and its one digit.
  const std::string tiny = "0." + std::string(323, '0') + "5";
  // The largest double has 17 digits and point 309, so 292 zeros follow them before ".0".
  const std::string huge = "17976931348623157" + std::string(292, '0') + ".0";
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    std::string text;
  };
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.5, "1.5"},
      {2.0, "2.0"},
      {100.0, "100.0"},
      {0.1, "0.1"},
      {-1.25e2, "-125.0"},
      {1e-7, "0.0000001"},
      {1e-5, "0.00001"},
      {123456.789, "123456.789"},
      {0.30000000000000004, "0.30000000000000004"},
      {1e16, "10000000000000000.0"},
      {1e20, "100000000000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"},  // rounded to the nearest double on reading
      {5e-324, tiny},
      {-5e-324, "-" + tiny},
      {1.7976931348623157e308, huge},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {std::nan(""), "NaN"},
      {-std::nan(""), "NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text, float_text(c.value));
  }
}

TEST(ShortestDigits, GivesTheDigitsAndWhereThePointStands) {
  struct Case {
    double value;
    std::string_view digits;
    int point;
    bool negative;
  };
  // A point of 0 means the digits start right after the decimal point, as for 0.30000000000000004.
  const Case cases[] = {
      {0.0, "0", 1, false},
      {-0.0, "0", 1, true},
      {1.5, "15", 1, false},
      {-125.0, "125", 3, true},
      {0.001, "1", -2, false},
      {1e16, "1", 17, false},
      {0.30000000000000004, "30000000000000004", 0, false},
      {5e-324, "5", -323, false},
      {1.7976931348623157e308, "17976931348623157", 309, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    const FloatDigits d = shortest_digits(c.value);
    EXPECT_EQ(c.digits, d.text());
    EXPECT_EQ(c.point, d.point);
    EXPECT_EQ(c.negative, d.negative);
  }
}

}  // namespace
}  // namespace zarn::base
