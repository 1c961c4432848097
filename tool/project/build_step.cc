#include "tool/project/build_step.h"

#include <utility>

#include "manifest/io_error.h"
#include "manifest/load.h"
#include "manifest/text.h"
#include "tool/platform/json_fields.h"
#include "tool/platform/output.h"
#include "tool/platform/process.h"

namespace zarn::project {
namespace {

// The members of cargo's messages that the step reads, in the order of the reader's fields.
enum Field : std::size_t { kReason, kTargetName, kExecutable };

}  // namespace

std::vector<std::string> cargo_build_args(const std::string& dir) {
  return {"cargo",           "build",
          "--release",       "--message-format=json-render-diagnostics",
          "--manifest-path", manifest::join_path(dir, "Cargo.toml")};
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
      text = {};
    } else {
      text.remove_prefix(end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    lines.push_back(line);
  }
  return lines;
}

std::optional<std::string> find_executable(std::string_view messages, std::string_view wanted) {
  platform::JsonFieldReader reader({{"reason"}, {"target", "name"}, {"executable"}});
  std::optional<std::string> candidate;
  for (const std::string_view line : split_lines(messages)) {
    if (!reader.read(line)) continue;  // not one JSON value: skipped without a word
    const platform::JsonField& reason = reader.field(kReason);
    const platform::JsonField& name = reader.field(kTargetName);
    const platform::JsonField& executable = reader.field(kExecutable);
    if (reason.kind != platform::JsonKind::String || reason.text != "compiler-artifact") continue;
    if (name.kind != platform::JsonKind::String || name.text != wanted) continue;
    // A library target of the same name reports null; it must not hide an earlier binary.
    if (executable.kind != platform::JsonKind::String) continue;
    candidate = executable.text;
  }
  return candidate;
}

Result<BuiltDriver> build_driver(const std::string& dir) {
  auto loaded = manifest::load_manifest(dir);
  if (!loaded) return fail(manifest::format_sdk_error(loaded.error()));

  // stderr is not captured: cargo's progress and diagnostics must reach the user while it runs.
  auto cargo = platform::run_process({cargo_build_args(dir), platform::Stdio::Null,
                                      platform::Stdio::Capture, platform::Stdio::Inherit});
  if (!cargo) return fail("cargo: " + cargo.error());
  // A failed build's output is not looked at, whatever artifacts it reports.
  if (!cargo->succeeded()) return fail("build failed");

  std::string output = std::move(cargo->out);
  if (!manifest::is_valid_utf8(output)) output = manifest::lossy_utf8(output);
  const manifest::DriverInfo& driver = loaded->driver;
  const std::string& wanted = driver.exec ? *driver.exec : driver.name;
  auto executable = find_executable(output, wanted);
  if (!executable) {
    return fail("cargo built no executable named " + manifest::quoted(wanted) +
                " (driver.exec / driver.name)");
  }
  if (auto printed = platform::print_line("built " + *executable); !printed) {
    return fail(printed.error());
  }
  return BuiltDriver{std::move(loaded.value()), std::move(*executable)};
}

}  // namespace zarn::project
