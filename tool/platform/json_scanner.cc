#include "tool/platform/json_scanner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/text.h"

namespace zarn::platform {
namespace {

using base::is_ascii_digit;

// Whether any of the eight bytes of `word` ends or interrupts a run of plain string bytes: a
// quote, a backslash, a control character or a byte of a multi-byte sequence.
bool stops_plain_run(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const auto has_zero_byte = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighs; };
  return ((has_zero_byte(word ^ (kOnes * '"')) | has_zero_byte(word ^ (kOnes * '\\')) |
           ((word - kOnes * 0x20) & ~word) | word) &
          kHighs) != 0;
}

}  // namespace

void JsonScanner::reset(std::string_view text) {
  s_ = text;
  i_ = 0;
  token_start_ = 0;
  state_ = State::Value;
  first_ = false;
  decoded_ = false;
  open_.clear();
  text_ = {};
  error_.clear();
}

JsonEvent JsonScanner::next() {
  switch (state_) {
    case State::Value:
      return value();
    case State::Inside:
      return open_.back() == '[' ? array_step() : object_step();
    case State::AfterKey:
      // the ":" between a key and its value
      skip_white_space();
      if (at_end()) return failed(error_next("EOF while parsing an object"));
      if (peek() != ':') return failed(error_next("expected `:`"));
      ++i_;
      return value();
    case State::Done:
      // only white space may follow the value
      skip_white_space();
      if (at_end()) return JsonEvent::End;
      return failed(error_next("trailing characters"));
    case State::Failed:
      break;
  }
  return JsonEvent::Error;
}

bool JsonScanner::skip(JsonEvent first) {
  if (first == JsonEvent::Error) return false;
  if (first != JsonEvent::StartArray && first != JsonEvent::StartObject) return true;
  const std::size_t outer = open_.size() - 1;
  for (;;) {
    const JsonEvent e = next();
    if (e == JsonEvent::Error) return false;
    if ((e == JsonEvent::EndArray || e == JsonEvent::EndObject) && open_.size() == outer) {
      return true;
    }
  }
}

