#include "tool/service/sd_bus_library.h"

#include <dlfcn.h>
#include <systemd/sd-bus.h>

#include <string>
#include <type_traits>

namespace zarn::service {
namespace {

// Resolves one symbol into a typed pointer; false when it is missing.
template <typename F>
bool resolve(void* handle, const char* name, F& out) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) return false;
  out = reinterpret_cast<F>(symbol);
  return true;
}

Result<SdBusLibrary> load() {
  // The handle is kept until the process ends: the library stays in use by every bus object.
  void* handle = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return fail("cannot load libsystemd: " + std::string(why != nullptr ? why : "unknown error"));
  }
  SdBusLibrary lib{};
  struct Entry {
    const char* name;
    bool ok;
  };
  const Entry entries[] = {
      {"sd_bus_new", resolve(handle, "sd_bus_new", lib.bus_new)},
      {"sd_bus_set_fd", resolve(handle, "sd_bus_set_fd", lib.bus_set_fd)},
      {"sd_bus_set_bus_client", resolve(handle, "sd_bus_set_bus_client", lib.bus_set_bus_client)},
      {"sd_bus_start", resolve(handle, "sd_bus_start", lib.bus_start)},
      {"sd_bus_is_ready", resolve(handle, "sd_bus_is_ready", lib.bus_is_ready)},
      {"sd_bus_process", resolve(handle, "sd_bus_process", lib.bus_process)},
      {"sd_bus_wait", resolve(handle, "sd_bus_wait", lib.bus_wait)},
      {"sd_bus_send", resolve(handle, "sd_bus_send", lib.bus_send)},
      {"sd_bus_close_unref", resolve(handle, "sd_bus_close_unref", lib.bus_close_unref)},
      {"sd_bus_message_new_method_call",
       resolve(handle, "sd_bus_message_new_method_call", lib.message_new_method_call)},
      {"sd_bus_message_append_basic",
       resolve(handle, "sd_bus_message_append_basic", lib.message_append_basic)},
      {"sd_bus_message_read_basic",
       resolve(handle, "sd_bus_message_read_basic", lib.message_read_basic)},
      {"sd_bus_message_unref", resolve(handle, "sd_bus_message_unref", lib.message_unref)},
      {"sd_bus_message_get_type", resolve(handle, "sd_bus_message_get_type", lib.message_get_type)},
      {"sd_bus_message_get_reply_cookie",
       resolve(handle, "sd_bus_message_get_reply_cookie", lib.message_get_reply_cookie)},
      {"sd_bus_message_get_signature",
       resolve(handle, "sd_bus_message_get_signature", lib.message_get_signature)},
      {"sd_bus_message_get_error",
       resolve(handle, "sd_bus_message_get_error", lib.message_get_error)},
      {"sd_bus_message_is_signal",
       resolve(handle, "sd_bus_message_is_signal", lib.message_is_signal)},
  };
  for (const Entry& e : entries) {
    if (!e.ok) return fail("libsystemd lacks " + std::string(e.name));
  }
  return lib;
}

// The declarations above must match the library's own.
static_assert(std::is_same_v<decltype(&sd_bus_new), decltype(SdBusLibrary::bus_new)>);
static_assert(std::is_same_v<decltype(&sd_bus_message_new_method_call),
                             decltype(SdBusLibrary::message_new_method_call)>);
static_assert(std::is_same_v<decltype(&sd_bus_wait), decltype(SdBusLibrary::bus_wait)>);
static_assert(std::is_same_v<decltype(&sd_bus_process), decltype(SdBusLibrary::bus_process)>);

}  // namespace

Result<const SdBusLibrary*> sd_bus_library() {
  // Loaded on first use; a failure is remembered and reported again.
  static const Result<SdBusLibrary> loaded = load();
  if (!loaded) return fail(loaded.error());
  return &loaded.value();
}

}  // namespace zarn::service
