// Decoding a parsed TOML document into the manifest records. Every reader walks its table in
// document order and stops at the first fault with one message; nothing partial is returned.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/manifest.h"
#include "manifest/result.h"
#include "manifest/toml.h"

namespace zarn::manifest {

/// The key under which a table stands for a date-time.
inline constexpr std::string_view DATETIME_PSEUDO_KEY = "$__toml_private_datetime";

// Message builders. Each returns the failure with its exact text.

/// "invalid type: {found}, expected {expected}".
Failure<> type_error(std::string_view found, std::string_view expected);
/// "invalid value: {found}, expected {expected}".
Failure<> value_error(std::string_view found, std::string_view expected);
/// "missing field `{field}`".
Failure<> missing_field_error(std::string_view field);
/// "unknown field `{key}`, expected {name list of fields}"; the key is shown as decoded.
Failure<> unknown_field_error(std::string_view key, std::span<const std::string_view> fields);
/// "invalid length {count}, expected {array_text}".
Failure<> length_error(std::size_t count, std::string_view array_text);
/// "unknown variant `{text}`, expected {name list of names}"; the text is shown as decoded.
Failure<> unknown_variant_error(std::string_view text, std::span<const std::string_view> names);

/// How a found value is named in a message: "string \"..\"", "integer `..`", "map", ...
std::string value_description(const toml::Value& value);

/// The shortest round-trip decimal of the float, positional, with ".0" added when it has no '.';
/// "inf", "-inf" and "NaN" for the special values.
std::string float_text(double value);

/// "`a`", "`a` or `b`", or "one of `a`, `b`, `c`".
std::string name_list(std::span<const std::string_view> names);

// Scalar decoders.
Result<std::string> string_from_value(const toml::Value& value);
Result<std::uint8_t> u8_from_value(const toml::Value& value);
Result<std::uint16_t> u16_from_value(const toml::Value& value);
Result<std::uint32_t> u32_from_value(const toml::Value& value);
Result<bool> bool_from_value(const toml::Value& value);

// Records. The root is taken by non-const reference so that `config` can be moved out of it.

/// The root table's entries to a Manifest (manifest_path left empty); not validated.
Result<Manifest> manifest_from_table(std::vector<toml::Entry>& entries);

Result<DriverInfo> driver_info_from_value(const toml::Value& value);
Result<DriverClass> driver_class_from_value(const toml::Value& value);
Result<DriverClass> driver_class_from_name(std::string_view text);

/// The value of `config`, its tables and arrays taken whole. Tables nested inside it that stand
/// for a date-time (first key DATETIME_PSEUDO_KEY) are checked and become date-times.
Result<std::vector<toml::Entry>> config_from_value(toml::Value& value);

Result<std::vector<MatchRule>> match_rules_from_value(const toml::Value& value);
Result<HidMatch> hid_match_from_value(const toml::Value& value);
Result<UsbMatch> usb_match_from_value(const toml::Value& value);
Result<PciMatch> pci_match_from_value(const toml::Value& value);

}  // namespace zarn::manifest
