// The tool's JSON layer: reading a text that must hold one JSON array of generic values, looking
// up members by key, and writing values back as compact JSON text.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zarn::platform {

/// A generic JSON value. An object read by parse_json_array holds its members in one vector,
/// sorted by key (bytewise) with the last value of a repeated key: one allocation per object,
/// and lookups by binary search.
using JsonValue = nlohmann::ordered_json;

/// Nesting deeper than this many arrays and objects is refused ("recursion limit exceeded").
inline constexpr int kJsonMaxDepth = 127;

/// Reads a text that holds one JSON array (white space around it allowed) into an array value.
/// On failure the text is "{problem} at line {L} column {C}", the position being where reading
/// stopped (lines from 1; the column counts the bytes read on that line, 0 before its first).
Result<JsonValue> parse_json_array(std::string_view text);

/// The member `key` of an object; nullptr when the value is no object or has no such member.
const JsonValue* json_member(const JsonValue& value, std::string_view key);

/// The member `key` when it is a string; nullptr otherwise.
const std::string* json_string_member(const JsonValue& value, std::string_view key);

/// The value as compact JSON text: no blanks, object members in key order (bytewise),
/// floating-point numbers in their shortest form that reads back to the same value.
std::string json_compact(const JsonValue& value);

}  // namespace zarn::platform
