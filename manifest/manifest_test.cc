/*
 * Tests parse_manifest on inline texts, in isolation from files and paths. The cases check which
 * step's message wins, so decoding runs before validation and validation runs in its fixed order.
 * They also cover the byte-based name rule, the white-space rule for versions, and the two names
 * of each driver class.
 */
#include "manifest/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace zarn::manifest {
namespace {

// kValid sets description, an hid rule and a [config] table, so every decoded part gets checked.
constexpr std::string_view kValid =
    "schema = 1\n"
    "[driver]\n"
    "name = 'mouse-fix'\n"
    "version = '0.1.0'\n"
    "class = 'input'\n"
    "description = 'fixes a mouse'\n"
    "[[match]]\n"
    "hid = { vendor = 0x046d, product = 0xc52b }\n"
    "[config]\n"
    "poll_ms = 8\n";

// A manifest with the given TOML values for the driver's name and version.
std::string manifest_with(std::string_view name, std::string_view version) {
  // Name and version are pasted in as raw TOML values, so cases can choose quotes and escapes. The
  // built-in `virtual = true` rule is match #1, so any rule a case appends is numbered #2.
  return "schema = 1\n[driver]\nname = " + std::string(name) +
         "\nversion = " + std::string(version) + "\nclass = 'sensor'\n[[match]]\nvirtual = true\n";
}

TEST(ParseManifest, ReadsAValidManifest) {
  auto manifest = parse_manifest(kValid);
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(1u, manifest->schema);
  EXPECT_EQ((DriverInfo{"mouse-fix", "0.1.0", DriverClass::Input, "fixes a mouse", std::nullopt}),
            manifest->driver);
  EXPECT_EQ((std::vector<MatchRule>{{HidMatch{0x046d, 0xc52b}, {}, {}, {}}}), manifest->match);
  ASSERT_EQ(1u, manifest->config.size());
  EXPECT_EQ("poll_ms", manifest->config[0].key);
  EXPECT_EQ(8, manifest->config[0].value.integer());
  // parse_manifest never sets manifest_path; only the loader does.
  EXPECT_EQ("", manifest->manifest_path);
}

TEST(ParseManifest, SkipsOneByteOrderMark) {
  auto with_mark = parse_manifest("\xEF\xBB\xBF" + std::string(kValid));
  ASSERT_TRUE(with_mark) << with_mark.error();
  EXPECT_EQ("mouse-fix", with_mark->driver.name);

  // A second mark is text, and the TOML reader's to refuse.
  const std::string one_mark_left = "\xEF\xBB\xBF" + std::string(kValid);
  // The text with one mark still in it is fed straight to the reader, which gives the expected
  // error for two marks.
  auto reader = toml::parse(one_mark_left);
  ASSERT_FALSE(reader);
  auto with_two = parse_manifest("\xEF\xBB\xBF" + one_mark_left);
  ASSERT_FALSE(with_two);
  EXPECT_EQ(reader.error(), with_two.error());
}

// The message must be the reader's own text, with no line or column position added.
TEST(ParseManifest, ReportsTheReadersMessageAlone) {
  for (std::string_view text : {"schema = = 1", "[driver\nname = 'd'", "a = 'open", "a = 0x"}) {
    SCOPED_TRACE(text);
    auto reader = toml::parse(text);
    ASSERT_FALSE(reader);
    auto manifest = parse_manifest(text);
    ASSERT_FALSE(manifest);
    EXPECT_EQ(reader.error(), manifest.error());
    EXPECT_EQ(std::string::npos, manifest.error().find("column"));
    EXPECT_EQ(std::string::npos, manifest.error().find("line 1"));
  }
}

// Each case is built to fail at more than one step, so it shows which step reports first. "schema
// = 2" with an unknown key reports the key, so decoding runs before validation. "schema = 2" with
// a bad name reports the schema. An empty `[[match]]` sets none of the four members. The array
// form of match on the last case sets all four members at once.
TEST(ParseManifest, ReportsTheEarliestStepsFault) {
  struct Case {
    std::string document;
    std::string_view message;
  };
  const Case cases[] = {
      {"", "missing field `schema`"},
      {"schema = 1\nschema = 1", "duplicate key `schema` in document root"},
      // Decoding before validation.
      {"schema = 2\nbogus = 1",
       "unknown field `bogus`, expected one of `schema`, `driver`, `match`, `config`"},
      {"schema = 2\ndriver = { name = 'D', version = '', class = 'input' }",
       "schema 2 is not supported (this SDK reads schema 1)"},
      {"schema = 0\ndriver = { name = 'd', version = '1', class = 'input' }",
       "schema 0 is not supported (this SDK reads schema 1)"},
      {"schema = 4294967295\ndriver = { name = 'd', version = '1', class = 'input' }",
       "schema 4294967295 is not supported (this SDK reads schema 1)"},
      {"schema = 1\ndriver = { name = 'D', version = '', class = 'input' }",
       R"(driver.name "D": use 1-48 of a-z, 0-9 and '-')"},
      {"schema = 1\ndriver = { name = 'd', version = '', class = 'input' }",
       "driver.version is empty"},
      {"schema = 1\ndriver = { name = 'd', version = '1', class = 'input' }",
       "no [[match]] rules: a driver must say which devices it drives"},
      {"schema = 1\nmatch = []\ndriver = { name = 'd', version = '1', class = 'input' }",
       "no [[match]] rules: a driver must say which devices it drives"},
      {manifest_with("'d'", "'1'") + "[[match]]\n",
       "match #2: set exactly one of hid, usb, pci, virtual"},
      {manifest_with("'d'", "'1'") + "[[match]]\nhid = [1, 2]\nusb = [1, 2, 3]",
       "match #2: set exactly one of hid, usb, pci, virtual"},
      {manifest_with("'d'", "'1'") + "[[match]]\nvirtual = false\nhid = [1, 2]",
       "match #2: set exactly one of hid, usb, pci, virtual"},
      {manifest_with("'d'", "'1'") + "[[match]]\nvirtual = false",
       "match #2: virtual = false matches nothing"},
      {manifest_with("'d'", "'1'") + "[[match]]\nvirtual = false\n[[match]]",
       "match #2: virtual = false matches nothing"},
      {manifest_with("'d'", "'1'") + "[[match]]\nhid = [1, 2]\n[[match]]\n[[match]]\n" +
           "virtual = false",
       "match #3: set exactly one of hid, usb, pci, virtual"},
      {"schema = 1\ndriver = { name = 'd', version = '1', class = 'input' }\n"
       "match = [[[1, 2], [1, 2, 3], [1, 2], true]]",
       "match #1: set exactly one of hid, usb, pci, virtual"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    auto manifest = parse_manifest(c.document);
    ASSERT_FALSE(manifest);
    EXPECT_EQ(c.message, manifest.error());
  }
}

TEST(ParseManifest, ChecksTheDriverNameByItsBytes) {
  const std::string max(48, 'a');
  const std::string over(49, 'a');
  // Each é is the two bytes \xC3\xA9, so 24 of them fill exactly the 48-byte limit, and they are
  // still refused because they are not name bytes.
  std::string accents;  // 24 two-byte letters: 48 bytes, none of them allowed
  for (int i = 0; i < 24; ++i)
    accents += "\xC3\xA9";
  const auto refusal = [](std::string_view shown) {
    return "driver.name " + std::string(shown) + ": use 1-48 of a-z, 0-9 and '-'";
  };
  struct Case {
    std::string name;     // as a TOML value
    std::string message;  // empty when the name is accepted
  };
  const Case cases[] = {
      {"'a'", ""},
      {"'" + max + "'", ""},
      {"'1abc'", ""},
      {"'abc-'", ""},
      {"'a--b0'", ""},
      {"'" + over + "'", refusal("\"" + over + "\"")},
      {"'" + accents + "'", refusal("\"" + accents + "\"")},
      {"''", refusal(R"("")")},
      {"'-lead'", refusal(R"("-lead")")},
      {"'Upper'", refusal(R"("Upper")")},
      {"'a_b'", refusal(R"("a_b")")},
      {"'a.b'", refusal(R"("a.b")")},
      {"'My Driver'", refusal(R"("My Driver")")},
      {"'caf\xC3\xA9'", refusal("\"caf\xC3\xA9\"")},
      {R"("a\"b\\c\td\u0000")", refusal(R"("a\"b\\c\td\0")")},
      {R"("it's\u001b\u200b")", refusal(R"("it's\u{1b}\u{200b}")")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto manifest = parse_manifest(manifest_with(c.name, "'1'"));
    if (c.message.empty()) {
      ASSERT_TRUE(manifest) << manifest.error();
      // Stripping the first and last character removes the TOML quotes, leaving the stored name.
      EXPECT_EQ(c.name.substr(1, c.name.size() - 2), manifest->driver.name);
    } else {
      ASSERT_FALSE(manifest);
      EXPECT_EQ(c.message, manifest.error());
    }
  }
}

TEST(ParseManifest, NeedsAVersionThatIsNotAllWhiteSpace) {
  struct Case {
    std::string_view version;  // as a TOML value
    std::string_view stored;   // empty when the version is refused
  };
  const Case cases[] = {
      {"'   '", ""},
      {R"("\t\n\r")", ""},
      {R"("\u00a0")", ""},
      {R"("\u3000 \u2028\u0085\u1680\u205f")", ""},
      {"' 1.0 '", " 1.0 "},
      {R"("\u001f")", "\x1f"},
      {R"("\u200b")", "\xE2\x80\x8B"},  // zero width space is not White_Space
      {R"("\u00a01")",
       "\xC2\xA0"
       "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    auto manifest = parse_manifest(manifest_with("'d'", c.version));
    if (c.stored.empty()) {
      ASSERT_FALSE(manifest);
      EXPECT_EQ("driver.version is empty", manifest.error());
    } else {
      ASSERT_TRUE(manifest) << manifest.error();
      EXPECT_EQ(c.stored, manifest->driver.version);
    }
  }
}

// Each enumerator is checked against both columns of DRIVER_CLASSES.
TEST(DriverClass, HasADisplayNameAndATextName) {
  struct Case {
    DriverClass driver_class;
    std::string_view debug_name;
    std::string_view text_name;
  };
  const Case cases[] = {
      {DriverClass::Input, "Input", "input"},
      {DriverClass::Sensor, "Sensor", "sensor"},
      {DriverClass::Network, "Network", "network"},
      {DriverClass::Block, "Block", "block"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.debug_name, driver_class_debug_name(c.driver_class));
    EXPECT_EQ(c.text_name, driver_class_text_name(c.driver_class));
  }
}

}  // namespace
}  // namespace zarn::manifest
