// The few sd-bus functions the bus client uses, resolved from libsystemd at run time on first
// use, so that commands which never touch the bus do not pay for loading it.
#pragma once

#include <cstdint>

#include "base/result.h"

struct sd_bus;
struct sd_bus_message;

namespace zarn::service {

/// Pointers to the sd-bus entry points, with their C signatures.
struct SdBusLibrary {
  int (*bus_new)(sd_bus** ret);
  int (*bus_set_fd)(sd_bus* bus, int input_fd, int output_fd);
  int (*bus_set_bus_client)(sd_bus* bus, int b);
  int (*bus_start)(sd_bus* bus);
  int (*bus_is_ready)(sd_bus* bus);
  int (*bus_process)(sd_bus* bus, sd_bus_message** ret);
  int (*bus_wait)(sd_bus* bus, std::uint64_t timeout_usec);
  int (*bus_send)(sd_bus* bus, sd_bus_message* m, std::uint64_t* cookie);
  sd_bus* (*bus_close_unref)(sd_bus* bus);
  int (*message_new_method_call)(sd_bus* bus, sd_bus_message** m, const char* destination,
                                 const char* path, const char* interface, const char* member);
  int (*message_append_basic)(sd_bus_message* m, char type, const void* p);
  int (*message_read_basic)(sd_bus_message* m, char type, void* p);
  sd_bus_message* (*message_unref)(sd_bus_message* m);
  int (*message_get_type)(sd_bus_message* m, std::uint8_t* type);
  int (*message_get_reply_cookie)(sd_bus_message* m, std::uint64_t* cookie);
  const char* (*message_get_signature)(sd_bus_message* m, int complete);
  /// Really `const sd_bus_error*`: that type is an unnamed struct and cannot be declared here.
  const void* (*message_get_error)(sd_bus_message* m);
  int (*message_is_signal)(sd_bus_message* m, const char* interface, const char* member);
};

/// Loads libsystemd once per process and returns its entry points, or why they are missing.
Result<const SdBusLibrary*> sd_bus_library();

}  // namespace zarn::service
