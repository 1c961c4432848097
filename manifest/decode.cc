/*
 * Turns the entries of a parsed TOML document into a Manifest, giving for every refusal a message
 * with its exact text. The root's entries are decoded one after another, each completely before
 * the next, and the first failure ends the read. Each record (driver, rule, device) goes through
 * record_from_value, which reads a table by its keys through walk_table or an array by position
 * through walk_array, using a per-record decode function and a RecordShape for the message texts.
 * Optional slots record which keys were seen, and a finish step then demands the required ones.
 * `config` is the only part changed and moved out of the input: nested tables that stand for a
 * date-time become date-times in place.
 */
#include "manifest/decode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "base/float_text.h"
#include "base/text.h"

namespace zarn::manifest {
namespace {

using toml::Entry;
using toml::Kind;
using toml::Value;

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
std::string value_description(const Value& value);

/// "`a`", "`a` or `b`", or "one of `a`, `b`, `c`".
std::string name_list(std::span<const std::string_view> names);

// Scalar decoders.
Result<std::string> string_from_value(const Value& value);
// The unsigned decoders share unsigned_from_value: anything but an integer is a type error, and a
// negative or too large integer is a value error naming the width.
Result<std::uint8_t> u8_from_value(const Value& value);
Result<std::uint16_t> u16_from_value(const Value& value);
Result<std::uint32_t> u32_from_value(const Value& value);
Result<bool> bool_from_value(const Value& value);

// Records.
Result<DriverInfo> driver_info_from_value(const Value& value);
// A class is written either as a name string or as a table with exactly one key, the name, over an
// empty table or array; both routes end in driver_class_from_name.
Result<DriverClass> driver_class_from_value(const Value& value);
Result<DriverClass> driver_class_from_name(std::string_view text);

/// The value of `config`, its tables and arrays taken whole. Tables nested inside it that stand
/// for a date-time (first key DATETIME_PSEUDO_KEY) are checked and become date-times.
Result<std::vector<Entry>> config_from_value(Value& value);

// Rules are accepted only as an array (plain or of tables); any other kind is a type error
// expecting "a sequence".
Result<std::vector<MatchRule>> match_rules_from_value(const Value& value);
Result<HidMatch> hid_match_from_value(const Value& value);
Result<UsbMatch> usb_match_from_value(const Value& value);
Result<PciMatch> pci_match_from_value(const Value& value);

// What a record reader needs besides its fields' decoders: the keys it accepts in declaration
// order, how a wrong kind of value names the record, and how a short array names it.
struct RecordShape {
  // The accepted keys, in declaration order; in the array form element i is decoded as fields[i].
  std::span<const std::string_view> fields;
  // Names the record in a type error, when the value is neither a table nor an array.
  std::string_view expected;
  // Names the record in a length error; the count in the text must equal fields.size().
  std::string_view array_text;
};

// Used only in the unknown-field message for the root, which is read in table form alone.
constexpr std::array<std::string_view, 4> kManifestFields = {"schema", "driver", "match", "config"};
constexpr std::array<std::string_view, 5> kDriverFields = {"name", "version", "class",
                                                           "description", "exec"};
constexpr std::array<std::string_view, 4> kRuleFields = {"hid", "usb", "pci", "virtual"};
constexpr std::array<std::string_view, 2> kHidFields = {"vendor", "product"};
constexpr std::array<std::string_view, 3> kUsbFields = {"vendor", "product", "interface_class"};
constexpr std::array<std::string_view, 2> kPciFields = {"vendor", "device"};
// The class names as the manifest writes them, for the unknown-variant message.
constexpr std::array<std::string_view, DRIVER_CLASSES.size()> kClassNames = [] {
  std::array<std::string_view, DRIVER_CLASSES.size()> names{};
  for (std::size_t i = 0; i < names.size(); ++i)
    names[i] = DRIVER_CLASSES[i].text_name;
  return names;
}();

// Each "with N elements" text has to match the size of its fields array, here 5.
constexpr RecordShape kDriverShape = {kDriverFields, "struct DriverInfo",
                                      "struct DriverInfo with 5 elements"};
constexpr RecordShape kRuleShape = {kRuleFields, "struct MatchRule",
                                    "struct MatchRule with 4 elements"};
constexpr RecordShape kHidShape = {kHidFields, "struct HidMatch",
                                   "struct HidMatch with 2 elements"};
constexpr RecordShape kUsbShape = {kUsbFields, "struct UsbMatch",
                                   "struct UsbMatch with 3 elements"};
constexpr RecordShape kPciShape = {kPciFields, "struct PciMatch",
                                   "struct PciMatch with 2 elements"};

// Both table kinds, and both array kinds below, are treated alike everywhere in decoding.
bool is_table(Kind kind) { return kind == Kind::Table || kind == Kind::InlineTable; }
bool is_array(Kind kind) { return kind == Kind::Array || kind == Kind::ArrayOfTables; }

// Keeps a decoded value in its slot, or passes the failure on.
template <typename T, typename Slot>
Status store(Result<T> decoded, Slot& slot) {
  // A later store into the same slot replaces what an earlier one put there.
  if (!decoded) return fail(std::move(decoded.error()));
  slot = std::move(decoded.value());
  return {};
}

// The table form: every entry in document order, each decoded completely before the next.
// `decode_field` takes a key and its value and refuses a key that names no field.
template <typename Fields, typename DecodeField>
Status walk_table(const std::vector<Entry>& entries, Fields& fields, DecodeField decode_field) {
  for (const Entry& entry : entries) {
    Status stored = decode_field(entry.key, entry.value, fields);
    if (!stored) return stored;
  }
  return {};
}

// The array form: element i stands for field i. Elements past the last field are not looked at;
// an array too short for the fields fails only after the elements it has decoded.
template <typename Fields, typename DecodeField>
Status walk_array(const std::vector<Value>& elements, const RecordShape& shape, Fields& fields,
                  DecodeField decode_field) {
  // Example for HidMatch (2 fields): three elements decode vendor and product and leave the third
  // unread; one element decodes vendor and then fails with "invalid length 1, expected struct
  // HidMatch with 2 elements".
  const std::size_t count = std::min(elements.size(), shape.fields.size());
  for (std::size_t i = 0; i < count; ++i) {
    Status stored = decode_field(shape.fields[i], elements[i], fields);
    if (!stored) return stored;
  }
  // Of the manifest's records only DriverInfo's `description` has a default, and it stands
  // before `exec`, which has none: a short array always ends at a field without one.
  if (elements.size() < shape.fields.size()) return length_error(elements.size(), shape.array_text);
  return {};
}

// A record read from a value by the value's kind.
template <typename T, typename FromTable, typename FromArray>
Result<T> record_from_value(const Value& value, const RecordShape& shape, FromTable from_table,
                            FromArray from_array) {
  // The table and array callbacks return the whole record, including finish-step failures.
  if (is_table(value.kind())) return from_table(value.entries());
  if (is_array(value.kind())) return from_array(value.elements());
  // The date-time form: a date-time is a table holding the pseudo-key.
  if (value.kind() == Kind::DateTime) return unknown_field_error(DATETIME_PSEUDO_KEY, shape.fields);
  return type_error(value_description(value), shape.expected);
}

template <typename T>
Result<T> unsigned_from_value(const Value& value, std::string_view expected) {
  // Only Integer is accepted; a float, even a whole one, is a type error.
  if (value.kind() != Kind::Integer) return type_error(value_description(value), expected);
  // The sign is checked first, so the cast to uint64 only sees non-negative values. Example for
  // u8: 255 passes, 256 and -1 both give "invalid value: integer `256`, expected u8" (with their
  // own number).
  if (value.integer() < 0 || static_cast<std::uint64_t>(value.integer()) >
                                 static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
    return value_error(value_description(value), expected);
  }
  return static_cast<T>(value.integer());
}

// ---- DriverInfo and its class ----

struct DriverFields {
  // An empty optional means the key has not been seen; finish_driver turns that into a
  // missing-field failure or a default.
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<DriverClass> driver_class;
  std::optional<std::string> description;
  std::optional<std::string> exec;
};

Status decode_driver_field(std::string_view key, const Value& value, DriverFields& fields) {
  if (key == "name") return store(string_from_value(value), fields.name);
  if (key == "version") return store(string_from_value(value), fields.version);
  if (key == "class") return store(driver_class_from_value(value), fields.driver_class);
  if (key == "description") return store(string_from_value(value), fields.description);
  if (key == "exec") return store(string_from_value(value), fields.exec);
  return unknown_field_error(key, kDriverFields);
}

Result<DriverInfo> finish_driver(DriverFields& fields) {
  // Required fields are checked in this order, so a driver lacking both name and version reports
  // `name`.
  if (!fields.name) return missing_field_error("name");
  if (!fields.version) return missing_field_error("version");
  if (!fields.driver_class) return missing_field_error("class");
  DriverInfo info;
  info.name = std::move(*fields.name);
  info.version = std::move(*fields.version);
  info.driver_class = *fields.driver_class;
  // `description` defaults to an empty string; `exec` stays optional in DriverInfo.
  info.description = std::move(fields.description).value_or("");
  info.exec = std::move(fields.exec);
  return info;
}

Result<DriverInfo> driver_info_from_table(const std::vector<Entry>& entries) {
  DriverFields fields;
  // Unknown keys and wrongly typed values fail here, before the missing-field checks.
  Status walked = walk_table(entries, fields, decode_driver_field);
  if (!walked) return fail(std::move(walked.error()));
  return finish_driver(fields);
}

Result<DriverInfo> driver_info_from_array(const std::vector<Value>& elements) {
  DriverFields fields;
  // A short array fails before finish_driver runs, since walk_array returns the length error.
  Status walked = walk_array(elements, kDriverShape, fields, decode_driver_field);
  if (!walked) return fail(std::move(walked.error()));
  return finish_driver(fields);
}

// The value under the single key of a class table must itself be empty.
Result<DriverClass> class_from_single_entry(const Entry& entry) {
  // The key is checked as a class name before its value, so an unknown name wins over a non-empty
  // value.
  auto driver_class = driver_class_from_name(entry.key);
  if (!driver_class) return driver_class;
  const Value& value = entry.value;
  switch (value.kind()) {
    case Kind::Table:
    case Kind::InlineTable:
      // Only an empty table or an empty array is accepted under the class key; every other kind
      // fails with its own fixed text.
      if (!value.entries().empty()) return fail("expected empty table");
      return driver_class;
    case Kind::Array:
    case Kind::ArrayOfTables:
      if (!value.elements().empty()) return fail("expected empty array");
      return driver_class;
    case Kind::String:
      return fail("expected table, found string");
    case Kind::Integer:
      return fail("expected table, found integer");
    case Kind::Float:
      return fail("expected table, found float");
    case Kind::Boolean:
      return fail("expected table, found boolean");
    case Kind::DateTime:
      return fail("expected table, found datetime");
  }
  // Reached only for a kind value outside the enumerators, which the switch covers in full.
  return fail("expected table, found datetime");
}

// ---- Match rules ----

struct HidFields {
  // Same scheme as DriverFields: empty means the key was not seen.
  std::optional<std::uint16_t> vendor;
  std::optional<std::uint16_t> product;
};

struct UsbFields {
  std::optional<std::uint16_t> vendor;
  std::optional<std::uint16_t> product;
  // Optional in UsbMatch too, so finish_usb never demands it.
  std::optional<std::uint8_t> interface_class;
};

struct PciFields {
  std::optional<std::uint16_t> vendor;
  std::optional<std::uint16_t> device;
};

Status decode_hid_field(std::string_view key, const Value& value, HidFields& fields) {
  if (key == "vendor") return store(u16_from_value(value), fields.vendor);
  if (key == "product") return store(u16_from_value(value), fields.product);
  return unknown_field_error(key, kHidFields);
}

Status decode_usb_field(std::string_view key, const Value& value, UsbFields& fields) {
  if (key == "vendor") return store(u16_from_value(value), fields.vendor);
  if (key == "product") return store(u16_from_value(value), fields.product);
  if (key == "interface_class") return store(u8_from_value(value), fields.interface_class);
  return unknown_field_error(key, kUsbFields);
}

Status decode_pci_field(std::string_view key, const Value& value, PciFields& fields) {
  if (key == "vendor") return store(u16_from_value(value), fields.vendor);
  if (key == "device") return store(u16_from_value(value), fields.device);
  return unknown_field_error(key, kPciFields);
}

Result<HidMatch> finish_hid(const HidFields& fields) {
  // vendor is checked first, so a record with neither member reports `vendor`.
  if (!fields.vendor) return missing_field_error("vendor");
  if (!fields.product) return missing_field_error("product");
  return HidMatch{*fields.vendor, *fields.product};
}

Result<UsbMatch> finish_usb(const UsbFields& fields) {
  if (!fields.vendor) return missing_field_error("vendor");
  if (!fields.product) return missing_field_error("product");
  return UsbMatch{*fields.vendor, *fields.product, fields.interface_class};
}

Result<PciMatch> finish_pci(const PciFields& fields) {
  if (!fields.vendor) return missing_field_error("vendor");
  if (!fields.device) return missing_field_error("device");
  return PciMatch{*fields.vendor, *fields.device};
}

// A device record in the table or array form; the three differ only in their fields.
template <typename Record, typename Fields, typename DecodeField, typename Finish>
Result<Record> device_from_value(const Value& value, const RecordShape& shape,
                                 DecodeField decode_field, Finish finish) {
  // Both lambdas capture decode_field and finish by reference; they are only called inside
  // record_from_value, before this function returns.
  const auto from_table = [&](const std::vector<Entry>& entries) -> Result<Record> {
    Fields fields;
    Status walked = walk_table(entries, fields, decode_field);
    if (!walked) return fail(std::move(walked.error()));
    return finish(fields);
  };
  const auto from_array = [&](const std::vector<Value>& elements) -> Result<Record> {
    Fields fields;
    Status walked = walk_array(elements, shape, fields, decode_field);
    if (!walked) return fail(std::move(walked.error()));
    return finish(fields);
  };
  // The record type is given explicitly because it cannot be deduced from the callbacks.
  return record_from_value<Record>(value, shape, from_table, from_array);
}

// Each device member delegates to device_from_value with its own shape; `virtual` must be a
// boolean.
Status decode_rule_field(std::string_view key, const Value& value, MatchRule& rule) {
  if (key == "hid") return store(hid_match_from_value(value), rule.hid);
  if (key == "usb") return store(usb_match_from_value(value), rule.usb);
  if (key == "pci") return store(pci_match_from_value(value), rule.pci);
  if (key == "virtual") return store(bool_from_value(value), rule.is_virtual);
  return unknown_field_error(key, kRuleFields);
}

// A rule has no required member: what was not given stays absent.
Result<MatchRule> match_rule_from_table(const std::vector<Entry>& entries) {
  // The rule itself serves as the field holder, since all its members are optional.
  MatchRule rule;
  Status walked = walk_table(entries, rule, decode_rule_field);
  if (!walked) return fail(std::move(walked.error()));
  return rule;
}

// Every member of a rule written as an array is present.
Result<MatchRule> match_rule_from_array(const std::vector<Value>& elements) {
  MatchRule rule;
  // An array shorter than four elements fails with "invalid length N, expected struct MatchRule
  // with 4 elements" after decoding the elements it has.
  Status walked = walk_array(elements, kRuleShape, rule, decode_rule_field);
  if (!walked) return fail(std::move(walked.error()));
  return rule;
}

Result<std::vector<MatchRule>> match_rules_from_array(const std::vector<Value>& elements) {
  std::vector<MatchRule> rules;
  // Each element may be a table or an array; the first failing rule ends the read.
  rules.reserve(elements.size());
  for (const Value& element : elements) {
    auto rule = record_from_value<MatchRule>(element, kRuleShape, match_rule_from_table,
                                             match_rule_from_array);
    if (!rule) return fail(std::move(rule.error()));
    rules.push_back(std::move(rule.value()));
  }
  return rules;
}

// ---- config ----

// A table inside `config` whose first key is the pseudo-key stands for a date-time: its value
// must be a string holding one. It becomes that date-time; later entries are not looked at.
Status read_datetime_table(Value& table) {
  // front() is safe: the only caller checks that the table has entries and that the first key is
  // the pseudo-key.
  const Value& inner = table.entries().front().value;
  if (inner.kind() != Kind::String) {
    return type_error(value_description(inner), "string containing a datetime");
  }
  auto datetime = toml::parse_datetime(inner.text());
  // A string that is no date-time fails with parse_datetime's own message.
  if (!datetime) return fail(std::move(datetime.error()));
  // Overwrites the table in place, so the pointer the caller holds now points at a date-time and
  // the table's other entries are dropped.
  table = std::move(datetime.value());
  return {};
}

// Checks every table nested anywhere in the values, in document order (a table before what it
// holds). An explicit stack keeps deep documents off the call stack.
Status read_config_values(std::span<Entry> entries) {
  // Values are pushed in reverse so that popping yields them in document order. Example: entries
  // a, b, c are pushed c, b, a and a is checked first.
  std::vector<Value*> pending;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    pending.push_back(&it->value);
  while (!pending.empty()) {
    Value* value = pending.back();
    pending.pop_back();
    if (is_table(value->kind())) {
      // Only the first key counts: a pseudo-key further down leaves the table an ordinary table
      // whose values are walked.
      if (!value->entries().empty() && value->entries().front().key == DATETIME_PSEUDO_KEY) {
        Status read = read_datetime_table(*value);
        // The first bad date-time ends the walk; tables converted before it stay converted.
        if (!read) return read;
        // A converted table is not descended into, since it is no longer a table.
        continue;
      }
      // Children are pushed reversed for the same order reason, which puts a table's contents
      // before its later siblings.
      for (auto it = value->entries().rbegin(); it != value->entries().rend(); ++it) {
        pending.push_back(&it->value);
      }
    } else if (is_array(value->kind())) {
      for (auto it = value->elements().rbegin(); it != value->elements().rend(); ++it) {
        pending.push_back(&*it);
      }
    }
  }
  return {};
}

// ---- the root ----

struct ManifestFields {
  // Empty means the key was not seen; manifest_from_table requires schema and driver and leaves
  // Manifest's own values for the others.
  std::optional<std::uint32_t> schema;
  std::optional<DriverInfo> driver;
  std::optional<std::vector<MatchRule>> match;
  std::optional<std::vector<Entry>> config;
};

// The entry is taken mutably because config_from_value converts and moves out its entries.
Status decode_manifest_field(Entry& entry, ManifestFields& fields) {
  if (entry.key == "schema") return store(u32_from_value(entry.value), fields.schema);
  if (entry.key == "driver") return store(driver_info_from_value(entry.value), fields.driver);
  if (entry.key == "match") return store(match_rules_from_value(entry.value), fields.match);
  if (entry.key == "config") return store(config_from_value(entry.value), fields.config);
  return unknown_field_error(entry.key, kManifestFields);
}

void append_integer(std::string& out, std::int64_t value) {
  // 24 characters hold any int64: at most 19 digits and a sign.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// ---- messages ----

Failure<> type_error(std::string_view found, std::string_view expected) {
  std::string message = "invalid type: ";
  message += found;
  message += ", expected ";
  message += expected;
  return fail(std::move(message));
}

Failure<> value_error(std::string_view found, std::string_view expected) {
  std::string message = "invalid value: ";
  message += found;
  message += ", expected ";
  message += expected;
  return fail(std::move(message));
}

Failure<> missing_field_error(std::string_view field) {
  std::string message = "missing field `";
  message += field;
  message += '`';
  return fail(std::move(message));
}

Failure<> unknown_field_error(std::string_view key, std::span<const std::string_view> fields) {
  std::string message = "unknown field `";
  message += key;
  message += "`, expected ";
  message += name_list(fields);
  return fail(std::move(message));
}

Failure<> length_error(std::size_t count, std::string_view array_text) {
  // Example: "invalid length 1, expected struct PciMatch with 2 elements".
  std::string message = "invalid length " + std::to_string(count) + ", expected ";
  message += array_text;
  return fail(std::move(message));
}

Failure<> unknown_variant_error(std::string_view text, std::span<const std::string_view> names) {
  std::string message = "unknown variant `";
  message += text;
  message += "`, expected ";
  message += name_list(names);
  return fail(std::move(message));
}

std::string value_description(const Value& value) {
  switch (value.kind()) {
    case Kind::String:
      // The string is shown through base::quoted, so the message does not hold the raw text.
      return "string " + base::quoted(value.text());
    case Kind::Integer: {
      std::string text = "integer `";
      append_integer(text, value.integer());
      text += '`';
      return text;
    }
    case Kind::Float:
      return "floating point `" + base::float_text(value.floating()) + "`";
    case Kind::Boolean:
      return value.boolean() ? "boolean `true`" : "boolean `false`";
    case Kind::Array:
    case Kind::ArrayOfTables:
      return "sequence";
    // A date-time is described as "map", as its table form would be.
    case Kind::DateTime:
    case Kind::Table:
    case Kind::InlineTable:
      break;
  }
  return "map";
}

// Example: {vendor, product} gives "`vendor` or `product`", and three or more names give "one of
// `a`, `b`, `c`". Every call here passes at least one name.
std::string name_list(std::span<const std::string_view> names) {
  std::string out;
  const auto ticked = [&out](std::string_view name) {
    out += '`';
    out += name;
    out += '`';
  };
  if (names.size() == 1) {
    ticked(names[0]);
  } else if (names.size() == 2) {
    ticked(names[0]);
    out += " or ";
    ticked(names[1]);
  } else {
    out += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out += ", ";
      ticked(names[i]);
    }
  }
  return out;
}

// ---- scalars ----

Result<std::string> string_from_value(const Value& value) {
  if (value.kind() != Kind::String) return type_error(value_description(value), "a string");
  // Copies the text, since the input values outlive nothing the result keeps.
  return value.text().str();
}

Result<std::uint8_t> u8_from_value(const Value& value) {
  return unsigned_from_value<std::uint8_t>(value, "u8");
}

Result<std::uint16_t> u16_from_value(const Value& value) {
  return unsigned_from_value<std::uint16_t>(value, "u16");
}

Result<std::uint32_t> u32_from_value(const Value& value) {
  return unsigned_from_value<std::uint32_t>(value, "u32");
}

Result<bool> bool_from_value(const Value& value) {
  if (value.kind() != Kind::Boolean) return type_error(value_description(value), "a boolean");
  return value.boolean();
}

// ---- records ----

Result<DriverInfo> driver_info_from_value(const Value& value) {
  return record_from_value<DriverInfo>(value, kDriverShape, driver_info_from_table,
                                       driver_info_from_array);
}

Result<DriverClass> driver_class_from_name(std::string_view text) {
  // Names are matched by driver_class_named; a miss lists every class name in kClassNames order.
  if (auto driver_class = driver_class_named(text)) return *driver_class;
  return unknown_variant_error(text, kClassNames);
}

Result<DriverClass> driver_class_from_value(const Value& value) {
  // The string form is the name itself; the table form must hold exactly one entry.
  if (value.kind() == Kind::String) return driver_class_from_name(value.text());
  if (!is_table(value.kind())) return fail("wanted string or table");
  // Zero and several entries have separate messages, checked before the single entry is looked at.
  if (value.entries().empty()) return fail("wanted exactly 1 element, found 0 elements");
  if (value.entries().size() > 1) return fail("wanted exactly 1 element, more than 1 element");
  return class_from_single_entry(value.entries().front());
}

Result<std::vector<Entry>> config_from_value(Value& value) {
  if (is_table(value.kind())) {
    // Converts pseudo-key tables in place before the entries are moved out, so the result holds
    // date-times, not their table form.
    Status read = read_config_values(value.entries());
    if (!read) return fail(std::move(read.error()));
    // Leaves the input value's entries moved out, which is why the root entries are taken mutably.
    return value.take_entries();
  }
  // A date-time at the top of `config` turns back into its table form: one pseudo-key entry
  // holding the date-time's text as a string.
  if (value.kind() == Kind::DateTime) {
    Value text = Value::from_string(value.text());
    std::vector<Entry> entries;
    entries.push_back(Entry{toml::Text(DATETIME_PSEUDO_KEY), std::move(text)});
    return entries;
  }
  // Arrays and scalars are refused; an array is described as "sequence".
  return type_error(value_description(value), "a map");
}

Result<std::vector<MatchRule>> match_rules_from_value(const Value& value) {
  // Both array kinds are accepted.
  if (is_array(value.kind())) return match_rules_from_array(value.elements());
  return type_error(value_description(value), "a sequence");
}

Result<HidMatch> hid_match_from_value(const Value& value) {
  // The device readers differ only in fields holder, shape, decode function and finish step.
  return device_from_value<HidMatch, HidFields>(value, kHidShape, decode_hid_field, finish_hid);
}

Result<UsbMatch> usb_match_from_value(const Value& value) {
  return device_from_value<UsbMatch, UsbFields>(value, kUsbShape, decode_usb_field, finish_usb);
}

Result<PciMatch> pci_match_from_value(const Value& value) {
  return device_from_value<PciMatch, PciFields>(value, kPciShape, decode_pci_field, finish_pci);
}

}  // namespace

// Decodes every root entry in document order, stopping at the first unknown key or bad value, and
// only then checks required fields: schema before driver. Absent `match` and `config` keep
// Manifest's own values.
Result<Manifest> manifest_from_table(std::span<Entry> entries) {
  ManifestFields fields;
  for (Entry& entry : entries) {
    Status stored = decode_manifest_field(entry, fields);
    if (!stored) return fail(std::move(stored.error()));
  }
  if (!fields.schema) return missing_field_error("schema");
  if (!fields.driver) return missing_field_error("driver");
  Manifest manifest;
  manifest.schema = *fields.schema;
  manifest.driver = std::move(*fields.driver);
  // A present but empty `match` array yields an empty rule list here; decoding does not demand at
  // least one rule.
  if (fields.match) manifest.match = std::move(*fields.match);
  if (fields.config) manifest.config = std::move(*fields.config);
  return manifest;
}

}  // namespace zarn::manifest
