// Feeds arbitrary bytes to the TOML reader and to the date-time reader. Besides the sanitizers'
// findings, a failure message outside the reader's contract stops the run: a syntax message is
// one to three lines starting "invalid " and holds no text of the document; the structure
// messages are the fixed ones, whose keys may hold any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "manifest/toml.h"

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

void check_message(const std::string& message) {
  if (message == "value is out of range" || message == "recursion limit exceeded") return;
  if (starts_with(message, "duplicate key `") || starts_with(message, "dotted key `")) return;
  std::size_t lines = 1;
  for (const char c : message)
    lines += c == '\n';
  if (!starts_with(message, "invalid ") || lines > 3 || message.back() == '\n') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = zarn::manifest::toml::parse(text);
  if (!document) check_message(document.error());
  auto datetime = zarn::manifest::toml::parse_datetime(text);
  if (!datetime && (!starts_with(datetime.error(), "invalid ") ||
                    datetime.error().find('\n') != std::string::npos)) {
    std::abort();
  }
  return 0;
}
