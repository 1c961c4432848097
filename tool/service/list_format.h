// Reading the service's two replies for `list` and laying out its lines: each driver, then the
// bindings that name it. Of the replies only what the lines show is kept, laid out for that
// walk: the drivers in order, and each binding as its finished line, grouped by driver name.
// No tree of the replies is built, and what is kept is freed in a few blocks.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zarn::service {

/// Receives one output line (without its line feed); a failure stops the listing.
using LineSink = std::function<Status(std::string_view line)>;

/// One element of the `ListDrivers` array, each field with its fallback applied.
struct DriverEntry {
  std::string_view name = "?";
  std::string_view version;
  std::string_view class_name;
  bool disabled = false;  ///< `enabled` is the boolean false
};

/// One element of the `ListBindings` array, each field with its fallback applied.
struct BindingEntry {
  std::string_view devnode = "(virtual)";
  std::string_view state = "?";
  std::string_view restarts = "null";  ///< the value as compact JSON text
  std::string_view unit = "?";
};

/// The driver's line: "{name} {version} ({class})" and " [disabled]" when `enabled` is false.
std::string driver_line(const DriverEntry& driver);

/// The binding's line: four blanks, "{devnode}: {state} (restarts {restarts}, unit {unit})".
std::string binding_line(const BindingEntry& binding);

/// Both replies as `list` reads them. It keeps the reply texts, which its entries point into.
class DriverList {
 public:
  /// Reads the drivers text, then the bindings text, each of which must hold one JSON array.
  /// An element that is no object, a missing member and a member of another type all give the
  /// fallback; of a repeated key the last value counts. A binding belongs to every driver whose
  /// printed name is its `driver` string. The failure is the JSON reader's message for the
  /// first text that is not one JSON array.
  static Result<DriverList> read(std::string drivers, std::string bindings);

  const std::vector<DriverEntry>& drivers() const { return drivers_; }

  /// Hands `sink` the lines of the bindings of drivers()[index], in reply order; stops at the
  /// first failure and returns it.
  Status write_binding_lines(std::size_t index, const LineSink& sink) const;

 private:
  class Reader;
  // What the entries point into; it stays where it is when the list is moved.
  struct Texts {
    std::string drivers;
    std::string bindings;
    std::pmr::monotonic_buffer_resource kept;  // decoded strings and the bindings' lines
  };
  DriverList() = default;

  std::unique_ptr<Texts> texts_ = std::make_unique<Texts>();
  std::vector<DriverEntry> drivers_;
  std::vector<std::size_t> name_of_;      // per driver: the index of its printed name
  std::vector<std::string_view> lines_;   // the bindings' lines, grouped by name, in reply order
  std::vector<std::size_t> lines_begin_;  // per name: where its lines begin; one more at the end
};

/// Writes every line of `list`, in order: "no drivers installed" when there is no driver, else
/// each driver followed by its bindings.
Status write_driver_list(const DriverList& list, const LineSink& sink);

}  // namespace zarn::service
