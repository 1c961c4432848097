#include "tool/project/templates/project_templates.h"

#include <cstdio>

#include "base/text.h"

namespace zarn::project {
namespace {

// The escapes of a TOML basic string that have a letter of their own; empty for other bytes.
std::string_view short_escape(char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    default:
      return {};
  }
}

}  // namespace

std::string replace_name(std::string_view text, std::string_view name) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(NAME_MARKER, from);
    if (at == std::string_view::npos) break;
    out.append(text.substr(from, at - from));
    out.append(name);
    // Resuming after the marker keeps a name that itself holds the marker from being expanded:
    // "a{{name}}b" with name "{{name}}" stays "a{{name}}b".
    from = at + NAME_MARKER.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string fill_fields(std::string_view format, std::initializer_list<std::string_view> values) {
  std::string out;
  std::size_t from = 0;
  for (std::string_view value : values) {
    const std::size_t at = format.find("{}", from);
    // Values beyond the last field are dropped, and fields beyond the last value stay in the
    // output as a literal "{}".
    if (at == std::string_view::npos) break;
    out.append(format.substr(from, at - from));
    out.append(value);
    from = at + 2;
  }
  out.append(format.substr(from));
  return out;
}

std::string hex_id(std::uint16_t id) {
  // "0x", four digits and the terminating NUL need 7 bytes, and a 16-bit ID never needs more than
  // four hex digits: 43981 gives "0xabcd".
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%04x", static_cast<unsigned>(id));
  return buffer;
}

std::string hid_match_line(std::uint16_t vendor, std::uint16_t product) {
  return fill_fields(HID_MATCH_FORMAT, {hex_id(vendor), hex_id(product)});
}

std::string usb_match_line(std::uint16_t vendor, std::uint16_t product) {
  return fill_fields(USB_MATCH_FORMAT, {hex_id(vendor), hex_id(product)});
}

std::string pci_match_line(std::uint16_t vendor, std::uint16_t device) {
  return fill_fields(PCI_MATCH_FORMAT, {hex_id(vendor), hex_id(device)});
}

std::string manifest_text(std::string_view name, std::string_view class_text,
                          std::string_view match_comment, std::string_view match_line,
                          std::string_view config) {
  return fill_fields(MANIFEST_TEMPLATE, {name, class_text, match_comment, match_line, config});
}

std::string toml_basic_string_body(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (const std::string_view escape = short_escape(c); !escape.empty()) {
      out += escape;
    } else if (const auto byte = static_cast<unsigned char>(c); byte < 0x20 || byte == 0x7f) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(byte));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

std::string cargo_toml_text(std::string_view name, std::string_view sdk_dir) {
  // Bytes that are not valid UTF-8 are replaced before escaping: the test shows "\xff" becoming
  // the three bytes EF BF BD.
  const std::string sdk = toml_basic_string_body(base::lossy_utf8(sdk_dir));
  return fill_fields(CARGO_TOML_TEMPLATE, {name, sdk});
}

}  // namespace zarn::project
