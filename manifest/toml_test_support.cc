/*
 * Turns parsed TOML values into one-line text so tests can compare results and error messages as
 * plain strings. describe recurses through a value, using entries for tables and elements for
 * arrays, prefixing inline tables with `inline` and arrays of tables with `tables`, and quoting
 * keys that are not bare. outcome parses a whole document and returns either its error or its
 * description; value_outcome parses the text as the value of a key `v` and describes only that
 * value. expect_values and expect_documents check a list of cases, each traced by its input.
 */
#include "manifest/toml_test_support.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

#include "base/text.h"

namespace zarn::manifest::toml::testing {
namespace {

// A key is written unquoted only if it is non-empty and every byte is an ASCII letter, digit, `_`
// or `-`: `k7` stays bare, while `tater.man` and the empty key are quoted.
bool is_bare(std::string_view key) {
  if (key.empty()) return false;
  for (const char c : key) {
    const bool bare = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    if (!bare) return false;
  }
  return true;
}

std::string float_text(double value) {
  // NaN and the infinities get fixed spellings, and the sign of NaN is kept; finite values use
  // to_chars' shortest round-trip form, so 1.5 becomes `float(1.5)`.
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string_view datetime_name(DateTimeKind kind) {
  switch (kind) {
    case DateTimeKind::OffsetDateTime:
      return "offset";
    case DateTimeKind::LocalDateTime:
      return "local-datetime";
    case DateTimeKind::LocalDate:
      return "local-date";
    case DateTimeKind::LocalTime:
      return "local-time";
  }
  // Reached only for a kind outside the four named ones.
  return "?";
}

void entries(std::string& out, const Value& table) {
  out += '{';
  for (std::size_t i = 0; i < table.entries().size(); ++i) {
    if (i > 0) out += ", ";
    const std::string key = table.entries()[i].key.str();
    out += is_bare(key) ? key : base::quoted(key);
    out += ": ";
    out += describe(table.entries()[i].value);
  }
  out += '}';
}

void elements(std::string& out, const Value& array) {
  for (std::size_t i = 0; i < array.elements().size(); ++i) {
    if (i > 0) out += ", ";
    out += describe(array.elements()[i]);
  }
}

}  // namespace

std::string describe(const Value& value) {
  std::string out;
  switch (value.kind()) {
    case Kind::String:
      return base::quoted(value.text());
    case Kind::Integer:
      return std::to_string(value.integer());
    case Kind::Float:
      return "float(" + float_text(value.floating()) + ")";
    case Kind::Boolean:
      return value.boolean() ? "true" : "false";
    case Kind::DateTime:
      return std::string(datetime_name(value.datetime_kind())) + "(" + value.text().str() + ")";
    case Kind::Array:
      out += '[';
      elements(out, value);
      out += ']';
      return out;
    case Kind::ArrayOfTables:
      out += "tables[";
      elements(out, value);
      out += ']';
      return out;
    case Kind::Table:
      entries(out, value);
      return out;
    case Kind::InlineTable:
      out += "inline";
      entries(out, value);
      return out;
  }
  return out;
}

std::string outcome(std::string_view document) {
  auto value = parse(document);
  if (!value) return value.error();
  return describe(value.value());
}

std::string value_outcome(std::string_view text) {
  auto value = parse("v = " + std::string(text));
  if (!value) return value.error();
  // Value text containing a newline and another pair, such as `1\nw = 2`, gives a second entry;
  // the whole document is shown then instead of just the first value.
  if (value->entries().size() != 1) return "not one entry: " + describe(value.value());
  return describe(value->entries()[0].value);
}

void expect_values(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml);
    EXPECT_EQ(c.expected, value_outcome(c.toml));
  }
}

void expect_documents(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml);
    EXPECT_EQ(c.expected, outcome(c.toml));
  }
}

}  // namespace zarn::manifest::toml::testing
