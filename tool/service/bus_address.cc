/*
 * Parses a list of bus address entries into endpoints and connects a stream socket to one of them.
 * Entries are separated by `;`. parse_entry splits each entry into a transport name and
 * comma-separated key=value pairs, and parse_pairs decodes every value through unescape.
 * unix_endpoint or tcp_endpoint then checks the keys its transport needs. connect_endpoint
 * dispatches on the endpoint kind to connect_unix or connect_tcp, which retry connect when it is
 * interrupted by EINTR. No state is kept between calls.
 */
#include "tool/service/bus_address.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>

#include "base/io_error.h"

namespace zarn::service {
namespace {

// These characters may stand as they are in a value; any other byte must be written as %XX, so a
// raw `=`, `,`, `:` or `%` fails in unescape.
bool optionally_escaped(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
         c == '_' || c == '/' || c == '.' || c == '\\' || c == '*';
}

// Returns -1 for a non-hex character, so the caller can test both digits of an escape with one
// check.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Result<std::string> unescape(std::string_view key, std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (optionally_escaped(c)) {
      out += c;
    } else if (c == '%') {
      // The bounds checks turn a `%` with fewer than two characters after it into -1: for "ab%2",
      // lo reads past the end, so the value is refused.
      const int hi = i + 1 < value.size() ? hex_value(value[i + 1]) : -1;
      const int lo = i + 2 < value.size() ? hex_value(value[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        return fail("`%` not followed by two hex digits in the value of `" + std::string(key) +
                    "`");
      }
      // For "%2f", hi is 2 and lo is 15, giving 47, which is `/`; "%00" yields a NUL byte, which
      // unix_endpoint refuses later.
      out += static_cast<char>(hi * 16 + lo);
      // Skips the two digits; the loop's ++i then passes the second one.
      i += 2;
    } else {
      return fail("unescaped character in the value of `" + std::string(key) +
                  "` (write it as %XX)");
    }
  }
  return out;
}

using Pairs = std::map<std::string, std::string, std::less<>>;

// Splits the text after the transport's colon. Empty text gives no pairs, so "unix:" parses here
// and fails later for lacking `path`. A doubled or trailing comma leaves an empty pair and fails.
Result<Pairs> parse_pairs(std::string_view text) {
  Pairs pairs;
  if (text.empty()) return pairs;
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view pair = text.substr(0, comma);
    if (pair.empty()) return fail("empty key-value pair");
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return fail("key-value pair without `=`");
    // The text splits at the first `=`. The key is kept raw and only the value is unescaped, so a
    // second `=` in the value fails in unescape.
    const std::string key(pair.substr(0, eq));
    if (key.empty()) return fail("empty key in a key-value pair");
    auto value = unescape(key, pair.substr(eq + 1));
    if (!value) return fail(value.error());
    // The duplicate check comes after decoding, so a bad value is reported before a repeated key.
    if (pairs.count(key) != 0) return fail("key `" + key + "` given twice");
    pairs.emplace(key, std::move(value.value()));
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
  }
  return pairs;
}

// std::less<> in Pairs lets this look up a string_view without building a std::string.
const std::string* find(const Pairs& pairs, std::string_view key) {
  auto it = pairs.find(key);
  return it == pairs.end() ? nullptr : &it->second;
}

Result<BusEndpoint> unix_endpoint(const Pairs& pairs) {
  const std::string* path = find(pairs, "path");
  const std::string* abstract = find(pairs, "abstract");
  if (path != nullptr && abstract != nullptr) {
    return fail("a unix address takes only one of `path` and `abstract`");
  }
  if (path == nullptr && abstract == nullptr) {
    return fail("a unix address needs `path` or `abstract` to connect to");
  }
  BusEndpoint endpoint;
  // The checks above ensure that exactly one of the two keys is present here.
  endpoint.kind = path != nullptr ? BusEndpoint::Kind::UnixPath : BusEndpoint::Kind::UnixAbstract;
  endpoint.path = path != nullptr ? *path : *abstract;
  if (endpoint.path.empty()) return fail("empty unix socket path");
  if (endpoint.path.find('\0') != std::string::npos)
    return fail("unix socket path holds a NUL byte");
  // sun_path holds the path and its terminating NUL, or the NUL and the abstract name.
  if (endpoint.path.size() >= sizeof(sockaddr_un{}.sun_path))
    return fail("unix socket path too long");
  return endpoint;
}

