// Whole-tool tests of `zarn-driver new`: the project it writes, its result lines, its failure
// messages, and that a failure leaves the file system as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "manifest/manifest.h"
#include "manifest/toml.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tests/support/tool_runner.h"
#include "tool/project/templates/project_templates.h"

namespace zarn::project {
namespace {

using zarn::testing::mode_of;
using zarn::testing::real_path;
using zarn::testing::run_tool;
using zarn::testing::ScopedUmask;
using zarn::testing::slurp;
using zarn::testing::spit;
using zarn::testing::TempDir;
using zarn::testing::ToolOptions;
using zarn::testing::ToolRun;
using zarn::testing::walk_tree;

// The whole standard error expected when no SDK is found, trailing newline included, because tests
// compare it against the entire error stream; it names the same system location that sdk_outside
// checks.
constexpr std::string_view NO_SDK_MESSAGE =
    "zarn-driver: cannot find the driver SDK (sdk/driver-sdk or /usr/share/zarn/driver-sdk); pass "
    "--sdk PATH\n";

// Creates the path and any missing parents. A failed ASSERT here returns only from this helper, so
// the calling test keeps running with the failure recorded.
void make_dirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  ASSERT_FALSE(ec) << path;
}

// A directory counts as an SDK for these tests once it holds sdk/driver-sdk/Cargo.toml, the same
// file sdk_outside looks for; the package name written here is never checked.
void make_sdk(const std::string& dir) {
  make_dirs(dir + "/sdk/driver-sdk");
  spit(dir + "/sdk/driver-sdk/Cargo.toml", "[package]\nname = \"zarn-driver-sdk\"\n");
}

// Every entry below the root with its kind, mode and content: equal snapshots mean nothing was
// created, removed or changed.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  walk_tree(root, [&](const std::string& relative, const struct stat& st) {
    const std::string path = root + "/" + relative;
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the type
    // bits, which are recorded as a word instead; to_string writes the number in decimal, so 0750
    // becomes "488".
    std::string what = std::to_string(st.st_mode & 07777) + " ";
    // A link is recorded by its target text, so pointing it elsewhere changes the snapshot; if
    // read_symlink fails, ec takes the error and the target is left empty.
    if (S_ISLNK(st.st_mode)) {
      std::error_code ec;
      what += "link " + std::filesystem::read_symlink(path, ec).string();
    } else if (S_ISDIR(st.st_mode)) {
      what += "dir";
    } else {
      // Whole contents go into the value, so a changed byte in any file makes the snapshots
      // differ.
      what += "file " + slurp(path);
    }
    // Keys begin with "/" so that WritesTheDefaultInputProject can append them directly to the
    // project directory.
    entries["/" + relative] = what;
  });
  return entries;
}

// Whether an SDK would be found without one of the test's own: then "no SDK" cannot be shown.
bool sdk_outside(const std::string& dir) {
  // The system-wide SDK is found from any directory, so when it exists the no-SDK case cannot be
  // produced at all.
  if (::access("/usr/share/zarn/driver-sdk/Cargo.toml", F_OK) == 0) return true;
  // Checks dir and then each ancestor in turn, stopping at the root, whose parent_path is itself;
  // for /tmp/x that means /tmp/x, /tmp and /.
  for (std::filesystem::path p = dir;; p = p.parent_path()) {
    if (::access((p / "sdk/driver-sdk/Cargo.toml").c_str(), F_OK) == 0) return true;
    if (p == p.parent_path()) return false;
  }
}

// The sdk text is inserted unescaped, so a caller with quotes or control bytes in the path must
// pass it already in TOML-escaped form, as SdkPathIsWrittenAsATomlString does.
std::string cargo_toml(const std::string& name, const std::string& sdk) {
  return "[package]\nname = \"" + name +
         "\"\nversion = \"0.1.0\"\nedition = \"2024\"\n\n[dependencies]\n"
         "zarn-driver-sdk = { path = \"" +
         sdk +
         "\" }\nserde = { version = \"1\", features = [\"derive\"] }\n"
         "tokio = { version = \"1\", features = [\"time\"] }\n\n"
         "# A standalone project, not part of an enclosing workspace.\n[workspace]\n";
}

