// D-Bus server addresses ("unix:path=/run/dbus/system_bus_socket", several joined by ";"):
// parsing and checking them, and connecting a stream socket to one of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"

namespace zarn::service {

/// One address the client can connect to.
struct BusEndpoint {
  enum class Kind { UnixPath, UnixAbstract, Tcp } kind = Kind::UnixPath;
  std::string path;    ///< socket path, or abstract name without the leading NUL
  std::string host;    ///< tcp only
  std::string port;    ///< tcp only, decimal
  std::string family;  ///< tcp only: "", "ipv4" or "ipv6"
};

/// The endpoints of an address list, in order, or the reason it cannot be used (the text after
/// "address error: "). Values must use the address escaping (%XX for bytes outside
/// [-0-9A-Za-z_/.\*]); unknown keys are ignored; transports other than unix and tcp are refused.
Result<std::vector<BusEndpoint>, std::string> parse_bus_address(std::string_view address);

/// A connected, blocking stream socket, or the operating system's error text.
Result<base::UniqueFd> connect_endpoint(const BusEndpoint& endpoint);

}  // namespace zarn::service
