#include "tool/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/file_io.h"
#include "base/interrupt.h"
#include "base/io_error.h"
#include "base/path.h"
#include "base/text.h"
#include "base/unique_fd.h"

namespace zarn::platform {
namespace {

using base::os_error_text;
using base::UniqueFd;
using base::write_all;

Failure<> os_failure(int errnum = errno) { return fail(os_error_text(errnum)); }

// The most one call copies, so that a caught interrupt signal ends a large copy soon.
constexpr off_t kCopyChunk = 16 << 20;

// Copies in the kernel: copy_file_range first; where the kernel refuses it for these two files
// (EXDEV when they are on different file systems; EINVAL, ENOSYS or EOPNOTSUPP where a file
// system does not offer it), sendfile for the rest, whose errors are returned as they are. What
// was appended after `size` was taken is read and written at the end.
Status copy_content(int in, int out, off_t size) {
  off_t left = size;
  bool use_copy_range = true;
  while (left > 0) {
    if (base::interrupted() != 0) return os_failure(EINTR);
    const auto chunk = static_cast<std::size_t>(std::min(left, kCopyChunk));
    ssize_t n;
    if (use_copy_range) {
      n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        use_copy_range = false;
        continue;
      }
    } else {
      n = ::sendfile(out, in, nullptr, chunk);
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
    if (base::interrupted() != 0) return os_failure(EINTR);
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

void remove_tree_at(int parent, const char* name);

// Removes everything in the directory, never following links, as far as it can: what cannot go
// stays, and the rest still goes. Nobody is told; whoever needs the directory empty looks.
void empty_directory(int dir) {
  UniqueFd listed(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
  if (!listed.valid()) return;
  DIR* stream = ::fdopendir(listed.get());
  if (stream == nullptr) return;
  listed.release();  // now owned by the stream
  std::unique_ptr<DIR, int (*)(DIR*)> owner(stream, ::closedir);
  // The duplicate shares the original's position: start from the top whatever was read before.
  ::rewinddir(stream);
  while (dirent* entry = ::readdir(stream)) {
    const std::string_view child = entry->d_name;
    if (child == "." || child == "..") continue;
    remove_tree_at(dir, entry->d_name);
  }
}

// Removes the entry `name` under `parent`, a directory with everything in it, as far as it can
// (as empty_directory); a link is removed, never followed.
void remove_tree_at(int parent, const char* name) {
  if (::unlinkat(parent, name, 0) == 0) return;
  if (errno != EISDIR && errno != EPERM) return;
  UniqueFd dir(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return;
  empty_directory(dir.get());
  dir.reset();
  (void)::unlinkat(parent, name, AT_REMOVEDIR);
}

// `prefix` and six random letters and digits, as mkstemp makes them.
Result<std::string> random_name(const std::string& prefix) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6];
  ssize_t got;
  do {
    got = ::getrandom(random, sizeof random, 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof random)) return os_failure(got < 0 ? errno : EIO);
  std::string name = prefix;
  for (const unsigned char r : random)
    name += kLetters[r % kLetters.size()];
  return name;
}

// Draws names until `make` (an errno, 0 when it made something) finds one that is free; a name
// that is taken costs another draw.
template <typename Make>
Result<std::string> make_with_random_name(const std::string& prefix, Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto name = random_name(prefix);
    if (!name) return name;
    const int error = make(name.value());
    if (error == 0) return name;
    if (error != EEXIST) return os_failure(error);
  }
  return os_failure(EEXIST);
}

// A new file, never through a link; the umask applies to `mode`.
UniqueFd create_exclusive(int dir, const char* name, mode_t mode) {
  return UniqueFd(::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
}

// A new file (as create_exclusive makes it) holding all of `content`, still open.
Result<UniqueFd> write_exclusive(int dir, const std::string& name, std::string_view content,
                                 mode_t mode) {
  UniqueFd file = create_exclusive(dir, name.c_str(), mode);
  if (!file.valid()) return os_failure();
  if (auto written = write_all(file.get(), content); !written) return fail(written.error());
  return file;
}

// Closes, reporting a failure of the close.
Status close_file(UniqueFd& file) {
  if (::close(file.release()) != 0) return os_failure();
  return {};
}

// Sets the mode exactly and closes, reporting a failure of either.
Status finish_file(UniqueFd& file, mode_t mode) {
  if (::fchmod(file.get(), mode) != 0) return os_failure();
  return close_file(file);
}

}  // namespace

bool path_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Status write_new_file(const std::string& path, std::string_view content, mode_t mode) {
  auto file = write_exclusive(AT_FDCWD, path, content, mode);
  if (!file) return fail(file.error());
  return close_file(file.value());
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
  while (end > 1 && path[end - 1] == '/')
    --end;
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash != std::string::npos && slash > 0) {
    std::size_t parent_end = slash;
    while (parent_end > 1 && path[parent_end - 1] == '/')
      --parent_end;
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

Result<UniqueFd> open_directory(const std::string& path) {
  UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return os_failure();
  return dir;
}

Result<UniqueFd> make_directory_at(int parent, const std::string& name, mode_t mode) {
  if (::mkdirat(parent, name.c_str(), mode) != 0) return os_failure();
  UniqueFd dir(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return os_failure();
  // The umask narrowed the bits at creation.
  if (::fchmod(dir.get(), mode) != 0) return os_failure();
  return dir;
}

Status write_new_file_at(int dir, const std::string& name, std::string_view content, mode_t mode) {
  auto file = write_exclusive(dir, name, content, mode);
  if (!file) return fail(file.error());
  return finish_file(file.value(), mode);
}

Status copy_file_to(const std::string& from, int dir, const std::string& name, mode_t mode) {
  const auto not_regular = [&from] {
    return fail(base::lossy_utf8(from) + ": not a regular file");
  };
  // Anything else is refused before it is opened (a socket cannot be, a device may act on it);
  // what is opened, without waiting for a FIFO's writer, is looked at again.
  struct stat st;
  if (::stat(from.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return not_regular();
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!in.valid()) return os_failure();
  if (::fstat(in.get(), &st) != 0) return os_failure();
  if (!S_ISREG(st.st_mode)) return not_regular();
  UniqueFd out = create_exclusive(dir, name.c_str(), mode);
  if (!out.valid()) return os_failure();
  if (auto copied = copy_content(in.get(), out.get(), st.st_size); !copied) return copied;
  return finish_file(out, mode);
}

UniqueFd open_own_private_dir(int parent, const std::string& name) {
  UniqueFd dir(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!dir.valid() || ::fstat(dir.get(), &st) != 0) return {};
  // Nobody else can have made a directory of this user's that is closed to everyone else; what
  // the umask took from 0700 is given back.
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return {};
  if (::fchmod(dir.get(), 0700) != 0) return {};
  return dir;
}

Result<PrivateDir> PrivateDir::create(const std::string& parent, const std::string& prefix) {
  auto parent_dir = open_directory(parent.empty() ? "." : parent);
  if (!parent_dir) return fail(parent_dir.error());
  const int parent_fd = parent_dir->get();
  auto name = make_with_random_name(prefix, [parent_fd](const std::string& candidate) {
    return ::mkdirat(parent_fd, candidate.c_str(), 0700) == 0 ? 0 : errno;
  });
  if (!name) return fail(name.error());
  std::string path = base::join_path(parent, name.value());
  UniqueFd dir = open_own_private_dir(parent_fd, name.value());
  if (!dir.valid()) return fail(path + ": the directory just made was replaced");
  return PrivateDir(std::move(parent_dir.value()), std::move(dir), std::move(name.value()),
                    std::move(path));
}

void PrivateDir::remove() {
  if (!dir_.valid()) return;
  empty_directory(dir_.get());
  dir_.reset();
  (void)::unlinkat(parent_.get(), name_.c_str(), AT_REMOVEDIR);
  parent_.reset();
}

Result<PendingFile> PendingFile::create(int dir, const std::string& prefix, mode_t mode) {
  UniqueFd own_dir(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
  if (!own_dir.valid()) return os_failure();
  UniqueFd file;
  auto name = make_with_random_name(prefix, [&](const std::string& candidate) {
    file = create_exclusive(dir, candidate.c_str(), mode);
    return file.valid() ? 0 : errno;
  });
  if (!name) return fail(name.error());
  return PendingFile(std::move(own_dir), std::move(file), std::move(name.value()));
}

PendingFile::~PendingFile() {
  if (dir_.valid() && !name_.empty()) (void)::unlinkat(dir_.get(), name_.c_str(), 0);
}

Status PendingFile::rename_to(const std::string& final_name) {
  if (::renameat(dir_.get(), name_.c_str(), dir_.get(), final_name.c_str()) != 0) {
    return os_failure();
  }
  name_.clear();
  return {};
}

Result<std::string> canonical_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       std::free);
  if (!resolved) return os_failure();
  return std::string(resolved.get());
}

}  // namespace zarn::platform
