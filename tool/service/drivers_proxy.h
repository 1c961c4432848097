// The client of the driver manager service on the system bus: one connection and one proxy
// bound to the service per command, and blocking method calls on it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zarn::service {

inline constexpr char kDriversServiceName[] = "vuz.ezuruv.Ozedezu";
inline constexpr char kDriversObjectPath[] = "/org/zarnos/Drivers";
inline constexpr char kDriversInterface[] = "vuz.ezuruv.Ozedezu";
inline constexpr char kDefaultSystemBusAddress[] = "unix:path=/var/run/dbus/system_bus_socket";

/// One open connection to the bus, closed when the last holder lets go.
class BusConnection;

/// The proxy: a destination, object path and interface on a connection it holds a share of.
class BusProxy {
 public:
  BusProxy(std::shared_ptr<BusConnection> connection, std::string destination, std::string path,
           std::string interface);
  /// Calls `member` with an empty body and waits without a time limit; the reply must be one
  /// string. Failures are the client's texts ("{name}: {message}", "I/O error: ...",
  /// "Signature mismatch: got `..`, expected `s`").
  Result<std::string> call_string(const char* member);
  /// Calls `member` with the body (text, flag), signature "sb"; the reply must be one boolean.
  Result<bool> call_string_bool(const char* member, std::string_view text, bool flag);

 private:
  std::shared_ptr<BusConnection> connection_;
  std::string destination_;
  std::string path_;
  std::string interface_;
};

/// What one command holds: the connection, and the proxy bound to the driver manager service.
/// Letting go releases the proxy first, then the connection.
struct DriversProxy {
  std::shared_ptr<BusConnection> connection;
  BusProxy proxy;
};

/// Connects to the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket) and binds the
/// proxy. A failure is the command's message: "system bus: {client's error text}".
Result<DriversProxy> connect_drivers_service();

}  // namespace zarn::service
