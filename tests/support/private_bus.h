// A private dbus-daemon on a socket in a temporary directory, and the stand-in driver manager
// service on it. Both are started by process id and stopped by their owners, also when a test
// fails; the stand-in's replies are set through files in its config directory.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace zarn::testing {

class PrivateBus {
 public:
  /// Starts dbus-daemon with tests/service_bus.conf; check ok() before use.
  PrivateBus();
  bool ok() const { return !address_.empty(); }
  /// The bus address, for DBUS_SYSTEM_BUS_ADDRESS.
  const std::string& address() const { return address_; }
  /// Starts the stand-in service; true once it owns its name.
  bool start_service();
  /// Sets how the stand-in answers `member` (see tests/fake_drivers_service.cc).
  void set_reply(const std::string& member, const std::string& action,
                 const std::string& body = "");
  /// The calls the stand-in received, one line each; clear_calls() forgets them.
  std::string calls() const;
  void clear_calls();
  const TempDir& dir() const { return dir_; }
  pid_t daemon_pid() const { return daemon_.pid(); }

 private:
  TempDir dir_;
  ChildProcess daemon_;
  ChildProcess service_;
  std::string address_;
};

}  // namespace zarn::testing
