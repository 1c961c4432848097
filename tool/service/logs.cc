#include "tool/service/logs.h"

namespace zarn::service {

Status cmd_logs(const std::string&, bool) { return fail("logs is not built yet"); }

}  // namespace zarn::service
