#include "tool/project/package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fakes_on_path.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tool/platform/process.h"
#include "tool/project/templates/package_texts.h"

namespace zarn::project {
namespace {

using testing::CapturedStdout;
using testing::ScopedEnv;
using testing::slurp;
using testing::spit;
using testing::TempDir;
using testing::tree_listing;

// dpkg-deb reaches the tree through the staging directory's descriptor, and writes the package
// through the hidden file's.
constexpr std::string_view kDpkgDebArgs =
    "--root-owner-group\n--build\n/dev/fd/4/root\n/dev/fd/3\n";

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

manifest::DriverInfo driver(std::string version, std::string description,
                            manifest::DriverClass driver_class = manifest::DriverClass::Input) {
  return {"foo", std::move(version), driver_class, std::move(description), std::nullopt};
}

TEST(Package, WorksOutTheVersion) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"2.1.0", "2.1.0"}, {"beta3", "0~beta3"}, {"1:2.0", "1:2.0"},         {" 1.0", "0~ 1.0"},
      {"9", "9"},         {"", "0~"},           {"\u0661.0", "0~\u0661.0"},
  };
  for (const auto& [version, expected] : cases) {
    EXPECT_EQ(expected, package_version(version));
  }
}

TEST(Package, WritesTheControlText) {
  struct Case {
    manifest::DriverInfo driver;
    std::string_view maintainer;
    std::string_view text;
  };
  const Case cases[] = {
      {driver("1.0", ""), "Zarn driver developer <d@zarn.localdomain>",
       "Package: zarn-driver-foo\nVersion: 1.0\nArchitecture: arm64\n"
       "Maintainer: Zarn driver developer <d@zarn.localdomain>\nDepends: zarn-services\n"
       "Section: kernel\nPriority: optional\nDescription: Zarn driver foo\n"
       " Zarn Driver SDK driver (Input class), run by zarn-driverd for matching devices.\n"},
      {driver("beta3", "  ", manifest::DriverClass::Network), "",
       "Package: zarn-driver-foo\nVersion: 0~beta3\nArchitecture: arm64\nMaintainer: \n"
       "Depends: zarn-services\nSection: kernel\nPriority: optional\nDescription:   \n"
       " Zarn Driver SDK driver (Network class), run by zarn-driverd for matching devices.\n"},
      // Values go in as they are, even when they look like the template's holes.
      {driver("1:2.0", "Reads {} of a sensor", manifest::DriverClass::Sensor), "{} <a@b>",
       "Package: zarn-driver-foo\nVersion: 1:2.0\nArchitecture: arm64\nMaintainer: {} <a@b>\n"
       "Depends: zarn-services\nSection: kernel\nPriority: optional\n"
       "Description: Reads {} of a sensor\n"
       " Zarn Driver SDK driver (Sensor class), run by zarn-driverd for matching devices.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, control_text(c.driver, "arm64", c.maintainer));
  }
}

TEST(Package, RefusesControlFieldsWithLineEndsOrNuls) {
  struct Case {
    manifest::DriverInfo driver;
    std::string_view maintainer;
    std::string_view message;  // empty: accepted
  };
  const Case cases[] = {
      {driver("1.0", "plain \t text"), "Ann <a@b>", ""},
      {driver("1.0\nEssential: yes", ""), "Ann",
       "driver.version holds a line end; a package "
       "field must be one line"},
      {driver("1.0", "one\ntwo"), "Ann",
       "driver.description holds a line end; a package field must be one line"},
      {driver("1.0", "one\r"), "Ann",
       "driver.description holds a line end; a package field must be one line"},
      {driver("1.0", ""), "Ann\nPre-Depends: evil",
       "ZARN_DRIVER_MAINTAINER holds a line end; a package field must be one line"},
      {driver("1\r", "x\n"), "y\n",
       "driver.version holds a line end; a package field must be one line"},
      // A NUL would cut the control file short, and the package's name with it.
      {driver(std::string("1\0x", 3), ""), "Ann",
       "driver.version holds a NUL character; a package field cannot hold one"},
      {driver("1.0", std::string("a\0b", 3)), "Ann",
       "driver.description holds a NUL character; a package field cannot hold one"},
      {driver(std::string("1\0\n", 3), ""), "Ann",
       "driver.version holds a line end; a package field must be one line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Status checked = check_one_line_fields(c.driver, c.maintainer);
    EXPECT_EQ(c.message, checked ? "" : checked.error());
  }
  // The architecture as dpkg gave it, trimmed.
  const std::pair<std::string, std::string_view> architectures[] = {
      {"arm64", ""},
      {"my arch", ""},
      {"arm\n64",
       "the architecture from dpkg --print-architecture holds a line end; a package "
       "field must be one line"},
      {"arm\r64",
       "the architecture from dpkg --print-architecture holds a line end; a package "
       "field must be one line"},
      {std::string("arm\0"
                   "64",
                   6),
       "the architecture from dpkg --print-architecture holds a "
       "NUL character; a package field cannot hold one"},
      // It goes into the package's file name, which must stay in OUT.
      {"a/b",
       "the architecture from dpkg --print-architecture holds a '/'; the package's file name "
       "cannot hold one"},
      {"../x",
       "the architecture from dpkg --print-architecture holds a '/'; the package's file name "
       "cannot hold one"},
  };
  for (const auto& [architecture, message] : architectures) {
    SCOPED_TRACE(message);
    const Status checked = check_architecture(architecture);
    EXPECT_EQ(message, checked ? "" : checked.error());
  }
}

TEST(Package, RefusesAnExecThatIsNoPlainFileName) {
  struct Case {
    std::optional<std::string> exec;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {"foo-bin", ""},
      {"..foo", ""},
      {"zarn-driver.toml.bin", ""},
      {"", R"(driver.exec "": use a file name without '/' )"
           R"(that is not ".", ".." or "zarn-driver.toml")"},
      {".", R"(driver.exec ".": use a file name without '/' )"
            R"(that is not ".", ".." or "zarn-driver.toml")"},
      {"..", R"(driver.exec "..": use a file name without '/' )"
             R"(that is not ".", ".." or "zarn-driver.toml")"},
      {"bin/foo", R"(driver.exec "bin/foo": use a file name without '/' )"
                  R"(that is not ".", ".." or "zarn-driver.toml")"},
      {"../../../etc/cron.d/x",
       R"(driver.exec "../../../etc/cron.d/x": use a file name without '/' )"
       R"(that is not ".", ".." or "zarn-driver.toml")"},
      {"foo/", R"(driver.exec "foo/": use a file name without '/' )"
               R"(that is not ".", ".." or "zarn-driver.toml")"},
      {std::string("fo\0o", 4), R"(driver.exec "fo\0o": use a file name without '/' )"
                                R"(that is not ".", ".." or "zarn-driver.toml")"},
      {"zarn-driver.toml", R"(driver.exec "zarn-driver.toml": use a file name without '/' )"
                           R"(that is not ".", ".." or "zarn-driver.toml")"},
      // One line, whatever the value holds.
      {"a\n/b", R"(driver.exec "a\n/b": use a file name without '/' )"
                R"(that is not ".", ".." or "zarn-driver.toml")"},
      {"a\nb", "driver.exec holds a line end; a package field must be one line"},
      {"foo\r", "driver.exec holds a line end; a package field must be one line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    manifest::DriverInfo info = driver("1.0", "");
    info.exec = c.exec;
    const Status checked = check_exec_name(info);
    EXPECT_EQ(c.message, checked ? "" : checked.error());
  }
}

TEST(Package, ReadsTheMaintainerAndStagingParentFromTheEnvironment) {
  struct Case {
    std::optional<std::string> maintainer, tmpdir;
    std::string expected_maintainer, expected_parent;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::string(DEFAULT_MAINTAINER), "/tmp"},
      {"", "", "", ""},
      {"Ann \u00e9 <a@b>", "/var/tmp", "Ann \u00e9 <a@b>", "/var/tmp"},
      {"Ann \xff <a@b>", "/var/tmp/", std::string(DEFAULT_MAINTAINER), "/var/tmp/"},
  };
  for (const Case& c : cases) {
    ScopedEnv maintainer("ZARN_DRIVER_MAINTAINER", c.maintainer);
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    EXPECT_EQ(c.expected_maintainer, package_maintainer());
    EXPECT_EQ(c.expected_parent, staging_parent());
  }
  EXPECT_EQ("zarn-driver-foo-" + std::to_string(::getpid()) + "-",
            staging_name_prefix("zarn-driver-foo"));
  const std::string fallback(DEFAULT_MAINTAINER);
  EXPECT_EQ(0u, fallback.rfind("Zarn driver developer <", 0));
  EXPECT_EQ('>', fallback.back());
  EXPECT_NE(std::string::npos, fallback.find('@'));
}

// Two runs of one process ID (two containers sharing /tmp) must never share a tree; a missing
// TMPDIR is made for this user alone, whatever the umask.
TEST(Package, MakesAFreshPrivateStagingDirEachTime) {
  TempDir dir;
  ScopedEnv tmpdir("TMPDIR", dir / "tmp/sub");  // missing: made first
  {
    const auto made_open_to_all = [] {
      const testing::ScopedUmask none(0);
      return make_staging_dir("zarn-driver-foo");
    };
    auto first = made_open_to_all();
    auto second = made_open_to_all();
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    EXPECT_NE(first->path(), second->path());
    const std::string prefix =
        dir / ("tmp/sub/zarn-driver-foo-" + std::to_string(::getpid()) + "-");
    for (const std::string& made : {first->path(), second->path()}) {
      SCOPED_TRACE(made);
      EXPECT_EQ(prefix, made.substr(0, prefix.size()));
      EXPECT_EQ(prefix.size() + 6, made.size());
    }
    const std::size_t in_tmp = dir.path().size() + 5;
    std::vector<std::string> expected = {"0700 " + first->path().substr(in_tmp) + "/",
                                         "0700 " + second->path().substr(in_tmp) + "/",
                                         "0700 sub/"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, tree_listing(dir / "tmp"));
    EXPECT_EQ(0700u, testing::mode_of(dir / "tmp"));
  }
  // Gone with their owners.
  EXPECT_EQ(std::vector<std::string>{"0700 sub/"}, tree_listing(dir / "tmp"));
}

TEST(Package, AsksDpkgForTheArchitecture) {
  TempDir dir;
  struct Case {
    std::string output;
    std::optional<std::string> status;
    std::string architecture;
  };
  const Case cases[] = {
      {"amd64\\n", {}, "amd64"},
      {"  arm64\\n", {}, "arm64"},
      {"", {}, "amd64"},
      {"  \\n\\t\\n", {}, "amd64"},
      {"armhf", "1", "armhf"},
      {"\\302\\240\\v s390x \\342\\200\\250\\343\\200\\200", {}, "s390x"},  // U+00A0 .. U+3000
      {"my arch\\n", {}, "my arch"},
      {"\\377x", {}, "\uFFFDx"},
  };
  ScopedEnv path("PATH", testing::fake_path(dir / "bin", {"dpkg"}, /*alone=*/true));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    ScopedEnv output("FAKE_DPKG_OUTPUT", c.output);
    ScopedEnv status("FAKE_DPKG_STATUS", c.status);
    EXPECT_EQ(c.architecture, host_architecture());
  }
  ScopedEnv no_dpkg("PATH", dir / "nothing");
  EXPECT_EQ("amd64", host_architecture());
}

// A project whose fake build reports a prebuilt executable, fakes for dpkg and dpkg-deb, and a
// private temporary directory.
class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir((dir_ / "project").c_str(), 0755);
    ::mkdir(tmp_.c_str(), 0755);
    write_manifest("");
    spit(dir_ / "exe", "the driver's executable", 0750);
    spit(dir_ / "stream",
         R"({"reason":"compiler-artifact","target":{"name":"foo"},"executable":")" + dir_.path() +
             "/exe\"}\n" +
             R"({"reason":"compiler-artifact","target":{"name":"foo-bin"},"executable":")" +
             dir_.path() + "/exe\"}\n");
  }

  // The manifest of foo; `version` goes between the quotes of a TOML basic string.
  void write_manifest(std::string_view extra_lines, std::string_view version = "1.0") {
    spit(dir_ / "project/zarn-driver.toml",
         "schema = 1\n\n[driver]\nname = \"foo\"\nversion = \"" + std::string(version) +
             "\"\nclass = \"input\"\n" + std::string(extra_lines) + "\n[[match]]\nvirtual = true\n",
         0640);
  }

  // Runs the command; returns its message (or "ok") and what reached standard output.
  std::pair<std::string, std::string> package(const std::string& out) {
    CapturedStdout captured(dir_ / "stdout");
    const Status done = cmd_package(dir_ / "project", out);
    return {done ? "ok" : done.error(), captured.text()};
  }

  // dpkg-deb's arguments, one a line.
  std::string dpkg_deb_args() const { return slurp(dir_ / "dpkg-deb-args"); }

  // The working directory dpkg-deb was started in.
  std::string dpkg_deb_cwd() const { return slurp(dir_ / "dpkg-deb-cwd"); }

  // Where the tree that dpkg-deb was given lies, then where its TMPDIR leads, each a line, with
  // the six random characters that end the staging directory's name shown as XXXXXX.
  std::string dpkg_deb_staging() const {
    std::string lines = slurp(dir_ / "dpkg-deb-staging");
    for (std::size_t end = lines.find('\n'); end != std::string::npos && end >= 6;
         end = lines.find('\n', end + 1)) {
      lines.replace(end - 6, 6, "XXXXXX");
    }
    return lines;
  }

  std::string staging_pattern() const {
    return "zarn-driver-foo-" + std::to_string(::getpid()) + "-XXXXXX";
  }

  TempDir dir_;
  std::string tmp_ = dir_ / "tmp";
  ScopedEnv path_{"PATH", testing::fake_path(dir_ / "bin", {"cargo", "dpkg", "dpkg-deb"})};
  ScopedEnv tmpdir_{"TMPDIR", tmp_};
  ScopedEnv stream_{"FAKE_CARGO_STREAM", dir_ / "stream"};
  ScopedEnv cargo_args_{"FAKE_CARGO_ARGS", dir_ / "cargo-args"};
  ScopedEnv dpkg_output_{"FAKE_DPKG_OUTPUT", "  arm64\\n"};
  ScopedEnv keep_{"FAKE_DPKG_DEB_KEEP", dir_ / "kept"};
  ScopedEnv deb_args_{"FAKE_DPKG_DEB_ARGS", dir_ / "dpkg-deb-args"};
  ScopedEnv deb_cwd_{"FAKE_DPKG_DEB_CWD", dir_ / "dpkg-deb-cwd"};
  ScopedEnv deb_staging_{"FAKE_DPKG_DEB_STAGING", dir_ / "dpkg-deb-staging"};
  ScopedEnv deb_status_{"FAKE_DPKG_DEB_STATUS", "0"};
  ScopedEnv deb_write_{"FAKE_DPKG_DEB_WRITE", "the package"};
  ScopedEnv maintainer_{"ZARN_DRIVER_MAINTAINER", std::nullopt};
};

