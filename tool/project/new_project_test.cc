/*
 * Tests the `new` command's helpers: vendor:id and hex parsing, naming a project from its
 * directory, picking templates, and finding the SDK. The parsing and naming tests are tables of
 * inputs and outcomes. The find_sdk tests build directory trees under a TempDir and move the
 * working directory with ScopedCwd, because the search starts from the current directory. They
 * compare against canonical_path results because find_sdk returns a canonical path.
 */
#include "tool/project/new_project.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tool/platform/files.h"
#include "tool/project/templates/project_templates.h"

namespace zarn::project {
namespace {

using zarn::testing::ScopedCwd;
using zarn::testing::spit;
using zarn::testing::TempDir;

// Lays out dir/sdk/driver-sdk/Cargo.toml, the shape that find_sdk's upward search accepts; a
// failed ASSERT here only leaves this helper, not the calling test.
void make_sdk(const std::string& dir) {
  ASSERT_EQ(0, ::mkdir((dir + "/sdk").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir((dir + "/sdk/driver-sdk").c_str(), 0755));
  spit(dir + "/sdk/driver-sdk/Cargo.toml", "[package]\n");
}

TEST(ParseVendorId, ReadsBothHalvesOrSaysWhichFailed) {
  struct Case {
    std::string_view text;
    std::uint16_t vendor;
    // An empty message means the text must parse to vendor and id; otherwise parsing must fail
    // with exactly that message.
    std::uint16_t id;
    std::string_view message;  // empty when it parses
  };
  // The split is at the first ':', so "1:2:3" fails on "2:3". Each half may repeat "0x" but not
  // use "0X", and may have leading zeros: "8086:000010" gives id 0x10. In "0:0x+1" the id half
  // drops "0x", then one '+', leaving 1. A text with no ':' is quoted whole in the message.
  const Case cases[] = {
      {"1209:0001", 0x1209, 0x0001, ""},
      {"0x1209:0x0001", 0x1209, 0x0001, ""},
      {"1209:1", 0x1209, 0x0001, ""},
      {"+1209:0001", 0x1209, 0x0001, ""},
      {"0x0x1209:1", 0x1209, 0x0001, ""},
      {"8086:000010", 0x8086, 0x0010, ""},
      {"ABcd:ffFF", 0xabcd, 0xffff, ""},
      {"0:0x+1", 0, 1, ""},
      {"0x:1", 0, 0, R"("0x" is not a 16-bit hex number)"},
      {"1209", 0, 0, R"("1209": expected VENDOR:ID in hex, like 1209:0001)"},
      {"", 0, 0, R"("": expected VENDOR:ID in hex, like 1209:0001)"},
      {"a\"b", 0, 0, R"("a\"b": expected VENDOR:ID in hex, like 1209:0001)"},
      {"0X1209:1", 0, 0, R"("0X1209" is not a 16-bit hex number)"},
      {"8086:10000", 0, 0, R"("10000" is not a 16-bit hex number)"},
      {"8086:0x00010000", 0, 0, R"("0x00010000" is not a 16-bit hex number)"},
      {"1:2:3", 0, 0, R"("2:3" is not a 16-bit hex number)"},
      {":1", 0, 0, R"("" is not a 16-bit hex number)"},
      {"1:", 0, 0, R"("" is not a 16-bit hex number)"},
      {"-1:2", 0, 0, R"("-1" is not a 16-bit hex number)"},
      {"+:2", 0, 0, R"("+" is not a 16-bit hex number)"},
      {"1:-", 0, 0, R"("-" is not a 16-bit hex number)"},
      {"++1:2", 0, 0, R"("++1" is not a 16-bit hex number)"},
      {"0x+:2", 0, 0, R"("0x+" is not a 16-bit hex number)"},
      {" 1209:1", 0, 0, R"(" 1209" is not a 16-bit hex number)"},
      {"1209:1 ", 0, 0, R"("1 " is not a 16-bit hex number)"},
      {"xyz:10000", 0, 0, R"("xyz" is not a 16-bit hex number)"},
      {"1:\t", 0, 0, R"("\t" is not a 16-bit hex number)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto ids = parse_vendor_id(c.text);
    if (c.message.empty()) {
      // Streaming the error shows the refusal text when a case expected to parse does not.
      ASSERT_TRUE(ids) << ids.error();
      EXPECT_EQ(c.vendor, ids->vendor);
      EXPECT_EQ(c.id, ids->id);
    } else {
      ASSERT_FALSE(ids);
      EXPECT_EQ(c.message, ids.error());
    }
  }
}

TEST(ParseHexU16, StopsAtTheFirstDigitPastTheRange) {
  // Leading zeros do not count against the 16-bit range, but a fifth significant digit does.
  EXPECT_EQ(0xffff, parse_hex_u16("00000000ffff").value());
  EXPECT_EQ(R"("fffff" is not a 16-bit hex number)", parse_hex_u16("fffff").error());
  // A value far past any integer width still fails cleanly.
  const std::string huge(100, 'f');
  // A hundred 'f' digits would wrap any fixed-width accumulator, so this checks that the range
  // test stops the parse before any wrap.
  EXPECT_EQ("\"" + huge + "\" is not a 16-bit hex number", parse_hex_u16(huge).error());
}

TEST(NameFromDir, IsTheLastNormalComponent) {
  struct Case {
    std::string_view dir;
    std::optional<std::string> name;
  };
  // Trailing slashes and "." components are skipped, ".." gives no name rather than the parent's,
  // and the invalid byte 0xFF becomes U+FFFD, encoded as "\xef\xbf\xbd".
  const Case cases[] = {
      {"kbd", "kbd"},       {"a/b/", "b"},          {"a/b//", "b"},
      {"x/.", "x"},         {"./x/./", "x"},        {"/abs/path/drv", "drv"},
      {"drv/", "drv"},      {"MyDrv", "MyDrv"},     {"a\xff", "a\xef\xbf\xbd"},
      {".", std::nullopt},  {"./", std::nullopt},   {"/", std::nullopt},
      {"/.", std::nullopt}, {"..", std::nullopt},   {"x/..", std::nullopt},
      {"//", std::nullopt}, {"./.", std::nullopt},  {"../..", std::nullopt},
      {"...", "..."},       {".hidden", ".hidden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(c.name, name_from_dir(c.dir));
  }
}

TEST(DriverTemplate, PicksByMatcherThenByClass) {
  using Kind = Matcher::Kind;
  struct Case {
    Kind kind;
    std::string_view class_text;
    std::string_view source;
    std::string_view config;
  };
  // Usb and Pci take their own source whatever the class text, even an unknown or empty one. Hid
  // and Virtual choose by class, and the input class has no config.
  const Case cases[] = {
      {Kind::Hid, "input", INPUT_SOURCE, ""},
      {Kind::Hid, "block", BLOCK_SOURCE, BLOCK_CONFIG},
      {Kind::Virtual, "sensor", SENSOR_SOURCE, SENSOR_CONFIG},
      {Kind::Virtual, "network", NETWORK_SOURCE, NETWORK_CONFIG},
      {Kind::Virtual, "input", INPUT_SOURCE, ""},
      {Kind::Usb, "block", USB_SOURCE, ""},
      {Kind::Usb, "Whatever", USB_SOURCE, ""},
      {Kind::Pci, "sensor", PCI_SOURCE, ""},
      {Kind::Pci, "", PCI_SOURCE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.class_text);
    auto picked = driver_template(Matcher{c.kind, 1, 2}, c.class_text);
    ASSERT_TRUE(picked) << picked.error();
    // The sources are compared with == because gtest would print these long template texts in full
    // on a mismatch.
    EXPECT_TRUE(c.source == picked->source);
    EXPECT_EQ(c.config, picked->config);
  }
  struct Refused {
    Kind kind;
    std::string_view class_text;
    std::string_view message;
  };
  // The class is compared case-sensitively, and the refusal quotes it with its quote and line feed
  // escaped.
  const Refused refused[] = {
      {Kind::Hid, "Input", R"(class "Input": use input, sensor, network or block)"},
      {Kind::Virtual, "", R"(class "": use input, sensor, network or block)"},
      {Kind::Virtual, "in\"put\n", R"(class "in\"put\n": use input, sensor, network or block)"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.class_text);
    auto picked = driver_template(Matcher{c.kind, 0, 0}, c.class_text);
    ASSERT_FALSE(picked);
    EXPECT_EQ(c.message, picked.error());
  }
}

TEST(FindSdk, NearestDirectoryFromTheCurrentOneUpwardsWins) {
  TempDir tmp;
  ASSERT_EQ(0, ::mkdir((tmp / "a").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir((tmp / "a/b").c_str(), 0755));
  make_sdk(tmp.path());
  const std::string root = platform::canonical_path(tmp.path()).value();
  {
    ScopedCwd in(tmp / "a/b");
    // From a/b, the search climbs two levels to find the SDK in tmp.
    EXPECT_EQ(root + "/sdk/driver-sdk", find_sdk(std::nullopt).value());
  }
  make_sdk(tmp / "a/b");
  ScopedCwd in(tmp / "a/b");
  EXPECT_EQ(root + "/a/b/sdk/driver-sdk", find_sdk(std::nullopt).value());
}

TEST(FindSdk, CargoTomlOfAnyKindCountsAndLinksAreResolved) {
  TempDir tmp;
  ASSERT_EQ(0, ::mkdir((tmp / "real").c_str(), 0755));
  // Only existence is tested, so a directory named Cargo.toml is accepted.
  ASSERT_EQ(0, ::mkdir((tmp / "real/Cargo.toml").c_str(), 0755));  // a directory counts too
  ASSERT_EQ(0, ::mkdir((tmp / "sdk").c_str(), 0755));
  // The link target is relative to the link's own directory, tmp/sdk, so it reaches tmp/real.
  ASSERT_EQ(0, ::symlink("../real", (tmp / "sdk/driver-sdk").c_str()));
  ScopedCwd in(tmp.path());
  EXPECT_EQ(platform::canonical_path(tmp / "real").value(), find_sdk(std::nullopt).value());
}

TEST(FindSdk, GivenPathIsMadeCanonicalWithoutATest) {
  TempDir tmp;
  ASSERT_EQ(0, ::mkdir((tmp / "elsewhere").c_str(), 0755));
  make_sdk(tmp.path());  // not looked at when a path is given
  ScopedCwd in(tmp.path());
  const std::string root = platform::canonical_path(tmp.path()).value();
  // The given path is resolved against the working directory and its trailing slash is dropped; no
  // Cargo.toml is required there.
  EXPECT_EQ(root + "/elsewhere", find_sdk(std::string("./elsewhere/")).value());
  EXPECT_EQ("missing/sdk: No such file or directory (os error 2)",
            find_sdk(std::string("missing/sdk")).error());
  ASSERT_EQ(0, ::symlink("nowhere", (tmp / "broken").c_str()));
  // A dangling symlink fails like a missing path, with the error naming the path as it was given.
  EXPECT_EQ("broken: No such file or directory (os error 2)",
            find_sdk(std::string("broken")).error());
}

TEST(FindSdk, FallsBackToTheFixedDirectory) {
  TempDir tmp;
  ASSERT_EQ(0, ::mkdir((tmp / "fixed").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir((tmp / "cwd").c_str(), 0755));
  const std::string fixed = tmp / "fixed";
  // Checks each ancestor of tmp up to and including "/". For "/tmp/x" the loop visits "/tmp" and
  // then "/" (rfind gives 0, raised to 1). An SDK in any of them would be found before the fixed
  // directory, so the test is skipped.
  for (std::string dir = tmp.path(); dir != "/";) {
    dir = dir.substr(0, std::max<std::size_t>(dir.rfind('/'), 1));
    if (platform::path_exists(dir + "/sdk/driver-sdk/Cargo.toml")) {
      GTEST_SKIP() << "an SDK above the test's directory is found first: " << dir;
    }
  }
  ScopedCwd in(tmp / "cwd");
  EXPECT_EQ(
      "cannot find the driver SDK (sdk/driver-sdk or /usr/share/zarn/driver-sdk); pass --sdk PATH",
      find_sdk(std::nullopt, fixed).error());
  // An empty Cargo.toml is enough for the fixed directory to be used.
  spit(fixed + "/Cargo.toml", "");
  EXPECT_EQ(platform::canonical_path(fixed).value(), find_sdk(std::nullopt, fixed).value());
}

TEST(FindSdk, RemovedCurrentDirectorySkipsTheUpwardSearch) {
  TempDir tmp;
  make_sdk(tmp.path());
  ASSERT_EQ(0, ::mkdir((tmp / "gone").c_str(), 0755));
  const std::string fixed = tmp / "sdk/driver-sdk";
  ScopedCwd in(tmp / "gone");
  // Removing the directory while it is current leaves no working directory, so the SDK in tmp
  // cannot be reached by the upward search.
  ASSERT_EQ(0, ::rmdir((tmp / "gone").c_str()));
  EXPECT_EQ(
      "cannot find the driver SDK (sdk/driver-sdk or /usr/share/zarn/driver-sdk); pass --sdk PATH",
      find_sdk(std::nullopt, tmp / "no-fixed").error());
  // The same SDK is still found when it is passed as the fixed directory, which is checked without
  // the current directory.
  EXPECT_EQ(platform::canonical_path(fixed).value(), find_sdk(std::nullopt, fixed).value());
}

}  // namespace
}  // namespace zarn::project
