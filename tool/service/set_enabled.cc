#include "tool/service/set_enabled.h"

namespace zarn::service {

Status cmd_set_enabled(const std::string&, bool) { return fail("enable/disable is not built yet"); }

}  // namespace zarn::service
