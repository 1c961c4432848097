/*
 * Tests the loaders against files written into temporary directories, with relative directories
 * resolved after ScopedCwd changes into one. Each failure is checked by its full text from
 * format_sdk_error, which proves the joined path and the error kind together.
 */
#include "manifest/load.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/files.h"
#include "tests/support/scoped.h"

namespace zarn::manifest {
namespace {

using testing::ScopedCwd;
using testing::spit;
using testing::TempDir;

// kValid passes every check thanks to one `virtual = true` rule. kNoClass has no class and no
// match, and decoding refuses it with "missing field `class`" before validation ever runs.
constexpr std::string_view kValid =
    "schema = 1\n[driver]\nname = 'd'\nversion = '1'\nclass = 'block'\n"
    "[[match]]\nvirtual = true\n";
constexpr std::string_view kNoClass = "schema = 1\n[driver]\nname = 'd'\nversion = '1'\n";

// A success returns "loaded", so a case that should have failed shows up as a mismatched message.
std::string load_error(std::string_view dir) {
  auto manifest = load_manifest(dir);
  if (manifest) return "loaded";
  return format_sdk_error(manifest.error());
}

TEST(LoadManifest, ReadsTheFileAndRecordsItsPath) {
  TempDir tmp;
  // The leading byte-order mark checks that loading accepts it.
  spit(tmp / "zarn-driver.toml", "\xEF\xBB\xBF" + std::string(kValid));
  // The trailing slash must not produce a doubled slash in manifest_path.
  for (const std::string& dir : {tmp.path(), tmp.path() + "/"}) {
    SCOPED_TRACE(dir);
    auto manifest = load_manifest(dir);
    ASSERT_TRUE(manifest) << format_sdk_error(manifest.error());
    EXPECT_EQ(tmp.path() + "/zarn-driver.toml", manifest->manifest_path);
    EXPECT_EQ(DriverClass::Block, manifest->driver.driver_class);
  }
}

// The text comes back as read, byte-order mark included: the bytes that were validated.
TEST(LoadManifest, KeepsTheTextItValidatedOnRequest) {
  TempDir tmp;
  const std::string text = "\xEF\xBB\xBF" + std::string(kValid);
  spit(tmp / "zarn-driver.toml", text);
  auto loaded = load_manifest_and_text(tmp.path());
  ASSERT_TRUE(loaded) << format_sdk_error(loaded.error());
  EXPECT_EQ(text, loaded->text);
  EXPECT_EQ(tmp.path() + "/zarn-driver.toml", loaded->manifest.manifest_path);
  EXPECT_EQ(DriverClass::Block, loaded->manifest.driver.driver_class);
}

TEST(LoadManifest, ShowsTheJoinedPathInEveryFailure) {
  TempDir tmp;
  const std::string dir = tmp.path();
  ASSERT_EQ(0, ::mkdir((tmp / "empty").c_str(), 0755));
  spit(tmp / "empty/zarn-driver.toml", "");
  ASSERT_EQ(0, ::mkdir((tmp / "latin1").c_str(), 0755));
  // The lone \xE9 is not valid UTF-8, so this case fails in the loader's own check, before any
  // TOML parsing.
  spit(tmp / "latin1/zarn-driver.toml", "schema = 1\n# caf\xE9\n");
  ASSERT_EQ(0, ::mkdir((tmp / "dir").c_str(), 0755));
  // A directory under the manifest's name makes the read itself fail.
  ASSERT_EQ(0, ::mkdir((tmp / "dir/zarn-driver.toml").c_str(), 0755));
  // The \xFF in the directory name must come out of format_sdk_error as the lossy replacement
  // bytes, while the stored path keeps the raw byte.
  ASSERT_EQ(0, ::mkdir((tmp / "bad\xFF").c_str(), 0755));
  spit(tmp / "bad\xFF/zarn-driver.toml", std::string(kNoClass));
  ASSERT_EQ(0, ::mkdir((tmp / "two-lines").c_str(), 0755));
  spit(tmp / "two-lines/zarn-driver.toml", "[driver\n");
  // The expected syntax message comes from the TOML reader itself, so this test does not pin its
  // wording.
  auto syntax = toml::parse("[driver\n");
  ASSERT_FALSE(syntax);

  struct Case {
    std::string dir;
    std::string message;
  };
  const Case cases[] = {
      {dir + "/missing", dir + "/missing/zarn-driver.toml: No such file or directory (os error 2)"},
      {dir + "/empty",
       "invalid manifest " + dir + "/empty/zarn-driver.toml: missing field `schema`"},
      {dir + "/latin1", dir + "/latin1/zarn-driver.toml: stream did not contain valid UTF-8"},
      {dir + "/dir", dir + "/dir/zarn-driver.toml: Is a directory (os error 21)"},
      {dir + "/bad\xFF",
       "invalid manifest " + dir + "/bad\xEF\xBF\xBD/zarn-driver.toml: missing field `class`"},
      {dir + "/two-lines",
       "invalid manifest " + dir + "/two-lines/zarn-driver.toml: " + syntax.error()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(c.message, load_error(c.dir));
  }
}

// Relative directories are joined as given, never made absolute: "." keeps its "./" prefix and ""
// yields the bare file name.
TEST(LoadManifest, KeepsRelativeDirectoriesAsGiven) {
  TempDir tmp;
  ASSERT_EQ(0, ::mkdir((tmp / "proj").c_str(), 0755));
  spit(tmp / "zarn-driver.toml", std::string(kNoClass));
  spit(tmp / "proj/zarn-driver.toml", std::string(kNoClass));
  ScopedCwd cwd(tmp.path());
  struct Case {
    std::string_view dir;
    std::string_view message;
  };
  const Case cases[] = {
      {".", "invalid manifest ./zarn-driver.toml: missing field `class`"},
      {"", "invalid manifest zarn-driver.toml: missing field `class`"},
      {"proj/", "invalid manifest proj/zarn-driver.toml: missing field `class`"},
      {"proj", "invalid manifest proj/zarn-driver.toml: missing field `class`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(c.message, load_error(c.dir));
  }
  // Overwriting with kValid checks that a successful load records the same relative path as the
  // failures.
  spit(tmp / "zarn-driver.toml", std::string(kValid));
  auto manifest = load_manifest(".");
  ASSERT_TRUE(manifest) << format_sdk_error(manifest.error());
  EXPECT_EQ("./zarn-driver.toml", manifest->manifest_path);
}

// The path is filled in only for Io and InvalidManifest, the only kinds whose text includes it.
TEST(FormatSdkError, WritesEachVariant) {
  using Kind = SdkError::Kind;
  struct Case {
    SdkError error;
    std::string_view text;
  };
  const Case cases[] = {
      {{Kind::Io, "a\xFF/zarn-driver.toml", "boom (os error 5)"},
       "a\xEF\xBF\xBD/zarn-driver.toml: boom (os error 5)"},
      {{Kind::InvalidManifest, "./zarn-driver.toml", "invalid table header\nexpected `]`"},
       "invalid manifest ./zarn-driver.toml: invalid table header\nexpected `]`"},
      {{Kind::UnsupportedDevice, "", "hid 1:2"}, "unsupported device: hid 1:2"},
      {{Kind::NoDevice, "", "gone"}, "no device: gone"},
      {{Kind::Usb, "", "stall"}, "usb: stall"},
      {{Kind::Other, "", "as is"}, "as is"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, format_sdk_error(c.error));
  }
}

}  // namespace
}  // namespace zarn::manifest
