// The tool's JSON layer on the scanner: reading a text that must hold one JSON array, element by
// element, and writing values back as compact JSON text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "tool/platform/json_scanner.h"

namespace zarn::platform {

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

/// Reads the value whose first event `first` the scanner just returned and appends it to `out`
/// as compact JSON text: no blanks, each object's members in key order (bytewise, by the
/// decoded keys) with the last value of a repeated key, integers in decimal, floating-point
/// numbers as write_json_float writes them and strings as write_json_string does. False on a
/// syntax error; the scanner's depth limit bounds the nesting.
bool read_json_compact(JsonScanner& scanner, JsonEvent first, std::string& out);

/// Appends `text` as a JSON string: `"` and `\` escaped, \b \f \n \r \t by name and the other
/// control characters as \u00XX; every other byte as it is.
void write_json_string(std::string& out, std::string_view text);

/// Appends a floating-point number in its shortest form that reads back to the same value:
/// fixed notation for magnitudes from 1e-5 up to 1e16 (with ".0" for whole numbers), scientific
/// notation ("1e30", "1.5e-7") beyond, and "null" for NaN and the infinities.
void write_json_float(std::string& out, double value);

}  // namespace zarn::platform
