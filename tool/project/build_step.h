// The build step: load the manifest, run a release build with cargo, find the executable.
#pragma once

#include <string>

#include "manifest/manifest.h"
#include "manifest/result.h"

namespace zarn::project {

struct BuiltDriver {
  manifest::Manifest manifest;  ///< with manifest_path set
  std::string executable_path;  ///< as cargo reported it; not checked for existence
};

/// The whole `build` command; prints "built {}" on success.
Result<BuiltDriver> build_driver(const std::string& dir);

}  // namespace zarn::project
