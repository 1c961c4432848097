#include "tool/service/list_format.h"

#include <unordered_map>
#include <vector>

#include "tool/platform/json.h"

namespace zarn::service {
namespace {

using json = platform::JsonValue;

std::string_view string_or(const json& value, std::string_view key, std::string_view fallback) {
  const std::string* text = platform::json_string_member(value, key);
  return text != nullptr ? std::string_view(*text) : fallback;
}

}  // namespace

std::string driver_line(const json& driver) {
  std::string line;
  line.reserve(64);
  line += string_or(driver, "name", "?");
  line += ' ';
  line += string_or(driver, "version", "");
  line += " (";
  line += string_or(driver, "class", "");
  line += ')';
  const json* enabled = platform::json_member(driver, "enabled");
  if (enabled != nullptr && enabled->is_boolean() && !enabled->get<bool>()) line += " [disabled]";
  return line;
}

std::string binding_line(const json& binding) {
  std::string line;
  line.reserve(128);
  line += "    ";
  const json* device = platform::json_member(binding, "device");
  const std::string* devnode =
      device != nullptr ? platform::json_string_member(*device, "devnode") : nullptr;
  line += devnode != nullptr ? std::string_view(*devnode) : std::string_view("(virtual)");
  line += ": ";
  line += string_or(binding, "state", "?");
  line += " (restarts ";
  const json* restarts = platform::json_member(binding, "restarts");
  line += restarts != nullptr ? platform::json_compact(*restarts) : "null";
  line += ", unit ";
  line += string_or(binding, "unit", "?");
  line += ')';
  return line;
}

Status write_driver_list(const json& drivers, const json& bindings, const LineSink& sink) {
  if (drivers.empty()) return sink("no drivers installed");
  // Each driver name's bindings, in array order; two drivers of one name share the list.
  std::unordered_map<std::string_view, std::vector<const json*>> by_driver;
  for (const json& binding : bindings) {
    const std::string* driver = platform::json_string_member(binding, "driver");
    if (driver != nullptr) by_driver[*driver].push_back(&binding);
  }
  for (const json& driver : drivers) {
    const std::string* name = platform::json_string_member(driver, "name");
    if (Status s = sink(driver_line(driver)); !s) return s;
    auto found = by_driver.find(name != nullptr ? std::string_view(*name) : std::string_view("?"));
    if (found == by_driver.end()) continue;
    for (const json* binding : found->second) {
      if (Status s = sink(binding_line(*binding)); !s) return s;
    }
  }
  return {};
}

}  // namespace zarn::service
