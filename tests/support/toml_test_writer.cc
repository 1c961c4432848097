#include "tests/support/toml_test_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "base/float_text.h"
#include "base/text.h"

namespace zarn::manifest::toml::testing {
namespace {

// How one form lays a value out: tables in {}, arrays in [], and what tells the forms apart.
struct Layout {
  void (*key)(std::string& out, std::string_view key);
  void (*scalar)(std::string& out, const Value& value);  // the kinds that are no table or array
  std::string_view key_end = "=";                        // between a key and its value
  std::string_view separator = ",";                      // between two entries, or two elements
  bool trailing_comma = false;  // every element followed by ',' instead, the last one too
  std::string_view inline_table_mark = "";     // before the '{' of an InlineTable
  std::string_view array_of_tables_mark = "";  // before the '[' of an ArrayOfTables
};

void write(std::string& out, const Value& value, const Layout& layout);

void write_entry(std::string& out, const Entry& entry, const Layout& layout) {
  layout.key(out, entry.key);
  out += layout.key_end;
  write(out, entry.value, layout);
}

void write(std::string& out, const Value& value, const Layout& layout) {
  switch (value.kind()) {
    case Kind::Table:
    case Kind::InlineTable:
      if (value.kind() == Kind::InlineTable) out += layout.inline_table_mark;
      out += '{';
      for (std::size_t i = 0; i < value.entries().size(); ++i) {
        if (i > 0) out += layout.separator;
        write_entry(out, value.entries()[i], layout);
      }
      out += '}';
      return;
    case Kind::Array:
    case Kind::ArrayOfTables:
      if (value.kind() == Kind::ArrayOfTables) out += layout.array_of_tables_mark;
      out += '[';
      for (std::size_t i = 0; i < value.elements().size(); ++i) {
        if (i > 0 && !layout.trailing_comma) out += layout.separator;
        write(out, value.elements()[i], layout);
        if (layout.trailing_comma) out += ',';
      }
      out += ']';
      return;
    default:
      layout.scalar(out, value);
      return;
  }
}

// ---- the pieces the forms share ---------------------------------------------------------------

// The text as a JSON string, which reads as a TOML basic string too: `"` and `\` escaped,
// control characters and DEL as \u00XX.
void append_json_string(std::string& out, std::string_view text) {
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

// A key as read, unquoted.
void append_raw(std::string& out, std::string_view text) { out += text; }

// The shortest text that reads back as the float ("0.1", "1e+20"), or inf, -inf, nan, -nan.
std::string shortest(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Integers and booleans as TOML writes them, the same in every form but the tagged one.
std::string plain(const Value& value) {
  if (value.kind() == Kind::Integer) return std::to_string(value.integer());
  return value.boolean() ? "true" : "false";
}

// What a kind of date-time is called by describe() and by the conformance suite.
struct DateTimeNames {
  std::string_view described;
  std::string_view tagged;
};

DateTimeNames datetime_names(DateTimeKind kind) {
  switch (kind) {
    case DateTimeKind::OffsetDateTime:
      return {"offset", "datetime"};
    case DateTimeKind::LocalDateTime:
      return {"local-datetime", "datetime-local"};
    case DateTimeKind::LocalDate:
      return {"local-date", "date-local"};
    case DateTimeKind::LocalTime:
      return {"local-time", "time-local"};
  }
  return {"?", "datetime"};
}

// `name(text)`: a scalar shown with its kind.
void append_named(std::string& out, std::string_view name, std::string_view text) {
  out += name;
  out += '(';
  out += text;
  out += ')';
}

// ---- describe() -------------------------------------------------------------------------------

bool is_bare(std::string_view key) {
  if (key.empty()) return false;
  for (const char c : key) {
    const bool bare = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    if (!bare) return false;
  }
  return true;
}

void described_key(std::string& out, std::string_view key) {
  out += is_bare(key) ? std::string(key) : base::quoted(key);
}

void described_scalar(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Kind::String:
      out += base::quoted(value.text());
      return;
    case Kind::Float:
      append_named(out, "float", shortest(value.floating()));
      return;
    case Kind::DateTime:
      append_named(out, datetime_names(value.datetime_kind()).described, value.text());
      return;
    default:
      out += plain(value);
      return;
  }
}

constexpr Layout kDescribed = {.key = described_key,
                               .scalar = described_scalar,
                               .key_end = ": ",
                               .separator = ", ",
                               .inline_table_mark = "inline",
                               .array_of_tables_mark = "tables"};

// ---- compact() --------------------------------------------------------------------------------

void compact_scalar(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Kind::String:
      out += base::quoted(value.text());
      return;
    case Kind::Float:
      out += base::float_text(value.floating());
      return;
    case Kind::DateTime:
      append_named(out, "datetime", value.text());
      return;
    default:
      out += plain(value);
      return;
  }
}

constexpr Layout kCompact = {.key = append_raw, .scalar = compact_scalar};

// ---- tagged_json() ----------------------------------------------------------------------------

void append_tagged(std::string& out, std::string_view type, std::string_view value) {
  out += "{\"type\":";
  append_json_string(out, type);
  out += ",\"value\":";
  append_json_string(out, value);
  out += '}';
}

void tagged_scalar(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Kind::String:
      append_tagged(out, "string", value.text());
      return;
    case Kind::Integer:
      append_tagged(out, "integer", plain(value));
      return;
    case Kind::Float:
      // The suite knows one NaN.
      append_tagged(out, "float",
                    std::isnan(value.floating()) ? "nan" : shortest(value.floating()));
      return;
    case Kind::Boolean:
      append_tagged(out, "bool", plain(value));
      return;
    case Kind::DateTime:
      append_tagged(out, datetime_names(value.datetime_kind()).tagged, value.text());
      return;
    default:
      return;
  }
}

constexpr Layout kTagged = {.key = append_json_string, .scalar = tagged_scalar, .key_end = ":"};

// ---- inline_toml() ----------------------------------------------------------------------------

void toml_scalar(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Kind::String:
      append_json_string(out, value.text());
      return;
    case Kind::Float: {
      const double x = value.floating();
      const std::string text = shortest(x);
      out += text;
      // A TOML float needs a fraction or an exponent.
      if (std::isfinite(x) && text.find_first_of(".e") == std::string::npos) out += ".0";
      return;
    }
    case Kind::DateTime:
      out += value.text();
      return;
    default:
      out += plain(value);
      return;
  }
}

constexpr Layout kInlineToml = {
    .key = append_json_string, .scalar = toml_scalar, .trailing_comma = true};

std::string written(const Value& value, const Layout& layout) {
  std::string out;
  write(out, value, layout);
  return out;
}

}  // namespace

std::string describe(const Value& value) { return written(value, kDescribed); }
std::string compact(const Value& value) { return written(value, kCompact); }
std::string tagged_json(const Value& value) { return written(value, kTagged); }

std::string inline_toml(const Value& root) {
  std::string out;
  for (const Entry& entry : root.entries()) {
    write_entry(out, entry, kInlineToml);
    out += '\n';
  }
  return out;
}

}  // namespace zarn::manifest::toml::testing
