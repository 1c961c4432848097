// A generated manifest-like TOML document of about 6 MB for the reader benchmarks: a [driver]
// table, 60,000 [[match]] tables with inline hid/usb/pci tables, and a [config] table with
// 20,000 inline tables of strings, integers, floats, arrays and date-times. The same counts
// always give the same text.
#pragma once

#include <cstdio>
#include <string>

namespace zarn::bench {

inline std::string manifest_like_document(int matches = 60000, int config_entries = 20000) {
  std::string text;
  text.reserve(static_cast<std::size_t>(matches) * 70 +
               static_cast<std::size_t>(config_entries) * 140);
  text +=
      "schema = 1\n\n"
      "[driver]\n"
      "name = \"bench-driver\"\n"
      "version = \"1.0.0\"\n"
      "class = \"input\"\n"
      "description = \"a driver with many match rules and a large config table\"\n\n";
  char line[512];
  for (int i = 0; i < matches; ++i) {
    const unsigned vendor = 0x1000u + static_cast<unsigned>(i % 0xe000);
    const unsigned product = static_cast<unsigned>(i * 7919) & 0xffffu;
    switch (i % 3) {
      case 0:
        std::snprintf(line, sizeof line,
                      "[[match]]\nhid = { vendor = 0x%04x, product = 0x%04x }\n\n", vendor,
                      product);
        break;
      case 1:
        std::snprintf(
            line, sizeof line,
            "[[match]]\nusb = { vendor = 0x%04x, product = 0x%04x, interface_class = %d }\n\n",
            vendor, product, i % 256);
        break;
      default:
        std::snprintf(line, sizeof line,
                      "[[match]]\npci = { vendor = 0x%04x, device = 0x%04x }\n\n", vendor, product);
        break;
    }
    text += line;
  }
  text += "[config]\n";
  for (int i = 0; i < config_entries; ++i) {
    std::snprintf(line, sizeof line,
                  "c%05d = { name = \"sensor-%05d\", n = %d, x = %d.%03de-3, v = [%d, %d, %d], "
                  "w = [0.25, 1.5e2], at = 1979-05-27T07:32:%02d.%03dZ, on = %s }\n",
                  i, i, i * 37, i % 10, i % 1000, i, i + 1, i + 2, i % 60, i % 1000,
                  i % 2 ? "true" : "false");
    text += line;
  }
  return text;
}

}  // namespace zarn::bench
