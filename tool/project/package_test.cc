#include "tool/project/package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fakes_on_path.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tool/project/templates/package_texts.h"

namespace zarn::project {
namespace {

using testing::CapturedStdout;
using testing::ScopedEnv;
using testing::slurp;
using testing::spit;
using testing::TempDir;

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Every entry below `root` as "mode path", sorted; modes in octal, directories ending in "/".
std::vector<std::string> listing(const std::string& root) {
  std::vector<std::string> lines;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st;
    ::lstat(it->path().c_str(), &st);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", st.st_mode & 07777);
    lines.push_back(std::string(mode) + " " + it->path().lexically_relative(root).string() +
                    (S_ISDIR(st.st_mode) ? "/" : ""));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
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

TEST(Package, RefusesControlFieldsWithLineEnds) {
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Status checked = check_one_line_fields(c.driver, c.maintainer);
    EXPECT_EQ(c.message, checked ? "" : checked.error());
  }
}

TEST(Package, ReadsTheMaintainerAndStagingDirFromTheEnvironment) {
  const std::string pid = std::to_string(::getpid());
  struct Case {
    std::optional<std::string> maintainer, tmpdir;
    std::string expected_maintainer, expected_staging;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, default_maintainer(), "/tmp/zarn-driver-foo-" + pid},
      {"", "", "", "zarn-driver-foo-" + pid},
      {"Ann \u00e9 <a@b>", "/var/tmp", "Ann \u00e9 <a@b>", "/var/tmp/zarn-driver-foo-" + pid},
      {"Ann \xff <a@b>", "/var/tmp/", default_maintainer(), "/var/tmp/zarn-driver-foo-" + pid},
  };
  for (const Case& c : cases) {
    ScopedEnv maintainer("ZARN_DRIVER_MAINTAINER", c.maintainer);
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    EXPECT_EQ(c.expected_maintainer, package_maintainer());
    EXPECT_EQ(c.expected_staging, staging_dir("zarn-driver-foo"));
  }
  const std::string fallback = default_maintainer();
  EXPECT_EQ(0u, fallback.rfind("Zarn driver developer <", 0));
  EXPECT_EQ('>', fallback.back());
  EXPECT_NE(std::string::npos, fallback.find('@'));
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

  std::string staging() const { return tmp_ + "/zarn-driver-foo-" + std::to_string(::getpid()); }

