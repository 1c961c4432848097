// File-system operations the commands share. Paths are raw bytes; failures carry the OS error
// text ("{description} (os error {n})") and nothing else, so callers add their own context.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "base/unique_fd.h"

namespace zarn::platform {

/// True when the metadata of the path can be read, symbolic links followed.
bool path_exists(const std::string& path);

/// Creates the file only when nothing exists at the path (O_EXCL, links not followed), with
/// `mode` before the umask, and writes all of `content`.
Status write_new_file(const std::string& path, std::string_view content, mode_t mode = 0666);

/// Like `mkdir -p`: creates every missing directory with `mode` before the umask. An existing
/// directory is accepted; an existing non-directory fails with EEXIST's text.
Status create_directories(const std::string& path, mode_t mode = 0777);

/// Opens a directory, to work in it through the descriptor from then on. Links in the path are
/// followed: it names a folder that the user chose.
Result<base::UniqueFd> open_directory(const std::string& path);

// The operations below work relative to a directory's descriptor and never follow a link at the
// name they are given: done in a directory that others may write, each name is resolved once.

/// Creates the directory `name` under `parent`, opens it and gives it exactly `mode`.
Result<base::UniqueFd> make_directory_at(int parent, const std::string& name, mode_t mode);

/// Creates the file `name` under `dir` only where nothing exists (O_EXCL), writes all of
/// `content` and gives it exactly `mode`, whatever the umask.
Status write_new_file_at(int dir, const std::string& name, std::string_view content, mode_t mode);

/// Copies a regular file's content (in the kernel) into the new file `name` under `dir`,
/// created as write_new_file_at does, with exactly `mode`. Any other source (a FIFO, a device,
/// a directory) is refused at once with "{from}: not a regular file", and a caught interrupt
/// signal ends the copy (EINTR's text).
Status copy_file_to(const std::string& from, int dir, const std::string& name, mode_t mode);

/// Opens the directory `name` under `parent` when it is this process's own and closed to
/// everyone else (owned by its effective user, no permission for group or others), and sets its
/// mode to exactly 0700; an invalid descriptor when it is not, or is no directory.
base::UniqueFd open_own_private_dir(int parent, const std::string& name);

/// A directory that this process made for itself and reaches only through its descriptor: the
/// name can be moved or replaced by whoever may write the parent, the directory held cannot.
/// Removed with everything in it when it goes away.
class PrivateDir {
 public:
  /// Makes a new directory `prefix` followed by six random letters and digits under `parent`
  /// (a path; "" is the current directory) and opens it, checked by open_own_private_dir: a
  /// name that no longer leads to the directory just made fails with "{path}: the directory
  /// just made was replaced".
  static Result<PrivateDir> create(const std::string& parent, const std::string& prefix);
  PrivateDir(PrivateDir&&) noexcept = default;
  PrivateDir& operator=(PrivateDir&&) = delete;
  ~PrivateDir() { remove(); }

  int fd() const { return dir_.get(); }
  /// The parent path joined with the name, for messages.
  const std::string& path() const { return path_; }
  /// Removes everything in the directory through its descriptor, then the directory by its
  /// name (only an empty directory goes, so whatever someone put at the name is left); failures
  /// are ignored. Nothing is held afterwards.
  void remove();

 private:
  PrivateDir(base::UniqueFd parent, base::UniqueFd dir, std::string name, std::string path)
      : parent_(std::move(parent)),
        dir_(std::move(dir)),
        name_(std::move(name)),
        path_(std::move(path)) {}
  base::UniqueFd parent_, dir_;
  std::string name_, path_;
};

/// A new file in a directory held by descriptor, written through its own descriptor, that takes
/// its final name in one step or is removed when it goes away.
class PendingFile {
 public:
  /// Creates a new empty file `prefix` followed by six random letters and digits under `dir`,
  /// only where nothing exists (O_EXCL, links not followed), with `mode` before the umask.
  static Result<PendingFile> create(int dir, const std::string& prefix, mode_t mode);
  PendingFile(PendingFile&&) noexcept = default;
  PendingFile& operator=(PendingFile&&) = delete;
  /// Removes the file's name unless it was renamed; a failed removal is ignored.
  ~PendingFile();

  /// Open for writing.
  int fd() const { return file_.get(); }
  const std::string& name() const { return name_; }
  /// Puts the file in the place of `final_name` in the same directory in one step (rename):
  /// that name is either as it was or replaced whole. The name is no longer removed afterwards.
  Status rename_to(const std::string& final_name);

 private:
  PendingFile(base::UniqueFd dir, base::UniqueFd file, std::string name)
      : dir_(std::move(dir)), file_(std::move(file)), name_(std::move(name)) {}
  base::UniqueFd dir_, file_;
  std::string name_;
};

/// The absolute path with every link, "." and ".." resolved (realpath).
Result<std::string> canonical_path(const std::string& path);

}  // namespace zarn::platform
