// Parsed TOML values written out as text, for the reader's tests, the conformance decoder
// (tests/toml_decode.cc) and the fuzz target: one walk of tables and arrays, with each form
// choosing its brackets, separators, keys and scalars. Free of GoogleTest, so the fuzz build
// links it too.
#pragma once

#include <string>

#include "manifest/toml.h"

namespace zarn::manifest::toml::testing {

/// A value on one line: tables {k: v}, inline tables inline{k: v}, arrays [v], arrays of tables
/// tables[{..}, {..}], strings quoted, floats float(x), date-times kind(text). Keys are shown bare
/// when they are bare keys, else quoted.
std::string describe(const Value& value);

/// A value without blanks and without telling kinds of table or array apart: {k=v,k=[v,v]},
/// keys as read, strings quoted, floats as messages show them, date-times datetime(text).
std::string compact(const Value& value);

/// A value in the tagged JSON form of the TOML conformance suite: tables as objects, arrays as
/// arrays, each scalar as {"type":..,"value":..} with its value as text.
std::string tagged_json(const Value& value);

/// A document (the root table) written again as TOML that reads back to the same keys, order
/// and values: one `"key"=value` line per root entry, every table inline, every array element
/// followed by a comma.
std::string inline_toml(const Value& root);

}  // namespace zarn::manifest::toml::testing
