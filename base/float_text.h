// How messages show a floating-point number.
#pragma once

#include <string>

namespace zarn::base {

/// The shortest round-trip decimal of the float, positional, with ".0" added when it has no '.';
/// "inf", "-inf" and "NaN" for the special values.
std::string float_text(double value);

}  // namespace zarn::base