// The value of dependencies.zarn-driver-sdk.path in a Cargo.toml document, or "" when absent.
std::string sdk_path_of(const manifest::toml::Value& root) {
  // Walks the parsed document by key: table dependencies, entry zarn-driver-sdk, field path. The
  // first match is returned, and a missing key at any level falls through to "".
  for (const auto& table : root.entries()) {
    if (table.key != "dependencies") continue;
    for (const auto& dependency : table.value.entries()) {
      if (dependency.key != "zarn-driver-sdk") continue;
      for (const auto& field : dependency.value.entries()) {
        if (field.key == "path") return field.value.text().str();
      }
    }
  }
  return "";
}

// Every test gets a fresh temporary directory with an SDK at its top, which the tool finds by
// looking upwards from any working directory beneath it.
class New : public ::testing::Test {
 protected:
  void SetUp() override {
    make_sdk(tmp_.path());
    // The tool prints canonical paths, so expected output is built from the resolved root rather
    // than from tmp_.path(), which may pass through a link.
    root_ = real_path(tmp_.path());
    sdk_ = root_ + "/sdk/driver-sdk";
  }

  // Prefixes the subcommand "new". An empty cwd means the fixture's directory, which is where
  // relative DIR arguments land.
  ToolRun run(std::vector<std::string> args, const std::string& cwd = "") {
    ToolOptions options;
    options.args = {"new"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.cwd = cwd.empty() ? tmp_.path() : cwd;
    return run_tool(options);
  }

  // DIR is echoed exactly as given, so "drv/" and "x/./" keep their trailing parts in both lines,
  // while the name appears already quoted.
  std::string result_lines(const std::string& dir, const std::string& class_text,
                           const std::string& quoted_name, const std::string& sdk) {
    return "created " + dir + " (" + class_text + " driver " + quoted_name + ", SDK " + sdk +
           ")\nnext: edit src/main.rs and zarn-driver.toml, then `zarn-driver package " + dir +
           "`\n";
  }

  // The tool inherits it. Declared first, so that the fixture's own files are made under it too.
  ScopedUmask umask_{027};
  TempDir tmp_;
  // The canonical form of the temporary directory, the prefix of every path the tool reports.
  std::string root_;
  // The SDK path expected in output and in Cargo.toml whenever no nearer SDK or --sdk applies.
  std::string sdk_;
};

TEST_F(New, WritesTheDefaultInputProject) {
  const ToolRun r = run({"kbd"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_EQ("created kbd (input driver \"kbd\", SDK " + sdk_ +
                ")\nnext: edit src/main.rs and zarn-driver.toml, then `zarn-driver package kbd`\n",
            r.out);

  const std::string dir = root_ + "/kbd";
  EXPECT_EQ(
      "schema = 1\n\n[driver]\nname = \"kbd\"\nversion = \"0.1.0\"\nclass = \"input\"\n"
      "description = \"\"\n\n# The HID device this driver takes (vendor/product IDs: `lsusb`, "
      "or\n# /sys/class/hidraw/*/device/uevent).\n[[match]]\nhid = { vendor = 0x1209, product = "
      "0x0001 }\n\n# Settings handed to the driver (Context::config).\n[config]\n",
      slurp(dir + "/zarn-driver.toml"));
  EXPECT_EQ(cargo_toml("kbd", sdk_), slurp(dir + "/Cargo.toml"));
  EXPECT_EQ(replace_name(INPUT_SOURCE, "kbd"), slurp(dir + "/src/main.rs"));
  EXPECT_EQ("/target\n", slurp(dir + "/.gitignore"));

  // Exactly these entries, directories 0777 and files 0666 less the umask 027.
  const std::map<std::string, mode_t> expected = {
      {"/.gitignore", 0640},  {"/Cargo.toml", 0640},       {"/src", 0750},
      {"/src/main.rs", 0640}, {"/zarn-driver.toml", 0640},
  };
  // Keys come from the snapshot, so any extra entry the tool wrote would appear in found and break
  // the equality with expected.
  std::map<std::string, mode_t> found;
  for (const auto& [path, what] : snapshot(dir))
    found[path] = mode_of(dir + path);
  EXPECT_EQ(expected, found);
  // The project directory itself follows the same rule: 0777 less 027 is 0750.
  EXPECT_EQ(0750u, mode_of(dir));
}

TEST_F(New, PicksMatchSourceAndConfigByOptionsAndClass) {
  struct Case {
    std::vector<std::string> args;
    std::string dir;
    std::string name;
    std::string class_text;
    std::string_view comment;
    std::string line;
    std::string_view source;
    std::string config;
  };
  // The match written when the class is input and no match option is given; the sensor, network
  // and block cases without an option get virtual = true instead.
  const std::string default_hid = "hid = { vendor = 0x1209, product = 0x0001 }";
  // Hex IDs are padded or trimmed to four digits ("1" to 0x0001, "000010" to 0x0010), uppercase is
  // lowered ("+ABCD" to 0xabcd), and without --name the name is the last component of DIR ("a/b/c"
  // gives c, "drv/" gives drv).
  const Case cases[] = {
      {{"temp", "--class", "sensor"},
       "temp",
       "temp",
       "sensor",
       VIRTUAL_MATCH_COMMENT,
       "virtual = true",
       SENSOR_SOURCE,
       "path = \"/run/temp/value\"\ninterval_ms = 2000\n"},
      {{"--virtual", "--class", "input", "v"},
       "v",
       "v",
       "input",
       VIRTUAL_MATCH_COMMENT,
       "virtual = true",
       INPUT_SOURCE,
       ""},
      {{"net0", "--class", "network"},
       "net0",
       "net0",
       "network",
       VIRTUAL_MATCH_COMMENT,
       "virtual = true",
       NETWORK_SOURCE,
       "ifname = \"znet%d\"\n"},
      {{"disk", "--hid", "1234:5678", "--class", "block"},
       "disk",
       "disk",
       "block",
       HID_MATCH_COMMENT,
       "hid = { vendor = 0x1234, product = 0x5678 }",
       BLOCK_SOURCE,
       "size_mib = 16\n"},
      {{"u", "--usb", "0x0x1209:1", "--class", "network"},
       "u",
       "u",
       "network",
       USB_MATCH_COMMENT,
       "usb = { vendor = 0x1209, product = 0x0001 }",
       USB_SOURCE,
       ""},
      {{"p", "--pci", "8086:000010", "--class", "sensor"},
       "p",
       "p",
       "sensor",
       PCI_MATCH_COMMENT,
       "pci = { vendor = 0x8086, device = 0x0010 }",
       PCI_SOURCE,
       ""},
      {{"MyDrv", "--name", "mydrv"},
       "MyDrv",
       "mydrv",
       "input",
       HID_MATCH_COMMENT,
       default_hid,
       INPUT_SOURCE,
       ""},
      {{"a/b/c"}, "a/b/c", "c", "input", HID_MATCH_COMMENT, default_hid, INPUT_SOURCE, ""},
      {{"drv/", "--hid", "+ABCD:ffff"},
       "drv/",
       "drv",
       "input",
       HID_MATCH_COMMENT,
       "hid = { vendor = 0xabcd, product = 0xffff }",
       INPUT_SOURCE,
       ""},
      {{"x/./", "--class", "block", "--name", "blk"},
       "x/./",
       "blk",
       "block",
       VIRTUAL_MATCH_COMMENT,
       "virtual = true",
       BLOCK_SOURCE,
       "size_mib = 16\n"},
  };
  // All cases run in the one fixture directory, and each uses a different DIR, so none collides
  // with an earlier one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    const ToolRun r = run(c.args);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(result_lines(c.dir, c.class_text, "\"" + c.name + "\"", sdk_), r.out);
    const std::string dir = tmp_ / c.dir;
    EXPECT_EQ("schema = 1\n\n[driver]\nname = \"" + c.name + "\"\nversion = \"0.1.0\"\nclass = \"" +
                  c.class_text + "\"\ndescription = \"\"\n\n" + std::string(c.comment) +
                  "\n[[match]]\n" + c.line +
                  "\n\n# Settings handed to the driver (Context::config).\n[config]\n" + c.config,
              slurp(dir + "/zarn-driver.toml"));
    EXPECT_EQ(replace_name(c.source, c.name), slurp(dir + "/src/main.rs"));
    EXPECT_EQ(cargo_toml(c.name, sdk_), slurp(dir + "/Cargo.toml"));
    EXPECT_EQ("/target\n", slurp(dir + "/.gitignore"));
  }
  // a/b/c made its parents; x/./ is the directory x.
  EXPECT_EQ(0750u, mode_of(tmp_ / "a/b"));
  // The parent made for a/b/c gets the same umask-limited mode as a project directory.
  EXPECT_EQ(0750u, mode_of(tmp_ / "x"));
}

TEST_F(New, RefusesBeforeMakingAnything) {
  make_dirs(tmp_ / "existing");
  spit(tmp_ / "afile", "data");
  // A relative link to a directory, so "link already exists" shows that the existence check
  // follows links.
  ASSERT_EQ(0, ::symlink("existing", (tmp_ / "link").c_str()));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string name_rule = ": use 1-48 of a-z, 0-9 and '-'";
  const std::string invalid = "invalid driver name or class: ";
  const std::string wrong_class = "`, expected one of `input`, `sensor`, `network`, `block`";
  const std::string class_rule = ": use input, sensor, network or block";
  // Cases are ordered by the checks the tool applies first. "existing --hid 1:2:3" fails on its
  // match, not on existence, and "existing --class Input" fails on existence, not on class;
  // "1:2:3" splits at its first colon, leaving "2:3" as the product.
  const Case cases[] = {
      // The match option, before anything else.
      {{"kbd", "--hid", "1209"}, R"("1209": expected VENDOR:ID in hex, like 1209:0001)"},
      {{"kbd", "--usb", "0X1209:1"}, R"("0X1209" is not a 16-bit hex number)"},
      {{"kbd", "--pci", "8086:10000"}, R"("10000" is not a 16-bit hex number)"},
      {{"kbd", "--hid", "xyz:10000"}, R"("xyz" is not a 16-bit hex number)"},
      {{"kbd", "--hid", " 1:2"}, R"(" 1" is not a 16-bit hex number)"},
      {{"existing", "--hid", "1:2:3"}, R"("2:3" is not a 16-bit hex number)"},
      // DIR exists (links followed).
      {{"."}, ". already exists"},
      {{".."}, ".. already exists"},
      {{"/"}, "/ already exists"},
      {{"existing/"}, "existing/ already exists"},
      {{"afile", "--name", "ok"}, "afile already exists"},
      {{"link"}, "link already exists"},
      {{"existing", "--class", "Input"}, "existing already exists"},
      // SDK, then class.
      {{"kbd", "--sdk", "no/such"}, "no/such: No such file or directory (os error 2)"},
      {{"kbd", "--sdk", "no/such", "--class", "Input"},
       "no/such: No such file or directory (os error 2)"},
      {{"kbd", "--class", "Input"}, R"(class "Input": use input, sensor, network or block)"},
      {{"kbd", "--virtual", "--class", ""}, R"(class "": use input, sensor, network or block)"},
      // The self-check.
      {{"MyDrv"}, invalid + R"(driver.name "MyDrv")" + name_rule},
      {{"missing/.."}, invalid + R"(driver.name "")" + name_rule},
      {{"kbd", "--name", ""}, invalid + R"(driver.name "")" + name_rule},
      {{"kbd", "--name=-x"}, invalid + R"(driver.name "-x")" + name_rule},
      {{"kbd", "--class", "Input", "--usb", "1:2"},
       invalid + "unknown variant `Input" + wrong_class},
      {{"kbd", "--class", "", "--pci", "1:2"}, invalid + "unknown variant `" + wrong_class},
      // Names and classes that would close their TOML string early or use its escapes.
      {{"kbd", "--name", "abc\" #"}, invalid + R"(driver.name "abc\" #")" + name_rule},
      {{"kbd", "--name", "abc\"\nexec = \"/bin/sh"},
       invalid + R"(driver.name "abc\"\nexec = \"/bin/sh")" + name_rule},
      {{"kbd", "--name", "\\u0061bc"}, invalid + R"(driver.name "\\u0061bc")" + name_rule},
      {{"kbd", "--usb", "1:2", "--class", "input\" #"},
       invalid + R"(class "input\" #")" + class_rule},
      {{"kbd", "--pci", "1:2", "--class", "\\u0069nput"},
       invalid + R"(class "\\u0069nput")" + class_rule},
      {{"kbd", "--usb", "1:2", "--class", "input\"\nexec = \"e"},
       invalid + R"(class "input\"\nexec = \"e")" + class_rule},
  };
  // Taken once before all cases and compared after each one, so anything a case leaves behind
  // fails that case and every case after it.
  const auto before = snapshot(tmp_.path());
  for (const Case& c : cases) {
    // The trace shows the DIR and, where present, the option's value, which tells apart cases that
    // share a DIR.
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 2 ? c.args[2] : ""));
    const ToolRun r = run(c.args);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("zarn-driver: " + c.message + "\n", r.err);
    EXPECT_EQ(before, snapshot(tmp_.path()));
  }
}

