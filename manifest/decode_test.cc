/*
 * Tests the decoding of a parsed TOML root table into a Manifest, always through a helper that
 * parses text first and then hands its entries to manifest_from_table. The refusal tables give
 * each document with the one exact message expected, so they fix both the wording of every fault
 * and which fault wins when several are present: the first met in document order. The acceptance
 * tables check the decoded driver, schema, match rules and config for each spelling TOML allows.
 * No validation runs here, so the schema numbers that decode stay as written.
 */
#include "manifest/decode.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "base/text.h"
#include "tests/support/toml_test_writer.h"

namespace zarn::manifest {
namespace {

// A document decoded without validation; a syntax error fails the test.
Result<Manifest> decode(std::string_view text) {
  // The text is parsed before decoding. A syntax error records a non-fatal test failure and
  // returns a failed result, so a refusal case cannot pass by accident on a typo in its own TOML.
  auto document = toml::parse(text);
  if (!document) {
    ADD_FAILURE() << "not TOML: " << text << "\n" << document.error();
    return fail("not TOML");
  }
  // The document is a local, so only what manifest_from_table places in the returned Manifest
  // outlives this call. The header declares the entries changeable so that `config` can be moved
  // out of them.
  return manifest_from_table(document.value().entries());
}

// Root keys that make the rest of a document decode; headers may follow them.
constexpr std::string_view kHead =
    "schema = 1\ndriver = { name = 'd', version = '1', class = 'input' }\n";

// One refusal: a complete document and the exact error text it must produce, backticks and quotes
// included.
struct RefusalCase {
  std::string_view document;
  std::string_view message;
};

// Each case is labelled with its document through SCOPED_TRACE. ASSERT_FALSE returns from this
// helper, so a document that decodes successfully ends the run before the later cases are checked.
void expect_refusals(std::span<const RefusalCase> cases) {
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.document);
    auto manifest = decode(c.document);
    ASSERT_FALSE(manifest);
    // The comparison is exact, so a change in quoting, spacing or field-list order breaks these
    // cases.
    EXPECT_EQ(c.message, manifest.error());
  }
}

