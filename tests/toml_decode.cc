// toml-decode: reads a TOML document from standard input and prints it in the tagged JSON form
// of the TOML conformance suite; an invalid document gives the reader's message on standard
// error and exit status 1. A byte-order mark at the very start is skipped, as the manifest
// reader does.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "manifest/toml.h"

namespace {

using zarn::manifest::toml::DateTimeKind;
using zarn::manifest::toml::Kind;
using zarn::manifest::toml::Value;

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
      out += buffer;
    } else {
      out += c;
    }
  }
  out += '"';
}

void append_tagged(std::string& out, std::string_view type, std::string_view value) {
  out += "{\"type\":";
  append_json_string(out, type);
  out += ",\"value\":";
  append_json_string(out, value);
  out += '}';
}

std::string float_text(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string_view datetime_type(DateTimeKind kind) {
  switch (kind) {
    case DateTimeKind::OffsetDateTime:
      return "datetime";
    case DateTimeKind::LocalDateTime:
      return "datetime-local";
    case DateTimeKind::LocalDate:
      return "date-local";
    case DateTimeKind::LocalTime:
      return "time-local";
  }
  return "datetime";
}

void append_value(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Kind::String:
      append_tagged(out, "string", value.text());
      return;
    case Kind::Integer:
      append_tagged(out, "integer", std::to_string(value.integer()));
      return;
    case Kind::Float:
      append_tagged(out, "float", float_text(value.floating()));
      return;
    case Kind::Boolean:
      append_tagged(out, "bool", value.boolean() ? "true" : "false");
      return;
    case Kind::DateTime:
      append_tagged(out, datetime_type(value.datetime_kind()), value.text());
      return;
    case Kind::Array:
    case Kind::ArrayOfTables:
      out += '[';
      for (std::size_t i = 0; i < value.elements().size(); ++i) {
        if (i > 0) out += ',';
        append_value(out, value.elements()[i]);
      }
      out += ']';
      return;
    case Kind::Table:
    case Kind::InlineTable:
      out += '{';
      for (std::size_t i = 0; i < value.entries().size(); ++i) {
        if (i > 0) out += ',';
        append_json_string(out, value.entries()[i].key);
        out += ':';
        append_value(out, value.entries()[i].value);
      }
      out += '}';
      return;
  }
}

}  // namespace

int main() {
  std::string text;
  char buffer[1 << 16];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin))
    text.append(buffer, n);
  if (std::ferror(stdin)) {
    std::cerr << "cannot read standard input\n";
    return 1;
  }
  std::string_view document = text;
  if (document.substr(0, 3) == "\xef\xbb\xbf") document.remove_prefix(3);
  auto value = zarn::manifest::toml::parse(document);
  if (!value) {
    std::cerr << value.error() << '\n';
    return 1;
  }
  std::string out;
  append_value(out, value.value());
  out += '\n';
  std::cout << out;
  return std::cout.flush() ? 0 : 1;
}
