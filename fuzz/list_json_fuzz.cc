// Feeds two service replies (split at the first NUL byte) through the JSON reader and the list
// layout, checking that an accepted text writes back to JSON that reads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tool/platform/json.h"
#include "tool/service/list_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view drivers_text = input.substr(0, split);
  const std::string_view bindings_text =
      split == std::string_view::npos ? std::string_view("[]") : input.substr(split + 1);
  auto drivers = zarn::platform::parse_json_array(drivers_text);
  auto bindings = zarn::platform::parse_json_array(bindings_text);
  if (!drivers || !bindings) {
    // Every failure names a position.
    const std::string& error = !drivers ? drivers.error() : bindings.error();
    if (error.find(" at line ") == std::string::npos) std::abort();
    return 0;
  }
  std::size_t lines = 0;
  auto status = zarn::service::write_driver_list(drivers.value(), bindings.value(),
                                                 [&](std::string_view line) -> zarn::Status {
                                                   lines += line.size() + 1;
                                                   return {};
                                                 });
  if (!status) std::abort();
  // The compact form of an accepted array is itself accepted and writes back identically.
  const std::string again = zarn::platform::json_compact(drivers.value());
  auto reread = zarn::platform::parse_json_array(again);
  if (!reread || zarn::platform::json_compact(reread.value()) != again) std::abort();
  return 0;
}
