#include "tool/project/build_step.h"

#include <utility>

#include "base/path.h"
#include "base/text.h"
#include "tool/platform/json_fields.h"
#include "tool/platform/output.h"
#include "tool/platform/process.h"

namespace zarn::project {
namespace {

// The members of cargo's messages that the step reads, in the order of the reader's fields.
enum Field : std::size_t { kReason, kTargetName, kExecutable };

bool is_string(const platform::JsonField& field, std::string_view text) {
  return field.kind == platform::JsonKind::String && field.text == text;
}

}  // namespace

std::vector<std::string> cargo_build_args(const std::string& dir) {
  return {"cargo",           "build",
          "--release",       "--message-format=json-render-diagnostics",
          "--manifest-path", base::join_path(dir, "Cargo.toml")};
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
  // Most of cargo's output is compiler messages carrying long rendered diagnostics. Once the
  // reason or the target's name rules a line out, nothing further in it can make it a match
  // (a key given twice makes the reader refuse the line), so the rest need not be read.
  const auto ruled_out = [wanted](std::size_t index, const platform::JsonField& f) {
    if (index == kReason) return !is_string(f, "compiler-artifact");
    if (index == kTargetName) return !is_string(f, wanted);
    return false;
  };
  const platform::JsonFieldReader::StopRule stop = ruled_out;
  std::optional<std::string> candidate;
  for (const std::string_view line : split_lines(messages)) {
    // A line that is not one JSON value is skipped without a word.
    if (reader.read(line, stop) != platform::JsonRead::Complete) continue;
    if (!is_string(reader.field(kReason), "compiler-artifact")) continue;
    if (!is_string(reader.field(kTargetName), wanted)) continue;
    // A library target of the same name reports null; it must not hide an earlier binary.
    const platform::JsonField& executable = reader.field(kExecutable);
    if (executable.kind != platform::JsonKind::String) continue;
    candidate = executable.text;
  }
  return candidate;
}

std::optional<std::string> executable_in_output(std::string_view output, std::string_view wanted) {
  // Valid output, the usual case, is read where it lies instead of being copied.
  if (base::is_valid_utf8(output)) return find_executable(output, wanted);
  return find_executable(base::lossy_utf8(output), wanted);
}

Result<BuiltDriver> build_driver(const std::string& dir) {
  auto checked = load_checked_manifest(dir);
  if (!checked) return fail(checked.error());
  return build_checked(dir, std::move(checked.value()));
}

Result<manifest::LoadedManifest> load_checked_manifest(const std::string& dir) {
  auto loaded = manifest::load_manifest_and_text(dir);
  if (!loaded) return fail(manifest::format_sdk_error(loaded.error()));
  return std::move(loaded.value());
}

Result<BuiltDriver> build_checked(const std::string& dir, manifest::LoadedManifest checked) {
  // stderr is not captured: cargo's progress and diagnostics must reach the user while it runs.
  auto cargo = platform::run_process({cargo_build_args(dir), platform::Stdio::Null,
                                      platform::Stdio::Capture, platform::Stdio::Inherit});
  if (!cargo) return fail("cargo: " + cargo.error());
  // A failed build's output is not looked at, whatever artifacts it reports.
  if (!cargo->succeeded()) return fail("build failed");

  const manifest::DriverInfo& driver = checked.manifest.driver;
  const std::string& wanted = driver.exec ? *driver.exec : driver.name;
  auto executable = executable_in_output(cargo->out, wanted);
  if (!executable) {
    return fail("cargo built no executable named " + base::quoted(wanted) +
                " (driver.exec / driver.name)");
  }
  if (auto printed = platform::print_line("built " + *executable); !printed) {
    return fail(printed.error());
  }
  return BuiltDriver{std::move(checked.manifest), std::move(*executable), std::move(checked.text)};
}

}  // namespace zarn::project
