// The TOML reader on date-times, and parse_datetime on a text alone.
#include <gtest/gtest.h>

#include "manifest/toml.h"
#include "tests/support/toml_test_support.h"

namespace zarn::manifest::toml {
namespace {

using testing::expect_values;

TEST(TomlDateTimes, KeepsKindAndText) {
  // "To unambiguously represent a specific instant in time, you may use an RFC 3339 formatted
  // date-time with offset." "you may replace the T delimiter between date and time with a space
  // character". The text is kept as written.
  expect_values({
      {"1979-05-27T07:32:00Z", "offset(1979-05-27T07:32:00Z)"},
      {"1979-05-27T00:32:00-07:00", "offset(1979-05-27T00:32:00-07:00)"},
      {"1979-05-27T00:32:00.999999+07:30", "offset(1979-05-27T00:32:00.999999+07:30)"},
      {"1979-05-27 07:32:00Z", "offset(1979-05-27 07:32:00Z)"},
      {"1979-05-27t07:32:00z", "offset(1979-05-27t07:32:00z)"},
  });
  // "If you omit the offset from an RFC 3339 formatted date-time, it will represent the given
  // date-time without any relation to an offset or timezone." Likewise a date alone, a time
  // alone.
  expect_values({
      {"1979-05-27T07:32:00", "local-datetime(1979-05-27T07:32:00)"},
      {"1979-05-27 00:32:00.999999", "local-datetime(1979-05-27 00:32:00.999999)"},
      {"1979-05-27", "local-date(1979-05-27)"},
      {"1979-05-27 # comment", "local-date(1979-05-27)"},
      {"07:32:00", "local-time(07:32:00)"},
      {"00:32:00.5", "local-time(00:32:00.5)"},
      {"[1979-05-27,07:32:00]", "[local-date(1979-05-27), local-time(07:32:00)]"},
  });
}

TEST(TomlDateTimes, ChecksEveryField) {
  // RFC 3339: month 01-12; day 01-28, 29, 30 or 31 by month and leap year; hour 00-23;
  // minute 00-59; second 00-60 (60 for a leap second); offset hour and minute likewise.
  expect_values({
      {"2000-02-29", "local-date(2000-02-29)"},
      {"2024-02-29", "local-date(2024-02-29)"},
      {"1900-02-29", "invalid day\nexpected `01` to `28`"},
      {"2023-02-29", "invalid day\nexpected `01` to `28`"},
      {"2023-04-31", "invalid day\nexpected `01` to `30`"},
      {"2023-01-00", "invalid day\nexpected `01` to `31`"},
      {"2023-01-1", "invalid day\nexpected `01` to `31`"},
      {"2023-13-01", "invalid month\nexpected `01` to `12`"},
      {"2023-00-01", "invalid month\nexpected `01` to `12`"},
      {"2023-1-01", "invalid month\nexpected `01` to `12`"},
      {"2023-01_01", "invalid date\nexpected `-`"},
      {"1979-05-27T24:00:00", "invalid hour\nexpected `00` to `23`"},
      {"1979-05-27T", "invalid hour\nexpected `00` to `23`"},
      {"1979-05-27T07:60:00", "invalid minute\nexpected `00` to `59`"},
      {"1979-05-27T07:32:61", "invalid second\nexpected `00` to `60`"},
      {"1979-05-27T07:32:60Z", "offset(1979-05-27T07:32:60Z)"},
      {"1979-05-27T07:32", "invalid time\nexpected `:`"},
      {"1979-05-27T07:32:00.", "invalid fractional seconds\nexpected digit"},
      {"1979-05-27T07:32:00+25:00", "invalid time offset\nexpected `00` to `23`"},
      {"1979-05-27T07:32:00+07:60", "invalid time offset\nexpected `00` to `59`"},
      {"1979-05-27T07:32:00+0700", "invalid time offset\nexpected `:`"},
      {"1979-05-27T07:32:00Zx", "invalid key/value pair\nexpected newline, `#`"},
      {"07:32", "invalid time\nexpected `:`"},
      {"07:32:00Z", "invalid key/value pair\nexpected newline, `#`"},
  });
}

TEST(ParseDatetime, ReadsOneWholeDateTime) {
  struct Case {
    std::string_view text;
    std::string_view outcome;
  };
  const Case cases[] = {
      {"1979-05-27T07:32:00Z", "offset(1979-05-27T07:32:00Z)"},
      {"1979-05-27 07:32:00", "local-datetime(1979-05-27 07:32:00)"},
      {"1979-05-27", "local-date(1979-05-27)"},
      {"07:32:00.25", "local-time(07:32:00.25)"},
      {"", "invalid datetime"},
      {"hello", "invalid datetime"},
      {"1979", "invalid datetime"},
      {"1979-05-27 ", "invalid datetime"},
      {"1979-05-27T07:32:00Zjunk", "invalid datetime"},
      {"1979-13-01", "invalid month, expected `01` to `12`"},
      {"1979-02-30", "invalid day, expected `01` to `28`"},
      {"1979-05-27T07:32", "invalid time, expected `:`"},
      {"1979-05-27T07:32:00.", "invalid fractional seconds, expected digit"},
      {"1979-05-27T07:32:00+7:00", "invalid time offset, expected `00` to `23`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto value = parse_datetime(c.text);
    EXPECT_EQ(c.outcome, value ? testing::describe(value.value()) : value.error());
  }
}

}  // namespace
}  // namespace zarn::manifest::toml
