/*
 * Tests cmd_install against a fake apt-get first on PATH that records its arguments in the file
 * named by FAKE_APT_GET_ARGS and can be told to exit with a status or a signal. One test checks
 * the path apt-get receives for relative, dotted and linked names; the other checks that each
 * failure gives its one message and whether apt-get ran.
 */
#include "tool/project/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "tests/support/fakes_on_path.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"

namespace zarn::project {
namespace {

using testing::CapturedStdout;
using testing::real_path;
using testing::ScopedEnv;
using testing::slurp;
using testing::spit;
using testing::TempDir;

TEST(Install, HandsTheCanonicalPathToAptGet) {
  TempDir dir;
  // The temporary folder is resolved too, since a canonical path resolves every link above it as
  // well.
  const std::string root = real_path(dir.path());
  ::mkdir((dir / "sub").c_str(), 0755);
  spit(dir / "sub/foo.deb", "not really a package");
  ::symlink("sub/foo.deb", (dir / "link.deb").c_str());
  testing::ScopedCwd cwd(dir / "sub");
  ScopedEnv path("PATH", testing::fake_path(dir / "bin", {"apt-get"}));
  ScopedEnv args("FAKE_APT_GET_ARGS", dir / "args");
  struct Case {
    std::string deb, canonical;
  };
  const Case cases[] = {
      {"foo.deb", root + "/sub/foo.deb"},
      {"./../sub/./foo.deb", root + "/sub/foo.deb"},
      {dir / "link.deb", root + "/sub/foo.deb"},
      {"..", root},  // not looked at: apt-get decides what it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deb);
    CapturedStdout out(dir / "stdout");
    const Status done = cmd_install(c.deb);
    EXPECT_TRUE(done) << done.error();
    EXPECT_EQ("", out.text());
    // The recorded arguments start after "apt-get" itself, one per line.
    EXPECT_EQ("install\n-y\n--reinstall\n" + c.canonical + "\n", slurp(dir / "args"));
  }
}

TEST(Install, FailsWithOneMessage) {
  TempDir dir;
  spit(dir / "foo.deb", "");
  spit(dir / "file", "");
  testing::ScopedCwd cwd(dir.path());
  const std::string fakes = testing::fake_path(dir / "bin", {"apt-get"});
  struct Case {
    std::string deb;
    std::string path;
    std::optional<std::string> status, signal;
    std::string message;
    bool apt_get_ran;
  };
  // A path that does not resolve stops before apt-get, its bytes shown with U+FFFD for what is not
  // UTF-8; a PATH without apt-get gives the process error with no path in front; status 100 and a
  // kill share one message.
  const Case cases[] = {
      {"missing.deb", fakes, {}, {}, "missing.deb: No such file or directory (os error 2)", false},
      {"\xff/x.deb", fakes, {}, {}, "\uFFFD/x.deb: No such file or directory (os error 2)", false},
      {"file/foo.deb", fakes, {}, {}, "file/foo.deb: Not a directory (os error 20)", false},
      {"foo.deb", dir / "nothing", {}, {}, "No such file or directory (os error 2)", false},
      {"foo.deb", fakes, "100", {}, "apt-get install failed (are you root?)", true},
      {"foo.deb", fakes, {}, "KILL", "apt-get install failed (are you root?)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ::unlink((dir / "args").c_str());
    ScopedEnv path("PATH", c.path);
    ScopedEnv args("FAKE_APT_GET_ARGS", dir / "args");
    ScopedEnv status("FAKE_APT_GET_STATUS", c.status);
    ScopedEnv signal("FAKE_APT_GET_SIGNAL", c.signal);
    const Status done = cmd_install(c.deb);
    EXPECT_EQ(c.message, done ? "ok" : done.error());
    EXPECT_EQ(c.apt_get_ran, ::access((dir / "args").c_str(), F_OK) == 0);
  }
}

}  // namespace
}  // namespace zarn::project