TEST_F(PackageTest, StagesTheTreeAndPutsThePackageInPlace) {
  const std::string out = dir_ / "out";
  const testing::ScopedUmask usual(022);
  const auto [result, stdout_text] = package(out);
  const std::string deb = out + "/zarn-driver-foo_1.0_arm64.deb";
  EXPECT_EQ("ok", result);
  EXPECT_EQ("built " + dir_.path() + "/exe\npackaged " + deb + "\n", stdout_text);
  EXPECT_EQ(kDpkgDebArgs, dpkg_deb_args());
  // dpkg-deb runs where the tool runs; its temporary files go with the tree.
  EXPECT_EQ(testing::real_path(".") + "\n", dpkg_deb_cwd());
  const std::string staging = testing::real_path(tmp_) + "/" + staging_pattern() + "\n";
  EXPECT_EQ(staging + staging, dpkg_deb_staging());
  const std::vector<std::string> tree = {
      "0644 DEBIAN/control",
      "0644 usr/lib/zarn/drivers/foo/zarn-driver.toml",
      "0755 DEBIAN/",
      "0755 DEBIAN/postinst",
      "0755 DEBIAN/postrm",
      "0755 usr/",
      "0755 usr/lib/",
      "0755 usr/lib/zarn/",
      "0755 usr/lib/zarn/drivers/",
      "0755 usr/lib/zarn/drivers/foo/",
      "0755 usr/lib/zarn/drivers/foo/foo",
  };
  EXPECT_EQ(tree, tree_listing(dir_ / "kept"));
  EXPECT_EQ(control_text(driver("1.0", ""), "arm64", DEFAULT_MAINTAINER),
            slurp(dir_ / "kept/DEBIAN/control"));
  EXPECT_EQ(RELOAD_SCRIPT, slurp(dir_ / "kept/DEBIAN/postinst"));
  EXPECT_EQ(RELOAD_SCRIPT, slurp(dir_ / "kept/DEBIAN/postrm"));
  EXPECT_EQ("the driver's executable", slurp(dir_ / "kept/usr/lib/zarn/drivers/foo/foo"));
  EXPECT_EQ(slurp(dir_ / "project/zarn-driver.toml"),
            slurp(dir_ / "kept/usr/lib/zarn/drivers/foo/zarn-driver.toml"));
  // The package is in place under its name, and nothing else is left behind.
  EXPECT_EQ("the package", slurp(deb));
  EXPECT_EQ(std::vector<std::string>{"0644 zarn-driver-foo_1.0_arm64.deb"}, tree_listing(out));
  EXPECT_EQ(std::vector<std::string>{}, tree_listing(tmp_));
}

