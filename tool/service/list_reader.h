// Reading the service's two replies for `list`: of each driver and each binding only the fields
// the listing shows, with their fallbacks applied, in two arrays in reply order. No tree of the
// replies is built; what is kept is freed in a few blocks.
#pragma once

#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/result.h"

namespace zarn::service {

/// One element of the `ListDrivers` array as `list` shows it.
struct DriverEntry {
  std::string_view name = "?";
  std::string_view version;
  std::string_view class_name;
  bool disabled = false;  ///< `enabled` is the boolean false
};

/// One element of the `ListBindings` array whose `driver` is a string, as `list` shows it.
struct BindingEntry {
  std::string_view driver;
  std::string_view devnode = "(virtual)";
  std::string_view state = "?";
  std::string_view restarts = "null";  ///< the value as compact JSON text
  std::string_view unit = "?";
};

/// Both replies as `list` reads them. It keeps the replies, and its entries' texts point into
/// them or into its own storage.
class DriverList {
 public:
  /// Reads the drivers text, then the bindings text, each of which must hold one JSON array.
  /// An element that is no object, a missing member and a member of another type all give the
  /// fallback; of a repeated key the last value counts. The failure is the JSON reader's
  /// message for the first text that is not one JSON array.
  static Result<DriverList> read(std::string drivers, std::string bindings);

  const std::vector<DriverEntry>& drivers() const { return drivers_; }
  /// Only the bindings whose `driver` is a string: the others belong to no driver.
  const std::vector<BindingEntry>& bindings() const { return bindings_; }

 private:
  class Reader;
  // What the entries point into; it stays where it is when the list is moved.
  struct Texts {
    std::string drivers;
    std::string bindings;
    std::pmr::monotonic_buffer_resource kept;  // decoded strings and written-back values
  };
  DriverList() = default;

  std::unique_ptr<Texts> texts_ = std::make_unique<Texts>();
  std::vector<DriverEntry> drivers_;
  std::vector<BindingEntry> bindings_;
};

}  // namespace zarn::service
