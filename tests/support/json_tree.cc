/*
 * Builds nlohmann ordered_json trees from the events of the tool's JsonScanner and writes them
 * back as compact text. ValueBuilder reads one value per call, recursing through array_rest and
 * object_rest. Each object gathers its members in a scratch list for its depth, and make_object
 * sorts them by key and keeps only the last of a repeated key, the order json_member's binary
 * search relies on. write_value then walks the tree in that stored order.
 */
#include "tests/support/json_tree.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tool/platform/json.h"

namespace zarn::testing {
namespace {

using platform::JsonEvent;
using platform::JsonNumber;
using platform::JsonScanner;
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
        // Filled in place: each element is read with value(), which recurses for nested arrays and
        // objects.
        return array_rest(out);
      case JsonEvent::StartObject:
        return object_rest(out);
      default:
        return false;  // Error; the scanner returns no other event where a value starts
    }
  }

 private:
  // Keeps the scanner's kind: unsigned and signed integers stay integers, anything else becomes a
  // double.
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
    // The depth the scanner reports inside this object picks its scratch list, so a nested object
    // read while this one is open gathers into another list; the list is indexed anew each time
    // because resize may move it.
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
      // The event after the key goes to value(), which rejects any event that cannot start a
      // value.
      if (!value(s_.next(), member)) return false;
      scratch_[depth].emplace_back(std::move(key), std::move(member));
    }
  }

  // The object of the gathered members (which are used up): sorted by key, stably, so that of
  // equal keys the last read is kept.
  static json make_object(std::vector<Member>& members) {
    // Up to 16 members an insertion sort is used; swapping only on a strictly smaller key keeps
    // equal keys in read order, as stable_sort does for larger objects.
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
      // Of equal keys only the last in the sorted run is stored: b:1, a:2, a:3 sorts to a:2, a:3,
      // b:1 and yields a:3, b:1.
      if (k + 1 < members.size() && members[k + 1].first == members[k].first) continue;
      object.emplace_back(std::move(members[k].first), std::move(members[k].second));
    }
    // Emptied for the next object read at the same depth.
    members.clear();
    return json(std::move(object));
  }

  JsonScanner& s_;
  // Members of the objects being read, one list per nesting depth, reused.
  std::vector<std::vector<Member>> scratch_;
};

void write_value(std::string& out, const json& value) {
  switch (value.type()) {
    case json::value_t::null:
    // Discarded values, like binary ones below, have no JSON form and are written as null.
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
      // Floats and strings go through the tool's own formatting, so the text matches its compact
      // writer byte for byte.
      platform::write_json_float(out, value.get<double>());
      break;
    case json::value_t::string:
      platform::write_json_string(out, value.get_ref<const std::string&>());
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
        platform::write_json_string(out, it.key());
        out += ':';
        write_value(out, it.value());
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

bool read_json_value(JsonScanner& scanner, JsonEvent first, JsonValue& out) {
  // A fresh builder per call, so its scratch lists last only for this value.
  return ValueBuilder(scanner).value(first, out);
}

Result<JsonValue> parse_json_array(std::string_view text) {
  JsonScanner scanner(platform::kJsonMaxDepth);
  // One builder serves every element, so its scratch lists are reused across them.
  ValueBuilder builder(scanner);
  JsonValue array = JsonValue::array();
  Status read = platform::read_json_array(scanner, text, [&](JsonEvent first) {
    JsonValue element;
    // Returning false ends the array read, and the caller gets the status read_json_array returns.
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
  // Small objects are scanned; larger ones are searched, since objects hold their members
  // sorted by key (see make_object).
  if (members.size() <= 8) {
    for (const auto& member : members) {
      if (member.first.size() == key.size() && member.first == key) return &member.second;
    }
    return nullptr;
  }
  // The binary search is right only for objects kept sorted by key, as make_object stores them.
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

}  // namespace zarn::testing
