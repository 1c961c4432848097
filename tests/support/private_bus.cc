#include "tests/support/private_bus.h"

namespace zarn::testing {

PrivateBus::PrivateBus() {
  const std::string socket = dir_ / "bus";
  address_ = daemon_.start_and_read_line(
      {"dbus-daemon", "--config-file=" ZARN_SOURCE_DIR "/tests/service_bus.conf",
       "--address=unix:path=" + socket, "--nofork", "--nopidfile", "--print-address=1"},
      dir_ / "daemon.log");
  // Without an address the bus is unusable, so the daemon is stopped and ok() stays false.
  if (address_.empty()) daemon_.stop();
  spit(dir_ / "calls", "");
}

bool PrivateBus::start_service() {
  return service_.start_and_read_line({ZARN_FAKE_SERVICE_PATH, address_, dir_.path()}) == "ready";
}

void PrivateBus::set_reply(const std::string& member, const std::string& action,
                           const std::string& body) {
  spit(dir_ / member, action + "\n" + body);
}

std::string PrivateBus::calls() const { return slurp(dir_ / "calls"); }

void PrivateBus::clear_calls() { spit(dir_ / "calls", ""); }

}  // namespace zarn::testing
