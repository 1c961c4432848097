// Laying out the lines of `list` from the service's two parsed replies: each driver, then the
// bindings that name it, with a fallback for every missing or mistyped field.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "tool/platform/json.h"

namespace zarn::service {

/// Receives one output line (without its line feed); a failure stops the listing.
using LineSink = std::function<Status(std::string_view line)>;

/// The driver's line: "{name} {version} ({class})" and " [disabled]" when `enabled` is false.
std::string driver_line(const platform::JsonValue& driver);

/// The binding's line: four blanks, "{devnode}: {state} (restarts {restarts}, unit {unit})".
std::string binding_line(const platform::JsonValue& binding);

/// Writes every line of `list` for two JSON arrays, in order: "no drivers installed" for an empty
/// driver array, else each driver followed by the bindings whose `driver` is its printed name.
/// Bindings are indexed by driver name once, so the work grows linearly with both arrays.
Status write_driver_list(const platform::JsonValue& drivers, const platform::JsonValue& bindings,
                         const LineSink& sink);

}  // namespace zarn::service
