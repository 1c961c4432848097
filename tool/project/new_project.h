// The `new` command: create a driver project from the templates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zarn::project {

/// The class of a project made without --class.
inline constexpr std::string_view DEFAULT_CLASS = "input";

/// The values of `new`'s command line, as typed, in the order of its arguments.
struct NewArgs {
  std::string dir;                    ///< path bytes, never empty
  std::optional<std::string> name;    ///< --name
  std::string class_{DEFAULT_CLASS};  ///< --class (`class` is a keyword in C++)
  std::optional<std::string> hid;
  std::optional<std::string> usb;
  std::optional<std::string> pci;
  bool virtual_ = false;           ///< --virtual (`virtual` is a keyword in C++)
  std::optional<std::string> sdk;  ///< path bytes
};

/// Creates the project and prints the two result lines.
Status cmd_new(const NewArgs& args);

/// The device match that `new` writes into the manifest.
struct Matcher {
  enum class Kind { Hid, Usb, Pci, Virtual };
  Kind kind = Kind::Virtual;
  std::uint16_t vendor = 0;
  std::uint16_t id = 0;  ///< the product for Hid and Usb, the device for Pci
};

struct VendorId {
  std::uint16_t vendor = 0;
  std::uint16_t id = 0;
};

/// "VENDOR:ID", each half a 16-bit hex number; split at the first ':'.
Result<VendorId> parse_vendor_id(std::string_view text);

/// Hex digits after any number of leading "0x" and at most one '+', at most 0xFFFF.
Result<std::uint16_t> parse_hex_u16(std::string_view text);

/// The last component of the path when it is a normal one (not the root, "." or ".."),
/// decoded as lossy UTF-8.
std::optional<std::string> name_from_dir(std::string_view dir);

/// Where the SDK is looked for when no nearer one is found.
inline constexpr std::string_view FIXED_SDK_DIR = "/usr/share/zarn/driver-sdk";

/// The canonical SDK directory: `sdk` when given, else the nearest sdk/driver-sdk holding a
/// Cargo.toml from the current directory upwards, else `fixed_dir` when it holds a Cargo.toml.
Result<std::string> find_sdk(const std::optional<std::string>& sdk,
                             std::string_view fixed_dir = FIXED_SDK_DIR);

struct DriverTemplate {
  std::string_view source;
  std::string_view config;  ///< empty when the class has no settings
};

/// The source and config text for the matcher and the class text (compared byte for byte).
Result<DriverTemplate> driver_template(const Matcher& matcher, std::string_view class_text);

/// Writes the .gitignore text to the path, which must not exist yet.
Status write_gitignore(const std::string& path);

}  // namespace zarn::project
