#include "tool/project/new_project.h"

namespace zarn::project {

Status cmd_new(const NewArgs&) { return fail("new is not built yet"); }

}  // namespace zarn::project
