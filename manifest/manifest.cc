/*
 * Turns manifest text into a Manifest in four steps: strip one leading byte-order mark, parse
 * TOML, decode the table with manifest_from_table, then validate. Each step returns its own
 * failure unchanged, so the earliest fault is the one reported. Validation covers what decoding
 * cannot express: schema, name rule, non-blank version, and each match rule's shape. The
 * class-name functions all read the one DRIVER_CLASSES table, indexed by enumerator value.
 */
#include "manifest/manifest.h"

#include <utility>

#include "base/text.h"
#include "manifest/decode.h"

namespace zarn::manifest {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kMaxNameBytes = 48;

// Uppercase, '_', '.' and every non-ASCII byte are refused here.
bool is_name_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// 1 to 48 bytes of a-z, 0-9 and '-', not starting with '-'. Counting bytes refuses every
// character outside ASCII.
bool is_valid_name(std::string_view name) {
  // The length and leading-dash checks come first, so "" and "-lead" fail without the loop.
  if (name.empty() || name.size() > kMaxNameBytes || name.front() == '-') return false;
  for (char c : name) {
    if (!is_name_byte(c)) return false;
  }
  return true;
}

Status validate_rule(const MatchRule& rule, std::size_t number) {
  // A rule with `virtual = false` still counts as present, so `virtual = false` plus hid reports
  // "exactly one" rather than "matches nothing".
  const int members = int{rule.hid.has_value()} + int{rule.usb.has_value()} +
                      int{rule.pci.has_value()} + int{rule.is_virtual.has_value()};
  if (members != 1) {
    return fail("match #" + std::to_string(number) + ": set exactly one of hid, usb, pci, virtual");
  }
  // This is true only when the optional holds false; an absent value never compares equal to
  // false.
  if (rule.is_virtual == false) {
    return fail("match #" + std::to_string(number) + ": virtual = false matches nothing");
  }
  return {};
}

// The rules no decoding can express, in this order; the first that fails is reported.
Status validate(const Manifest& manifest) {
  // Schema comes first, so "schema = 2" with a bad name and an empty version reports only the
  // schema.
  if (manifest.schema != MANIFEST_SCHEMA) {
    return fail("schema " + std::to_string(manifest.schema) +
                " is not supported (this SDK reads schema " + std::to_string(MANIFEST_SCHEMA) +
                ")");
  }
  if (!is_valid_name(manifest.driver.name)) {
    return fail(driver_name_rule_message(manifest.driver.name));
  }
  if (!base::has_non_white_space(manifest.driver.version)) return fail("driver.version is empty");
  if (manifest.match.empty()) {
    return fail("no [[match]] rules: a driver must say which devices it drives");
  }
  // Rules are numbered from 1 in file order, and the first bad one stops the loop.
  for (std::size_t i = 0; i < manifest.match.size(); ++i) {
    Status valid = validate_rule(manifest.match[i], i + 1);
    if (!valid) return valid;
  }
  return {};
}

}  // namespace

// The enumeration is dense from 0, so a class is its own index into the table.
static_assert([] {
  // This compile-time check is what lets the two name lookups below index the table directly.
  for (std::size_t i = 0; i < DRIVER_CLASSES.size(); ++i) {
    if (static_cast<std::size_t>(DRIVER_CLASSES[i].driver_class) != i) return false;
  }
  return true;
}());

std::string driver_name_rule_message(std::string_view name) {
  return "driver.name " + base::quoted(name) + ": use 1-48 of a-z, 0-9 and '-'";
}

std::string_view driver_class_debug_name(DriverClass driver_class) {
  return DRIVER_CLASSES[static_cast<std::size_t>(driver_class)].debug_name;
}

std::string_view driver_class_text_name(DriverClass driver_class) {
  return DRIVER_CLASSES[static_cast<std::size_t>(driver_class)].text_name;
}

// The search is linear, exact and case-sensitive: "Input" finds nothing.
std::optional<DriverClass> driver_class_named(std::string_view text_name) {
  for (const DriverClassNames& names : DRIVER_CLASSES) {
    if (names.text_name == text_name) return names.driver_class;
  }
  return std::nullopt;
}

Result<Manifest> parse_manifest(std::string_view text) {
  // Only one mark is removed; a second one reaches the TOML reader as text.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  auto document = toml::parse(text);
  if (!document) return fail(std::move(document.error()));
  auto manifest = manifest_from_table(document.value().entries());
  // A decoding failure is returned as it is, before validation runs.
  if (!manifest) return manifest;
  Status valid = validate(manifest.value());
  if (!valid) return fail(std::move(valid.error()));
  return manifest;
}

}  // namespace zarn::manifest
