// Loading a project's manifest file, and the library's error type.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "manifest/manifest.h"

namespace zarn::manifest {

inline constexpr std::string_view MANIFEST_FILE = "zarn-driver.toml";

struct SdkError {
  enum class Kind { Io, InvalidManifest, UnsupportedDevice, NoDevice, Usb, Other };
  Kind kind = Kind::Other;
  std::string path;     ///< Io and InvalidManifest: the file's path as raw bytes
  std::string message;  ///< the I/O error's text, the reader's message, or the message
};

/// A manifest together with the very bytes it was read and validated from.
struct LoadedManifest {
  Manifest manifest;  ///< with manifest_path set
  std::string text;   ///< the file's bytes as read; the file itself may differ by now
};

/// Reads dir/zarn-driver.toml whole and parses it; sets manifest_path to the joined path.
Result<Manifest, SdkError> load_manifest(std::string_view dir);

/// load_manifest, keeping the text that was read, for a caller that must pass on exactly what
/// was validated rather than read the file a second time.
Result<LoadedManifest, SdkError> load_manifest_and_text(std::string_view dir);

/// The error's text, with a path shown as lossy UTF-8.
std::string format_sdk_error(const SdkError& error);

}  // namespace zarn::manifest
