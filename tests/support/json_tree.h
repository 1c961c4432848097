// A generic JSON value tree, the reference the tests and fuzz targets check the tool's JSON
// readers and writer against: values read by the tool's scanner, looked up by key, and written
// back as compact JSON text.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"
#include "tool/platform/json_scanner.h"

namespace zarn::testing {

/// A generic JSON value. An object read here holds its members in one vector, sorted by key
/// (bytewise) with the last value of a repeated key.
using JsonValue = nlohmann::ordered_json;

/// Reads the value whose first event `first` the scanner just returned into `out`; false on
/// a syntax error. Recurses once per level: the scanner's depth limit bounds it.
bool read_json_value(platform::JsonScanner& scanner, platform::JsonEvent first, JsonValue& out);

/// Reads a text that holds one JSON array (white space around it allowed) into an array value.
/// Failures are those of platform::read_json_array.
Result<JsonValue> parse_json_array(std::string_view text);

/// The member `key` of an object; nullptr when the value is no object or has no such member.
const JsonValue* json_member(const JsonValue& value, std::string_view key);

/// The member `key` when it is a string; nullptr otherwise.
const std::string* json_string_member(const JsonValue& value, std::string_view key);

/// The value as compact JSON text, written from the tree: what platform::read_json_compact
/// writes of the same text.
std::string json_compact(const JsonValue& value);

}  // namespace zarn::testing