// The real dpkg-deb's view of the package: every entry of both parts with its standard mode,
// whatever the umask and the executable's own bits.
TEST_F(PackageTest, GivesEveryEntryItsStandardModeWhateverTheUmask) {
  ScopedEnv path("PATH", testing::fake_path(dir_ / "bin-real", {"cargo", "dpkg"}));
  const std::string entries =
      "data:\n"
      "drwxr-xr-x ./\n"
      "drwxr-xr-x ./usr/\n"
      "drwxr-xr-x ./usr/lib/\n"
      "drwxr-xr-x ./usr/lib/zarn/\n"
      "drwxr-xr-x ./usr/lib/zarn/drivers/\n"
      "drwxr-xr-x ./usr/lib/zarn/drivers/foo/\n"
      "-rwxr-xr-x ./usr/lib/zarn/drivers/foo/foo\n"
      "-rw-r--r-- ./usr/lib/zarn/drivers/foo/zarn-driver.toml\n"
      "control:\n"
      "drwxr-xr-x ./\n"
      "-rw-r--r-- ./control\n"
      "-rwxr-xr-x ./postinst\n"
      "-rwxr-xr-x ./postrm\n";
  for (const mode_t umask : {000, 022, 077}) {
    for (const mode_t executable : {0777, 0700}) {
      SCOPED_TRACE(std::to_string(umask) + " " + std::to_string(executable));
      ASSERT_EQ(0, ::chmod((dir_ / "exe").c_str(), executable));
      const std::string out =
          dir_ / ("out-" + std::to_string(umask) + "-" + std::to_string(executable));
      const testing::ScopedUmask scoped(umask);
      const std::string result = package(out).first;
      ASSERT_EQ("ok", result);
      const std::string deb = out + "/zarn-driver-foo_1.0_arm64.deb";
      auto listed = platform::run_process(
          {{"sh", "-c",
            "echo data: && dpkg-deb -c \"$0\" | awk '{print $1, $6}' | sort -k2 && "
            "echo control: && dpkg-deb --ctrl-tarfile \"$0\" | tar -tvf - | awk '{print $1, $6}' "
            "| sort -k2",
            deb},
           platform::Stdio::Null,
           platform::Stdio::Capture,
           platform::Stdio::Inherit});
      ASSERT_TRUE(listed) << listed.error();
      EXPECT_EQ(entries, listed->out);
      EXPECT_EQ(std::vector<std::string>{}, tree_listing(tmp_));
    }
  }
}

