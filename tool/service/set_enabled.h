// The `enable` and `disable` commands.
#pragma once

#include <string>

#include "base/result.h"

namespace zarn::service {

/// Asks the service to enable or disable the driver and prints the outcome.
Status cmd_set_enabled(const std::string& name, bool enabled);

}  // namespace zarn::service
