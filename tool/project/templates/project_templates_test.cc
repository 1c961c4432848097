/*
 * Checks the templates and fillers: a table of sizes, line-end counts and marker lines; the shape
 * shared by the six sources; exact filled manifests and Cargo.toml; TOML escaping of the SDK path;
 * match-line formatting; and how replace_name scans. The table's sizes leave out the "{}" fields,
 * so each equals the length of the text with every field filled by nothing. Most expected lengths
 * in the later tests are sums of these table sizes and the inserted values.
 */
#include "tool/project/templates/project_templates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zarn::project {
namespace {

// Counts hits that do not overlap, since each search resumes after the previous hit.
std::size_t count_of(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

// The numbers of the lines (from 1) that hold the marker.
std::vector<int> marker_lines(std::string_view text) {
  std::vector<int> lines;
  int line = 1;
  std::size_t start = 0;
  // A final "\n" opens no extra empty line, because start then equals the size and the loop stops;
  // a last line without "\n" is still checked.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(start, end - start).find(NAME_MARKER) != std::string_view::npos) {
      lines.push_back(line);
    }
    ++line;
    start = end + 1;
  }
  return lines;
}

TEST(Templates, SizesLineCountsAndMarkersAreThoseOfTheTable) {
  struct Case {
    const char* label;
    std::string_view text;
    std::size_t fields;  // "{}" fields; the size excludes them
    std::size_t size;
    std::size_t line_ends;
    std::vector<int> marker_lines;
  };
  const Case cases[] = {
      {"MANIFEST_TEMPLATE", MANIFEST_TEMPLATE, 5, 151, 14, {}},
      {"CARGO_TOML_TEMPLATE", CARGO_TOML_TEMPLATE, 2, 272, 12, {}},
      {"HID_MATCH_COMMENT", HID_MATCH_COMMENT, 0, 105, 1, {}},
      {"USB_MATCH_COMMENT", USB_MATCH_COMMENT, 0, 102, 1, {}},
      {"PCI_MATCH_COMMENT", PCI_MATCH_COMMENT, 0, 109, 1, {}},
      {"VIRTUAL_MATCH_COMMENT", VIRTUAL_MATCH_COMMENT, 0, 62, 0, {}},
      {"VIRTUAL_MATCH_LINE", VIRTUAL_MATCH_LINE, 0, 14, 0, {}},
      {"SENSOR_CONFIG", SENSOR_CONFIG, 0, 48, 2, {1}},
      {"NETWORK_CONFIG", NETWORK_CONFIG, 0, 18, 1, {}},
      {"BLOCK_CONFIG", BLOCK_CONFIG, 0, 14, 1, {}},
      {"USB_SOURCE", USB_SOURCE, 0, 1632, 47, {1}},
      {"PCI_SOURCE", PCI_SOURCE, 0, 1703, 50, {1}},
      {"BLOCK_SOURCE", BLOCK_SOURCE, 0, 1742, 64, {1}},
      {"NETWORK_SOURCE", NETWORK_SOURCE, 0, 1491, 50, {1}},
      {"SENSOR_SOURCE", SENSOR_SOURCE, 0, 1930, 64, {1, 43, 44}},
      {"INPUT_SOURCE", INPUT_SOURCE, 0, 1202, 40, {1, 20}},
      {"GITIGNORE_TEXT", GITIGNORE_TEXT, 0, 8, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.fields > 0) {
      EXPECT_EQ(c.fields, count_of(c.text, "{}"));
    }
    // MANIFEST_TEMPLATE holds five fields, so its 151 is its full length less 10 bytes.
    EXPECT_EQ(c.size, c.text.size() - 2 * c.fields);
    EXPECT_EQ(c.line_ends,
              static_cast<std::size_t>(std::count(c.text.begin(), c.text.end(), '\n')));
    EXPECT_EQ(c.marker_lines, marker_lines(c.text));
  }
}

