#include "tool/service/drivers_proxy.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "base/io_error.h"
#include "tool/service/bus_address.h"
#include "tool/service/sd_bus_library.h"

namespace zarn::service {
namespace {

// A wait for the reply has no time limit of the tool's own.
inline constexpr std::uint64_t kNoTimeout = UINT64_MAX;

std::string io_error(int errnum) { return "I/O error: " + base::os_error_text(errnum); }

// Why authentication or registration on the bus failed, from sd-bus's negative errno.
std::string handshake_error(int errnum) {
  std::string reason;
  switch (errnum) {
    case EPERM:
    case EACCES:
    case EINVAL:
    case EBADMSG:
    case ENOBUFS:
      reason = "the server rejected the authentication or does not speak the D-Bus protocol";
      break;
    case ECONNRESET:
    case ENOTCONN:
    case EPIPE:
    case ESHUTDOWN:
      reason = "the server closed the connection";
      break;
    case ETIMEDOUT:
      reason = "no answer from the server in time";
      break;
    default:
      reason = base::os_error_text(errnum);
  }
  return "D-Bus handshake failed: " + reason;
}

struct MessageCloser {
  const SdBusLibrary* lib;
  void operator()(sd_bus_message* m) const { lib->message_unref(m); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageCloser>;

}  // namespace

class BusConnection {
 public:
  BusConnection(const SdBusLibrary* lib, sd_bus* bus) : lib_(lib), bus_(bus) {}
  ~BusConnection() { lib_->bus_close_unref(bus_); }
  BusConnection(const BusConnection&) = delete;
  BusConnection& operator=(const BusConnection&) = delete;

  /// Authenticates and registers on a connected socket (taken over even on failure).
  static Result<std::shared_ptr<BusConnection>> start(const SdBusLibrary* lib, base::UniqueFd fd);
  /// Sends the call and waits for its reply, which comes back as a method return or an error.
  Result<MessagePtr> call(sd_bus_message* call);
  /// A new method call message to fill.
  Result<MessagePtr> new_call(const char* destination, const char* path, const char* interface,
                              const char* member);
  const SdBusLibrary& lib() const { return *lib_; }

