// Laying out the lines of `list` from the service's two replies as read: each driver, then the
// bindings that name it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "manifest/result.h"
#include "tool/service/list_reader.h"

namespace zarn::service {

/// Receives one output line (without its line feed); a failure stops the listing.
using LineSink = std::function<Status(std::string_view line)>;

/// The driver's line: "{name} {version} ({class})" and " [disabled]" when `enabled` is false.
std::string driver_line(const DriverEntry& driver);

/// The binding's line: four blanks, "{devnode}: {state} (restarts {restarts}, unit {unit})".
std::string binding_line(const BindingEntry& binding);

/// Writes every line of `list`, in order: "no drivers installed" when there is no driver, else
/// each driver followed by the bindings whose `driver` is its printed name. Bindings are
/// indexed by driver name once, so the work grows linearly with both arrays.
Status write_driver_list(const DriverList& list, const LineSink& sink);

}  // namespace zarn::service