// With several fields missing, `schema` is reported first, as the empty document shows. A wrong
// kind of value gives "invalid type" and an integer outside 0..4294967295 gives "invalid value". A
// date-time shows up as a map, and where a record is expected, as the pseudo-key
// `$__toml_private_datetime`. An array driver is read one element at a time, so a bad third
// element is named before the shortness. Fewer than five elements reports the length. A class is
// either a variant name or a one-entry table whose value is an empty table or an empty array.
TEST(Decode, RefusesTopLevelAndDriverFaultsWithTheFirstInDocumentOrder) {
  const RefusalCase cases[] = {
      {"", "missing field `schema`"},
      {"schema = 1", "missing field `driver`"},
      {"driver = { name = 'd', version = '1', class = 'input' }", "missing field `schema`"},
      {"schema = 1.0", "invalid type: floating point `1.0`, expected u32"},
      {"schema = '1'", R"(invalid type: string "1", expected u32)"},
      {"schema = true", "invalid type: boolean `true`, expected u32"},
      {"schema = -1", "invalid value: integer `-1`, expected u32"},
      {"schema = 4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"schema = -9223372036854775808",
       "invalid value: integer `-9223372036854775808`, expected u32"},
      {"schema = [1]", "invalid type: sequence, expected u32"},
      {"schema = { a = 1 }", "invalid type: map, expected u32"},
      {"schema = 1979-05-27", "invalid type: map, expected u32"},
      {"Schema = 1",
       "unknown field `Schema`, expected one of `schema`, `driver`, `match`, `config`"},
      {"'a b' = 1", "unknown field `a b`, expected one of `schema`, `driver`, `match`, `config`"},
      {"'' = 1", "unknown field ``, expected one of `schema`, `driver`, `match`, `config`"},
      {"\"a`\\n\" = 1",
       "unknown field `a`\n`, expected one of `schema`, `driver`, `match`, `config`"},
      // Whichever of two faults comes first in the document is the one reported.
      {"name = 'x'\nschema = '1'",
       "unknown field `name`, expected one of `schema`, `driver`, `match`, `config`"},
      {"schema = '1'\nname = 'x'", R"(invalid type: string "1", expected u32)"},
      {"[driver]\nname = 'd'\nversion = '1'", "missing field `class`"},
      {"[driver]\nclass = 'input'", "missing field `name`"},
      {"[driver]\nname = 'd'\nversion = 1", "invalid type: integer `1`, expected a string"},
      {"[driver]\ndescr = 'x'",
       "unknown field `descr`, expected one of `name`, `version`, `class`, `description`, `exec`"},
      // A key spelled with an escape is the key itself.
      {"[driver]\n\"na\\u006de\" = 'd'\nclass = 'input'", "missing field `version`"},
      // A nested record is finished before the next entry of its table is read.
      {"driver = { name = 'd' }\nbogus = 1", "missing field `version`"},
      {"schema = 1\n[[match]]\nhid = 1\n[driver]\nname = 1",
       "invalid type: integer `1`, expected struct HidMatch"},
      {"schema = 1\n[driver]\nname = 1\n[[match]]\nhid = 1",
       "invalid type: integer `1`, expected a string"},
      // The driver in its other forms.
      {"driver = 'd'", R"(invalid type: string "d", expected struct DriverInfo)"},
      {"driver = 5", "invalid type: integer `5`, expected struct DriverInfo"},
      {"driver = 1979-05-27",
       "unknown field `$__toml_private_datetime`, expected one of `name`, `version`, `class`, "
       "`description`, `exec`"},
      {"driver = []", "invalid length 0, expected struct DriverInfo with 5 elements"},
      {"driver = ['d', '1.0']", "invalid length 2, expected struct DriverInfo with 5 elements"},
      {"driver = ['d', '1.0', 'input']",
       "invalid length 3, expected struct DriverInfo with 5 elements"},
      {"driver = ['d', '1.0', 'input', '']",
       "invalid length 4, expected struct DriverInfo with 5 elements"},
      {"driver = [1]", "invalid type: integer `1`, expected a string"},
      {"driver = ['d', '1', 'disk']",
       "unknown variant `disk`, expected one of `input`, `sensor`, `network`, `block`"},
      {"[[driver]]", "invalid type: map, expected a string"},
      // Optional texts are decoded like required ones.
      {"[driver]\ndescription = 1", "invalid type: integer `1`, expected a string"},
      {"[driver]\nexec = 1979-05-27", "invalid type: map, expected a string"},
      {"[driver]\nname = ['a']", "invalid type: sequence, expected a string"},
      // The class.
      {"[driver]\nclass = 'Input'",
       "unknown variant `Input`, expected one of `input`, `sensor`, `network`, `block`"},
      {"[driver]\nclass = ''",
       "unknown variant ``, expected one of `input`, `sensor`, `network`, `block`"},
      {"[driver]\nclass = ' input'",
       "unknown variant ` input`, expected one of `input`, `sensor`, `network`, `block`"},
      {"[driver]\nclass = 1", "wanted string or table"},
      {"[driver]\nclass = ['input']", "wanted string or table"},
      {"[driver]\nclass = 1979-05-27", "wanted string or table"},
      {"[driver]\nclass = {}", "wanted exactly 1 element, found 0 elements"},
      {"[driver]\nclass = { input = {}, block = {} }",
       "wanted exactly 1 element, more than 1 element"},
      {"[driver]\nclass = { block = 1 }", "expected table, found integer"},
      {"[driver]\nclass = { block = 'x' }", "expected table, found string"},
      {"[driver]\nclass = { block = 1.5 }", "expected table, found float"},
      {"[driver]\nclass = { block = false }", "expected table, found boolean"},
      {"[driver]\nclass = { block = 1979-05-27 }", "expected table, found datetime"},
      {"[driver]\nclass = { block = { a = 1 } }", "expected empty table"},
      {"[driver]\nclass = { block = [1] }", "expected empty array"},
      {"[driver]\nclass = { disk = 1 }",
       "unknown variant `disk`, expected one of `input`, `sensor`, `network`, `block`"},
      // config.
      {"config = 5", "invalid type: integer `5`, expected a map"},
      {"config = 'x'", R"(invalid type: string "x", expected a map)"},
      {"[[config]]", "invalid type: sequence, expected a map"},
      {"[config]\nx = { '$__toml_private_datetime' = 5 }",
       "invalid type: integer `5`, expected string containing a datetime"},
      {"[config]\nx = [1, { '$__toml_private_datetime' = [] }]",
       "invalid type: sequence, expected string containing a datetime"},
      {"[config.a.b]\nc = { d = { '$__toml_private_datetime' = true } }",
       "invalid type: boolean `true`, expected string containing a datetime"},
      {"[[config.list]]\n'$__toml_private_datetime' = 1.5",
       "invalid type: floating point `1.5`, expected string containing a datetime"},
      {"[config]\nx = { '$__toml_private_datetime' = 5 }\ny = { '$__toml_private_datetime' = 6 }",
       "invalid type: integer `5`, expected string containing a datetime"},
  };
  // The local array converts to the span the helper takes.
  expect_refusals(cases);
}

