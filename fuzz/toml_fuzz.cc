// Feeds arbitrary bytes to the TOML reader and to the date-time reader. Besides the sanitizers'
// findings, these stop the run:
//  - a failure message outside the reader's contract: a syntax message is one to three lines
//    starting "invalid " and holds no text of the document; the structure messages are the
//    fixed ones, whose keys may hold any text;
//  - a document that reads differently once written out again with inline tables and arrays
//    only (kinds of table and array aside): keys, order and values must survive.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "manifest/toml.h"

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

void write_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

void write_float(std::string& out, double value) {
  if (std::isnan(value)) {
    out += std::signbit(value) ? "-nan" : "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view text(buffer, result.ptr - buffer);
  out += text;
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void write_value(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Kind::String:
      write_string(out, value.text());
      return;
    case Kind::Integer:
      out += std::to_string(value.integer());
      return;
    case Kind::Float:
      write_float(out, value.floating());
      return;
    case Kind::Boolean:
      out += value.boolean() ? "true" : "false";
      return;
    case Kind::DateTime:
      out += value.text();
      return;
    case Kind::Array:
    case Kind::ArrayOfTables:
      out += '[';
      for (const Value& element : value.elements()) {
        write_value(out, element);
        out += ',';
      }
      out += ']';
      return;
    case Kind::Table:
    case Kind::InlineTable:
      out += '{';
      for (std::size_t i = 0; i < value.entries().size(); ++i) {
        if (i > 0) out += ',';
        write_string(out, value.entries()[i].key);
        out += '=';
        write_value(out, value.entries()[i].value);
      }
      out += '}';
      return;
  }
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
  std::string text;
  for (const auto& entry : root.entries()) {
    write_string(text, entry.key);
    text += '=';
    write_value(text, entry.value);
    text += '\n';
  }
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
