#include "tool/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/file_io.h"
#include "base/io_error.h"
#include "base/unique_fd.h"

namespace zarn::platform {
namespace {

using base::os_error_text;
using base::UniqueFd;
using base::write_all;

Failure<> os_failure(int errnum = errno) { return fail(os_error_text(errnum)); }

Status write_with_flags(const std::string& path, std::string_view content, mode_t mode,
                        int flags) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, mode));
  if (!fd.valid()) return os_failure();
  if (auto written = write_all(fd.get(), content); !written) return written;
  if (::close(fd.release()) != 0) return os_failure();
  return {};
}

// Copies in the kernel: copy_file_range first, sendfile where that is refused (across file
// systems on older kernels), a read/write loop only as the last resort.
Status copy_content(int in, int out, off_t size) {
  off_t left = size;
  bool use_copy_range = true;
  while (left > 0) {
    ssize_t n;
    if (use_copy_range) {
      n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(left), 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        use_copy_range = false;
        continue;
      }
    } else {
      n = ::sendfile(out, in, nullptr, static_cast<std::size_t>(left));
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure();
    }
    if (n == 0) break;  // the file shrank while we copied
    left -= n;
  }
  // Anything appended after the size was taken still belongs to the copy.
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure();
    }
    if (n == 0) return {};
    if (auto written = write_all(out, std::string_view(buffer, static_cast<std::size_t>(n)));
        !written) {
      return written;
    }
  }
}

Status remove_tree_at(int parent, const char* name) {
  if (::unlinkat(parent, name, 0) == 0) return {};
  if (errno != EISDIR && errno != EPERM) return os_failure();
  UniqueFd dir(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return os_failure();
  DIR* stream = ::fdopendir(dir.get());
  if (stream == nullptr) return os_failure();
  dir.release();  // now owned by the stream
  std::unique_ptr<DIR, int (*)(DIR*)> owner(stream, ::closedir);
  Status first_failure;
  while (dirent* entry = ::readdir(stream)) {
    const std::string_view child = entry->d_name;
    if (child == "." || child == "..") continue;
    if (auto removed = remove_tree_at(::dirfd(stream), entry->d_name); !removed && first_failure) {
      first_failure = removed;
    }
  }
  owner.reset();
  if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) return os_failure();
  return first_failure;
}

}  // namespace

bool path_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Status write_file(const std::string& path, std::string_view content, mode_t mode) {
  return write_with_flags(path, content, mode, O_TRUNC);
}

Status write_new_file(const std::string& path, std::string_view content, mode_t mode) {
  return write_with_flags(path, content, mode, O_EXCL | O_NOFOLLOW);
}

Status copy_file(const std::string& from, const std::string& to, std::optional<mode_t> mode) {
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return os_failure();
  struct stat st;
  if (::fstat(in.get(), &st) != 0) return os_failure();
  if (S_ISDIR(st.st_mode)) return os_failure(EISDIR);
  const mode_t bits = mode ? *mode : st.st_mode & 07777;
  UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, bits));
  if (!out.valid()) return os_failure();
  if (auto copied = copy_content(in.get(), out.get(), st.st_size); !copied) return copied;
  // The umask narrowed the bits at creation, and an existing file kept its own: set them exactly.
  if (::fchmod(out.get(), bits) != 0) return os_failure();
  if (::close(out.release()) != 0) return os_failure();
  return {};
}

Status create_directories(const std::string& path, mode_t mode) {
  if (path.empty()) return os_failure(ENOENT);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return os_failure(EEXIST);
  }
  // Create the parent first, then this one.
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash != std::string::npos && slash > 0) {
    std::size_t parent_end = slash;
    while (parent_end > 1 && path[parent_end - 1] == '/') --parent_end;
    if (auto made = create_directories(path.substr(0, parent_end), mode); !made) return made;
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    const int error = errno;
    // Someone else may have made it meanwhile; only a directory will do.
    if (error == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return os_failure(error);
  }
  return {};
}

Status remove_tree(const std::string& path) { return remove_tree_at(AT_FDCWD, path.c_str()); }

Status set_mode(const std::string& path, mode_t mode) {
  if (::chmod(path.c_str(), mode) != 0) return os_failure();
  return {};
}

Result<std::string> create_temp_dir(const std::string& prefix) {
  std::string path = prefix + "XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) return os_failure();
  return path;
}

Result<std::string> create_temp_file(const std::string& prefix, mode_t mode) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // As mkstemp does, but with the caller's mode: a name that is taken costs another draw.
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      if (errno == EINTR) continue;
      return os_failure();
    }
    std::string path = prefix;
    for (const unsigned char r : random)
      path += kLetters[r % kLetters.size()];
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.valid()) {
      if (::close(fd.release()) != 0) return os_failure();
      return path;
    }
    if (errno != EEXIST) return os_failure();
  }
  return os_failure(EEXIST);
}

Status replace_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return os_failure();
  return {};
}

void ScopedRemoval::reset() {
  if (!path_.empty()) (void)remove_tree(path_);
  path_.clear();
}

Result<std::string> canonical_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), std::free);
  if (!resolved) return os_failure();
  return std::string(resolved.get());
}

}  // namespace zarn::platform