// The real dpkg-deb runs in the tool's working directory and is found there as execvp finds a
// program: through a relative PATH entry (an empty one is the working directory), past an
// earlier dpkg-deb that cannot run. It gets the tree and its TMPDIR through the staging
// directory's descriptor, wherever a relative TMPDIR put that directory, and nothing of it is
// left behind.
TEST_F(PackageTest, TakesRelativeTmpdirAndPathEntriesFromTheWorkingDirectory) {
  auto found = platform::run_process({{"sh", "-c", "PATH=/usr/bin:/bin command -v dpkg-deb"},
                                      platform::Stdio::Null,
                                      platform::Stdio::Capture,
                                      platform::Stdio::Inherit});
  ASSERT_TRUE(found && found->succeeded() && !found->out.empty()) << "dpkg-deb is needed";
  const std::string real_dpkg_deb = found->out.substr(0, found->out.size() - 1);
  const std::string cwd = testing::real_path(dir_.path()) + "/cwd";
  for (const char* sub :
       {"", "/wrap", "/rel", "/unusable", "/unusable/no-interpreter", "/unusable/not-executable",
        "/unusable/folder", "/unusable/folder/dpkg-deb"}) {
    ASSERT_EQ(0, ::mkdir((cwd + sub).c_str(), 0755)) << sub;
  }
  // Says which file ran, the TMPDIR it got and where it runs, then runs the real one.
  const std::string wrapper = "#!/bin/sh\necho \"$0 $TMPDIR $(pwd -P)\" >>" + dir_ / "wrapped" +
                              "\nexec " + real_dpkg_deb + " \"$@\"\n";
  spit(cwd + "/wrap/dpkg-deb", wrapper, 0755);
  spit(cwd + "/dpkg-deb", wrapper, 0755);
  // Earlier on PATH than the wrapper, and passed over: its interpreter is missing, it may not be
  // run, it is a folder.
  spit(cwd + "/unusable/no-interpreter/dpkg-deb", "#!/nonexistent/sh\n", 0755);
  spit(cwd + "/unusable/not-executable/dpkg-deb", wrapper, 0644);
  const std::string unusable =
      "unusable/no-interpreter:unusable/not-executable:" + cwd + "/unusable/folder:";
  const std::string system_path = testing::fake_path(dir_ / "bin-real", {"cargo", "dpkg"});
  struct Case {
    std::string tmpdir, path;
    std::string wrapped;  // what the wrapper said; empty when the real dpkg-deb ran directly
    std::vector<std::string> left;  // what TMPDIR's parent in cwd holds afterwards
  };
  const std::string seen = " /dev/fd/4 " + cwd + "\n";
  const Case cases[] = {
      {"rel", system_path, "", {}},
      {"./rel", system_path, "", {}},
      {"rel/new/tmp", system_path, "", {"0700 new/", "0700 new/tmp/"}},
      {"../cwd/rel", system_path, "", {}},
      {"rel", "wrap:" + system_path, "wrap/dpkg-deb" + seen, {}},
      {"rel", ":" + system_path, "dpkg-deb" + seen, {}},
      // An empty TMPDIR is the working directory.
      {"", ":" + system_path, "dpkg-deb" + seen, {}},
      {"rel", unusable + "wrap:" + system_path, "wrap/dpkg-deb" + seen, {}},
  };
  // dpkg-deb's own line is checked in English.
  ScopedEnv english("LC_ALL", "C");
  ScopedEnv no_language("LANGUAGE", std::nullopt);
  testing::ScopedCwd in_cwd(cwd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpdir + " " + c.path.substr(0, c.path.find(':')));
    std::filesystem::remove_all(cwd + "/rel/new");
    std::filesystem::remove_all(cwd + "/out");
    ::unlink((dir_ / "wrapped").c_str());
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    ScopedEnv path("PATH", c.path);
    const auto [result, stdout_text] = package("out");
    ASSERT_EQ("ok", result);
    EXPECT_EQ("built " + dir_.path() +
                  "/exe\ndpkg-deb: building package 'zarn-driver-foo' in '/dev/fd/3'.\n"
                  "packaged out/zarn-driver-foo_1.0_arm64.deb\n",
              stdout_text);
    EXPECT_EQ(c.wrapped, slurp(dir_ / "wrapped"));
    EXPECT_EQ(c.left, tree_listing(cwd + "/rel"));
    std::vector<std::string> in_cwd_now;
    for (const auto& entry : std::filesystem::directory_iterator(cwd))
      in_cwd_now.push_back(entry.path().filename());
    std::sort(in_cwd_now.begin(), in_cwd_now.end());
    EXPECT_EQ((std::vector<std::string>{"dpkg-deb", "out", "rel", "unusable", "wrap"}), in_cwd_now);
    EXPECT_EQ(std::vector<std::string>{"0644 zarn-driver-foo_1.0_arm64.deb"},
              tree_listing(cwd + "/out"));
    auto fields = platform::run_process(
        {{real_dpkg_deb, "-f", "out/zarn-driver-foo_1.0_arm64.deb", "Package", "Architecture"},
         platform::Stdio::Null,
         platform::Stdio::Capture,
         platform::Stdio::Inherit});
    ASSERT_TRUE(fields) << fields.error();
    EXPECT_EQ("Package: zarn-driver-foo\nArchitecture: arm64\n", fields->out);
  }
}

