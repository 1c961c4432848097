#include "tool/platform/json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/float_text.h"
#include "base/text.h"

namespace zarn::platform {
namespace {

using json = JsonValue;

using Member = std::pair<std::string, JsonValue>;

// Builds generic values from the scanner's events, one function per construct.
class ValueBuilder {
 public:
  explicit ValueBuilder(JsonScanner& scanner) : s_(scanner) {}

  // The value whose first event is `first`.
  bool value(JsonEvent first, json& out) {
    switch (first) {
      case JsonEvent::Null:
        out = nullptr;
        return true;
      case JsonEvent::True:
        out = true;
        return true;
      case JsonEvent::False:
        out = false;
        return true;
      case JsonEvent::String:
        out = std::string(s_.text());
        return true;
      case JsonEvent::Number:
        out = number_value(s_.number());
        return true;
      case JsonEvent::StartArray:
        out = json::array();
        return array_rest(out);
      case JsonEvent::StartObject:
        return object_rest(out);
      default:
        return false;  // Error; the scanner returns no other event where a value starts
    }
  }

 private:
  static json number_value(const JsonNumber& n) {
    if (n.kind == JsonNumber::Kind::Unsigned) return n.u;
    if (n.kind == JsonNumber::Kind::Signed) return n.i;
    return n.f;
  }

  // After "[": the elements up to "]".
  bool array_rest(json& out) {
    for (;;) {
      const JsonEvent e = s_.next();
      if (e == JsonEvent::EndArray) return true;
      json element;
      if (!value(e, element)) return false;
      out.push_back(std::move(element));
    }
  }

  // After "{": the members up to "}", gathered first and stored sorted by key, a repeated key
  // keeping its last value.
  bool object_rest(json& out) {
    const std::size_t depth = s_.depth();
    if (scratch_.size() <= depth) scratch_.resize(depth + 1);
    for (;;) {
      JsonEvent e = s_.next();
      if (e == JsonEvent::EndObject) {
        out = make_object(scratch_[depth]);
        return true;
      }
      if (e != JsonEvent::Key) return false;
      std::string key(s_.text());
      json member;
      if (!value(s_.next(), member)) return false;
      scratch_[depth].emplace_back(std::move(key), std::move(member));
    }
  }

  // The object of the gathered members (which are used up): sorted by key, stably, so that of
  // equal keys the last read is kept.
  static json make_object(std::vector<Member>& members) {
    if (members.size() <= 16) {
      for (std::size_t k = 1; k < members.size(); ++k) {
        for (std::size_t j = k; j > 0 && members[j].first < members[j - 1].first; --j) {
          std::swap(members[j], members[j - 1]);
        }
      }
    } else {
      std::stable_sort(members.begin(), members.end(),
                       [](const Member& a, const Member& b) { return a.first < b.first; });
    }
    json::object_t object;
    object.reserve(members.size());
    for (std::size_t k = 0; k < members.size(); ++k) {
      if (k + 1 < members.size() && members[k + 1].first == members[k].first) continue;
      object.emplace_back(std::move(members[k].first), std::move(members[k].second));
    }
    members.clear();
    return json(std::move(object));
  }