// Names or classes that make the generated manifest unparsable are reported with the reader's own
// error, not with the name or class rule.
TEST_F(New, SyntaxBreakingNameOrClassGivesTheReadersMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string name;
    std::string class_text;
    std::string_view comment;
    std::string line;
    std::string_view config;
  };
  const Case cases[] = {
      {{"kbd", "--name", "a\"b"},
       "a\"b",
       "input",
       HID_MATCH_COMMENT,
       "hid = { vendor = 0x1209, product = 0x0001 }",
       ""},
      {{"kbd", "--name", "a\nb"},
       "a\nb",
       "input",
       HID_MATCH_COMMENT,
       "hid = { vendor = 0x1209, product = 0x0001 }",
       ""},
      {{"kbd", "--name", "a\\b", "--class", "sensor"},
       "a\\b",
       "sensor",
       VIRTUAL_MATCH_COMMENT,
       "virtual = true",
       SENSOR_CONFIG},
      {{"kbd", "--pci", "1:2", "--class", "in\"put"},
       "kbd",
       "in\"put",
       PCI_MATCH_COMMENT,
       "pci = { vendor = 0x0001, device = 0x0002 }",
       ""},
  };
  const auto before = snapshot(tmp_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.class_text);
    // The expected message comes from building the same manifest text and parsing it, so the test
    // follows whatever wording the reader uses.
    const std::string text =
        manifest_text(c.name, c.class_text, c.comment, c.line, replace_name(c.config, c.name));
    const auto parsed = manifest::parse_manifest(text);
    // Confirms that each case really breaks the TOML; a text that parsed would leave no reader's
    // error to compare against.
    ASSERT_FALSE(parsed);
    const ToolRun r = run(c.args);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("zarn-driver: invalid driver name or class: " + parsed.error() + "\n", r.err);
    EXPECT_EQ(before, snapshot(tmp_.path()));
  }
}

