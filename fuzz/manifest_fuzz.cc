// Feeds arbitrary bytes to the manifest reader. Non-UTF-8 input is the loader's to refuse, so it
// is turned into valid text first; a refusal must be a non-empty message without a line end at
// its end, and an accepted manifest must hold the reader's invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/text.h"
#include "manifest/manifest.h"

using namespace zarn::manifest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text =
      zarn::base::is_valid_utf8(bytes) ? std::string(bytes) : zarn::base::lossy_utf8(bytes);
  auto manifest = parse_manifest(text);
  if (!manifest) {
    const std::string& message = manifest.error();
    if (message.empty() || message.back() == '\n') std::abort();
    return 0;
  }
  const Manifest& m = manifest.value();
  if (m.schema != MANIFEST_SCHEMA || m.driver.name.empty() || m.driver.name.size() > 48 ||
      m.match.empty() || !m.manifest_path.empty()) {
    std::abort();
  }
  for (const MatchRule& rule : m.match) {
    const int members = rule.hid.has_value() + rule.usb.has_value() + rule.pci.has_value() +
                        rule.is_virtual.has_value();
    if (members != 1 || rule.is_virtual == false) std::abort();
  }
  return 0;
}