TEST(Templates, SourcesShareOneShape) {
  for (std::string_view source :
       {USB_SOURCE, PCI_SOURCE, INPUT_SOURCE, SENSOR_SOURCE, NETWORK_SOURCE, BLOCK_SOURCE}) {
    SCOPED_TRACE(source.substr(0, source.find('\n')));
    EXPECT_EQ(0u, source.find("// {{name}}: a Zarn "));
    EXPECT_NE(std::string_view::npos, source.find("\nuse zarn_driver::prelude::*;\n"));
    EXPECT_TRUE(source.ends_with(
        "\n\nfn main() -> std::process::ExitCode {\n    zarn_driver::run::<ThisDriver>()\n}\n"));
    // The sources hold neither tabs nor spaces at line ends.
    EXPECT_EQ(std::string_view::npos, source.find('\t'));
    EXPECT_EQ(std::string_view::npos, source.find(" \n"));
  }
}

TEST(Templates, ManifestsAreExact) {
  EXPECT_EQ(
      "schema = 1\n\n[driver]\nname = \"kbd\"\nversion = \"0.1.0\"\nclass = \"input\"\n"
      "description = \"\"\n\n# The HID device this driver takes (vendor/product IDs: `lsusb`, "
      "or\n# /sys/class/hidraw/*/device/uevent).\n[[match]]\nhid = { vendor = 0x1209, product = "
      "0x0001 }\n\n# Settings handed to the driver (Context::config).\n[config]\n",
      manifest_text("kbd", "input", HID_MATCH_COMMENT, hid_match_line(0x1209, 0x0001),
                    replace_name("", "kbd")));
  const std::string temp = manifest_text("temp", "sensor", VIRTUAL_MATCH_COMMENT,
                                         VIRTUAL_MATCH_LINE, replace_name(SENSOR_CONFIG, "temp"));
  EXPECT_EQ(
      "schema = 1\n\n[driver]\nname = \"temp\"\nversion = \"0.1.0\"\nclass = \"sensor\"\n"
      "description = \"\"\n\n# No hardware of its own: zarn-driverd starts it once at boot.\n"
      "[[match]]\nvirtual = true\n\n# Settings handed to the driver (Context::config).\n[config]\n"
      "path = \"/run/temp/value\"\ninterval_ms = 2000\n",
      temp);
  // 151 + "temp" 4 + "sensor" 6 + VIRTUAL_MATCH_COMMENT 62 + VIRTUAL_MATCH_LINE 14 + config 44 (48
  // less 8 for the marker, plus 4 for "temp") = 281.
  EXPECT_EQ(281u, temp.size());
  EXPECT_EQ(307u,
            manifest_text("kbd", "input", HID_MATCH_COMMENT, hid_match_line(0x1209, 1), "").size());
}

TEST(Templates, CargoTomlHoldsNameAndSdkPath) {
  const std::string text = cargo_toml_text("kbd", "/src/sdk/driver-sdk");
  // 272 for the template, 3 for "kbd" and 19 for "/src/sdk/driver-sdk".
  EXPECT_EQ(272u + 3 + 19, text.size());
  EXPECT_EQ(
      "[package]\nname = \"kbd\"\nversion = \"0.1.0\"\nedition = \"2024\"\n\n[dependencies]\n"
      "zarn-driver-sdk = { path = \"/src/sdk/driver-sdk\" }\n"
      "serde = { version = \"1\", features = [\"derive\"] }\n"
      "tokio = { version = \"1\", features = [\"time\"] }\n\n"
      "# A standalone project, not part of an enclosing workspace.\n[workspace]\n",
      text);
}

