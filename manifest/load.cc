/*
 * Reads the manifest file from a project directory, checks that its bytes are UTF-8, parses it,
 * and records the joined path on the result. Both loaders share one path: read, UTF-8 check,
 * parse_manifest, then set manifest_path; load_manifest just drops the kept text. A read failure
 * or bad UTF-8 becomes an Io error, and a parse or validation failure becomes InvalidManifest.
 * Either way the error carries the joined path, which format_sdk_error later prints in lossy form.
 */
#include "manifest/load.h"

#include <utility>

#include "base/file_io.h"
#include "base/path.h"
#include "base/text.h"

namespace zarn::manifest {
namespace {

SdkError io_error(std::string path, std::string message) {
  return SdkError{SdkError::Kind::Io, std::move(path), std::move(message)};
}

}  // namespace

Result<LoadedManifest, SdkError> load_manifest_and_text(std::string_view dir) {
  // The tests expect "" to give the bare "zarn-driver.toml", and "proj/" or "proj" to give
  // "proj/zarn-driver.toml" with a single slash.
  std::string path = base::join_path(dir, MANIFEST_FILE);
  auto content = base::read_file(path);
  if (!content) return fail_with(io_error(std::move(path), std::move(content.error())));
  // Bad UTF-8 is an Io error, not InvalidManifest, so its formatted text starts with the path
  // alone.
  if (!base::is_valid_utf8(content.value())) {
    return fail_with(io_error(std::move(path), "stream did not contain valid UTF-8"));
  }
  // The text still holds any byte-order mark, which parse_manifest strips itself.
  auto manifest = parse_manifest(content.value());
  if (!manifest) {
    return fail_with(
        SdkError{SdkError::Kind::InvalidManifest, std::move(path), std::move(manifest.error())});
  }
  // The path is set only here, after parsing succeeds, so parse_manifest by itself always leaves
  // manifest_path empty.
  manifest.value().manifest_path = std::move(path);
  return LoadedManifest{std::move(manifest.value()), std::move(content.value())};
}

Result<Manifest, SdkError> load_manifest(std::string_view dir) {
  auto loaded = load_manifest_and_text(dir);
  if (!loaded) return fail_with(std::move(loaded.error()));
  return std::move(loaded.value().manifest);
}

// Only Io and InvalidManifest print the path; the other kinds ignore it.
std::string format_sdk_error(const SdkError& error) {
  switch (error.kind) {
    case SdkError::Kind::Io:
      return base::lossy_utf8(error.path) + ": " + error.message;
    case SdkError::Kind::InvalidManifest:
      return "invalid manifest " + base::lossy_utf8(error.path) + ": " + error.message;
    case SdkError::Kind::UnsupportedDevice:
      return "unsupported device: " + error.message;
    case SdkError::Kind::NoDevice:
      return "no device: " + error.message;
    case SdkError::Kind::Usb:
      return "usb: " + error.message;
    case SdkError::Kind::Other:
      break;
  }
  // Kind::Other breaks out of the switch, so its message is returned unchanged.
  return error.message;
}

}  // namespace zarn::manifest
