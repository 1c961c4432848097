#include "tool/project/build_step.h"

namespace zarn::project {

Result<BuiltDriver> build_driver(const std::string&) { return fail("build is not built yet"); }

}  // namespace zarn::project
