#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/interrupt.h"
#include "base/io_error.h"
#include "base/unique_fd.h"

namespace zarn::base {

Result<std::string> read_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return fail(os_error_text(errno));
  std::string content;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    content.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[64 * 1024];
  for (;;) {
    // A device or a pipe may never end: a caught interrupt signal does.
    if (interrupted() != 0) return fail(os_error_text(EINTR));
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

Status write_all(int fd, std::string_view text) {
  if (const int error = write_all_or_errno(fd, text); error != 0) return fail(os_error_text(error));
  return {};
}

int write_all_or_errno(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      // A write that blocks (a full pipe, a terminal on hold) ends with the command's interrupt.
      if (errno == EINTR && interrupted() == 0) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace zarn::base
