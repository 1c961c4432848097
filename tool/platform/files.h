// File-system operations the commands share. Paths are raw bytes; failures carry the OS error
// text ("{description} (os error {n})") and nothing else, so callers add their own context.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/result.h"

namespace zarn::platform {

/// True when the metadata of the path can be read, symbolic links followed.
bool path_exists(const std::string& path);

/// Creates or truncates the file with `mode` (before the umask) and writes all of `content`.
Status write_file(const std::string& path, std::string_view content, mode_t mode = 0666);

/// Creates the file only when nothing exists at the path (O_EXCL, links not followed), with
/// `mode` before the umask, and writes all of `content`.
Status write_new_file(const std::string& path, std::string_view content, mode_t mode = 0666);

/// Copies a regular file's content and permission bits (the bits exactly, whatever the umask),
/// copying in the kernel. The destination is created or truncated.
Status copy_file(const std::string& from, const std::string& to);

/// Like `mkdir -p`: creates every missing directory with `mode` before the umask. An existing
/// directory is accepted; an existing non-directory fails with EEXIST's text.
Status create_directories(const std::string& path, mode_t mode = 0777);

/// Removes the path and everything below it, never following symbolic links. A missing path
/// is a failure (ENOENT) that callers may ignore.
Status remove_tree(const std::string& path);

/// Sets the permission bits exactly.
Status set_mode(const std::string& path, mode_t mode);

/// The absolute path with every link, "." and ".." resolved (realpath).
Result<std::string> canonical_path(const std::string& path);

}  // namespace zarn::platform
