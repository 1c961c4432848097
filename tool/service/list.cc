#include "tool/service/list.h"

namespace zarn::service {

Status cmd_list() { return fail("list is not built yet"); }

}  // namespace zarn::service
