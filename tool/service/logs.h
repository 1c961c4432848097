// The `logs` command: journalctl for the units of one driver.
#pragma once

#include <string>

#include "base/result.h"

namespace zarn::service {

/// Runs journalctl on the driver's units; its exit status is not looked at.
Status cmd_logs(const std::string& name, bool follow);

}  // namespace zarn::service
