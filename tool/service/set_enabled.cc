#include "tool/service/set_enabled.h"

#include "tool/platform/output.h"
#include "tool/service/drivers_proxy.h"

namespace zarn::service {
namespace {

// The whole exchange with the service; the connection is gone when this returns.
Status ask_service(const std::string& name, bool enabled) {
  auto drivers = connect_drivers_service();
  if (!drivers) return fail(drivers.error());
  // The reply's boolean is not looked at: the printed word follows the requested state.
  auto reply = drivers->proxy.call_string_bool("SetEnabled", name, enabled);
  if (!reply) return fail(reply.error());
  return {};
}

}  // namespace

Status cmd_set_enabled(const std::string& name, bool enabled) {
  if (Status asked = ask_service(name, enabled); !asked) return asked;
  return platform::print_line(name + (enabled ? " enabled" : " disabled"));
}

}  // namespace zarn::service
