#include "tool/service/list.h"

#include <utility>

#include "tool/platform/output.h"
#include "tool/service/drivers_proxy.h"
#include "tool/service/list_format.h"

namespace zarn::service {

Status cmd_list() {
  auto drivers = connect_drivers_service();
  if (!drivers) return fail(drivers.error());
  // Both calls and both reads come before the first line, so a failure prints nothing.
  auto driver_text = drivers->proxy.call_string("ListDrivers");
  if (!driver_text) return fail("zarn-driverd: " + driver_text.error());
  auto binding_text = drivers->proxy.call_string("ListBindings");
  if (!binding_text) return fail("zarn-driverd: " + binding_text.error());
  auto list = DriverList::read(std::move(driver_text.value()), std::move(binding_text.value()));
  if (!list) return fail(list.error());
  return write_driver_list(list.value(), platform::print_line);
}

}  // namespace zarn::service
