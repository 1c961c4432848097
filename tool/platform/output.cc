/*
 * Copies the line and its line feed into one buffer, so a single write_all puts both out together.
 */
#include "tool/platform/output.h"

#include <unistd.h>

#include <string>

#include "base/file_io.h"

namespace zarn::platform {

Status print_line(std::string_view line) {
  std::string text;
  // One byte more for the line feed, so neither append below reallocates.
  text.reserve(line.size() + 1);
  text.append(line);
  text += '\n';
  if (auto written = base::write_all(STDOUT_FILENO, text); !written) {
    return fail("standard output: " + written.error());
  }
  return {};
}

}  // namespace zarn::platform