TEST(Templates, SdkPathIsWrittenAsTomlBasicString) {
  struct Case {
    std::string path;
    std::string body;
  };
  const Case cases[] = {
      {"/opt/sdk dir/ü{}", "/opt/sdk dir/ü{}"},
      {"/a\"b", "/a\\\"b"},
      {"/a\\b", "/a\\\\b"},
      {"/a\"\n[x]\ny = \"", "/a\\\"\\n[x]\\ny = \\\""},
      {std::string("/t\tr\rb\bf\fe\x1b"
                   "d\x7f"
                   "n",
                   14) +
           '\0',
       "/t\\tr\\rb\\bf\\fe\\u001Bd\\u007Fn\\u0000"},
      {"/bad\xff", "/bad\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string text = cargo_toml_text("x", c.path);
    EXPECT_NE(std::string::npos, text.find("zarn-driver-sdk = { path = \"" + c.body + "\" }\n"));
    // The length is the template, one byte for the name "x" and the escaped body.
    EXPECT_EQ(272u + 1 + c.body.size(), text.size());
  }
}

TEST(Templates, MatchLinesWriteFourLowerCaseDigits) {
  struct Case {
    std::string line;
    std::string expected;
  };
  const Case cases[] = {
      {hid_match_line(0x1209, 0x0001), "hid = { vendor = 0x1209, product = 0x0001 }"},
      {usb_match_line(0x1209, 0x0001), "usb = { vendor = 0x1209, product = 0x0001 }"},
      {pci_match_line(0x1209, 0x0001), "pci = { vendor = 0x1209, device = 0x0001 }"},
      {hid_match_line(0, 65535), "hid = { vendor = 0x0000, product = 0xffff }"},
      {pci_match_line(43981, 0x00ef), "pci = { vendor = 0xabcd, device = 0x00ef }"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, c.line);
  EXPECT_EQ(43u, hid_match_line(1, 2).size());
  EXPECT_EQ(43u, usb_match_line(1, 2).size());
  // The PCI line is one byte shorter because "device" has one letter fewer than "product".
  EXPECT_EQ(42u, pci_match_line(1, 2).size());
}

TEST(Templates, ReplaceNameScansOnBehindEachMarker) {
  struct Case {
    std::string_view text;
    std::string_view name;
    std::string_view expected;
  };
  // "{{{name}}}" gives "{kbd}" because only the inner marker matches. "{{na{{name}}me}}" with an
  // empty name leaves "{{name}}", which is not scanned again.
  const Case cases[] = {
      {"no marker {} {name} {{name}", "kbd", "no marker {} {name} {{name}"},
      {"{{name}}{{name}}", "kbd", "kbdkbd"},
      {"{{{name}}}", "kbd", "{kbd}"},
      {"a{{name}}b", "{{name}}", "a{{name}}b"},
      {"{{na{{name}}me}}", "", "{{name}}"},
      {"x{{name}}", "", "x"},
      {"", "kbd", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, replace_name(c.text, c.name));
  }
}

TEST(Templates, FilledSourcesKeepTheirBraces) {
  const std::string sensor = replace_name(SENSOR_SOURCE, "temp");
  EXPECT_EQ(SENSOR_SOURCE.size() - 3 * (8 - 4), sensor.size());
  EXPECT_EQ(0u, sensor.find("// temp: a Zarn sensor driver.\n"));
  EXPECT_NE(std::string::npos, sensor.find("readers see \"temp/main\".\n"));
  EXPECT_NE(std::string::npos, sensor.find("bus.register(\"main\", \"temp\", Kind::Temperature)"));
  const std::string input = replace_name(INPUT_SOURCE, "kbd");
  EXPECT_NE(std::string::npos, input.find("format!(\"{} (kbd)\", dev.info().name)"));
  const std::string usb = replace_name(USB_SOURCE, "kbd");
  // Rust format braces such as "{:04x}" are left alone, since replace_name matches only the exact
  // marker.
  EXPECT_NE(std::string::npos, usb.find("%format!(\"{:04x}\", info.vendor)"));
  EXPECT_EQ("path = \"/run/kbd/value\"\ninterval_ms = 2000\n", replace_name(SENSOR_CONFIG, "kbd"));
}

}  // namespace
}  // namespace zarn::project
