// Feeds two service replies (split at the first NUL byte) through the list reader and layout,
// checked against the generic value tree of the same texts (tests/support/json_tree.h): the same
// failure message, or the same lines as looking each field up in the values gives. The tool's
// compact writer must write each element as the tree does, and an accepted text must write back
// to JSON that reads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tests/support/json_tree.h"
#include "tool/platform/json.h"
#include "tool/service/list_format.h"

namespace {

using zarn::testing::json_compact;
using zarn::testing::json_member;
using zarn::testing::json_string_member;
using zarn::testing::JsonValue;

std::string string_or(const JsonValue& value, std::string_view key, std::string_view fallback) {
  const std::string* text = json_string_member(value, key);
  return text != nullptr ? *text : std::string(fallback);
}

// The lines of `list` by member lookups in the generic values.
std::vector<std::string> expected_lines(const JsonValue& drivers, const JsonValue& bindings) {
  if (drivers.empty()) return {"no drivers installed"};
  std::unordered_map<std::string, std::vector<std::string>> by_driver;
  for (const JsonValue& binding : bindings) {
    const std::string* driver = json_string_member(binding, "driver");
    if (driver == nullptr) continue;
    const JsonValue* device = json_member(binding, "device");
    const JsonValue* restarts = json_member(binding, "restarts");
    by_driver[*driver].push_back(
        "    " + (device != nullptr ? string_or(*device, "devnode", "(virtual)") : "(virtual)") +
        ": " + string_or(binding, "state", "?") + " (restarts " +
        (restarts != nullptr ? json_compact(*restarts) : "null") + ", unit " +
        string_or(binding, "unit", "?") + ")");
  }
  std::vector<std::string> lines;
  for (const JsonValue& driver : drivers) {
    const std::string name = string_or(driver, "name", "?");
    const JsonValue* enabled = json_member(driver, "enabled");
    const bool disabled = enabled != nullptr && enabled->is_boolean() && !enabled->get<bool>();
    lines.push_back(name + " " + string_or(driver, "version", "") + " (" +
                    string_or(driver, "class", "") + ")" + (disabled ? " [disabled]" : ""));
    for (const std::string& line : by_driver[name])
      lines.push_back(line);
  }
  return lines;
}

// Each element of an accepted array as the tool's compact writer writes it.
std::vector<std::string> compact_elements(std::string_view text) {
  zarn::platform::JsonScanner scanner(zarn::platform::kJsonMaxDepth);
  std::vector<std::string> elements;
  const zarn::Status read =
      zarn::platform::read_json_array(scanner, text, [&](zarn::platform::JsonEvent first) {
        elements.emplace_back();
        return zarn::platform::read_json_compact(scanner, first, elements.back());
      });
  if (!read) std::abort();
  return elements;
}

// The same elements as the tree writes them.
bool same_elements(const JsonValue& array, const std::vector<std::string>& elements) {
  if (array.size() != elements.size()) return false;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (json_compact(array[i]) != elements[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view drivers_text = input.substr(0, split);
  const std::string_view bindings_text =
      split == std::string_view::npos ? std::string_view("[]") : input.substr(split + 1);
  auto drivers = zarn::testing::parse_json_array(drivers_text);
  auto bindings = zarn::testing::parse_json_array(bindings_text);
  auto list =
      zarn::service::DriverList::read(std::string(drivers_text), std::string(bindings_text));
  if (!drivers || !bindings) {
    // The drivers text is read first; every failure names a position.
    const std::string& error = !drivers ? drivers.error() : bindings.error();
    if (list || list.error() != error) std::abort();
    if (error.find(" at line ") == std::string::npos) std::abort();
    return 0;
  }
  if (!list) std::abort();
  std::vector<std::string> lines;
  auto status =
      zarn::service::write_driver_list(list.value(), [&](std::string_view line) -> zarn::Status {
        lines.emplace_back(line);
        return {};
      });
  if (!status) std::abort();
  if (lines != expected_lines(drivers.value(), bindings.value())) std::abort();
  if (!same_elements(drivers.value(), compact_elements(drivers_text))) std::abort();
  if (!same_elements(bindings.value(), compact_elements(bindings_text))) std::abort();
  // The compact form of an accepted array is itself accepted and writes back identically.
  const std::string again = json_compact(drivers.value());
  auto reread = zarn::testing::parse_json_array(again);
  if (!reread || json_compact(reread.value()) != again) std::abort();
  return 0;
}