TEST_F(PackageTest, NamesTheFilesFromTheManifest) {
  struct Case {
    std::string version, extra;
    std::string out;  // relative to the test folder
    std::string executable_in_tree, deb;
  };
  // The longest name a file can have: 255 bytes.
  const std::string long_version = "1" + std::string(228, 'a');
  const Case cases[] = {
      {"1.0", "exec = \"foo-bin\"\n", "dist/debs", "foo-bin",
       "dist/debs/zarn-driver-foo_1.0_arm64.deb"},
      {"1:2.0", "", "dist/", "foo", "dist/zarn-driver-foo_1:2.0_arm64.deb"},
      {"beta3", "", "x/../dist", "foo", "x/../dist/zarn-driver-foo_0~beta3_arm64.deb"},
      {long_version, "", "long", "foo", "long/zarn-driver-foo_" + long_version + "_arm64.deb"},
  };
  ::mkdir((dir_ / "x").c_str(), 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deb);
    write_manifest(c.extra, c.version);
    const auto [result, stdout_text] = package(dir_ / c.out);
    EXPECT_EQ("ok", result);
    EXPECT_EQ("built " + dir_.path() + "/exe\npackaged " + dir_.path() + "/" + c.deb + "\n",
              stdout_text);
    EXPECT_EQ(kDpkgDebArgs, dpkg_deb_args());
    EXPECT_EQ("the package", slurp(dir_ / c.deb));
    EXPECT_TRUE(exists(dir_ / ("kept/usr/lib/zarn/drivers/foo/" + c.executable_in_tree)));
    EXPECT_TRUE(exists(dir_ / "kept/usr/lib/zarn/drivers/foo/zarn-driver.toml"));
    std::filesystem::remove_all(dir_ / "kept");
  }
  EXPECT_EQ(255u, ("zarn-driver-foo_" + long_version + "_arm64.deb").size());
}

