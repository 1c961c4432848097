/*
 * Reads TOML integers and floats for the Scanner, after handing any text that starts like a
 * date-time to the date-time reader. number_or_datetime cuts a token of letters, digits, `_`, `+`,
 * `-` and `.`. number() then sorts it by shape: a special float, a prefixed integer, a float when
 * a `.`, `e` or `E` appears, or else a decimal integer. Integers build up in unsigned 64 bits,
 * with an overflow check before each digit. Floats are checked against the grammar and then
 * converted by std::from_chars through the Scanner's scratch string.
 */
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "manifest/toml_datetime.h"
#include "manifest/toml_scan.h"

namespace zarn::manifest::toml {
namespace {

constexpr std::string_view kOutOfRange = "value is out of range";

// The characters that can belong to a number's token (signs, prefixes, exponents, `inf`).
bool is_number_char(char c) {
  // Letters are taken too, so a token such as `1a` or `0xG1` is read whole and refused with one
  // message.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '+' ||
         c == '-' || c == '.';
}

// Digits with single underscores between them: 1_000, not _1, 1_ or 1__0.
template <typename IsDigit>
bool is_digit_run(std::string_view text, IsDigit digit) {
  // Because the first and last bytes must be digits, an underscore is never at either end, so
  // text[i - 1] and text[i + 1] below stay inside the view. `1__0` fails at its first underscore,
  // whose right neighbour is not a digit.
  if (text.empty() || !digit(text.front()) || !digit(text.back())) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      if (!digit(text[i + 1]) || !digit(text[i - 1])) return false;
    } else if (!digit(text[i])) {
      return false;
    }
  }
  return true;
}

// Where the fraction or the exponent of a decimal number starts, or npos.
std::size_t float_mark(std::string_view digits) {
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (digits[i] == '.' || digits[i] == 'e' || digits[i] == 'E') return i;
  }
  return std::string_view::npos;
}

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }
bool is_binary_digit(char c) { return c == '0' || c == '1'; }

// hex-int = "0x" HEXDIG *( HEXDIG / "_" HEXDIG ), and likewise "0o" and "0b"
Status prefixed_integer(Value& n, std::string_view digits) {
  const char prefix = digits[1];
  digits.remove_prefix(2);
  const unsigned base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : 2;
  const bool run = base == 16  ? is_digit_run(digits, is_hex_digit)
                   : base == 8 ? is_digit_run(digits, is_octal_digit)
                               : is_digit_run(digits, is_binary_digit);
  if (!run) {
    return syntax("integer", prefix == 'x'   ? "hexadecimal digit"
                             : prefix == 'o' ? "octal digit"
                                             : "binary digit");
  }
  const std::uint64_t limit = (std::uint64_t{1} << 63) - 1;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c == '_') continue;
    const std::uint64_t d = digit_value(c);
    // value * base + d fits in limit exactly when value <= (limit - d) / base, so the check runs
    // before the multiplication can wrap. For `0x8000000000000000`, value is 2^59 before the last
    // digit, which exceeds (2^63 - 1) / 16 = 2^59 - 1, so it fails.
    if (value > (limit - d) / base) return fail(std::string(kOutOfRange));
    value = value * base + d;
  }
  n = Value::from_integer(static_cast<std::int64_t>(value));
  return {};
}

