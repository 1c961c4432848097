// Files for tests: a temporary directory removed with everything in it, whole-file reads and
// writes, a path's permission bits, a path with its links resolved, and walks over a tree.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace zarn::testing {

/// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  /// path() joined with `relative`.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

/// Reads a whole file; empty when it cannot be read.
std::string slurp(const std::string& path);

/// Writes a whole file, creating it with the given mode.
void spit(const std::string& path, const std::string& content, unsigned mode = 0644);

/// The permission bits of the path itself (links not followed); 0 when it cannot be read.
mode_t mode_of(const std::string& path);

/// The absolute path with every link, "." and ".." resolved (realpath); empty when it cannot be.
std::string real_path(const std::string& path);

/// Calls `visit` for every entry below `root`, links not followed, with its path relative to
/// `root` and its own metadata (lstat).
void walk_tree(const std::string& root,
               const std::function<void(const std::string& relative, const struct stat&)>& visit);

/// Every entry below `root` as "mode path", sorted: the permission bits in four octal digits,
/// and a directory's path ending in "/".
std::vector<std::string> tree_listing(const std::string& root);

}  // namespace zarn::testing