// TMPDIR and OUT may begin with a dash: dpkg-deb gets neither name, so it can take none for an
// option; the result line shows OUT as it was given. Missing TMPDIRs are made with 0700.
TEST_F(PackageTest, StagesWhereTmpdirSaysAndTakesEveryPathAsAPath) {
  struct Case {
    std::optional<std::string> tmpdir;
    std::string out;
    std::string staging, deb;
  };
  const std::string cwd = testing::real_path(dir_.path()) + "/cwd";
  const Case cases[] = {
      {std::nullopt, dir_ / "out", testing::real_path("/tmp") + "/" + staging_pattern(),
       dir_ / "out/zarn-driver-foo_1.0_arm64.deb"},
      // An empty TMPDIR stages under the current directory.
      {"", "rel", cwd + "/" + staging_pattern(), "rel/zarn-driver-foo_1.0_arm64.deb"},
      {dir_ / "new/tmp", "rel", testing::real_path(dir_.path()) + "/new/tmp/" + staging_pattern(),
       "rel/zarn-driver-foo_1.0_arm64.deb"},
      {"-Zgzip", "-x", cwd + "/-Zgzip/" + staging_pattern(), "-x/zarn-driver-foo_1.0_arm64.deb"},
      {"--tmp", "--out=-x", cwd + "/--tmp/" + staging_pattern(),
       "--out=-x/zarn-driver-foo_1.0_arm64.deb"},
  };
  ::mkdir(cwd.c_str(), 0755);
  testing::ScopedCwd in_cwd(cwd);
  const testing::ScopedUmask usual(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.staging);
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    const auto [result, stdout_text] = package(c.out);
    EXPECT_EQ("ok", result);
    EXPECT_EQ("built " + dir_.path() + "/exe\npackaged " + c.deb + "\n", stdout_text);
    EXPECT_EQ(kDpkgDebArgs, dpkg_deb_args());
    EXPECT_EQ(cwd + "\n", dpkg_deb_cwd());
    EXPECT_EQ(c.staging + "\n" + c.staging + "\n", dpkg_deb_staging());
    EXPECT_TRUE(exists(dir_ / "kept/DEBIAN/control"));
    EXPECT_EQ("the package", slurp(c.deb));
    std::filesystem::remove_all(dir_ / "kept");
  }
  // The packages and the TMPDIRs that were made, and nothing else.
  const std::vector<std::string> left = {
      "0644 --out=-x/zarn-driver-foo_1.0_arm64.deb",
      "0644 -x/zarn-driver-foo_1.0_arm64.deb",
      "0644 rel/zarn-driver-foo_1.0_arm64.deb",
      "0700 --tmp/",
      "0700 -Zgzip/",
      "0755 --out=-x/",
      "0755 -x/",
      "0755 rel/",
  };
  EXPECT_EQ(left, tree_listing(cwd));
  EXPECT_EQ(std::vector<std::string>{}, tree_listing(dir_ / "new/tmp"));
  EXPECT_EQ(0700u, testing::mode_of(dir_ / "new"));
}

// What the build step read and checked is what the package holds, whatever the build does to the
// file meanwhile.
TEST_F(PackageTest, ShipsTheManifestThatWasValidated) {
  const std::string validated = slurp(dir_ / "project/zarn-driver.toml");
  ScopedEnv edit("FAKE_CARGO_MANIFEST", "schema = 1\n[driver]\nname = \"other\"\n");
  EXPECT_EQ("ok", package(dir_ / "out").first);
  EXPECT_EQ("schema = 1\n[driver]\nname = \"other\"\n", slurp(dir_ / "project/zarn-driver.toml"));
  EXPECT_EQ(validated, slurp(dir_ / "kept/usr/lib/zarn/drivers/foo/zarn-driver.toml"));
}