// float-int-part = dec-int; frac = "." zero-prefixable-int; exp = "e" [ minus / plus ]
// zero-prefixable-int
Status floating(Value& n, std::string_view token, std::string_view digits, std::string& scratch) {
  const std::size_t mark = float_mark(digits);
  const std::string_view int_part = digits.substr(0, mark);
  if (!is_digit_run(int_part, is_digit)) return syntax("float", "digit");
  if (int_part.size() > 1 && int_part[0] == '0') {
    return syntax("float", "", "leading zeros are not allowed");
  }
  std::string_view rest = digits.substr(mark);
  if (rest.front() == '.') {
    const std::size_t exp = rest.find_first_of("eE");
    // The fraction runs up to the exponent, if there is one. An empty fraction (`7.`, `3.e+20`) or
    // one holding a second dot (`1.2.3`) is not a digit run.
    if (!is_digit_run(rest.substr(1, exp == std::string_view::npos ? exp : exp - 1), is_digit)) {
      return syntax("float", "digit");
    }
    rest = exp == std::string_view::npos ? std::string_view() : rest.substr(exp);
  }
  if (!rest.empty()) {
    rest.remove_prefix(1);  // e or E
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
    if (!is_digit_run(rest, is_digit)) return syntax("float", "digit");
  }
  // from_chars takes no '+' and no underscores.
  scratch.clear();
  for (const char c : token) {
    // Only a `+` at the very start is dropped. An exponent's `+` comes after other bytes and is
    // kept, so `+5e+22` becomes `5e+22`.
    if (c != '_' && !(c == '+' && scratch.empty())) scratch += c;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(scratch.data(), scratch.data() + scratch.size(), value);
  if (error == std::errc::result_out_of_range) return fail(std::string(kOutOfRange));
  if (error != std::errc() || end != scratch.data() + scratch.size()) {
    return syntax("float", "digit");
  }
  n = Value::from_float(value);
  return {};
}

// integer = dec-int / hex-int / oct-int / bin-int; float = float-int-part ( exp / frac [exp] )
// / special-float
Status number(Value& n, std::string_view token, std::string& scratch) {
  std::string_view digits = token;
  // `digits` loses the sign while `token` keeps it, because floating() passes the whole token to
  // from_chars, which needs the minus.
  const bool negative = !digits.empty() && digits.front() == '-';
  const bool sign = !digits.empty() && (digits.front() == '+' || negative);
  if (sign) digits.remove_prefix(1);
  // special-float = [ minus / plus ] ( inf / nan )
  if (digits == "inf" || digits == "nan") {
    const double special = digits == "inf" ? std::numeric_limits<double>::infinity()
                                           : std::numeric_limits<double>::quiet_NaN();
    n = Value::from_float(negative ? -special : special);
    return {};
  }
  if (digits.empty() || !is_digit(digits.front())) return syntax("value", kValueAlternatives);
  // This test comes before float_mark because hexadecimal digits include `e` and `E`, as in
  // `0xDEADbeef`. Only a lowercase prefix counts, so `0X1` falls through to the decimal check and
  // fails there.
  if (digits.size() >= 2 && digits[0] == '0' &&
      (digits[1] == 'x' || digits[1] == 'o' || digits[1] == 'b')) {
    if (sign) return syntax("integer", "", "a sign is not allowed with a base prefix");
    return prefixed_integer(n, digits);
  }
  if (float_mark(digits) != std::string_view::npos) return floating(n, token, digits, scratch);
  // dec-int = [ minus / plus ] unsigned-dec-int
  if (!is_digit_run(digits, is_digit)) return syntax("integer", "digit");
  if (digits.size() > 1 && digits[0] == '0') {
    return syntax("integer", "", "leading zeros are not allowed");
  }
  // A negative number may reach 2^63, one more than a positive one. So `-9223372036854775808`
  // fits, and 0 - value gives the bit pattern of the smallest int64 before the cast.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c == '_') continue;
    const std::uint64_t digit = c - '0';
    if (value > (limit - digit) / 10) return fail(std::string(kOutOfRange));
    value = value * 10 + digit;
  }
  n = Value::from_integer(negative ? static_cast<std::int64_t>(0 - value)
                                   : static_cast<std::int64_t>(value));
  return {};
}

}  // namespace

Status Scanner::number_or_datetime(Value& v) {
  const std::string_view rest(p_, end_ - p_);
  // Date-times are told apart first, so `1979-05-27` is not cut as a number token.
  if (looks_like_datetime(rest)) return datetime(v, rest);
  const char* start = p_;
  while (p_ < end_ && is_number_char(*p_))
    ++p_;
  return number(v, std::string_view(start, p_ - start), scratch_);
}

Status Scanner::datetime(Value& v, std::string_view rest) {
  const DateTimeScan scan = scan_datetime(rest);
  if (!scan.ok) return syntax(scan.part, scan.expected);
  v = Value::from_datetime(scan.kind, Text(std::string_view(p_, scan.length)));
  p_ += scan.length;
  return {};
}

}  // namespace zarn::manifest::toml
