#include "tool/platform/output.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "manifest/io_error.h"

namespace zarn::platform {

Status print_line(std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text += '\n';
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("standard output: " + manifest::os_error_text(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace zarn::platform
