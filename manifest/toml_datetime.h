// The date-time syntax of TOML: reads one offset or local date-time, local date or local time
// and checks every field (month and day ranges with leap years, hours, minutes, seconds).
// Shared by the document reader and parse_datetime.
#pragma once

#include <cstddef>
#include <string_view>

#include "manifest/toml_value.h"

namespace zarn::manifest::toml {

/// The outcome of reading a date-time: on success its kind and how many bytes it took; on
/// failure the part that is wrong ("datetime", "month", "time offset", ...) and, when known,
/// what would have been accepted there.
struct DateTimeScan {
  bool ok = false;
  DateTimeKind kind = DateTimeKind::OffsetDateTime;
  std::size_t length = 0;
  std::string_view part;
  std::string_view expected;
};

/// Reads the date-time at the start of `text` and stops right after it; what follows is the
/// caller's concern. A date followed by one blank and a digit reads on as a date-time.
DateTimeScan scan_datetime(std::string_view text);

/// True when `text` starts like a date-time: four digits and `-`, or two digits and `:`.
bool looks_like_datetime(std::string_view text);

}  // namespace zarn::manifest::toml
