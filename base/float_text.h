// How a floating-point number is shown: its shortest decimal digits, which both the messages'
// positional form here and the JSON writer lay out.
#pragma once

#include <string>
#include <string_view>

namespace zarn::base {

/// The shortest decimal digits that read back as the same finite double, and where the decimal
/// point stands among them: |value| = 0.DIGITS x 10^point. Zero is the one digit "0", point 1.
struct FloatDigits {
  char digits[17] = {};  ///< a double never needs more than 17 significant digits
  int count = 0;         ///< how many of `digits` are used
  int point = 0;
  bool negative = false;  ///< the sign bit, so -0.0 is negative

  std::string_view text() const { return {digits, static_cast<std::size_t>(count)}; }
};

/// The digits of a finite value; NaN and the infinities have none.
FloatDigits shortest_digits(double value);

/// Appends the magnitude in positional form, the sign left to the caller: "0.00DDD" when the
/// point stands before the digits, "DDD00.0" when it stands after them, "DD.DDD" otherwise.
void append_positional(std::string& out, const FloatDigits& digits);

/// The shortest round-trip decimal of the float, positional, with ".0" added when it has no '.';
/// "inf", "-inf" and "NaN" for the special values.
std::string float_text(double value);

}  // namespace zarn::base