Result<BusEndpoint> tcp_endpoint(const Pairs& pairs) {
  BusEndpoint endpoint;
  endpoint.kind = BusEndpoint::Kind::Tcp;
  const std::string* host = find(pairs, "host");
  const std::string* port = find(pairs, "port");
  const std::string* family = find(pairs, "family");
  if (host == nullptr || host->empty()) return fail("a tcp address needs `host`");
  if (port == nullptr) return fail("a tcp address needs `port`");
  unsigned number = 0;
  // from_chars on an unsigned refuses a sign, so "-1" fails. The end check refuses trailing text
  // such as "80x"; "0" is accepted.
  auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), number);
  if (ec != std::errc() || end != port->data() + port->size() || number > 65535) {
    return fail("invalid tcp port `" + *port + "`");
  }
  if (family != nullptr && *family != "ipv4" && *family != "ipv6") {
    return fail("unknown tcp family `" + *family + "`");
  }
  endpoint.host = *host;
  // The port is kept as its decimal text because getaddrinfo takes the service as a string.
  endpoint.port = *port;
  // An empty family lets connect_tcp accept either address family.
  endpoint.family = family != nullptr ? *family : "";
  return endpoint;
}

Result<BusEndpoint> parse_entry(std::string_view entry) {
  const std::size_t colon = entry.find(':');
  if (colon == std::string_view::npos) return fail("no `:` after the transport name");
  const std::string transport(entry.substr(0, colon));
  if (transport.empty()) return fail("no transport name before `:`");
  auto pairs = parse_pairs(entry.substr(colon + 1));
  if (!pairs) return fail(pairs.error());
  // Pairs the transport does not read, such as guid, stay in the map and are ignored.
  if (transport == "unix") return unix_endpoint(pairs.value());
  if (transport == "tcp") return tcp_endpoint(pairs.value());
  return fail("unsupported transport `" + transport + "`");
}

Result<base::UniqueFd> connect_unix(const BusEndpoint& endpoint) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socklen_t length = 0;
  if (endpoint.kind == BusEndpoint::Kind::UnixPath) {
    std::memcpy(address.sun_path, endpoint.path.data(), endpoint.path.size());
    // The length counts the terminating NUL. That byte is zero because the address was
    // value-initialised and the path is shorter than sun_path.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + endpoint.path.size() + 1);
  } else {
    // sun_path[0] stays zero to mark an abstract name. The length covers that leading NUL and the
    // name, with no trailing NUL.
    std::memcpy(address.sun_path + 1, endpoint.path.data(), endpoint.path.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + endpoint.path.size() + 1);
  }
  base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return fail(base::os_error_text(errno));
  int r;
  do {
    r = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return fail(base::os_error_text(errno));
  return fd;
}

Result<base::UniqueFd> connect_tcp(const BusEndpoint& endpoint) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_family = endpoint.family == "ipv4"   ? AF_INET
                    : endpoint.family == "ipv6" ? AF_INET6
                                                : AF_UNSPEC;
  addrinfo* found = nullptr;
  // A host of "::1" with family "ipv4" resolves to nothing and fails here with gai_strerror's
  // text.
  const int rc = ::getaddrinfo(endpoint.host.c_str(), endpoint.port.c_str(), &hints, &found);
  if (rc != 0) {
    // With EAI_SYSTEM, the cause is in errno rather than in the return code.
    if (rc == EAI_SYSTEM) return fail(base::os_error_text(errno));
    return fail(std::string(::gai_strerror(rc)));
  }
  // Frees the address list on every return below.
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(found, ::freeaddrinfo);
  // This is reported only if no address was tried.
  int last_error = ECONNREFUSED;
  // Addresses are tried in resolver order, and the first that connects wins. A socket that fails
  // is closed by its UniqueFd when the loop moves on.
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    base::UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
    if (!fd.valid()) {
      last_error = errno;
      continue;
    }
    int r;
    do {
      r = ::connect(fd.get(), a->ai_addr, a->ai_addrlen);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return fd;
    last_error = errno;
  }
  return fail(base::os_error_text(last_error));
}

}  // namespace

// Empty entries are skipped, so "a;;b" gives two endpoints. The first bad entry refuses the whole
// list, and a list with no entries left, such as ";", is "empty address".
Result<std::vector<BusEndpoint>, std::string> parse_bus_address(std::string_view address) {
  std::vector<BusEndpoint> endpoints;
  while (!address.empty()) {
    const std::size_t semicolon = address.find(';');
    const std::string_view entry = address.substr(0, semicolon);
    // After the last entry, the address becomes empty and the loop ends.
    address =
        semicolon == std::string_view::npos ? std::string_view() : address.substr(semicolon + 1);
    if (entry.empty()) continue;
    auto endpoint = parse_entry(entry);
    if (!endpoint) return fail(endpoint.error());
    endpoints.push_back(std::move(endpoint.value()));
  }
  if (endpoints.empty()) return fail("empty address");
  return endpoints;
}

// Every kind other than Tcp is taken to be a unix socket.
Result<base::UniqueFd> connect_endpoint(const BusEndpoint& endpoint) {
  if (endpoint.kind == BusEndpoint::Kind::Tcp) return connect_tcp(endpoint);
  return connect_unix(endpoint);
}

}  // namespace zarn::service
