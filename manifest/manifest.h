// The records of a driver manifest (zarn-driver.toml) and its reader.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "manifest/toml.h"

namespace zarn::manifest {

/// The only manifest schema this library reads.
inline constexpr std::uint32_t MANIFEST_SCHEMA = 1;

enum class DriverClass { Input, Sensor, Network, Block };

/// A class with its two names: as the manifest writes it, and as packages display it.
struct DriverClassNames {
  DriverClass driver_class;
  std::string_view text_name;   ///< "input"
  std::string_view debug_name;  ///< "Input"
};

/// Every class, in the order of the enumeration: the one table of their names.
inline constexpr std::array<DriverClassNames, 4> DRIVER_CLASSES = {{
    {DriverClass::Input, "input", "Input"},
    {DriverClass::Sensor, "sensor", "Sensor"},
    {DriverClass::Network, "network", "Network"},
    {DriverClass::Block, "block", "Block"},
}};

/// "Input", "Sensor", "Network" or "Block".
std::string_view driver_class_debug_name(DriverClass driver_class);

/// "input", "sensor", "network" or "block": the class as the manifest writes it.
std::string_view driver_class_text_name(DriverClass driver_class);

/// The class the manifest writes as `text_name`, if any.
std::optional<DriverClass> driver_class_named(std::string_view text_name);

struct DriverInfo {
  std::string name;
  std::string version;
  DriverClass driver_class = DriverClass::Input;  ///< the key `class`
  std::string description;                        ///< empty when absent
  std::optional<std::string> exec;                ///< absent differs from empty
  bool operator==(const DriverInfo&) const = default;
};

struct HidMatch {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  bool operator==(const HidMatch&) const = default;
};

struct UsbMatch {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  std::optional<std::uint8_t> interface_class;  ///< absent means the whole device
  bool operator==(const UsbMatch&) const = default;
};

struct PciMatch {
  std::uint16_t vendor = 0;
  std::uint16_t device = 0;
  bool operator==(const PciMatch&) const = default;
};

struct MatchRule {
  std::optional<HidMatch> hid;
  std::optional<UsbMatch> usb;
  std::optional<PciMatch> pci;
  std::optional<bool> is_virtual;  ///< the key `virtual`; false is present, unlike absent
  bool operator==(const MatchRule&) const = default;
};

struct Manifest {
  std::uint32_t schema = 0;
  DriverInfo driver;
  std::vector<MatchRule> match;
  std::vector<toml::Entry> config;  ///< the [config] table, kept whole
  std::string manifest_path;        ///< the file it was loaded from; empty after parse_manifest
};

/// The reader's refusal of a driver name outside the rule: 1-48 of a-z, 0-9 and '-'.
std::string driver_name_rule_message(std::string_view name);

/// Reads a manifest text: byte-order mark, TOML, decoding, validation. A failure is one message.
Result<Manifest> parse_manifest(std::string_view text);

}  // namespace zarn::manifest
