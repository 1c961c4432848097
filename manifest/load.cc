#include "manifest/load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "manifest/io_error.h"
#include "manifest/text.h"

namespace zarn::manifest {
namespace {

// Closes the descriptor it owns.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() { ::close(fd_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

// The whole file, opened by the path's own bytes; a failure is the OS error's text.
Result<std::string> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  FileCloser closer(fd);
  std::string content;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    content.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error_text(errno));
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

SdkError io_error(std::string path, std::string message) {
  return SdkError{SdkError::Kind::Io, std::move(path), std::move(message)};
}

}  // namespace

Result<Manifest, SdkError> load_manifest(std::string_view dir) {
  std::string path = join_path(dir, MANIFEST_FILE);
  auto content = read_whole_file(path);
  if (!content) return fail_with(io_error(std::move(path), std::move(content.error())));
  if (!is_valid_utf8(content.value())) {
    return fail_with(io_error(std::move(path), "stream did not contain valid UTF-8"));
  }
  auto manifest = parse_manifest(content.value());
  if (!manifest) {
    return fail_with(
        SdkError{SdkError::Kind::InvalidManifest, std::move(path), std::move(manifest.error())});
  }
  manifest.value().manifest_path = std::move(path);
  return std::move(manifest.value());
}

std::string format_sdk_error(const SdkError& error) {
  switch (error.kind) {
    case SdkError::Kind::Io:
      return lossy_utf8(error.path) + ": " + error.message;
    case SdkError::Kind::InvalidManifest:
      return "invalid manifest " + lossy_utf8(error.path) + ": " + error.message;
    case SdkError::Kind::UnsupportedDevice:
      return "unsupported device: " + error.message;
    case SdkError::Kind::NoDevice:
      return "no device: " + error.message;
    case SdkError::Kind::Usb:
      return "usb: " + error.message;
    case SdkError::Kind::Other:
      break;
  }
  return error.message;
}

}  // namespace zarn::manifest
