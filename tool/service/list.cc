#include "tool/service/list.h"

#include "tool/platform/json.h"
#include "tool/platform/output.h"
#include "tool/service/drivers_proxy.h"
#include "tool/service/list_format.h"

namespace zarn::service {

Status cmd_list() {
  auto drivers = connect_drivers_service();
  if (!drivers) return fail(drivers.error());
  // Both calls and both parses come before the first line, so a failure prints nothing.
  auto driver_text = drivers->proxy.call_string("ListDrivers");
  if (!driver_text) return fail("zarn-driverd: " + driver_text.error());
  auto binding_text = drivers->proxy.call_string("ListBindings");
  if (!binding_text) return fail("zarn-driverd: " + binding_text.error());
  auto driver_array = platform::parse_json_array(driver_text.value());
  if (!driver_array) return fail(driver_array.error());
  auto binding_array = platform::parse_json_array(binding_text.value());
  if (!binding_array) return fail(binding_array.error());
  return write_driver_list(driver_array.value(), binding_array.value(), platform::print_line);
}

}  // namespace zarn::service
