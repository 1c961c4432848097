#include "tool/service/sd_bus_library.h"

#include <dlfcn.h>
#include <systemd/sd-bus.h>

#include <string>
#include <tuple>
#include <type_traits>

namespace zarn::service {
namespace {

// One entry point: the symbol's name in libsystemd and the member that holds it.
template <typename F>
struct Symbol {
  const char* name;
  F SdBusLibrary::*entry;
};
// Spelled out for compilers without deduction for aggregates (clang before 17, used for fuzzing).
template <typename F>
Symbol(const char*, F SdBusLibrary::*) -> Symbol<F>;

// Every entry point of SdBusLibrary, looked up in this order.
constexpr std::tuple SYMBOLS{
    Symbol{"sd_bus_new", &SdBusLibrary::bus_new},
    Symbol{"sd_bus_set_fd", &SdBusLibrary::bus_set_fd},
    Symbol{"sd_bus_set_bus_client", &SdBusLibrary::bus_set_bus_client},
    Symbol{"sd_bus_start", &SdBusLibrary::bus_start},
    Symbol{"sd_bus_is_ready", &SdBusLibrary::bus_is_ready},
    Symbol{"sd_bus_process", &SdBusLibrary::bus_process},
    Symbol{"sd_bus_wait", &SdBusLibrary::bus_wait},
    Symbol{"sd_bus_send", &SdBusLibrary::bus_send},
    Symbol{"sd_bus_close_unref", &SdBusLibrary::bus_close_unref},
    Symbol{"sd_bus_message_new_method_call", &SdBusLibrary::message_new_method_call},
    Symbol{"sd_bus_message_append_basic", &SdBusLibrary::message_append_basic},
    Symbol{"sd_bus_message_read_basic", &SdBusLibrary::message_read_basic},
    Symbol{"sd_bus_message_unref", &SdBusLibrary::message_unref},
    Symbol{"sd_bus_message_get_type", &SdBusLibrary::message_get_type},
    Symbol{"sd_bus_message_get_reply_cookie", &SdBusLibrary::message_get_reply_cookie},
    Symbol{"sd_bus_message_get_signature", &SdBusLibrary::message_get_signature},
    Symbol{"sd_bus_message_get_error", &SdBusLibrary::message_get_error},
    Symbol{"sd_bus_message_is_signal", &SdBusLibrary::message_is_signal},
};

// A member without its symbol would stay null.
static_assert(std::tuple_size_v<decltype(SYMBOLS)> * sizeof(void (*)()) == sizeof(SdBusLibrary));

// Resolves every symbol into its member; the name of the first one missing, or null.
const char* resolve_all(void* handle, SdBusLibrary& lib) {
  const char* missing = nullptr;
  const auto resolve = [&](const auto& symbol) {
    void* found = ::dlsym(handle, symbol.name);
    if (found == nullptr) {
      missing = symbol.name;
      return false;
    }
    auto& entry = lib.*symbol.entry;
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(found);
    return true;
  };
  // Left to right, stopping at the first symbol missing.
  std::apply([&](const auto&... symbol) { (resolve(symbol) && ...); }, SYMBOLS);
  return missing;
}

Result<SdBusLibrary> load() {
  // The handle is kept until the process ends: the library stays in use by every bus object.
  void* handle = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return fail("cannot load libsystemd: " + std::string(why != nullptr ? why : "unknown error"));
  }
  SdBusLibrary lib{};
  if (const char* missing = resolve_all(handle, lib); missing != nullptr)
    return fail("libsystemd lacks " + std::string(missing));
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
