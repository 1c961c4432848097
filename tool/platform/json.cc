#include "tool/platform/json.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "base/float_text.h"
#include "base/text.h"

namespace zarn::platform {
namespace {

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

// Writes one value from the scanner's events as compact JSON text without building it, and
// without recursion. Scalars and arrays go straight to the output. An object's members go there
// too as they come, each as its text `"key":value`, and are put in key order when the object
// closes: only then is it known which of them come first and which repeated key counts.
class CompactWriter {
 public:
  CompactWriter(JsonScanner& scanner, std::string& out) : s_(scanner), out_(out) {}

  bool write(JsonEvent first) {
    // Only the first event of a value starts one.
    if (first == JsonEvent::Key || first == JsonEvent::EndArray || first == JsonEvent::EndObject) {
      return false;
    }
    for (JsonEvent e = first;; e = s_.next()) {
      switch (e) {
        case JsonEvent::Key:
          begin_member();
          continue;  // its value follows
        case JsonEvent::EndArray:
          out_ += ']';
          open_.pop_back();
          break;
        case JsonEvent::EndObject:
          close_object();
          break;
        default:
          // a value starts: in an array, after a comma unless it is the first element
          if (!open_.empty() && !open_.back().object) {
            if (!open_.back().empty) out_ += ',';
            open_.back().empty = false;
          }
          if (e == JsonEvent::StartArray) {
            open_.push_back({false, true, out_.size(), 0, 0});
            out_ += '[';
            continue;
          }
          if (e == JsonEvent::StartObject) {
            open_.push_back({true, true, out_.size(), members_.size(), keys_.size()});
            continue;
          }
          if (!scalar(e)) return false;
      }
      // A value is complete: the whole one, or the last member's of the object it is in.
      if (open_.empty()) return true;
      if (open_.back().object) members_.back().text_size = out_.size() - members_.back().text_at;
    }
  }

 private:
  struct Open {
    bool object;
    bool empty;           // an array: no element written yet
    std::size_t at;       // where its text begins in out_
    std::size_t members;  // an object's first member in members_
    std::size_t keys;     // where an object's keys begin in keys_
  };
  struct Member {
    std::size_t key_at;  // the decoded key, in keys_
    std::size_t key_size;
    std::size_t text_at;  // `"key":value`, in out_
    std::size_t text_size;
  };

  // Null, booleans, strings and numbers; false for the scanner's Error.
  bool scalar(JsonEvent e) {
    switch (e) {
      case JsonEvent::Null:
        out_ += "null";
        return true;
      case JsonEvent::True:
        out_ += "true";
        return true;
      case JsonEvent::False:
        out_ += "false";
        return true;
      case JsonEvent::String:
        write_json_string(out_, s_.text());
        return true;
      case JsonEvent::Number: {
        const JsonNumber& n = s_.number();
        if (n.kind == JsonNumber::Kind::Unsigned) {
          out_ += std::to_string(n.u);
        } else if (n.kind == JsonNumber::Kind::Signed) {
          out_ += std::to_string(n.i);
        } else {
          write_json_float(out_, n.f);
        }
        return true;
      }
      default:
        return false;  // Error; the scanner returns no other event where a value starts
    }
  }

  void begin_member() {
    const std::string_view key = s_.text();
    members_.push_back({keys_.size(), key.size(), out_.size(), 0});
    keys_.append(key);
    write_json_string(out_, key);
    out_ += ':';
  }

  std::string_view key(const Member& m) const { return {keys_.data() + m.key_at, m.key_size}; }

  // The members sorted by key, stably, so that of equal keys the last read is kept; their texts
  // then replace what was written of the object.
  void close_object() {
    const Open object = open_.back();
    open_.pop_back();
    const auto begin = members_.begin() + static_cast<std::ptrdiff_t>(object.members);
    std::stable_sort(begin, members_.end(),
                     [this](const Member& a, const Member& b) { return key(a) < key(b); });
    sorted_ = '{';
    for (auto it = begin; it != members_.end(); ++it) {
      if (it + 1 != members_.end() && key(it[1]) == key(*it)) continue;
      if (sorted_.size() > 1) sorted_ += ',';
      sorted_.append(out_, it->text_at, it->text_size);
    }
    sorted_ += '}';
    out_.resize(object.at);
    out_ += sorted_;
    members_.erase(begin, members_.end());
    keys_.resize(object.keys);
  }

  JsonScanner& s_;
  std::string& out_;
  std::vector<Open> open_;       // the arrays and objects being written, outermost first
  std::vector<Member> members_;  // the members of the open objects, outermost first
  std::string keys_;             // their keys
  std::string sorted_;           // an object's text in key order, made when it closes
};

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

bool read_json_compact(JsonScanner& scanner, JsonEvent first, std::string& out) {
  return CompactWriter(scanner, out).write(first);
}

void write_json_string(std::string& out, std::string_view text) {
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

void write_json_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  const base::FloatDigits d = base::shortest_digits(value);
  if (d.negative) out += '-';
  if (d.point > -5 && d.point <= 16) {
    base::append_positional(out, d);
    return;
  }
  // Scientific beyond: the first digit, the rest after a point, the exponent.
  const std::string_view digits = d.text();
  out += digits[0];
  if (d.count > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += 'e';
  out += std::to_string(d.point - 1);
}

}  // namespace zarn::platform
