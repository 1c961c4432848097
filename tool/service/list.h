// The `list` command: installed drivers and their bindings from the driver manager service.
#pragma once

#include "base/result.h"

namespace zarn::service {

/// Prints every driver the service knows, each followed by its bindings.
Status cmd_list();

}  // namespace zarn::service