 private:
  const SdBusLibrary* lib_;
  sd_bus* bus_;
};

Result<std::shared_ptr<BusConnection>> BusConnection::start(const SdBusLibrary* lib,
                                                            base::UniqueFd fd) {
  sd_bus* raw = nullptr;
  if (int r = lib->bus_new(&raw); r < 0) return fail(io_error(-r));
  auto connection = std::make_shared<BusConnection>(lib, raw);
  if (int r = lib->bus_set_fd(raw, fd.get(), fd.get()); r < 0) return fail(io_error(-r));
  fd.release();  // the bus closes it from now on
  if (int r = lib->bus_set_bus_client(raw, 1); r < 0) return fail(io_error(-r));
  if (int r = lib->bus_start(raw); r < 0) return fail(handshake_error(-r));
  // Drive authentication and the Hello call to their end; nothing else is in flight yet, so
  // messages that arrive meanwhile (the bus's NameAcquired signal) may be dropped.
  for (;;) {
    int r = lib->bus_is_ready(raw);
    if (r > 0) return connection;
    if (r < 0) return fail(handshake_error(-r));
    r = lib->bus_process(raw, nullptr);
    if (r < 0) return fail(handshake_error(-r));
    if (r > 0) continue;
    r = lib->bus_wait(raw, kNoTimeout);
    if (r < 0 && r != -EINTR) return fail(handshake_error(-r));
  }
}

Result<MessagePtr> BusConnection::new_call(const char* destination, const char* path,
                                           const char* interface, const char* member) {
  sd_bus_message* raw = nullptr;
  if (int r = lib_->message_new_method_call(bus_, &raw, destination, path, interface, member);
      r < 0) {
    return fail(io_error(-r));
  }
  return MessagePtr(raw, MessageCloser{lib_});
}

Result<MessagePtr> BusConnection::call(sd_bus_message* message) {
  std::uint64_t cookie = 0;
  if (int r = lib_->bus_send(bus_, message, &cookie); r < 0) return fail(io_error(-r));
  for (;;) {
    sd_bus_message* raw = nullptr;
    int r = lib_->bus_process(bus_, &raw);
    if (r < 0) return fail(io_error(-r));
    MessagePtr incoming(raw, MessageCloser{lib_});
    if (incoming) {
      std::uint64_t reply_to = 0;
      if (lib_->message_get_reply_cookie(incoming.get(), &reply_to) >= 0 && reply_to == cookie) {
        return incoming;
      }
      // sd-bus reports a lost connection as this local signal, then closes the bus.
      if (lib_->message_is_signal(incoming.get(), "org.freedesktop.DBus.Local", "Disconnected") >
          0) {
        return fail(io_error(ECONNRESET));
      }
      continue;  // a signal or call meant for someone else
    }
    if (r > 0) continue;
    r = lib_->bus_wait(bus_, kNoTimeout);
    if (r < 0 && r != -EINTR) return fail(io_error(-r));
  }
}

namespace {

// An error reply as "{name}: {message}", or the reply itself when its body has the signature.
Status check_reply(const SdBusLibrary& lib, sd_bus_message* reply, const char* expected) {
  std::uint8_t type = 0;
  if (int r = lib.message_get_type(reply, &type); r < 0) return fail(io_error(-r));
  if (type == SD_BUS_MESSAGE_METHOD_ERROR) {
    const auto* e = static_cast<const sd_bus_error*>(lib.message_get_error(reply));
    const char* name = e != nullptr && e->name != nullptr ? e->name : "";
    const char* text = e != nullptr && e->message != nullptr ? e->message : "no details";
    return fail(std::string(name) + ": " + text);
  }
  if (type != SD_BUS_MESSAGE_METHOD_RETURN) return fail("Invalid D-Bus method reply");
  const char* signature = lib.message_get_signature(reply, 1);
  const std::string got = signature != nullptr ? signature : "";
  if (got != expected) {
    return fail("Signature mismatch: got `" + got + "`, expected `" + expected + "`");
  }
  return {};
}

}  // namespace

BusProxy::BusProxy(std::shared_ptr<BusConnection> connection, std::string destination,
                   std::string path, std::string interface)
    : connection_(std::move(connection)),
      destination_(std::move(destination)),
      path_(std::move(path)),
      interface_(std::move(interface)) {}

Result<std::string> BusProxy::call_string(const char* member) {
  const SdBusLibrary& lib = connection_->lib();
  auto message =
      connection_->new_call(destination_.c_str(), path_.c_str(), interface_.c_str(), member);
  if (!message) return fail(message.error());
  auto reply = connection_->call(message.value().get());
  if (!reply) return fail(reply.error());
  if (Status s = check_reply(lib, reply.value().get(), "s"); !s) return fail(s.error());
  const char* text = nullptr;
  if (int r = lib.message_read_basic(reply.value().get(), 's', &text); r < 0) {
    return fail(io_error(-r));
  }
  return std::string(text != nullptr ? text : "");
}

Result<bool> BusProxy::call_string_bool(const char* member, std::string_view text, bool flag) {
  const SdBusLibrary& lib = connection_->lib();
  auto message =
      connection_->new_call(destination_.c_str(), path_.c_str(), interface_.c_str(), member);
  if (!message) return fail(message.error());
  const std::string owned_text(text);
  if (int r = lib.message_append_basic(message.value().get(), 's', owned_text.c_str()); r < 0) {
    return fail(io_error(-r));
  }
  const int flag_value = flag ? 1 : 0;
  if (int r = lib.message_append_basic(message.value().get(), 'b', &flag_value); r < 0) {
    return fail(io_error(-r));
  }
  auto reply = connection_->call(message.value().get());
  if (!reply) return fail(reply.error());
  if (Status s = check_reply(lib, reply.value().get(), "b"); !s) return fail(s.error());
  int value = 0;
  if (int r = lib.message_read_basic(reply.value().get(), 'b', &value); r < 0) {
    return fail(io_error(-r));
  }
  return value != 0;
}

namespace {

// The connection, from the address to a registered client; failures are the client's texts.
Result<std::shared_ptr<BusConnection>> open_system_bus() {
  auto lib = sd_bus_library();
  if (!lib) return fail(lib.error());
  const char* from_env = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  auto endpoints = parse_bus_address(from_env != nullptr ? from_env : kDefaultSystemBusAddress);
  if (!endpoints) return fail("address error: " + endpoints.error());
  // The endpoints are tried in order; the last failure is the one reported.
  std::string last_error;
  for (const BusEndpoint& endpoint : endpoints.value()) {
    auto fd = connect_endpoint(endpoint);
    if (!fd) {
      last_error = "I/O error: " + fd.error();
      continue;
    }
    return BusConnection::start(lib.value(), std::move(fd.value()));
  }
  return fail(last_error);
}

}  // namespace

Result<DriversProxy> connect_drivers_service() {
  auto connection = open_system_bus();
  if (!connection) return fail("system bus: " + connection.error());
  // Binding sends nothing: the names are fixed and valid, and no properties are fetched.
  BusProxy proxy(connection.value(), kDriversServiceName, kDriversObjectPath, kDriversInterface);
  return DriversProxy{std::move(connection.value()), std::move(proxy)};
}

}  // namespace zarn::service