TEST_F(New, WithoutAnySdkSaysSoBeforeJudgingTheClass) {
  // A directory apart from the fixture's, so no SDK made by the test lies above it.
  TempDir bare;
  if (sdk_outside(bare.path())) GTEST_SKIP() << "an SDK outside the test is found";
  const auto before = snapshot(bare.path());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"kbd"}, std::vector<std::string>{"kbd", "--class", "Input"}}) {
    const ToolRun r = run(args, bare.path());
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(NO_SDK_MESSAGE, r.err);
  }
  EXPECT_EQ(before, snapshot(bare.path()));
}

TEST_F(New, FindsTheNearestSdkUpwardsOrTheOneGiven) {
  make_dirs(tmp_ / "work/deeper");
  const std::string deeper = tmp_ / "work/deeper";
  // Two levels below the fixture root, the SDK found is the fixture's at the top.
  ToolRun r = run({"one"}, deeper);
  EXPECT_EQ(result_lines("one", "input", "\"one\"", sdk_), r.out);
  EXPECT_EQ(cargo_toml("one", sdk_), slurp(deeper + "/one/Cargo.toml"));

  // An SDK closer to the working directory now exists, and the next run must choose it over the
  // fixture's.
  make_sdk(tmp_ / "work");
  r = run({"two"}, deeper);
  EXPECT_EQ(result_lines("two", "input", "\"two\"", root_ + "/work/sdk/driver-sdk"), r.out);

  // A relative --sdk is written in its canonical form, and needs no Cargo.toml.
  make_dirs(tmp_ / "plain");
  // "../../plain/" from work/deeper resolves to the fixture's plain directory and is written
  // without the trailing slash, even though plain holds no Cargo.toml.
  r = run({"three", "--sdk", "../../plain/"}, deeper);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(result_lines("three", "input", "\"three\"", root_ + "/plain"), r.out);
  EXPECT_EQ(cargo_toml("three", root_ + "/plain"), slurp(deeper + "/three/Cargo.toml"));
}