  JsonScanner& s_;
  // Members of the objects being read, one list per nesting depth, reused.
  std::vector<std::vector<Member>> scratch_;
};

// How a document that is no array is named in the message.
std::string kind_of_document(const JsonScanner& scanner, JsonEvent first) {
  switch (first) {
    case JsonEvent::StartObject:
      return "map";
    case JsonEvent::Null:
      return "null";
    case JsonEvent::True:
      return "boolean `true`";
    case JsonEvent::False:
      return "boolean `false`";
    case JsonEvent::String:
      return "string " + base::quoted(scanner.text());
    default: {
      const JsonNumber& n = scanner.number();
      if (n.kind == JsonNumber::Kind::Unsigned) return "integer `" + std::to_string(n.u) + "`";
      if (n.kind == JsonNumber::Kind::Signed) return "integer `" + std::to_string(n.i) + "`";
      return "floating point `" + base::float_text(n.f) + "`";
    }
  }
}

// A finite float as the JSON writer shows it: fixed notation for magnitudes from 1e-5 up to
// 1e16 (with ".0" for whole numbers), scientific notation ("1e30", "1.5e-7") beyond.
std::string float_digits(double value) {
  if (!std::isfinite(value)) return "null";
  const base::FloatDigits d = base::shortest_digits(value);
  const std::string_view digits = d.text();
  const int point = d.point;
  std::string out;
  if (d.negative) out += '-';
  if (point >= d.count && point <= 16) {
    // a whole number: its digits, the zeros up to the point, ".0"
    out += digits;
    out.append(static_cast<std::size_t>(point - d.count), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (d.count > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
  return out;
}

void write_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void write_value(std::string& out, const json& value) {
  switch (value.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      out += "null";
      break;
    case json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      break;
    case json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      break;
    case json::value_t::number_float:
      out += float_digits(value.get<double>());
      break;
    case json::value_t::string:
      write_string(out, value.get_ref<const std::string&>());
      break;
    case json::value_t::binary:
      out += "null";
      break;
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const json& element : value) {
        if (!first) out += ',';
        first = false;
        write_value(out, element);
      }
      out += ']';
      break;
    }
    case json::value_t::object: {
      // The map keeps its members in bytewise key order.
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        write_string(out, it.key());
        out += ':';
        write_value(out, it.value());
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

Status read_json_array(JsonScanner& scanner, std::string_view text,
                       const JsonElementReader& element) {
  scanner.reset(text);
  JsonEvent e = scanner.next();
  if (e == JsonEvent::Error) return fail(scanner.error());
  if (e != JsonEvent::StartArray) {
    // An object is named as soon as it opens; a scalar once it has been read.
    const std::size_t at = e == JsonEvent::StartObject ? scanner.token_start() : scanner.position();
    return fail(scanner.message_at(
        "invalid type: " + kind_of_document(scanner, e) + ", expected a sequence", at));
  }
  for (;;) {
    e = scanner.next();
    if (e == JsonEvent::EndArray) break;
    if (e == JsonEvent::Error || !element(e)) return fail(scanner.error());
  }
  if (scanner.next() != JsonEvent::End) return fail(scanner.error());
  return {};
}

bool read_json_value(JsonScanner& scanner, JsonEvent first, JsonValue& out) {
  return ValueBuilder(scanner).value(first, out);
}

bool read_json_compact(JsonScanner& scanner, JsonEvent first, std::string& out) {
  switch (first) {
    case JsonEvent::Null:
      out += "null";
      return true;
    case JsonEvent::True:
      out += "true";
      return true;
    case JsonEvent::False:
      out += "false";
      return true;
    case JsonEvent::String:
      write_string(out, scanner.text());
      return true;
    case JsonEvent::Number: {
      const JsonNumber& n = scanner.number();
      if (n.kind == JsonNumber::Kind::Unsigned) {
        out += std::to_string(n.u);
      } else if (n.kind == JsonNumber::Kind::Signed) {
        out += std::to_string(n.i);
      } else {
        out += float_digits(n.f);
      }
      return true;
    }
    default: {
      // arrays and objects: their members are written in key order, so they are built first
      json value;
      if (!read_json_value(scanner, first, value)) return false;
      write_value(out, value);
      return true;
    }
  }
}

Result<JsonValue> parse_json_array(std::string_view text) {
  JsonScanner scanner(kJsonMaxDepth);
  ValueBuilder builder(scanner);
  JsonValue array = JsonValue::array();
  Status read = read_json_array(scanner, text, [&](JsonEvent first) {
    JsonValue element;
    if (!builder.value(first, element)) return false;
    array.push_back(std::move(element));
    return true;
  });
  if (!read) return fail(std::move(read.error()));
  return array;
}

const JsonValue* json_member(const JsonValue& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto& members = value.get_ref<const JsonValue::object_t&>();
  // Small objects, the usual case, are scanned; larger ones are searched, since objects hold
  // their members sorted by key (see make_object).
  if (members.size() <= 8) {
    for (const auto& member : members) {
      if (member.first.size() == key.size() && member.first == key) return &member.second;
    }
    return nullptr;
  }
  auto it =
      std::lower_bound(members.begin(), members.end(), key,
                       [](const auto& member, std::string_view k) { return member.first < k; });
  if (it == members.end() || it->first != key) return nullptr;
  return &it->second;
}

const std::string* json_string_member(const JsonValue& value, std::string_view key) {
  const JsonValue* member = json_member(value, key);
  if (member == nullptr || !member->is_string()) return nullptr;
  return &member->get_ref<const std::string&>();
}

std::string json_compact(const JsonValue& value) {
  std::string out;
  write_value(out, value);
  return out;
}

}  // namespace zarn::platform
