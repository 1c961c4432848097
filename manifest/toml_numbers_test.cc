// The TOML reader on integers, floats and booleans.
#include <gtest/gtest.h>

#include "manifest/toml.h"
#include "tests/support/toml_test_support.h"

namespace zarn::manifest::toml {
namespace {

using testing::expect_values;

constexpr std::string_view kNoValue =
    "invalid value\nexpected string, number, boolean, datetime, array, inline table";

TEST(TomlIntegers, ReadsDecimalIntegers) {
  // "Positive numbers may be prefixed with a plus sign. Negative numbers are prefixed with a
  // minus sign."
  expect_values({
      {"+99", "99"},
      {"42", "42"},
      {"0", "0"},
      {"-17", "-17"},
      {"+0", "0"},
      {"-0", "0"},
  });
  // "For large numbers, you may use underscores between digits to enhance readability. Each
  // underscore must be surrounded by at least one digit on each side."
  expect_values({
      {"1_000", "1000"},
      {"5_349_221", "5349221"},
      {"1__000", "invalid integer\nexpected digit"},
      {"1_", "invalid integer\nexpected digit"},
      {"_1", kNoValue},
      {"-_1", kNoValue},
  });
  // "Leading zeros are not allowed."
  expect_values({
      {"01", "invalid integer\nleading zeros are not allowed"},
      {"-01", "invalid integer\nleading zeros are not allowed"},
      {"0_1", "invalid integer\nleading zeros are not allowed"},
  });
  // "Arbitrary 64-bit signed integers (from -2^63 to 2^63-1) should be accepted and handled
  // losslessly. If an integer cannot be represented losslessly, an error must be thrown."
  expect_values({
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"9223372036854775808", "value is out of range"},
      {"-9223372036854775809", "value is out of range"},
      {"99999999999999999999999", "value is out of range"},
  });
  // Anything else in a number is refused.
  expect_values({
      {"1a", "invalid integer\nexpected digit"},
      {"+", kNoValue},
      {"1 2", "invalid key/value pair\nexpected newline, `#`"},
  });
}

TEST(TomlIntegers, ReadsPrefixedIntegers) {
  // "Non-negative integer values may also be expressed in hexadecimal, octal, or binary. In
  // these formats, leading + is not allowed and leading zeros are allowed (following the
  // prefix). Hex values are case-insensitive. Underscores are allowed between digits."
  expect_values({
      {"0xDEADbeef", "3735928559"},
      {"0xdead_beef", "3735928559"},
      {"0x00ff", "255"},
      {"0o755", "493"},
      {"0o0_7", "7"},
      {"0b1101", "13"},
      {"0x7FFFFFFFFFFFFFFF", "9223372036854775807"},
      {"0x8000000000000000", "value is out of range"},
      {"0o1000000000000000000000", "value is out of range"},
      {"+0x1", "invalid integer\na sign is not allowed with a base prefix"},
      {"-0b1", "invalid integer\na sign is not allowed with a base prefix"},
      {"0x", "invalid integer\nexpected hexadecimal digit"},
      {"0xG1", "invalid integer\nexpected hexadecimal digit"},
      {"0x_1", "invalid integer\nexpected hexadecimal digit"},
      {"0o8", "invalid integer\nexpected octal digit"},
      {"0b12", "invalid integer\nexpected binary digit"},
      {"0X1", "invalid integer\nexpected digit"},
  });
}

TEST(TomlFloats, ReadsFloats) {
  // "A float consists of an integer part (which follows the same rules as decimal integer
  // values) followed by a fractional part and/or an exponent part."
  expect_values({
      {"+1.0", "float(1)"},
      {"3.1415", "float(3.1415)"},
      {"-0.01", "float(-0.01)"},
      {"5e+22", "float(5e+22)"},
      {"1e06", "float(1e+06)"},
      {"-2E-2", "float(-0.02)"},
      {"6.626e-34", "float(6.626e-34)"},
      {"224_617.445_991_228", "float(224617.445991228)"},
      {"1e1_0", "float(1e+10)"},
      {"-0.0", "float(-0)"},
      {"01.5", "invalid float\nleading zeros are not allowed"},
  });
  // "A fractional part is a decimal point followed by one or more digits." "Similar to integers,
  // you may use underscores to enhance readability. Each underscore must be surrounded by at
  // least one digit."
  expect_values({
      {".7", kNoValue},
      {"7.", "invalid float\nexpected digit"},
      {"3.e+20", "invalid float\nexpected digit"},
      {"1e", "invalid float\nexpected digit"},
      {"1e+", "invalid float\nexpected digit"},
      {"1._5", "invalid float\nexpected digit"},
      {"1.5_", "invalid float\nexpected digit"},
      {"1e_5", "invalid float\nexpected digit"},
      {"1.2.3", "invalid float\nexpected digit"},
  });
  // Floats are IEEE 754 binary64 values, rounded to nearest; a value too large for it, or so
  // small that it would become zero, is refused.
  expect_values({
      {"0.1", "float(0.1)"},
      {"0.30000000000000004", "float(0.30000000000000004)"},
      {"9007199254740993.0", "float(9007199254740992)"},
      {"1.7976931348623157e308", "float(1.7976931348623157e+308)"},
      {"4.9e-324", "float(5e-324)"},
      {"1e400", "value is out of range"},
      {"-1e400", "value is out of range"},
      {"1e-400", "value is out of range"},
  });
  // "Special float values can also be expressed. They are always lowercase."
  expect_values({
      {"inf", "float(inf)"},
      {"+inf", "float(inf)"},
      {"-inf", "float(-inf)"},
      {"nan", "float(nan)"},
      {"+nan", "float(nan)"},
      {"-nan", "float(-nan)"},
      {"Inf", kNoValue},
      {"infinity", kNoValue},
      {"NaN", kNoValue},
  });
}

TEST(TomlBooleans, ReadsTrueAndFalse) {
  // "Booleans are just the tokens you're used to. Always lowercase."
  expect_values({
      {"true", "true"},
      {"false", "false"},
      {"True", kNoValue},
      {"tru", "invalid boolean\nexpected `true`"},
      {"fals", "invalid boolean\nexpected `false`"},
      {"falsey", "invalid key/value pair\nexpected newline, `#`"},
  });
}

}  // namespace
}  // namespace zarn::manifest::toml