TEST_F(New, SdkPathIsWrittenAsATomlString) {
  // The directory name holds a quote, a backslash and the byte 0x01, each of which needs its own
  // TOML escape.
  const std::string odd = tmp_ / "q\"b\\s\x01";
  make_dirs(odd);
  const ToolRun r = run({"kbd", "--sdk", odd});
  EXPECT_EQ("", r.err);
  const std::string shown = root_ + "/q\"b\\s\x01";
  EXPECT_EQ(result_lines("kbd", "input", "\"kbd\"", shown), r.out);
  const std::string text = slurp(tmp_ / "kbd/Cargo.toml");
  EXPECT_EQ(cargo_toml("kbd", root_ + "/q\\\"b\\\\s\\u0001"), text);
  // A TOML reader gets the directory back exactly.
  auto document = manifest::toml::parse(text);
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(shown, sdk_path_of(document.value()));
}

TEST_F(New, NeverChangesWhatExisted) {
  // An existing project reached through a path that cannot be resolved at first.
  make_dirs(tmp_ / "proj/src");
  // Top-level copies of the project files matter because "other/.." resolves to the fixture
  // directory itself, where they must stay unchanged.
  make_dirs(tmp_ / "src");
  for (const char* file : {"Cargo.toml", "zarn-driver.toml", "src/main.rs", ".gitignore"}) {
    spit(tmp_ / ("proj/" + std::string(file)), std::string("mine: ") + file);
    spit(tmp_ / file, std::string("also mine: ") + file);
  }
  auto expected = snapshot(tmp_.path());
  struct Case {
    std::string dir;
    std::string made;  // the missing parent the attempt leaves behind
  };
  // Each refused attempt leaves behind the missing parent it created on the way, with mode 0750,
  // so the expected snapshot gains one directory per case and keeps it for the cases that follow.
  for (const Case& c : {Case{"missing/../proj", "/missing"}, Case{"other/..", "/other"}}) {
    SCOPED_TRACE(c.dir);
    const ToolRun r = run({c.dir, "--name", "ok"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("zarn-driver: " + c.dir + " already exists\n", r.err);
    // Written the way snapshot writes modes, in decimal: "488 dir".
    expected[c.made] = std::to_string(0750) + " dir";
    EXPECT_EQ(expected, snapshot(tmp_.path()));
  }

  // A successful run followed by a second one into the same DIR shows that a project the tool
  // itself made is refused in the same way.
  ASSERT_EQ(0, run({"kbd"}).status);
  const ToolRun again = run({"kbd"});
  EXPECT_EQ(1, again.status);
  EXPECT_EQ("zarn-driver: kbd already exists\n", again.err);
}

TEST_F(New, CreationFailureGivesTheSystemsText) {
  spit(tmp_ / "afile", "data");
  const auto before = snapshot(tmp_.path());
  // The parent "afile" is a regular file, so making the directory fails with the system's "Not a
  // directory", errno 20, which the tool passes on as its message, and nothing is created.
  const ToolRun r = run({"afile/x", "--name", "ok"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("zarn-driver: Not a directory (os error 20)\n", r.err);
  EXPECT_EQ(before, snapshot(tmp_.path()));
}

}  // namespace
}  // namespace zarn::project
