#include "tool/project/install.h"

namespace zarn::project {

Status cmd_install(const std::string&) { return fail("install is not built yet"); }

}  // namespace zarn::project
