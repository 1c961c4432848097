// Writing whole result lines to standard output.
#pragma once

#include <string_view>

#include "base/result.h"

namespace zarn::platform {

/// Writes the line and a line feed to standard output at once (unbuffered). When the write
/// fails (a closed pipe shows as EPIPE since SIGPIPE is ignored) the result is the failure
/// "standard output: {os error text}", so that a command never reports success over lost output.
Status print_line(std::string_view line);

}  // namespace zarn::platform