// A bad date-time string under the pseudo-key inside config must fail with the same text that
// toml::parse_datetime gives for it. The decoder passes that message on instead of writing its
// own.
TEST(Decode, PassesOnTheReadersDateTimeMessageInsideConfig) {
  // The empty text is included, so an empty string must also be refused by the date-time reader.
  for (std::string_view text : {"nope", "1979-13-27", "", "1979-05-27T25:00:00"}) {
    SCOPED_TRACE(text);
    auto datetime = toml::parse_datetime(text);
    ASSERT_FALSE(datetime);
    // base::quoted turns the raw text into a TOML string literal so that the document itself still
    // parses.
    auto manifest =
        decode("[config]\nx = { '$__toml_private_datetime' = " + base::quoted(text) + " }");
    ASSERT_FALSE(manifest);
    EXPECT_EQ(datetime.error(), manifest.error());
  }
}

// Float values in messages are written as the shortest digits that round-trip, in positional form
// with no exponent and always with a fractional part, such as "2.0" or "-125.0". Infinities drop a
// leading plus sign. NaN of either sign is "NaN".
TEST(Decode, ShowsFloatsAsTheirShortestPositionalNumeral) {
  // 5e-324 in positional form is "0.", then 323 zeros, then 5, which puts the 5 at the 324th
  // decimal place.
  const std::string tiny = "0." + std::string(323, '0') + "5";
  // 1.7976931348623157e308 has a 309-digit integer part: these 17 significant digits followed by
  // 292 zeros, then ".0".
  const std::string huge = "17976931348623157" + std::string(292, '0') + ".0";
  struct Case {
    std::string_view toml;
    std::string text;
  };
  const Case cases[] = {
      {"1.5", "1.5"},
      {"2.0", "2.0"},
      {"0.1", "0.1"},
      {"-0.0", "-0.0"},
      {"0.0", "0.0"},
      {"1e20", "100000000000000000000.0"},
      {"-1.25e2", "-125.0"},
      {"1e-7", "0.0000001"},
      {"123_456.789", "123456.789"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"5e-324", tiny},
      {"1.7976931348623157e308", huge},
      {"inf", "inf"},
      {"+inf", "inf"},
      {"-inf", "-inf"},
      {"nan", "NaN"},
      {"-nan", "NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml);
    // A float placed where a u16 vendor is expected is the simplest way to get the decoder to
    // print it. The document lacks schema and driver, but the match fault comes first, so it is
    // the one reported.
    auto manifest = decode("match = [{ hid = { vendor = " + std::string(c.toml) + " } }]");
    ASSERT_FALSE(manifest);
    EXPECT_EQ("invalid type: floating point `" + c.text + "`, expected u16", manifest.error());
  }
}

TEST(Decode, RefusesMatchFaultsWithTheFirstInDocumentOrder) {
  const RefusalCase cases[] = {
      {"[match]", "invalid type: map, expected a sequence"},
      {"match = { virtual = true }", "invalid type: map, expected a sequence"},
      {"match.virtual = true", "invalid type: map, expected a sequence"},
      {"match = 1979-05-27", "invalid type: map, expected a sequence"},
      {"match = 'hid'", R"(invalid type: string "hid", expected a sequence)"},
      {"match = 1", "invalid type: integer `1`, expected a sequence"},
      {"match = [5]", "invalid type: integer `5`, expected struct MatchRule"},
      {"match = ['hid']", R"(invalid type: string "hid", expected struct MatchRule)"},
      {"match = [1979-05-27]",
       "unknown field `$__toml_private_datetime`, expected one of `hid`, `usb`, `pci`, `virtual`"},
      {"[[match]]\ndevice = 1",
       "unknown field `device`, expected one of `hid`, `usb`, `pci`, `virtual`"},
      {"[[match]]\nHID = 1", "unknown field `HID`, expected one of `hid`, `usb`, `pci`, `virtual`"},
      {"[[match]]\nhid = { vendor = 0x046d }", "missing field `product`"},
      {"[[match]]\nhid = { product = 1 }", "missing field `vendor`"},
      {"[[match]]\nhid = {}", "missing field `vendor`"},
      {"[[match]]\nusb = { product = 1 }", "missing field `vendor`"},
      {"[[match]]\nusb = { vendor = 1 }", "missing field `product`"},
      {"[[match]]\npci = { vendor = 1 }", "missing field `device`"},
      {"match = [{ hid = { product = 1 }, class = 1 }]", "missing field `vendor`"},
      {"match = [{ class = 1, hid = { product = 1 } }]",
       "unknown field `class`, expected one of `hid`, `usb`, `pci`, `virtual`"},
      {"[[match]]\nhid = { vendor = 1 }\n[[match]]\nbogus = 1", "missing field `product`"},
      {"[[match]]\nvirtual = true\n[[match]]\nvirtual = 1\n[[match]]\nvirtual = 2",
       "invalid type: integer `1`, expected a boolean"},
      {"[[match]]\nusb = { vendor = 1, product = 2, interface_class = 256 }",
       "invalid value: integer `256`, expected u8"},
      {"[[match]]\nusb = { vendor = 1, product = 2, interface_class = -1 }",
       "invalid value: integer `-1`, expected u8"},
      {"[[match]]\nhid = { vendor = 65536, product = 1 }",
       "invalid value: integer `65536`, expected u16"},
      {"[[match]]\nhid = { vendor = 0x1_0000, product = 1 }",
       "invalid value: integer `65536`, expected u16"},
      {"[[match]]\npci = { vendor = 1, device = -1 }", "invalid value: integer `-1`, expected u16"},
      {"[[match]]\nhid = { vendor = '046d', product = 1 }",
       R"(invalid type: string "046d", expected u16)"},
      {"[[match]]\nhid = { vendor = \"a\\\"b\", product = 1 }",
       R"(invalid type: string "a\"b", expected u16)"},
      {"[[match]]\nhid = { vendor = \"a\\tb\\u0001\\u00e9\", product = 1 }",
       "invalid type: string \"a\\tb\\u{1}\xc3\xa9\", expected u16"},
      {"[[match]]\nhid = { vendor = 1.5, product = 1 }",
       "invalid type: floating point `1.5`, expected u16"},
      {"[[match]]\nhid = { vendor = true, product = 1 }",
       "invalid type: boolean `true`, expected u16"},
      {"[[match]]\npci = { vendor = 1, device = 2, product = 3 }",
       "unknown field `product`, expected `vendor` or `device`"},
      {"[[match]]\nusb = { vendor = 1, product = 2, class = 3 }",
       "unknown field `class`, expected one of `vendor`, `product`, `interface_class`"},
      {"[[match]]\nhid = { vendor = 1, product = 2, x = 3 }",
       "unknown field `x`, expected `vendor` or `product`"},
      {"[[match]]\nvirtual = 'true'", R"(invalid type: string "true", expected a boolean)"},
      {"[[match]]\nvirtual = 1", "invalid type: integer `1`, expected a boolean"},
      {"[[match]]\nhid = '046d:c52b'",
       R"(invalid type: string "046d:c52b", expected struct HidMatch)"},
      {"[[match]]\nusb = 1.0", "invalid type: floating point `1.0`, expected struct UsbMatch"},
      {"[[match]]\npci = false", "invalid type: boolean `false`, expected struct PciMatch"},
      {"[[match]]\nhid = 1979-05-27",
       "unknown field `$__toml_private_datetime`, expected `vendor` or `product`"},
      {"[[match]]\nusb = 07:32:00",
       "unknown field `$__toml_private_datetime`, expected one of `vendor`, `product`, "
       "`interface_class`"},
      {"[[match]]\npci = 1979-05-27T07:32:00Z",
       "unknown field `$__toml_private_datetime`, expected `vendor` or `device`"},
      {"[[match]]\nhid = [1]", "invalid length 1, expected struct HidMatch with 2 elements"},
      {"[[match]]\nhid = []", "invalid length 0, expected struct HidMatch with 2 elements"},
      {"[[match]]\nhid = ['x']", R"(invalid type: string "x", expected u16)"},
      {"[[match]]\nusb = [1, 2]", "invalid length 2, expected struct UsbMatch with 3 elements"},
      {"[[match]]\nusb = [1, 2, 256]", "invalid value: integer `256`, expected u8"},
      {"[[match]]\npci = [1]", "invalid length 1, expected struct PciMatch with 2 elements"},
      {"[[match]]\n[[match.hid]]\nvendor = 1", "invalid type: map, expected u16"},
      {"match = [[]]", "invalid length 0, expected struct MatchRule with 4 elements"},
      {"match = [[[1, 2], [1, 2, 3], [1, 2]]]",
       "invalid length 3, expected struct MatchRule with 4 elements"},
      {"match = [['x']]", R"(invalid type: string "x", expected struct HidMatch)"},
      {"match = [[[1, 2], [1, 2, 3], [1, 2], 'yes']]",
       R"(invalid type: string "yes", expected a boolean)"},
  };
  // The same exact-message check is used as for the driver cases.
  expect_refusals(cases);
}

// The same driver must come out of a header table, an inline table, dotted keys, any key order and
// an escaped key spelling. Texts are kept unstripped. A missing description becomes an empty
// string, while a missing exec stays absent, unlike an empty exec. A positional array ignores
// anything past its fifth element, even a non-string.
TEST(Decode, ReadsTheDriverInEveryForm) {
  // The field order is name, version, class, description, exec, which is also the order an array
  // driver is read in.
  const DriverInfo input{"d", "1", DriverClass::Input, "", std::nullopt};
  struct Case {
    std::string_view document;
    DriverInfo driver;
  };
  const Case cases[] = {
      {"schema = 1\n[driver]\nname = 'd'\nversion = '1'\nclass = 'input'", input},
      {"schema = 1\ndriver = { name = 'd', version = '1', class = 'input' }", input},
      {"schema = 1\ndriver.name = 'd'\ndriver.version = '1'\ndriver.class = 'input'", input},
      {"schema = 1\n[driver]\nclass = 'input'\nversion = '1'\nname = 'd'", input},
      {"schema = 1\n[driver]\n\"na\\u006de\" = 'd'\nversion = '1'\nclass = 'input'", input},
      {"schema = 1\ndriver = { name = ' D ', version = ' 1 ', class = 'block', description = "
       "'x', exec = '' }",
       {" D ", " 1 ", DriverClass::Block, "x", ""}},
      {"schema = 1\ndriver = ['d', '1.0', 'input', '', 'd', 7]",
       {"d", "1.0", DriverClass::Input, "", "d"}},
      {"schema = 1\ndriver = ['d', '1', { sensor = [] }, 'x', 'e']",
       {"d", "1", DriverClass::Sensor, "x", "e"}},
      {"schema = 1\ndriver = { name = 'd', version = '1', class = { sensor = {} } }",
       {"d", "1", DriverClass::Sensor, "", std::nullopt}},
      {"schema = 1\ndriver = { name = 'd', version = '1', class = { network = [] } }",
       {"d", "1", DriverClass::Network, "", std::nullopt}},
      {"schema = 1\n[driver]\nname = 'd'\nversion = '1'\n[driver.class.block]",
       {"d", "1", DriverClass::Block, "", std::nullopt}},
      {"schema = 1\n[driver]\nname = 'd'\nversion = '1'\nclass.sensor = []",
       {"d", "1", DriverClass::Sensor, "", std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    auto manifest = decode(c.document);
    // With the error streamed, a failed decode shows why the case was refused.
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(c.driver, manifest->driver);
    EXPECT_EQ(1u, manifest->schema);
    EXPECT_TRUE(manifest->match.empty());
    EXPECT_TRUE(manifest->config.empty());
    // The decoder never sets the manifest path; it is left empty for the caller to fill in.
    EXPECT_EQ("", manifest->manifest_path);
  }
}

// The decoder keeps any schema number that fits in u32, including 0 and 4294967295. Rejecting
// unsupported schemas is left to validation. Every TOML integer notation is accepted: 0b11 is 3,
// 0o17 is 15, 1_000 is 1000, and +7 is 7.
TEST(Decode, KeepsSchemaNumbersForTheValidation) {
  struct Case {
    std::string_view schema;
    std::uint32_t value;
  };
  const Case cases[] = {{"0x1", 1},  {"2", 2},     {"0", 0},        {"4294967295", 4294967295u},
                        {"0b11", 3}, {"0o17", 15}, {"1_000", 1000}, {"+7", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    auto manifest = decode("schema = " + std::string(c.schema) +
                           "\ndriver = { name = 'd', version = '1', class = 'input' }");
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(c.value, manifest->schema);
  }
}

TEST(Decode, ReadsMatchRulesInEveryForm) {
  // 0x046d is 1133 and 0xc52b is 50475, which is why the decimal subtable case below decodes to
  // the same value.
  const HidMatch hid{0x046d, 0xc52b};
  struct Case {
    std::string_view rules;
    std::vector<MatchRule> expected;
  };
  // A missing or empty `match` gives no rules. A bare `[[match]]` gives one rule with every part
  // unset. In `pci = { device = 16, vendor = 0x10 }` both values are 16, so the key order cannot
  // be seen in PciMatch{16, 16}. Positional arrays ignore extra trailing elements, and several
  // rules keep their document order.
  const Case cases[] = {
      {"", {}},
      {"match = []", {}},
      {"[[match]]", {MatchRule{}}},
      {"[[match]]\nhid = { vendor = 0x046d, product = 0xc52b }", {{hid, {}, {}, {}}}},
      {"[[match]]\nhid = [0x046d, 0xc52b]", {{hid, {}, {}, {}}}},
      {"[[match]]\nhid = [0x046d, 0xc52b, 'not looked at']", {{hid, {}, {}, {}}}},
      {"[[match]]\nhid.vendor = 0x046d\nhid.product = 0xc52b", {{hid, {}, {}, {}}}},
      {"[[match]]\n[match.hid]\nproduct = 50475\nvendor = 1133", {{hid, {}, {}, {}}}},
      {"match = [{ hid = { vendor = 0x046d, product = 0xc52b } }]", {{hid, {}, {}, {}}}},
      {"[[match]]\nusb = { vendor = 1, product = 2 }", {{{}, UsbMatch{1, 2, {}}, {}, {}}}},
      {"[[match]]\nusb = { vendor = 1, product = 2, interface_class = 0 }",
       {{{}, UsbMatch{1, 2, 0}, {}, {}}}},
      {"[[match]]\nusb = [0, 65535, 255]", {{{}, UsbMatch{0, 65535, 255}, {}, {}}}},
      {"[[match]]\npci = { device = 16, vendor = 0x10 }", {{{}, {}, PciMatch{16, 16}, {}}}},
      {"[[match]]\nvirtual = false", {{{}, {}, {}, false}}},
      {"[[match]]\nvirtual = true\nhid = [1, 2]", {{HidMatch{1, 2}, {}, {}, true}}},
      {"match = [[[1, 2], [3, 4, 5], [6, 7], true, 'extra']]",
       {{HidMatch{1, 2}, UsbMatch{3, 4, 5}, PciMatch{6, 7}, true}}},
      {"[[match]]\nvirtual = true\n[[match]]\npci = [1, 2]\n[[match]]\nhid = [3, 4]",
       {{{}, {}, {}, true}, {{}, {}, PciMatch{1, 2}, {}}, {HidMatch{3, 4}, {}, {}, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rules);
    // kHead supplies a schema and a driver, so only the match text under test can fail.
    auto manifest = decode(std::string(kHead) + std::string(c.rules));
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(c.expected, manifest->match);
  }
}

// config is kept as a whole TOML table in document order, where `b` stays before `a`, and it is
// not checked against any schema. A nested table whose first key is the date-time pseudo-key
// becomes a date-time, and its other keys are dropped, as with `y = 5`. A table with the
// pseudo-key in a later position stays a plain table. The config table itself is not converted, so
// `config = 1979-05-27` keeps the pseudo-key as an ordinary string entry.
TEST(Decode, TakesConfigWhole) {
  struct Case {
    std::string_view config;
    std::string_view shown;
  };
  const Case cases[] = {
      {"", "{}"},
      {"config = {}", "{}"},
      {"[config]\nb = 1\na = { x = [1.5, 'y', true], t = 07:32:00 }\n[[config.list]]\nk = 1",
       R"({b=1,a={x=[1.5,"y",true],t=datetime(07:32:00)},list=[{k=1}]})"},
      {"config.rate = 100\nconfig.name = 'n'", R"({rate=100,name="n"})"},
      {"config = 1979-05-27", R"({$__toml_private_datetime="1979-05-27"})"},
      // A nested table led by the pseudo-key is a date-time; `config` itself is exempt.
      {"[config]\nx = { '$__toml_private_datetime' = '1979-05-27' }", "{x=datetime(1979-05-27)}"},
      {"[config]\nx = [{ '$__toml_private_datetime' = '07:32:00', y = 5 }]",
       "{x=[datetime(07:32:00)]}"},
      {"[config]\nx = { a = 1, '$__toml_private_datetime' = 5 }",
       "{x={a=1,$__toml_private_datetime=5}}"},
      {"[config]\n'$__toml_private_datetime' = 5", "{$__toml_private_datetime=5}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    auto manifest = decode(std::string(kHead) + std::string(c.config));
    ASSERT_TRUE(manifest) << manifest.error();
    // The entries are gathered into a new Table value because toml::testing::compact renders a
    // Value. Each one is built as a new Entry, so the manifest's own config is not changed.
    toml::Value table(toml::Kind::Table);
    for (const toml::Entry& entry : manifest->config)
      table.add(toml::Entry(entry));
    EXPECT_EQ(c.shown, toml::testing::compact(table));
  }
}

}  // namespace
}  // namespace zarn::manifest
