// Feeds arbitrary bytes to the TOML reader and to the date-time reader. Besides the sanitizers'
// findings, a failure message that breaks its shape (empty, more than three lines, a line end at
// its end) stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "manifest/toml.h"

namespace {

void check_message(const std::string& message) {
  std::size_t lines = 1;
  for (const char c : message)
    lines += c == '\n';
  if (message.empty() || lines > 3 || message.back() == '\n') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = zarn::manifest::toml::parse(text);
  if (!document) check_message(document.error());
  auto datetime = zarn::manifest::toml::parse_datetime(text);
  if (!datetime && datetime.error().find('\n') != std::string::npos) std::abort();
  return 0;
}
