/*
 * Checks parse_bus_address against two tables. Accepted addresses are compared endpoint by
 * endpoint through a one-line description of each. Refused addresses are compared by their exact
 * error text. Each case runs under SCOPED_TRACE so that a failure names its address.
 */
#include "tool/service/bus_address.h"

#include <gtest/gtest.h>

namespace zarn::service {
namespace {

// The fields are joined by spaces, so a tcp endpoint with no family ends in a space, as in "tcp
// ::1 0 ".
std::string describe(const BusEndpoint& e) {
  switch (e.kind) {
    case BusEndpoint::Kind::UnixPath:
      return "path " + e.path;
    case BusEndpoint::Kind::UnixAbstract:
      return "abstract " + e.path;
    case BusEndpoint::Kind::Tcp:
      return "tcp " + e.host + " " + e.port + " " + e.family;
  }
  // Only reached for a value outside the enumerators.
  return "";
}

TEST(ParseBusAddress, ReadsEachEndpointInOrder) {
  struct Case {
    std::string address;
    std::vector<std::string> endpoints;
  };
  // The second case shows both hex cases decoding. The third shows an empty entry between `;;`
  // being skipped. The fourth shows keys read in any order and port 0 accepted.
  const Case cases[] = {
      {"unix:path=/var/run/dbus/system_bus_socket", {"path /var/run/dbus/system_bus_socket"}},
      // escapes are decoded; unknown keys such as guid are ignored
      {"unix:path=%2frun%2Fa%20b,guid=0123", {"path /run/a b"}},
      {"unix:abstract=/tmp/dbus-x;;tcp:host=localhost,port=55556,family=ipv4",
       {"abstract /tmp/dbus-x", "tcp localhost 55556 ipv4"}},
      {"tcp:port=0,host=%3a%3a1", {"tcp ::1 0 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    auto parsed = parse_bus_address(c.address);
    // An ASSERT inside the loop returns from the test, so the later cases are not run once one
    // fails.
    ASSERT_TRUE(parsed) << parsed.error();
    std::vector<std::string> endpoints;
    for (const BusEndpoint& e : parsed.value())
      endpoints.push_back(describe(e));
    EXPECT_EQ(c.endpoints, endpoints);
  }
}

TEST(ParseBusAddress, RefusesWhatCannotBeUsed) {
  struct Case {
    std::string address;
    std::string reason;
  };
  // Each reason is the first check to fail. For example, "::1" is refused by unescape before the
  // tcp checks run, and "unix:path=/a," fails on the empty pair after the comma.
  const Case cases[] = {
      {";", "empty address"},
      {"unix:path=/a%00b", "unix socket path holds a NUL byte"},
      {"unix:path=", "empty unix socket path"},
      {"unix:=x", "empty key in a key-value pair"},
      {"unix:path=/a,", "empty key-value pair"},
      {"tcp:host=::1,port=1", "unescaped character in the value of `host` (write it as %XX)"},
      {"tcp:host=h,port=1,family=ipx", "unknown tcp family `ipx`"},
      {"tcp:host=h,port=-1", "invalid tcp port `-1`"},
      // the first bad entry refuses the whole list, even after a good one
      {"unix:path=/a;bad", "no `:` after the transport name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    auto parsed = parse_bus_address(c.address);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(c.reason, parsed.error());
  }
}

}  // namespace
}  // namespace zarn::service
