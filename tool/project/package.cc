#include "tool/project/package.h"

namespace zarn::project {

Status cmd_package(const std::string&, const std::string&) { return fail("package is not built yet"); }

}  // namespace zarn::project
