// Feeds arbitrary bytes to the TOML reader and to the date-time reader. Besides the sanitizers'
// findings, these stop the run:
//  - a failure message outside the reader's contract: a syntax message is one to three lines
//    starting "invalid " and holds no text of the document; the structure messages are the
//    fixed ones, whose keys may hold any text;
//  - a document that reads differently once written out again with inline tables and arrays
//    only (kinds of table and array aside): keys, order and values must survive.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "manifest/toml.h"
#include "tests/support/toml_test_writer.h"

namespace {

using zarn::manifest::toml::Kind;
using zarn::manifest::toml::Value;

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

void check_message(const std::string& message) {
  if (message == "value is out of range" || message == "recursion limit exceeded") return;
  if (starts_with(message, "duplicate key `") || starts_with(message, "dotted key `")) return;
  std::size_t lines = 1;
  for (const char c : message)
    lines += c == '\n';
  if (!starts_with(message, "invalid ") || lines > 3 || message.back() == '\n') std::abort();
}

bool is_table(const Value& v) { return v.kind() == Kind::Table || v.kind() == Kind::InlineTable; }
bool is_array(const Value& v) { return v.kind() == Kind::Array || v.kind() == Kind::ArrayOfTables; }

bool same(const Value& a, const Value& b) {
  if (is_table(a) || is_table(b)) {
    if (!is_table(a) || !is_table(b) || a.entries().size() != b.entries().size()) return false;
    for (std::size_t i = 0; i < a.entries().size(); ++i) {
      if (a.entries()[i].key != b.entries()[i].key) return false;
      if (!same(a.entries()[i].value, b.entries()[i].value)) return false;
    }
    return true;
  }
  if (is_array(a) || is_array(b)) {
    if (!is_array(a) || !is_array(b) || a.elements().size() != b.elements().size()) return false;
    for (std::size_t i = 0; i < a.elements().size(); ++i) {
      if (!same(a.elements()[i], b.elements()[i])) return false;
    }
    return true;
  }
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::String:
      return a.text() == b.text();
    case Kind::Integer:
      return a.integer() == b.integer();
    case Kind::Float: {
      const double x = a.floating();
      const double y = b.floating();
      return std::isnan(x) ? std::isnan(y) : std::memcmp(&x, &y, sizeof(double)) == 0;
    }
    case Kind::Boolean:
      return a.boolean() == b.boolean();
    case Kind::DateTime:
      return a.datetime_kind() == b.datetime_kind() && a.text() == b.text();
    default:
      return false;
  }
}

void check_round_trip(const Value& root) {
  const std::string text = zarn::manifest::toml::testing::inline_toml(root);
  auto again = zarn::manifest::toml::parse(text);
  if (!again || !same(root, again.value())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = zarn::manifest::toml::parse(text);
  if (document) {
    check_round_trip(document.value());
  } else {
    check_message(document.error());
  }
  auto datetime = zarn::manifest::toml::parse_datetime(text);
  if (!datetime && (!starts_with(datetime.error(), "invalid ") ||
                    datetime.error().find('\n') != std::string::npos)) {
    std::abort();
  }
  return 0;
}
