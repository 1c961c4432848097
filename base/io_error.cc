#include "base/io_error.h"

#include <cstring>

namespace zarn::base {

std::string os_error_text(int errnum) {
  char buffer[256];
  // The GNU strerror_r returns a pointer that may or may not be into the buffer.
  const char* description = strerror_r(errnum, buffer, sizeof buffer);
  return std::string(description) + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace zarn::base
