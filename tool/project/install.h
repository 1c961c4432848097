// The `install` command: apt-get on the package file's canonical path.
#pragma once

#include <string>

#include "base/result.h"

namespace zarn::project {

/// Installs or reinstalls the package file with apt-get.
Status cmd_install(const std::string& deb);

}  // namespace zarn::project
