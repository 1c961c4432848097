// Operating-system errors as the tool and the library show them.
#pragma once

#include <string>

namespace zarn::base {

/// "{description} (os error {n})" for an errno value, the description from the C library.
std::string os_error_text(int errnum);

}  // namespace zarn::base
