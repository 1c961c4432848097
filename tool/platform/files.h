// File-system operations the commands share. Paths are raw bytes; failures carry the OS error
// text ("{description} (os error {n})") and nothing else, so callers add their own context.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace zarn::platform {

/// True when the metadata of the path can be read, symbolic links followed.
bool path_exists(const std::string& path);

/// Creates or truncates the file with `mode` (before the umask) and writes all of `content`.
Status write_file(const std::string& path, std::string_view content, mode_t mode = 0666);

/// Creates the file only when nothing exists at the path (O_EXCL, links not followed), with
/// `mode` before the umask, and writes all of `content`.
Status write_new_file(const std::string& path, std::string_view content, mode_t mode = 0666);

/// Copies a regular file's content, copying in the kernel, and gives the copy exactly `mode`,
/// or the source's permission bits when no mode is given, whatever the umask. The destination is
/// created or truncated.
Status copy_file(const std::string& from, const std::string& to,
                 std::optional<mode_t> mode = std::nullopt);

/// Like `mkdir -p`: creates every missing directory with `mode` before the umask. An existing
/// directory is accepted; an existing non-directory fails with EEXIST's text.
Status create_directories(const std::string& path, mode_t mode = 0777);

/// Removes the path and everything below it, never following symbolic links. A missing path
/// is a failure (ENOENT) that callers may ignore.
Status remove_tree(const std::string& path);

/// Sets the permission bits exactly.
Status set_mode(const std::string& path, mode_t mode);

/// Makes a new directory `prefix` followed by six random letters and digits, with mode 0700
/// (mkdtemp); returns its path.
Result<std::string> create_temp_dir(const std::string& prefix);

/// Creates a new empty file `prefix` followed by six random letters and digits, only where
/// nothing exists (O_EXCL, links not followed), with `mode` before the umask; returns its path.
Result<std::string> create_temp_file(const std::string& prefix, mode_t mode);

/// Puts the file at `from` in the place of `to` in one step (rename): `to` is either as it was
/// or replaced whole.
Status replace_file(const std::string& from, const std::string& to);

/// Owns a path that its maker created: removes it with everything below it when it goes away,
/// on every path out, unless released. A failed removal is ignored.
class ScopedRemoval {
 public:
  explicit ScopedRemoval(std::string path) : path_(std::move(path)) {}
  ~ScopedRemoval() { reset(); }
  ScopedRemoval(const ScopedRemoval&) = delete;
  ScopedRemoval& operator=(const ScopedRemoval&) = delete;
  const std::string& path() const { return path_; }
  /// Removes the path now; afterwards nothing is owned.
  void reset();
  /// Keeps the path: it is no longer removed.
  void release() { path_.clear(); }

 private:
  std::string path_;
};

/// The absolute path with every link, "." and ".." resolved (realpath).
Result<std::string> canonical_path(const std::string& path);

}  // namespace zarn::platform