  TempDir dir_;
  std::string tmp_ = dir_ / "tmp";
  ScopedEnv path_{"PATH", testing::fake_path(dir_ / "bin", {"cargo", "dpkg", "dpkg-deb"})};
  ScopedEnv tmpdir_{"TMPDIR", tmp_};
  ScopedEnv stream_{"FAKE_CARGO_STREAM", dir_ / "stream"};
  ScopedEnv dpkg_output_{"FAKE_DPKG_OUTPUT", "  arm64\\n"};
  ScopedEnv keep_{"FAKE_DPKG_DEB_KEEP", dir_ / "kept"};
  ScopedEnv deb_args_{"FAKE_DPKG_DEB_ARGS", dir_ / "dpkg-deb-args"};
  ScopedEnv deb_status_{"FAKE_DPKG_DEB_STATUS", "0"};
  ScopedEnv maintainer_{"ZARN_DRIVER_MAINTAINER", std::nullopt};
};

TEST_F(PackageTest, StagesTheTreeWithExactModesUnderAnyUmask) {
  struct Case {
    mode_t umask;
    std::vector<std::string> tree;
  };
  const Case cases[] = {
      {022,
       {"0644 DEBIAN/control", "0755 DEBIAN/", "0755 DEBIAN/postinst", "0755 DEBIAN/postrm",
        "0755 usr/", "0755 usr/lib/", "0755 usr/lib/zarn/", "0755 usr/lib/zarn/drivers/",
        "0755 usr/lib/zarn/drivers/foo/", "0750 usr/lib/zarn/drivers/foo/foo",
        "0640 usr/lib/zarn/drivers/foo/zarn-driver.toml"}},
      // The control directory keeps 0755 and the scripts and copies their bits; the rest follows
      // the umask.
      {077,
       {"0600 DEBIAN/control", "0700 usr/", "0700 usr/lib/", "0700 usr/lib/zarn/",
        "0700 usr/lib/zarn/drivers/", "0700 usr/lib/zarn/drivers/foo/",
        "0750 "
        "usr/lib/zarn/drivers/foo/foo",
        "0640 usr/lib/zarn/drivers/foo/zarn-driver.toml", "0755 DEBIAN/", "0755 DEBIAN/postinst",
        "0755 DEBIAN/postrm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.umask);
    testing::TempDir out;
    const mode_t old = ::umask(c.umask);
    const auto [result, stdout_text] = package(out.path());
    ::umask(old);
    const std::string deb = out.path() + "/zarn-driver-foo_1.0_arm64.deb";
    EXPECT_EQ("ok", result);
    EXPECT_EQ("built " + dir_.path() + "/exe\npackaged " + deb + "\n", stdout_text);
    EXPECT_EQ("--root-owner-group\n--build\n" + staging() + "\n" + deb + "\n",
              slurp(dir_ / "dpkg-deb-args"));
    std::vector<std::string> tree = c.tree;
    std::sort(tree.begin(), tree.end());
    EXPECT_EQ(tree, listing(dir_ / "kept"));
    EXPECT_EQ(control_text(driver("1.0", ""), "arm64", default_maintainer()),
              slurp(dir_ / "kept/DEBIAN/control"));
    EXPECT_EQ(RELOAD_SCRIPT, slurp(dir_ / "kept/DEBIAN/postinst"));
    EXPECT_EQ(RELOAD_SCRIPT, slurp(dir_ / "kept/DEBIAN/postrm"));
    EXPECT_EQ("the driver's executable", slurp(dir_ / "kept/usr/lib/zarn/drivers/foo/foo"));
    EXPECT_EQ(slurp(dir_ / "project/zarn-driver.toml"),
              slurp(dir_ / "kept/usr/lib/zarn/drivers/foo/zarn-driver.toml"));
    EXPECT_FALSE(exists(staging()));
    std::filesystem::remove_all(dir_ / "kept");
  }
}

TEST_F(PackageTest, NamesTheFilesFromTheManifest) {
  struct Case {
    std::string version, extra;
    std::string out;  // relative to the test folder
    std::string executable_in_tree, deb;
  };
  const Case cases[] = {
      {"1.0", "exec = \"foo-bin\"\n", "dist/debs", "foo-bin",
       "dist/debs/zarn-driver-foo_1.0_arm64.deb"},
      {"1:2.0", "", "dist/", "foo", "dist/zarn-driver-foo_1:2.0_arm64.deb"},
      {"beta3", "", "x/../dist", "foo", "x/../dist/zarn-driver-foo_0~beta3_arm64.deb"},
  };
  ::mkdir((dir_ / "x").c_str(), 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deb);
    write_manifest(c.extra, c.version);
    const auto [result, stdout_text] = package(dir_ / c.out);
    EXPECT_EQ("ok", result);
    EXPECT_EQ("built " + dir_.path() + "/exe\npackaged " + dir_.path() + "/" + c.deb + "\n",
              stdout_text);
    EXPECT_EQ("--root-owner-group\n--build\n" + staging() + "\n" + dir_.path() + "/" + c.deb + "\n",
              slurp(dir_ / "dpkg-deb-args"));
    EXPECT_TRUE(exists(dir_ / ("kept/usr/lib/zarn/drivers/foo/" + c.executable_in_tree)));
    EXPECT_TRUE(exists(dir_ / "kept/usr/lib/zarn/drivers/foo/zarn-driver.toml"));
    std::filesystem::remove_all(dir_ / "kept");
  }
}

TEST_F(PackageTest, StagesWhereTmpdirSays) {
  const std::string pid = std::to_string(::getpid());
  struct Case {
    std::optional<std::string> tmpdir;
    std::string staging;
  };
  const Case cases[] = {
      {std::nullopt, "/tmp/zarn-driver-foo-" + pid},
      {"", "zarn-driver-foo-" + pid},  // under the current directory
      {dir_ / "new/tmp", dir_ / ("new/tmp/zarn-driver-foo-" + pid)},
  };
  ::mkdir((dir_ / "cwd").c_str(), 0755);
  testing::ScopedCwd cwd(dir_ / "cwd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.staging);
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    const auto [result, stdout_text] = package(dir_ / "out");
    EXPECT_EQ("ok", result);
    EXPECT_EQ("--root-owner-group\n--build\n" + c.staging + "\n" + dir_.path() +
                  "/out/zarn-driver-foo_1.0_arm64.deb\n",
              slurp(dir_ / "dpkg-deb-args"));
    EXPECT_TRUE(exists(dir_ / "kept/DEBIAN/control"));
    EXPECT_FALSE(exists(c.staging));
    std::filesystem::remove_all(dir_ / "kept");
  }
  EXPECT_EQ(std::vector<std::string>{}, listing(dir_ / "cwd"));
}

TEST_F(PackageTest, FailsWithOneMessageAndLeavesTheTreeAsItSays) {
  enum Staging { Never, Left, Removed };
  struct Case {
    std::string name;
    std::function<void()> setup;
    std::string message;
    Staging staging;
  };
  const auto stream_names = [this](const std::string& executable) {
    spit(dir_ / "stream", R"({"reason":"compiler-artifact","target":{"name":"foo"},)"
                          R"("executable":")" +
                              executable + "\"}\n");
  };
  const Case cases[] = {
      {"no manifest", [&] { ::unlink((dir_ / "project/zarn-driver.toml").c_str()); },
       dir_.path() + "/project/zarn-driver.toml: No such file or directory (os error 2)", Never},
      {"version with a line feed", [&] { write_manifest("", "1.0\\nEssential: yes"); },
       "driver.version holds a line end; a package field must be one line", Never},
      {"description with a carriage return", [&] { write_manifest("description = \"a\\rb\"\n"); },
       "driver.description holds a line end; a package field must be one line", Never},
      {"maintainer with a line feed",
       [&] { ::setenv("ZARN_DRIVER_MAINTAINER", "Ann <a@b>\nPre-Depends: x", 1); },
       "ZARN_DRIVER_MAINTAINER holds a line end; a package field must be one line", Never},
      {"TMPDIR names a file",
       [&] {
         spit(dir_ / "file", "");
         ::setenv("TMPDIR", (dir_ / "file").c_str(), 1);
       },
       "File exists (os error 17)", Never},
      {"executable missing", [&] { stream_names(dir_ / "missing"); },
       "No such file or directory (os error 2)", Left},
      {"executable is a folder", [&] { stream_names(dir_.path()); }, "Is a directory (os error 21)",
       Left},
      {"OUT names a file", [&] { spit(dir_ / "out", ""); }, "File exists (os error 17)", Left},
      {"dpkg-deb missing",
       [&] {
         ::setenv("PATH", testing::fake_path(dir_ / "bin2", {"cargo", "dpkg"}, true).c_str(), 1);
       },
       "dpkg-deb: No such file or directory (os error 2)", Left},
      {"dpkg-deb fails", [&] { ::setenv("FAKE_DPKG_DEB_STATUS", "2", 1); }, "dpkg-deb failed",
       Removed},
      {"dpkg-deb killed", [&] { ::setenv("FAKE_DPKG_DEB_SIGNAL", "TERM", 1); }, "dpkg-deb failed",
       Removed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the fixture's state.
    SetUp();
    std::filesystem::remove_all(tmp_);
    ::mkdir(tmp_.c_str(), 0755);
    std::filesystem::remove_all(dir_ / "out");
    std::filesystem::remove_all(dir_ / "kept");
    ScopedEnv path("PATH", std::getenv("PATH"));
    ScopedEnv tmpdir("TMPDIR", tmp_);
    ScopedEnv maintainer("ZARN_DRIVER_MAINTAINER", std::nullopt);
    ScopedEnv status("FAKE_DPKG_DEB_STATUS", "0");
    ScopedEnv signal("FAKE_DPKG_DEB_SIGNAL", std::nullopt);
    ScopedEnv dpkg_args("FAKE_DPKG_ARGS", dir_ / "dpkg-args");
    ::unlink((dir_ / "dpkg-args").c_str());
    c.setup();
    const auto [result, stdout_text] = package(dir_ / "out");
    EXPECT_EQ(c.message, result);
    switch (c.staging) {
      case Never:
        EXPECT_EQ(std::vector<std::string>{}, listing(tmp_));
        // Only a TMPDIR that cannot hold the tree is found out after dpkg has run.
        if (c.message != "File exists (os error 17)") {
          EXPECT_FALSE(exists(dir_ / "dpkg-args"));
        }
        EXPECT_FALSE(exists(dir_ / "out/"));
        break;
      case Left:
        EXPECT_EQ("--print-architecture\n", slurp(dir_ / "dpkg-args"));
        EXPECT_TRUE(exists(staging() + "/usr/lib/zarn/drivers/foo/"));
        EXPECT_TRUE(exists(staging() + "/DEBIAN/"));
        break;
      case Removed:
        EXPECT_FALSE(exists(staging()));
        EXPECT_TRUE(exists(dir_ / "out/"));
        break;
    }
    EXPECT_EQ(std::string::npos, stdout_text.find("packaged"));
  }
}

// The staging directory has a name anyone can guess. Whatever stands there and survives the
// removal must make the command fail, and nothing may be staged into it or through it.
TEST_F(PackageTest, NeverStagesIntoWhatSomeoneElsePutThere) {
  // A link at the name is removed, not followed: its target stays empty.
  ::mkdir((dir_ / "elsewhere").c_str(), 0755);
  ASSERT_EQ(0, ::symlink((dir_ / "elsewhere").c_str(), staging().c_str()));
  EXPECT_EQ("ok", package(dir_ / "out").first);
  EXPECT_EQ(std::vector<std::string>{}, listing(dir_ / "elsewhere"));
  EXPECT_FALSE(exists(staging()));

  // A directory that cannot be removed is left as it is, and the command ends.
  std::filesystem::remove_all(dir_ / "kept");
  ::mkdir(staging().c_str(), 0755);
  spit(staging() + "/planted", "x");
  if (std::system(("chattr +i '" + staging() + "/planted' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "chattr +i is not possible here; the undeletable directory is not tried";
  }
  const auto [result, stdout_text] = package(dir_ / "out");
  std::system(("chattr -i '" + staging() + "/planted'").c_str());
  EXPECT_EQ("File exists (os error 17)", result);
  EXPECT_EQ(std::vector<std::string>{"0644 planted"}, listing(staging()));
  EXPECT_FALSE(exists(dir_ / "kept"));
}

}  // namespace
}  // namespace zarn::project
