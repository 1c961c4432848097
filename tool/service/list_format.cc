#include "tool/service/list_format.h"

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zarn::service {

std::string driver_line(const DriverEntry& driver) {
  std::string line;
  line.reserve(64);
  line += driver.name;
  line += ' ';
  line += driver.version;
  line += " (";
  line += driver.class_name;
  line += ')';
  if (driver.disabled) line += " [disabled]";
  return line;
}

std::string binding_line(const BindingEntry& binding) {
  std::string line;
  line.reserve(128);
  line += "    ";
  line += binding.devnode;
  line += ": ";
  line += binding.state;
  line += " (restarts ";
  line += binding.restarts;
  line += ", unit ";
  line += binding.unit;
  line += ')';
  return line;
}

Status write_driver_list(const DriverList& list, const LineSink& sink) {
  const std::vector<DriverEntry>& drivers = list.drivers();
  const std::vector<BindingEntry>& bindings = list.bindings();
  if (drivers.empty()) return sink("no drivers installed");
  // Each driver name's bindings as a chain through `next`, in array order: the first and the
  // last binding of the name, and for each binding the next one of its name. Two drivers of
  // one name share the chain.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> chains;
  chains.reserve(drivers.size());
  std::vector<std::size_t> next(bindings.size(), kNone);
  for (std::size_t k = 0; k < bindings.size(); ++k) {
    auto [chain, added] = chains.try_emplace(bindings[k].driver, k, k);
    if (added) continue;
    next[chain->second.second] = k;
    chain->second.second = k;
  }
  for (const DriverEntry& driver : drivers) {
    if (Status s = sink(driver_line(driver)); !s) return s;
    auto found = chains.find(driver.name);
    if (found == chains.end()) continue;
    for (std::size_t k = found->second.first; k != kNone; k = next[k]) {
      if (Status s = sink(binding_line(bindings[k])); !s) return s;
    }
  }
  return {};
}

}  // namespace zarn::service