// Every failure ends with one message; neither a staging tree nor a hidden package file is left,
// and an earlier package of the same name stays as it was.
TEST_F(PackageTest, FailsWithOneMessageAndLeavesNothingBehind) {
  const std::string deb_name = "zarn-driver-foo_1.0_arm64.deb";
  const std::vector<std::string> old_package_only = {"0644 " + deb_name};
  const std::string exec_refusal =
      R"(: use a file name without '/' that is not ".", ".." or "zarn-driver.toml")";
  const std::string built = "built " + dir_.path() + "/exe\n";
  struct Case {
    std::string name;
    std::function<void()> setup;
    std::string message;
    bool cargo_ran;
    std::string stdout_text;
    std::vector<std::string> out;  // what OUT holds afterwards
  };
  const auto stream_names = [this](const std::string& executable) {
    spit(dir_ / "stream", R"({"reason":"compiler-artifact","target":{"name":"foo"},)"
                          R"("executable":")" +
                              executable + "\"}\n");
  };
  const Case cases[] = {
      {"no manifest", [&] { ::unlink((dir_ / "project/zarn-driver.toml").c_str()); },
       dir_.path() + "/project/zarn-driver.toml: No such file or directory (os error 2)", false, "",
       old_package_only},
      // This command's own refusals come before cargo is started.
      {"version with a line feed", [&] { write_manifest("", "1.0\\nEssential: yes"); },
       "driver.version holds a line end; a package field must be one line", false, "",
       old_package_only},
      {"description with a carriage return", [&] { write_manifest("description = \"a\\rb\"\n"); },
       "driver.description holds a line end; a package field must be one line", false, "",
       old_package_only},
      {"maintainer with a line feed",
       [&] { ::setenv("ZARN_DRIVER_MAINTAINER", "Ann <a@b>\nPre-Depends: x", 1); },
       "ZARN_DRIVER_MAINTAINER holds a line end; a package field must be one line", false, "",
       old_package_only},
      {"version with a NUL", [&] { write_manifest("", "1\\u0000x"); },
       "driver.version holds a NUL character; a package field cannot hold one", false, "",
       old_package_only},
      {"description with a NUL", [&] { write_manifest("description = \"a\\u0000b\"\n"); },
       "driver.description holds a NUL character; a package field cannot hold one", false, "",
       old_package_only},
      {"exec outside the driver's directory", [&] { write_manifest("exec = \"../../x\"\n"); },
       R"(driver.exec "../../x")" + exec_refusal, false, "", old_package_only},
      {"exec over the manifest", [&] { write_manifest("exec = \"zarn-driver.toml\"\n"); },
       R"(driver.exec "zarn-driver.toml")" + exec_refusal, false, "", old_package_only},
      {"exec with a line end", [&] { write_manifest("exec = \"a\\nb\"\n"); },
       "driver.exec holds a line end; a package field must be one line", false, "",
       old_package_only},
      {"TMPDIR names a file",
       [&] {
         spit(dir_ / "file", "");
         ::setenv("TMPDIR", (dir_ / "file").c_str(), 1);
       },
       "File exists (os error 17)", true, built, old_package_only},
      {"executable missing", [&] { stream_names(dir_ / "missing"); },
       "No such file or directory (os error 2)", true, "built " + dir_.path() + "/missing\n",
       old_package_only},
      // Only a regular file is copied: neither a FIFO nor a device can block or fill TMPDIR.
      {"executable is a folder", [&] { stream_names(dir_.path()); },
       dir_.path() + ": not a regular file", true, "built " + dir_.path() + "\n", old_package_only},
      {"executable is a FIFO",
       [&] {
         ::mkfifo((dir_ / "fifo").c_str(), 0755);
         stream_names(dir_ / "fifo");
       },
       dir_ / "fifo: not a regular file", true, "built " + dir_ / "fifo\n", old_package_only},
      {"executable is a device", [&] { stream_names("/dev/zero"); },
       "/dev/zero: not a regular file", true, "built /dev/zero\n", old_package_only},
      // The architecture comes after the build; it goes into the control file and the name.
      {"architecture with a line end", [&] { ::setenv("FAKE_DPKG_OUTPUT", "arm\\n64\\n", 1); },
       "the architecture from dpkg --print-architecture holds a line end; a package field must "
       "be one line",
       true, built, old_package_only},
      {"architecture with a NUL", [&] { ::setenv("FAKE_DPKG_OUTPUT", "arm\\00064\\n", 1); },
       "the architecture from dpkg --print-architecture holds a NUL character; a package field "
       "cannot hold one",
       true, built, old_package_only},
      // OUT/zarn-driver-foo_1.0_a/ exists: the package would go into it.
      {"architecture with a '/'",
       [&] {
         ::setenv("FAKE_DPKG_OUTPUT", "a/b\\n", 1);
         ::mkdir((dir_ / "out/zarn-driver-foo_1.0_a").c_str(), 0755);
       },
       "the architecture from dpkg --print-architecture holds a '/'; the package's file name "
       "cannot hold one",
       true,
       built,
       {"0644 " + deb_name, "0755 zarn-driver-foo_1.0_a/"}},
      {"OUT names a file",
       [&] {
         std::filesystem::remove_all(dir_ / "out");
         spit(dir_ / "out", "");
       },
       "File exists (os error 17)",
       true,
       built,
       {}},
      {"dpkg-deb missing",
       [&] {
         ::setenv("PATH", testing::fake_path(dir_ / "bin2", {"cargo", "dpkg"}, true).c_str(), 1);
       },
       "dpkg-deb: No such file or directory (os error 2)", true, built, old_package_only},
      {"dpkg-deb writes half a package and fails",
       [&] { ::setenv("FAKE_DPKG_DEB_STATUS", "2", 1); }, "dpkg-deb failed", true, built,
       old_package_only},
      {"dpkg-deb killed", [&] { ::setenv("FAKE_DPKG_DEB_SIGNAL", "TERM", 1); }, "dpkg-deb failed",
       true, built, old_package_only},
      {"the package's name is a folder",
       [&] {
         ::unlink((dir_ / ("out/" + deb_name)).c_str());
         ::mkdir((dir_ / ("out/" + deb_name)).c_str(), 0755);
       },
       "Is a directory (os error 21)",
       true,
       built,
       {"0755 " + deb_name + "/"}},
  };
  const testing::ScopedUmask usual(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the fixture's state, with an earlier package in OUT.
    SetUp();
    std::filesystem::remove_all(tmp_);
    ::mkdir(tmp_.c_str(), 0755);
    std::filesystem::remove_all(dir_ / "out");
    ::mkdir((dir_ / "out").c_str(), 0755);
    spit(dir_ / ("out/" + deb_name), "the earlier package");
    ::unlink((dir_ / "cargo-args").c_str());
    ScopedEnv path("PATH", std::getenv("PATH"));
    ScopedEnv tmpdir("TMPDIR", tmp_);
    ScopedEnv maintainer("ZARN_DRIVER_MAINTAINER", std::nullopt);
    ScopedEnv status("FAKE_DPKG_DEB_STATUS", "0");
    ScopedEnv signal("FAKE_DPKG_DEB_SIGNAL", std::nullopt);
    ScopedEnv architecture("FAKE_DPKG_OUTPUT", "  arm64\\n");
    c.setup();
    const auto [result, stdout_text] = package(dir_ / "out");
    EXPECT_EQ(c.message, result);
    EXPECT_EQ(c.cargo_ran, exists(dir_ / "cargo-args"));
    EXPECT_EQ(c.stdout_text, stdout_text);
    EXPECT_EQ(std::vector<std::string>{}, tree_listing(tmp_));
    EXPECT_EQ(c.out, tree_listing(dir_ / "out"));
    if (c.out == old_package_only) {
      EXPECT_EQ("the earlier package", slurp(dir_ / ("out/" + deb_name)));
    }
  }
}