std::string JsonScanner::message_at(std::string_view problem, std::size_t index) const {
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

// The byte that was looked at but not taken, capped at the end of the text.
std::string JsonScanner::error_next(std::string_view problem) const {
  return message_at(problem, std::min(s_.size(), i_ + 1));
}

JsonEvent JsonScanner::failed(std::string message) {
  refuse(std::move(message));
  return JsonEvent::Error;
}

bool JsonScanner::refuse(std::string message) {
  error_ = std::move(message);
  state_ = State::Failed;
  return false;
}

void JsonScanner::skip_white_space() {
  while (i_ < s_.size()) {
    const char c = s_[i_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
    ++i_;
  }
}

// Any value, after optional white space.
JsonEvent JsonScanner::value() {
  skip_white_space();
  if (at_end()) return failed(error_next("EOF while parsing a value"));
  token_start_ = i_;
  switch (s_[i_]) {
    case 'n':
      ++i_;
      return read_literal("ull") ? scalar(JsonEvent::Null) : JsonEvent::Error;
    case 't':
      ++i_;
      return read_literal("rue") ? scalar(JsonEvent::True) : JsonEvent::Error;
    case 'f':
      ++i_;
      return read_literal("alse") ? scalar(JsonEvent::False) : JsonEvent::Error;
    case '"':
      ++i_;
      return read_string() ? scalar(JsonEvent::String) : JsonEvent::Error;
    case '[':
      return open(JsonEvent::StartArray, '[');
    case '{':
      return open(JsonEvent::StartObject, '{');
    default:
      // a number, or nothing JSON knows
      if (peek() != '-' && !is_ascii_digit(peek())) return failed(error_next("expected value"));
      return read_number() ? scalar(JsonEvent::Number) : JsonEvent::Error;
  }
}

// Inside an array: "]", or the next element (after a comma unless it is the first).
JsonEvent JsonScanner::array_step() {
  skip_white_space();
  if (at_end()) return failed(error_next("EOF while parsing a list"));
  const int c = peek();
  if (c == ']') return close(JsonEvent::EndArray);
  if (first_) {
    first_ = false;
  } else if (c == ',') {
    ++i_;
    skip_white_space();
    if (at_end()) return failed(error_next("EOF while parsing a value"));
    if (peek() == ']') return failed(error_next("trailing comma"));
  } else {
    return failed(error_next("expected `,` or `]`"));
  }
  return value();
}

// Inside an object: "}", or the next key (after a comma unless it is the first).
JsonEvent JsonScanner::object_step() {
  skip_white_space();
  if (at_end()) return failed(error_next("EOF while parsing an object"));
  int c = peek();
  if (c == '}') return close(JsonEvent::EndObject);
  if (c == ',' && !first_) {
    ++i_;
    skip_white_space();
    if (at_end()) return failed(error_next("EOF while parsing a value"));
    c = peek();
    if (c == '}') return failed(error_next("trailing comma"));
  } else if (first_) {
    first_ = false;
  } else {
    return failed(error_next("expected `,` or `}`"));
  }
  if (c != '"') return failed(error_next("key must be a string"));
  token_start_ = i_++;
  if (!read_string()) return JsonEvent::Error;
  state_ = State::AfterKey;
  return JsonEvent::Key;
}

JsonEvent JsonScanner::open(JsonEvent event, char kind) {
  if (max_depth_ != 0 && open_.size() >= max_depth_) {
    return failed(error_next("recursion limit exceeded"));
  }
  ++i_;
  open_.push_back(kind);
  first_ = true;
  state_ = State::Inside;
  return event;
}

JsonEvent JsonScanner::close(JsonEvent event) {
  token_start_ = i_++;
  open_.pop_back();
  first_ = false;  // the enclosing array or object holds at least the one just closed
  state_ = open_.empty() ? State::Done : State::Inside;
  return event;
}

JsonEvent JsonScanner::scalar(JsonEvent event) {
  state_ = open_.empty() ? State::Done : State::Inside;
  return event;
}

// The rest of a literal after its first letter.
bool JsonScanner::read_literal(std::string_view rest) {
  for (char expected : rest) {
    if (at_end()) return refuse(error_here("EOF while parsing a value"));
    if (s_[i_++] != expected) return refuse(error_here("expected ident"));
  }
  return true;
}

// After the opening quote: characters and escapes up to the closing quote. Without escapes
// the text is the source's bytes; from the first escape on it is decoded into buffer_.
bool JsonScanner::read_string() {
  const std::size_t start = i_;
  decoded_ = false;
  for (;;) {
    const std::size_t run = i_;
    // Plain bytes eight at a time, then byte by byte up to whatever stopped the run.
    while (i_ + 8 <= s_.size()) {
      std::uint64_t word;
      std::memcpy(&word, s_.data() + i_, 8);
      if (stops_plain_run(word)) break;
      i_ += 8;
    }
    while (i_ < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      if (c < 0x80) {
        ++i_;
        continue;
      }
      const base::Utf8Char decoded = base::decode_utf8(s_, i_);
      if (!decoded.valid) {
        ++i_;
        return refuse(error_here("invalid unicode code point"));
      }
      i_ += decoded.length;
    }
    if (decoded_) buffer_.append(s_.substr(run, i_ - run));
    if (at_end()) return refuse(error_here("EOF while parsing a string"));
    const char c = s_[i_++];
    if (c == '"') {
      text_ = decoded_ ? std::string_view(buffer_) : s_.substr(start, i_ - 1 - start);
      return true;
    }
    if (c != '\\') {
      return refuse(error_here("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (!decoded_) {
      decoded_ = true;
      buffer_.assign(s_.substr(start, i_ - 1 - start));
    }
    if (!read_escape()) return false;
  }
}

// After a backslash.
bool JsonScanner::read_escape() {
  if (at_end()) return refuse(error_here("EOF while parsing a string"));
  const char c = s_[i_++];
  switch (c) {
    case '"':
    case '\\':
    case '/':
      buffer_ += c;
      return true;
    case 'b':
      buffer_ += '\b';
      return true;
    case 'f':
      buffer_ += '\f';
      return true;
    case 'n':
      buffer_ += '\n';
      return true;
    case 'r':
      buffer_ += '\r';
      return true;
    case 't':
      buffer_ += '\t';
      return true;
    case 'u':
      return read_unicode_escape();
    default:
      return refuse(error_here("invalid escape"));
  }
}

bool JsonScanner::read_hex4(std::uint32_t& value) {
  if (i_ + 4 > s_.size()) {
    i_ = s_.size();
    return refuse(error_here("EOF while parsing a string"));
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
      return refuse(error_here("invalid escape"));
    }
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return true;
}

// After "\u": four hex digits, and a second escape for a surrogate pair.
bool JsonScanner::read_unicode_escape() {
  std::uint32_t code = 0;
  if (!read_hex4(code)) return false;
  if (code >= 0xDC00 && code <= 0xDFFF) {
    return refuse(error_here("lone leading surrogate in hex escape"));
  }
  if (code >= 0xD800 && code <= 0xDBFF) {
    for (char expected : {'\\', 'u'}) {
      if (at_end()) return refuse(error_here("EOF while parsing a string"));
      if (s_[i_++] != expected) return refuse(error_here("unexpected end of hex escape"));
    }
    std::uint32_t low = 0;
    if (!read_hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) {
      return refuse(error_here("lone leading surrogate in hex escape"));
    }
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  base::append_utf8(buffer_, static_cast<char32_t>(code));
  return true;
}

// A number, starting at "-" or a digit: an integer that fits 64 bits stays an integer;
// fractions, exponents and larger integers become floating point.
bool JsonScanner::read_number() {
  const auto eat_digits = [this] {
    const std::size_t from = i_;
    while (!at_end() && is_ascii_digit(s_[i_]))
      ++i_;
    return i_ > from;
  };
  const std::size_t start = i_;
  const bool negative = s_[i_] == '-';
  if (negative) ++i_;
  if (at_end()) return refuse(error_here("EOF while parsing a value"));
  const char first = s_[i_++];
  bool is_float = false;
  std::uint64_t significand = 0;
  if (first == '0') {
    if (is_ascii_digit(peek())) return refuse(error_next("invalid number"));
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    while (!at_end() && is_ascii_digit(s_[i_])) {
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
    return refuse(error_here("invalid number"));
  }
  if (peek() == '.') {
    is_float = true;
    ++i_;
    if (!eat_digits()) {
      return refuse(error_next(at_end() ? "EOF while parsing a value" : "invalid number"));
    }
  }
  if (peek() == 'e' || peek() == 'E') {
    is_float = true;
    const std::size_t exponent_at = i_++;
    const bool negative_exponent = peek() == '-';
    if (peek() == '+' || peek() == '-') ++i_;
    if (at_end()) return refuse(error_here("EOF while parsing a value"));
    const char c = s_[i_++];
    if (!is_ascii_digit(c)) return refuse(error_here("invalid number"));
    // An exponent past 32 bits: a non-zero number that large is out of range at once.
    std::int32_t exponent = c - '0';
    while (!at_end() && is_ascii_digit(s_[i_])) {
      const std::int32_t digit = s_[i_++] - '0';
      if (exponent > (INT32_MAX - digit) / 10) {
        const std::string_view mantissa = s_.substr(start, exponent_at - start);
        const bool zero = mantissa.find_first_of("123456789") == std::string_view::npos;
        if (!zero && !negative_exponent) return refuse(error_here("number out of range"));
        eat_digits();
        break;
      }
      exponent = exponent * 10 + digit;
    }
  }
  if (!is_float) {
    if (!negative) {
      number_.kind = JsonNumber::Kind::Unsigned;
      number_.u = significand;
      return true;
    }
    // -0 and magnitudes past the signed range read as floating point.
    if (significand != 0 && significand <= (std::uint64_t{1} << 63)) {
      number_.kind = JsonNumber::Kind::Signed;
      number_.i = static_cast<std::int64_t>(0 - significand);
      return true;
    }
  }
  // strtod rounds correctly; the tool never changes the C locale, so "." is the decimal point.
  const std::string token(s_.substr(start, i_ - start));
  const double value = std::strtod(token.c_str(), nullptr);
  if (std::isinf(value)) return refuse(error_here("number out of range"));
  number_.kind = JsonNumber::Kind::Float;
  number_.f = value;
  return true;
}

}  // namespace zarn::platform
