#include "tool/platform/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "base/float_text.h"
#include "base/text.h"

namespace zarn::platform {
namespace {

using json = JsonValue;

// A number as read, before it becomes a value: the three kinds a JSON number can take.
struct Number {
  enum class Kind { Unsigned, Signed, Float } kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

using Member = std::pair<std::string, JsonValue>;

// A recursive-descent reader of one JSON array. Errors carry the position where reading stopped:
// `error_here` reports the current index, `error_next` the index one past it (the byte that was
// looked at but not taken), capped at the end of the text.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  Result<json> read_document() {
    json result = json::array();
    if (!read_top(result)) return fail(std::move(error_));
    skip_white_space();
    if (i_ < s_.size()) return fail(error_next("trailing characters"));
    return result;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  int depth_left_ = kJsonMaxDepth + 1;
  std::string error_;
  // Members of the objects being read, one list per nesting depth, reused.
  std::vector<std::vector<Member>> scratch_;

  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
  bool at_end() const { return i_ >= s_.size(); }

  void skip_white_space() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
      ++i_;
    }
  }

  std::string error_at(std::string_view problem, std::size_t index) const {
    std::size_t line = 1;
    std::size_t column = 0;
    for (std::size_t k = 0; k < index; ++k) {
      if (s_[k] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    return std::string(problem) + " at line " + std::to_string(line) + " column " +
           std::to_string(column);
  }
  std::string error_here(std::string_view problem) const { return error_at(problem, i_); }
  std::string error_next(std::string_view problem) const {
    return error_at(problem, std::min(s_.size(), i_ + 1));
  }
  bool failed(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // RAII count of open arrays and objects.
  class DepthGuard {
   public:
    explicit DepthGuard(Reader& r) : r_(r) { ok_ = --r_.depth_left_ > 0; }
    ~DepthGuard() { ++r_.depth_left_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    bool ok() const { return ok_; }

   private:
    Reader& r_;
    bool ok_;
  };

  // The document: an array, or any other value, which is reported by its kind.
  bool read_top(json& out) {
    skip_white_space();
    if (at_end()) return failed(error_next("EOF while parsing a value"));
    const int c = peek();
    if (c == '[') {
      DepthGuard guard(*this);
      if (!guard.ok()) return failed(error_next("recursion limit exceeded"));
      ++i_;
      return read_array_body(out);
    }
    std::string kind;
    json ignored;
    switch (c) {
      case '{':
        kind = "map";
        break;
      case 'n':
      case 't':
      case 'f':
        // literals
        if (!read_value(ignored)) return false;
        kind = ignored.is_null()
                   ? "null"
                   : std::string("boolean `") + (ignored.get<bool>() ? "true" : "false") + "`";
        break;
      case '"': {
        ++i_;
        std::string text;
        if (!read_string_body(text)) return false;
        kind = "string " + base::quoted(text);
        break;
      }
      default: {
        if (c != '-' && (c < '0' || c > '9')) return failed(error_next("expected value"));
        Number n;
        if (!read_number(n)) return false;
        if (n.kind == Number::Kind::Unsigned) {
          kind = "integer `" + std::to_string(n.u) + "`";
        } else if (n.kind == Number::Kind::Signed) {
          kind = "integer `" + std::to_string(n.i) + "`";
        } else {
          kind = "floating point `" + base::float_text(n.f) + "`";
        }
      }
    }
    return failed(error_here("invalid type: " + kind + ", expected a sequence"));
  }

  // Any value, after optional white space.
  bool read_value(json& out) {
    skip_white_space();
    if (at_end()) return failed(error_next("EOF while parsing a value"));
    switch (peek()) {
      case 'n':
        ++i_;
        out = nullptr;
        return read_ident("ull");
      case 't':
        ++i_;
        out = true;
        return read_ident("rue");
      case 'f':
        ++i_;
        out = false;
        return read_ident("alse");
      case '"': {
        ++i_;
        std::string text;
        if (!read_string_body(text)) return false;
        out = std::move(text);
        return true;
      }
      case '[': {
        DepthGuard guard(*this);
        if (!guard.ok()) return failed(error_next("recursion limit exceeded"));
        ++i_;
        out = json::array();
        return read_array_body(out);
      }
      case '{': {
        DepthGuard guard(*this);
        if (!guard.ok()) return failed(error_next("recursion limit exceeded"));
        ++i_;
        out = json::object();
        return read_object_body(out);
      }
      default: {
        const int c = peek();
        if (c != '-' && (c < '0' || c > '9')) return failed(error_next("expected value"));
        Number n;
        if (!read_number(n)) return false;
        if (n.kind == Number::Kind::Unsigned) {
          out = n.u;
        } else if (n.kind == Number::Kind::Signed) {
          out = n.i;
        } else {
          out = n.f;
        }
        return true;
      }
    }
  }

  // The rest of a literal after its first letter.
  bool read_ident(std::string_view rest) {
    for (char expected : rest) {
      if (at_end()) return failed(error_here("EOF while parsing a value"));
      const char c = s_[i_++];
      if (c != expected) return failed(error_here("expected ident"));
    }
    return true;
  }

  // After "[": elements separated by commas, then "]".
  bool read_array_body(json& out) {
    bool first = true;
    for (;;) {
      skip_white_space();
      if (at_end()) return failed(error_next("EOF while parsing a list"));
      const int c = peek();
      if (c == ']') {
        ++i_;
        return true;
      }
      if (first) {
        first = false;
      } else if (c == ',') {
        ++i_;
        skip_white_space();
        if (at_end()) return failed(error_next("EOF while parsing a value"));
        if (peek() == ']') return failed(error_next("trailing comma"));
      } else {
        return failed(error_next("expected `,` or `]`"));
      }
      json element;
      if (!read_value(element)) return false;
      out.push_back(std::move(element));
    }
  }

  // After "{": "key": value pairs separated by commas, then "}". The members are gathered first
  // and stored sorted by key, a repeated key keeping its last value.
  bool read_object_body(json& out) {
    const std::size_t depth = static_cast<std::size_t>(kJsonMaxDepth + 1 - depth_left_);
    if (scratch_.size() <= depth) scratch_.resize(depth + 1);
    bool first = true;
    for (;;) {
      skip_white_space();
      if (at_end()) return failed(error_next("EOF while parsing an object"));
      int c = peek();
      if (c == '}') {
        ++i_;
        out = make_object(scratch_[depth]);
        return true;
      }
      if (c == ',' && !first) {
        ++i_;
        skip_white_space();
        if (at_end()) return failed(error_next("EOF while parsing a value"));
        c = peek();
        if (c == '}') return failed(error_next("trailing comma"));
      } else if (first) {
        first = false;
      } else {
        return failed(error_next("expected `,` or `}`"));
      }
      if (c != '"') return failed(error_next("key must be a string"));
      ++i_;
      std::string key;
      if (!read_string_body(key)) return false;
      skip_white_space();
      if (at_end()) return failed(error_next("EOF while parsing an object"));
      if (peek() != ':') return failed(error_next("expected `:`"));
      ++i_;
      json value;
      if (!read_value(value)) return false;
      scratch_[depth].emplace_back(std::move(key), std::move(value));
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

  // After the opening quote: characters and escapes up to the closing quote.
  bool read_string_body(std::string& out) {
    for (;;) {
      const std::size_t start = i_;
      while (i_ < s_.size()) {
        const unsigned char c = static_cast<unsigned char>(s_[i_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        if (c < 0x80) {
          ++i_;
          continue;
        }
        const std::size_t length = utf8_sequence_length(i_);
        if (length == 0) {
          ++i_;
          return failed(error_here("invalid unicode code point"));
        }
        i_ += length;
      }
      out.append(s_.substr(start, i_ - start));
      if (at_end()) return failed(error_here("EOF while parsing a string"));
      const char c = s_[i_++];
      if (c == '"') return true;
      if (c != '\\') {
        return failed(
            error_here("control character (\\u0000-\\u001F) found while parsing a string"));
      }
      if (!read_escape(out)) return false;
    }
  }

  // The length of the well-formed UTF-8 sequence starting at `at`, or 0.
  std::size_t utf8_sequence_length(std::size_t at) const {
    const unsigned char lead = static_cast<unsigned char>(s_[at]);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (at + length > s_.size()) return 0;
    return base::is_valid_utf8(s_.substr(at, length)) ? length : 0;
  }

  // After a backslash.
  bool read_escape(std::string& out) {
    if (at_end()) return failed(error_here("EOF while parsing a string"));
    const char c = s_[i_++];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        return read_unicode_escape(out);
      default:
        return failed(error_here("invalid escape"));
    }
  }

  bool read_hex4(std::uint32_t& value) {
    if (i_ + 4 > s_.size()) {
      i_ = s_.size();
      return failed(error_here("EOF while parsing a string"));
    }
    value = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return failed(error_here("invalid escape"));
      }
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // After "\u": four hex digits, and a second escape for a surrogate pair.
  bool read_unicode_escape(std::string& out) {
    std::uint32_t code = 0;
    if (!read_hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) {
      return failed(error_here("lone leading surrogate in hex escape"));
    }
    if (code >= 0xD800 && code <= 0xDBFF) {
      for (char expected : {'\\', 'u'}) {
        if (at_end()) return failed(error_here("EOF while parsing a string"));
        if (s_[i_++] != expected) return failed(error_here("unexpected end of hex escape"));
      }
      std::uint32_t low = 0;
      if (!read_hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) {
        return failed(error_here("lone leading surrogate in hex escape"));
      }
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    base::append_utf8(out, code);
    return true;
  }

  bool eat_digits() {
    bool any = false;
    while (!at_end() && s_[i_] >= '0' && s_[i_] <= '9') {
      ++i_;
      any = true;
    }
    return any;
  }

  // A number, starting at "-" or a digit: an integer that fits 64 bits stays an integer;
  // fractions, exponents and larger integers become floating point.
  bool read_number(Number& out) {
    const std::size_t start = i_;
    const bool negative = s_[i_] == '-';
    if (negative) ++i_;
    if (at_end()) return failed(error_here("EOF while parsing a value"));
    const char first = s_[i_++];
    bool is_float = false;
    std::uint64_t significand = 0;
    if (first == '0') {
      const int next = peek();
      if (next >= '0' && next <= '9') return failed(error_next("invalid number"));
    } else if (first >= '1' && first <= '9') {
      significand = static_cast<std::uint64_t>(first - '0');
      while (!at_end() && s_[i_] >= '0' && s_[i_] <= '9') {
        const std::uint64_t digit = static_cast<std::uint64_t>(s_[i_] - '0');
        if (significand > (UINT64_MAX - digit) / 10) {
          is_float = true;
          eat_digits();
          break;
        }
        significand = significand * 10 + digit;
        ++i_;
      }
    } else {
      return failed(error_here("invalid number"));
    }
    if (peek() == '.') {
      is_float = true;
      ++i_;
      if (!eat_digits()) {
        return failed(error_next(at_end() ? "EOF while parsing a value" : "invalid number"));
      }
    }
    if (peek() == 'e' || peek() == 'E') {
      is_float = true;
      const std::size_t exponent_at = i_++;
      const bool negative_exponent = peek() == '-';
      if (peek() == '+' || peek() == '-') ++i_;
      if (at_end()) return failed(error_here("EOF while parsing a value"));
      const char c = s_[i_++];
      if (c < '0' || c > '9') return failed(error_here("invalid number"));
      // An exponent past 32 bits: a non-zero number that large is out of range at once.
      std::int32_t exponent = c - '0';
      while (!at_end() && s_[i_] >= '0' && s_[i_] <= '9') {
        const std::int32_t digit = s_[i_++] - '0';
        if (exponent > (INT32_MAX - digit) / 10) {
          const std::string_view mantissa = s_.substr(start, exponent_at - start);
          const bool zero = mantissa.find_first_of("123456789") == std::string_view::npos;
          if (!zero && !negative_exponent) return failed(error_here("number out of range"));
          eat_digits();
          break;
        }
        exponent = exponent * 10 + digit;
      }
    }
    if (!is_float) {
      if (!negative) {
        out.kind = Number::Kind::Unsigned;
        out.u = significand;
        return true;
      }
      // -0 and magnitudes past the signed range read as floating point.
      if (significand != 0 && significand <= (std::uint64_t{1} << 63)) {
        out.kind = Number::Kind::Signed;
        out.i = static_cast<std::int64_t>(0 - significand);
        return true;
      }
    }
    // strtod rounds correctly; the tool never changes the C locale, so "." is the decimal point.
    const std::string token(s_.substr(start, i_ - start));
    const double value = std::strtod(token.c_str(), nullptr);
    if (std::isinf(value)) return failed(error_here("number out of range"));
    out.kind = Number::Kind::Float;
    out.f = value;
    return true;
  }
};

// The shortest digits of a finite, non-zero magnitude and the position of the decimal point:
// value = 0.DIGITS x 10^point.
void shortest_digits(double value, std::string& digits, int& point) {
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  (void)ec;  // 64 bytes always suffice for the scientific form of a double
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = text.find('e');
  digits.clear();
  for (char c : text.substr(0, e)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = text.substr(e + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  point = exponent + 1;
}

// A finite float as the JSON writer shows it: fixed notation for magnitudes from 1e-5 up to
// 1e16 (with ".0" for whole numbers), scientific notation ("1e30", "1.5e-7") beyond.
std::string float_digits(double value) {
  if (!std::isfinite(value)) return "null";
  std::string out;
  if (std::signbit(value)) out += '-';
  value = std::fabs(value);
  if (value == 0) return out + "0.0";
  std::string digits;
  int kk = 0;
  shortest_digits(value, digits, kk);
  const int length = static_cast<int>(digits.size());
  const int k = kk - length;
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

void write_string(std::string& out, const std::string& text) {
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

Result<JsonValue> parse_json_array(std::string_view text) { return Reader(text).read_document(); }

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
