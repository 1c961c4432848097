// The build step: load the manifest, run a release build with cargo, find the executable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "manifest/load.h"
#include "manifest/manifest.h"

namespace zarn::project {

struct BuiltDriver {
  manifest::Manifest manifest;  ///< with manifest_path set
  std::string executable_path;  ///< as cargo reported it; not checked for existence
  std::string manifest_text;    ///< the bytes `manifest` was read from; the file may differ now
};

/// The whole `build` command: load_checked_manifest, then build_checked.
Result<BuiltDriver> build_driver(const std::string& dir);

/// Reads dir/zarn-driver.toml once and validates it; fails with load_manifest's message.
Result<manifest::LoadedManifest> load_checked_manifest(const std::string& dir);

/// The build of a project whose manifest is loaded: runs cargo and finds the executable; prints
/// "built {}" on success.
Result<BuiltDriver> build_checked(const std::string& dir, manifest::LoadedManifest checked);

/// The command line of the release build of the project in `dir`.
std::vector<std::string> cargo_build_args(const std::string& dir);

/// The lines of a text: each ends at a line feed (a carriage return before it goes too); a last
/// piece without a line feed counts when it is not empty.
std::vector<std::string_view> split_lines(std::string_view text);

/// The executable that cargo's JSON messages (one per line, already valid UTF-8) report for the
/// target named `wanted`; the last such message wins. Nothing when none names one.
std::optional<std::string> find_executable(std::string_view messages, std::string_view wanted);

/// find_executable over cargo's raw standard output, each sequence in it that is not UTF-8
/// read as U+FFFD.
std::optional<std::string> executable_in_output(std::string_view output, std::string_view wanted);

}  // namespace zarn::project
