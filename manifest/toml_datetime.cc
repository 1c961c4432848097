/*
 * Scans TOML date-times by hand, checking each field's digits and range. scan_datetime picks a
 * local time when the text starts with two digits and `:`, otherwise requires a four-digit year
 * and `-`. It records in a DateTimeScan either the kind and how many characters matched, or the
 * faulty part and the expected form. partial_time and time_offset advance a shared position `at`
 * past what they read. parse_datetime demands that the scan covers the whole text and turns a
 * failure into one line.
 */
#include "manifest/toml_datetime.h"

#include <string>

#include "manifest/toml.h"
#include "manifest/toml_scan.h"

namespace zarn::manifest::toml {
namespace {

// Reads `count` digits at `at`; -1 when they are not all there.
int digits(std::string_view text, std::size_t at, std::size_t count) {
  // Checking the end first means a short field fails instead of reading out of range: "2024-1"
  // with at 5 and count 2 gives 7 > 6, so -1.
  if (at + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!is_digit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool char_at(std::string_view text, std::size_t at, char c) {
  return at < text.size() && text[at] == c;
}

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool is_leap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Message text for the range days_in_month allows, so the two must stay in step; year 2023, month
// 2 gives `01` to `28`.
std::string_view day_range(int year, int month) {
  if (month == 2) return is_leap(year) ? "`01` to `29`" : "`01` to `28`";
  if (month == 4 || month == 6 || month == 9 || month == 11) return "`01` to `30`";
  return "`01` to `31`";
}

int days_in_month(int year, int month) {
  if (month == 2) return is_leap(year) ? 29 : 28;
  if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
  return 31;
}

// A failed scan naming the faulty part; an empty `expected` makes parse_datetime report plain
// "invalid datetime".
DateTimeScan failure(std::string_view part, std::string_view expected) {
  DateTimeScan scan;
  scan.part = part;
  scan.expected = expected;
  return scan;
}

// partial-time = time-hour ":" time-minute ":" time-second [ "." 1*DIGIT ]; on success `at`
// stands after it.
DateTimeScan partial_time(std::string_view text, std::size_t& at) {
  const int hour = digits(text, at, 2);
  if (hour < 0 || hour > 23) return failure("hour", "`00` to `23`");
  if (!char_at(text, at + 2, ':')) return failure("time", "`:`");
  const int minute = digits(text, at + 3, 2);
  if (minute < 0 || minute > 59) return failure("minute", "`00` to `59`");
  if (!char_at(text, at + 5, ':')) return failure("time", "`:`");
  // 60 is a leap second, which the grammar admits on any day.
  const int second = digits(text, at + 6, 2);
  if (second < 0 || second > 60) return failure("second", "`00` to `60`");
  at += 8;
  // A fraction needs at least one digit but takes any number of them, as in "00:32:00.999999".
  if (char_at(text, at, '.')) {
    ++at;
    if (at >= text.size() || !is_digit(text[at])) return failure("fractional seconds", "digit");
    while (at < text.size() && is_digit(text[at]))
      ++at;
  }
  DateTimeScan scan;
  scan.ok = true;
  return scan;
}

// time-offset = "Z" / time-numoffset; on success `at` stands after it.
DateTimeScan time_offset(std::string_view text, std::size_t& at) {
  DateTimeScan scan;
  scan.ok = true;
  // Lowercase `z` is accepted as well as `Z`.
  if (char_at(text, at, 'Z') || char_at(text, at, 'z')) {
    ++at;
    return scan;
  }
  // The sign at `at` is not checked here; the caller enters only after seeing `+` or `-`. For
  // "+05:30", the hour is at at+1, `:` at at+3, the minute at at+4, and `at` ends 6 further.
  const int hour = digits(text, at + 1, 2);
  if (hour < 0 || hour > 23) return failure("time offset", "`00` to `23`");
  if (!char_at(text, at + 3, ':')) return failure("time offset", "`:`");
  const int minute = digits(text, at + 4, 2);
  if (minute < 0 || minute > 59) return failure("time offset", "`00` to `59`");
  at += 6;
  return scan;
}

}  // namespace

bool looks_like_datetime(std::string_view text) {
  return (digits(text, 0, 4) >= 0 && char_at(text, 4, '-')) ||
         (digits(text, 0, 2) >= 0 && char_at(text, 2, ':'));
}

DateTimeScan scan_datetime(std::string_view text) {
  std::size_t at = 0;
  // local-time alone
  if (digits(text, 0, 2) >= 0 && char_at(text, 2, ':')) {
    DateTimeScan time = partial_time(text, at);
    if (!time.ok) return time;
    time.kind = DateTimeKind::LocalTime;
    time.length = at;
    return time;
  }
  // full-date = date-fullyear "-" date-month "-" date-mday
  const int year = digits(text, 0, 4);
  // The empty `expected` makes this the generic "invalid datetime" failure.
  if (year < 0 || !char_at(text, 4, '-')) return failure("datetime", "");
  const int month = digits(text, 5, 2);
  if (month < 1 || month > 12) return failure("month", "`01` to `12`");
  if (!char_at(text, 7, '-')) return failure("date", "`-`");
  const int day = digits(text, 8, 2);
  // With the year known, "2023-02-29" fails with `01` to `28`, while "2024-02-29" passes.
  if (day < 1 || day > days_in_month(year, month)) return failure("day", day_range(year, month));
  at = 10;
  // The date alone, unless `T` or a blank and a digit bring a time.
  const bool time_follows =
      char_at(text, at, 'T') || char_at(text, at, 't') ||
      (char_at(text, at, ' ') && at + 1 < text.size() && is_digit(text[at + 1]));
  // A blank before a non-digit ends the date, so "1979-05-27 # x" reads as a local date of length
  // 10.
  if (!time_follows) {
    DateTimeScan date;
    date.ok = true;
    date.kind = DateTimeKind::LocalDate;
    date.length = at;
    return date;
  }
  // Steps over the `T`, `t` or blank separator.
  ++at;
  DateTimeScan time = partial_time(text, at);
  if (!time.ok) return time;
  if (char_at(text, at, 'Z') || char_at(text, at, 'z') || char_at(text, at, '+') ||
      char_at(text, at, '-')) {
    DateTimeScan offset = time_offset(text, at);
    if (!offset.ok) return offset;
    time.kind = DateTimeKind::OffsetDateTime;
  } else {
    time.kind = DateTimeKind::LocalDateTime;
  }
  // The length lets a caller continue after the date-time; parse_datetime refuses anything left
  // over.
  time.length = at;
  return time;
}

Result<Value> parse_datetime(std::string_view text) {
  const DateTimeScan scan = scan_datetime(text);
  // "1979-05-27x" scans as a local date of length 10 against a size of 11, so it fails as "invalid
  // datetime".
  if (!scan.ok || scan.length != text.size()) {
    if (!scan.ok && !scan.expected.empty()) {
      return fail("invalid " + std::string(scan.part) + ", expected " + std::string(scan.expected));
    }
    return fail("invalid datetime");
  }
  return Value::from_datetime(scan.kind, Text(text));
}

}  // namespace zarn::manifest::toml