// Nothing is removed before staging any more, and the tree's name cannot be guessed: whatever
// stands at the names others could foresee is neither used nor touched.
TEST_F(PackageTest, LeavesWhatOthersPutInTheTemporaryDirectoryAlone) {
  const std::string predictable = tmp_ + "/zarn-driver-foo-" + std::to_string(::getpid());
  ::mkdir((dir_ / "elsewhere").c_str(), 0755);
  ASSERT_EQ(0, ::symlink((dir_ / "elsewhere").c_str(), predictable.c_str()));
  ::mkdir((predictable + "-planted").c_str(), 0755);
  spit(predictable + "-planted/file", "x", 0644);
  EXPECT_EQ("ok", package(dir_ / "out").first);
  EXPECT_EQ(std::vector<std::string>{}, tree_listing(dir_ / "elsewhere"));
  const std::string pid = std::to_string(::getpid());
  const std::vector<std::string> planted = {"0644 zarn-driver-foo-" + pid + "-planted/file",
                                            "0755 zarn-driver-foo-" + pid + "-planted/",
                                            "0777 zarn-driver-foo-" + pid};
  EXPECT_EQ(planted, tree_listing(tmp_));
  EXPECT_TRUE(exists(dir_ / "kept/DEBIAN/control"));
}

// Another user who may write OUT replaces the hidden file by a link while dpkg-deb runs: the
// package goes into the file the tool made, never through the link, and what the name then
// holds is that user's affair.
TEST_F(PackageTest, NeverWritesThroughALinkPlantedInOut) {
  const std::string out = dir_ / "out";
  ::mkdir(out.c_str(), 0777);
  spit(dir_ / "victim", "precious", 0600);
  ScopedEnv link_in("FAKE_DPKG_DEB_LINK_IN", out);
  ScopedEnv link_to("FAKE_DPKG_DEB_LINK_TO", dir_ / "victim");
  const auto [result, stdout_text] = package(out);
  EXPECT_EQ("ok", result);
  EXPECT_EQ("precious", slurp(dir_ / "victim"));
  EXPECT_EQ(0600u, testing::mode_of(dir_ / "victim"));
  struct stat st;
  ASSERT_EQ(0, ::lstat((out + "/zarn-driver-foo_1.0_arm64.deb").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(std::vector<std::string>{"0777 zarn-driver-foo_1.0_arm64.deb"}, tree_listing(out));
}

// Another user who may write TMPDIR moves the staging directory aside and plants a tree of
// their own at its name: dpkg-deb still packs the tool's tree, and the tool empties only its own
// directory.
TEST_F(PackageTest, PacksItsOwnTreeWhenTheStagingDirectoryIsSwapped) {
  ScopedEnv swap("FAKE_DPKG_DEB_SWAP_IN", tmp_);
  const auto [result, stdout_text] = package(dir_ / "out");
  EXPECT_EQ("ok", result);
  EXPECT_EQ(RELOAD_SCRIPT, slurp(dir_ / "kept/DEBIAN/postinst"));
  EXPECT_EQ(control_text(driver("1.0", ""), "arm64", DEFAULT_MAINTAINER),
            slurp(dir_ / "kept/DEBIAN/control"));
  EXPECT_EQ("the driver's executable", slurp(dir_ / "kept/usr/lib/zarn/drivers/foo/foo"));
  const std::string recorded = slurp(dir_ / "dpkg-deb-staging");
  const std::string staging = recorded.substr(0, recorded.find('\n'));
  ASSERT_FALSE(staging.empty());
  const std::string planted = staging.substr(staging.rfind('/') + 1);
  EXPECT_EQ((std::vector<std::string>{
                "0644 " + planted + "/root/DEBIAN/postinst",
                "0700 " + planted + ".aside/",
                "0755 " + planted + "/",
                "0755 " + planted + "/root/",
                "0755 " + planted + "/root/DEBIAN/",
            }),
            tree_listing(tmp_));
}

}  // namespace
}  // namespace zarn::project
