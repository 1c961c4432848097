// The `package` command: build, stage a package tree, run dpkg-deb.
#pragma once

#include <string>

#include "manifest/result.h"

namespace zarn::project {

/// Builds the driver in `dir` and writes its .deb into `out`; prints "packaged {}".
Status cmd_package(const std::string& dir, const std::string& out);

}  // namespace zarn::project
