/*
 * Turns a double into its shortest round-trip decimal digits, taken from std::to_chars' scientific
 * form, and lays them out positionally. float_text returns NaN and the infinities as words before
 * asking for digits, so shortest_digits only sees finite values.
 */
#include "base/float_text.h"

#include <charconv>
#include <cmath>

namespace zarn::base {

FloatDigits shortest_digits(double value) {
  // The scientific form gives the shortest digits that read back as the same value.
  char buffer[32];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  FloatDigits out;
  if (scientific.front() == '-') {
    out.negative = true;
    scientific.remove_prefix(1);
  }
  const std::size_t e = scientific.find('e');
  // Mantissa digits without the point: "-1.25e+02", once its sign is dropped, gives "125", count
  // 3.
  for (char c : scientific.substr(0, e)) {
    if (c != '.') out.digits[out.count++] = c;
  }
  std::string_view exponent_text = scientific.substr(e + 1);
  // to_chars writes "e+02" for positive exponents; from_chars does not take a '+', so it is
  // dropped first.
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  // For "1.25e+02", exponent 2 gives point 3, read as 0.125 x 10^3.
  out.point = exponent + 1;  // d.ddd x 10^e is 0.dddd x 10^(e+1)
  return out;
}

void append_positional(std::string& out, const FloatDigits& d) {
  const std::string_view digits = d.text();
  // 0.001 has digits "1" and point -2, so "0." is followed by two zeros, then "1".
  if (d.point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.point), '0');
    out += digits;
  } else if (d.point >= d.count) {
    out += digits;
    out.append(static_cast<std::size_t>(d.point - d.count), '0');
    out += ".0";
  } else {
    out += digits.substr(0, static_cast<std::size_t>(d.point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(d.point));
  }
}

std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const FloatDigits d = shortest_digits(value);
  std::string out;
  if (d.negative) out += '-';
  append_positional(out, d);
  return out;
}

}  // namespace zarn::base
