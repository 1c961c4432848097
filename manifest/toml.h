// The TOML 1.0 reader: parses a document into a tree whose tables keep their entries in
// document order, and refuses every syntax or structure error with a bare message.
#pragma once

#include <string_view>

#include "base/result.h"
#include "manifest/toml_value.h"

namespace zarn::manifest::toml {

/// Parses a whole document (valid UTF-8 is checked here). The root is a Value of kind Table.
/// A failure is the bare message: syntax errors as up to three lines ("invalid {construct}",
/// "expected {alternatives}", the cause); structure errors as their own one-line messages.
/// A byte-order mark is not skipped: that is the caller's choice.
Result<Value> parse(std::string_view text);

/// Reads a whole text as one TOML date-time (offset or local date-time, local date, local time).
/// The Value has kind DateTime, its datetime_kind, and the text unchanged as its text. A failure
/// is one line: "invalid datetime" when the text does not have the shape of a date-time or holds
/// more after it, else "invalid {part}, expected {what}" naming the faulty part (month, day, hour,
/// minute, second, fractional seconds, time offset, date, time).
Result<Value> parse_datetime(std::string_view text);

}  // namespace zarn::manifest::toml
