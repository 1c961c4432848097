// The tool's JSON layer: reading a text that must hold one JSON array, element by element or
// into generic values, looking up members by key, and writing values back as compact JSON text.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"
#include "tool/platform/json_scanner.h"

namespace zarn::platform {

/// A generic JSON value. An object read by parse_json_array holds its members in one vector,
/// sorted by key (bytewise) with the last value of a repeated key: one allocation per object,
/// and lookups by binary search.
using JsonValue = nlohmann::ordered_json;

/// Nesting deeper than this many arrays and objects is refused ("recursion limit exceeded").
inline constexpr int kJsonMaxDepth = 127;

/// Told the first event of each element; reads the element to its end with the scanner and
/// returns false only when the scanner reported an error.
using JsonElementReader = std::function<bool(JsonEvent first)>;

/// Reads `text` with `scanner` (made with kJsonMaxDepth) as one JSON array, white space around
/// it allowed, handing each element to `element` in order. On failure the text is the
/// scanner's message "{problem} at line {L} column {C}"; a document that is no array is named
/// by its kind ("invalid type: map, expected a sequence").
Status read_json_array(JsonScanner& scanner, std::string_view text,
                       const JsonElementReader& element);

/// Reads the value whose first event `first` the scanner just returned into `out`; false on
/// a syntax error. Recurses once per level: the scanner's depth limit bounds it.
bool read_json_value(JsonScanner& scanner, JsonEvent first, JsonValue& out);

/// Reads the value whose first event `first` the scanner just returned and appends it to `out`
/// as json_compact writes it; false on a syntax error.
bool read_json_compact(JsonScanner& scanner, JsonEvent first, std::string& out);

/// Reads a text that holds one JSON array (white space around it allowed) into an array value.
/// Failures are those of read_json_array.
Result<JsonValue> parse_json_array(std::string_view text);

/// The member `key` of an object; nullptr when the value is no object or has no such member.
const JsonValue* json_member(const JsonValue& value, std::string_view key);

/// The member `key` when it is a string; nullptr otherwise.
const std::string* json_string_member(const JsonValue& value, std::string_view key);

/// The value as compact JSON text: no blanks, object members in key order (bytewise),
/// floating-point numbers in their shortest form that reads back to the same value.
std::string json_compact(const JsonValue& value);

}  // namespace zarn::platform
