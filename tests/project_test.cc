// Whole-tool tests of build, package and install: a real Rust project built by the real cargo
// and packaged by the real dpkg-deb, package interrupted by a signal, and each command's failures
// as the user sees them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fakes_on_path.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/scoped.h"
#include "tests/support/tool_runner.h"

namespace zarn::testing {
namespace {

constexpr std::string_view kReloadScript =
    "#!/bin/sh\nset -e\n# Tell zarn-driverd the installed drivers changed.\n"
    "busctl --system call vuz.ezuruv.Ozedezu /org/zarnos/Drivers vuz.ezuruv.Ozedezu Reload "
    ">/dev/null 2>&1 || true\n";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Runs the tool (or `program`) with these arguments, environment changes and working directory.
ToolRun run(std::vector<std::string> args,
            const std::map<std::string, std::optional<std::string>>& env, std::string cwd,
            std::string program = "") {
  ToolOptions options;
  options.args = std::move(args);
  options.env = env;
  options.cwd = std::move(cwd);
  options.program = std::move(program);
  return run_tool(options);
}

// A program's standard output, run through the shell with the given PATH; the test fails when
// the program does.
std::string output_of(const std::string& command, const std::string& path) {
  const ToolRun shell = run({"-c", command}, {{"PATH", path}}, "", "/bin/sh");
  EXPECT_EQ(0, shell.status) << command << "\n" << shell.err;
  return shell.out;
}

// The search path with cargo on it: the tool's own, and rustup's folder when cargo is not there.
std::string path_with_cargo() {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  if (const char* home = std::getenv("HOME")) path += std::string(":") + home + "/.cargo/bin";
  return path;
}

TEST(PackageEndToEnd, BuildsWithCargoAndPackagesWithDpkgDeb) {
  TempDir t;
  const std::string path = path_with_cargo();
  ASSERT_NE("", output_of("command -v cargo", path)) << "cargo is needed: scripts/deps installs it";
  const std::string arch = lines_of(output_of("dpkg --print-architecture", path)).at(0);

  ::mkdir((t / "drv").c_str(), 0755);
  ::mkdir((t / "drv/src").c_str(), 0755);
  ::mkdir((t / "tmp").c_str(), 0755);
  spit(t / "drv/Cargo.toml",
       "[package]\nname = \"e2e-driver\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n"
       "[[bin]]\nname = \"e2e\"\npath = \"src/main.rs\"\n\n[workspace]\n");
  spit(t / "drv/src/main.rs", "fn main() {\n    println!(\"driver\");\n}\n");
  const std::string manifest =
      "schema = 1\n\n[driver]\nname = \"e2e\"\nversion = \"0.3\"\nclass = \"sensor\"\n"
      "description = \"End to end driver\"\n\n[[match]]\nvirtual = true\n";
  spit(t / "drv/zarn-driver.toml", manifest, 0640);

  const std::map<std::string, std::optional<std::string>> env = {
      {"PATH", path},
      {"CARGO_NET_OFFLINE", "true"},
      {"CARGO_TARGET_DIR", t / "target"},
      {"TMPDIR", t / "tmp"},
      {"ZARN_DRIVER_MAINTAINER", "Test Person <test@zarn.localdomain>"}};
  ToolRun packaged = run({"package", "drv", "-o", "out/debs"}, env, t.path());
  ASSERT_EQ(0, packaged.status) << packaged.err;
  const std::string executable = t / "target/release/e2e";
  const std::string deb = "out/debs/zarn-driver-e2e_0.3_" + arch + ".deb";
  const std::vector<std::string> out = lines_of(packaged.out);
  ASSERT_EQ(3u, out.size()) << packaged.out;  // ours, dpkg-deb's, ours
  EXPECT_EQ("built " + executable, out[0]);
  EXPECT_EQ("packaged " + deb, out[2]);
  EXPECT_EQ(std::vector<std::string>{}, lines_of(output_of("ls -A " + t / "tmp", path)));
  EXPECT_EQ(std::vector<std::string>{"zarn-driver-e2e_0.3_" + arch + ".deb"},
            lines_of(output_of("ls -A " + t / "out/debs", path)));

  const std::string control =
      "Package: zarn-driver-e2e\nVersion: 0.3\nArchitecture: " + arch +
      "\nMaintainer: Test Person <test@zarn.localdomain>\nDepends: zarn-services\n"
      "Section: kernel\nPriority: optional\nDescription: End to end driver\n"
      " Zarn Driver SDK driver (Sensor class), run by zarn-driverd for matching devices.\n";
  const std::string in_t = "cd '" + t.path() + "' && ";
  EXPECT_EQ(control, output_of(in_t + "dpkg-deb -f " + deb, path));

  // The data part: exactly the driver's folder, owned by root, every entry with its standard
  // mode whatever the modes of the sources (the manifest is 0640).
  const std::string data_part =
      "drwxr-xr-x root/root ./\n"
      "drwxr-xr-x root/root ./usr/\n"
      "drwxr-xr-x root/root ./usr/lib/\n"
      "drwxr-xr-x root/root ./usr/lib/zarn/\n"
      "drwxr-xr-x root/root ./usr/lib/zarn/drivers/\n"
      "drwxr-xr-x root/root ./usr/lib/zarn/drivers/e2e/\n"
      "-rwxr-xr-x root/root ./usr/lib/zarn/drivers/e2e/e2e\n"
      "-rw-r--r-- root/root ./usr/lib/zarn/drivers/e2e/zarn-driver.toml\n";
  const auto data_part_of = [&](const std::string& package) {
    return output_of(in_t + "dpkg-deb -c " + package + " | awk '{print $1, $2, $6}' | sort -k3",
                     path);
  };
  EXPECT_EQ(data_part, data_part_of(deb));

  ASSERT_EQ("", output_of(in_t + "dpkg-deb -e " + deb + " control && dpkg-deb -x " + deb + " data",
                          path));
  EXPECT_EQ("control\npostinst\npostrm\n", output_of("ls -A " + t / "control", path));
  EXPECT_EQ(control, slurp(t / "control/control"));
  for (const char* script : {"postinst", "postrm"}) {
    SCOPED_TRACE(script);
    EXPECT_EQ(kReloadScript, slurp(t / "control/" + script));
    EXPECT_EQ(0755u, mode_of(t / "control/" + script));
  }
  EXPECT_EQ(slurp(executable), slurp(t / "data/usr/lib/zarn/drivers/e2e/e2e"));
  EXPECT_EQ(manifest, slurp(t / "data/usr/lib/zarn/drivers/e2e/zarn-driver.toml"));

  // Neither a strict nor a permissive umask changes a mode in the package, and dpkg-deb accepts
  // the tree under both.
  for (const mode_t umask : {077, 000}) {
    const std::string out = "umask-" + std::to_string(umask);
    SCOPED_TRACE(out);
    const ScopedUmask scoped(umask);
    packaged = run({"package", "drv", "-o", out}, env, t.path());
    ASSERT_EQ(0, packaged.status) << packaged.err;
    const std::string built = out + "/zarn-driver-e2e_0.3_" + arch + ".deb";
    EXPECT_EQ("packaged " + built, lines_of(packaged.out).back());
    EXPECT_EQ(data_part, data_part_of(built));
    ASSERT_EQ("", output_of(in_t + "dpkg-deb -e " + built + " " + out + "/control", path));
    EXPECT_EQ(0644u, mode_of(t / (out + "/control/control")));
    EXPECT_EQ(0755u, mode_of(t / (out + "/control/postinst")));
    EXPECT_EQ(0755u, mode_of(t / (out + "/control/postrm")));
    EXPECT_EQ(std::vector<std::string>{}, lines_of(output_of("ls -A " + t / "tmp", path)));
  }
}

// The project foo in `t`, whose fake build (FAKE_CARGO_STREAM=t/stream) reports t/exe.
void write_fake_project(const TempDir& t) {
  spit(t / "zarn-driver.toml",
       "schema = 1\n[driver]\nname = \"foo\"\nversion = \"1.0\"\nclass = \"input\"\n"
       "[[match]]\nvirtual = true\n");
  spit(t / "stream", R"({"reason":"compiler-artifact","target":{"name":"foo"},"executable":")" +
                         t.path() + "/exe\"}\n");
  spit(t / "exe", "x", 0755);
}

// Waits, at most ten seconds, until a fake has written its process ID into `file`; 0 when none
// came.
pid_t wait_for_pid(const std::string& file) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (const std::string text = slurp(file); !text.empty()) return std::stoi(text);
    ::usleep(10 * 1000);
  }
  return 0;
}

// An interrupt while cargo or dpkg-deb runs: the child is ended and waited for, the staging tree
// (with dpkg-deb's temporary files in it) and the half-written hidden package are removed, the
// earlier package stays, and the tool ends by the signal it got, without a message of its own. A
// signal sent to the tool alone also reaches what dpkg-deb started: it runs in a process group of
// its own, which gets the signal, and its helper records which one it got. A child that ignores
// the signal is killed soon after, also when no signal may be queued (no POSIX timer to be had).
TEST(PackageInterrupted, EndsTheChildCleansUpAndEndsByTheSignal) {
  // Helpers orphaned by the fake dpkg-deb come to this process, which reaps them: an ended one
  // then does not linger as a zombie that an init without reaping would leave.
  const ScopedChildSubreaper subreaper;
  ASSERT_TRUE(subreaper.set());
  const ScopedNoCoreFiles no_cores;
  struct Case {
    int signal;
    std::string hang;                // the fake's variable that makes it sleep until it is killed
    bool built;                      // whether the build step was done
    std::string ignored;             // the signals the hanging fake ignores
    bool no_queued_signals = false;  // run under a pending-signal limit of 0
  };
  const Case cases[] = {
      {SIGTERM, "FAKE_CARGO_HANG", false, ""},
      {SIGTERM, "FAKE_DPKG_DEB_HANG", true, ""},
      {SIGINT, "FAKE_CARGO_HANG", false, ""},
      {SIGINT, "FAKE_DPKG_DEB_HANG", true, ""},
      {SIGHUP, "FAKE_CARGO_HANG", false, ""},
      {SIGHUP, "FAKE_DPKG_DEB_HANG", true, ""},
      {SIGQUIT, "FAKE_CARGO_HANG", false, ""},
      {SIGQUIT, "FAKE_DPKG_DEB_HANG", true, ""},
      {SIGTERM, "FAKE_CARGO_HANG", false, "TERM"},
      {SIGINT, "FAKE_CARGO_HANG", false, "INT TERM HUP QUIT"},
      {SIGTERM, "FAKE_DPKG_DEB_HANG", true, "TERM", true},
      {SIGINT, "FAKE_CARGO_HANG", false, "INT", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " " + c.hang + " " + c.ignored +
                 (c.no_queued_signals ? " no queued signals" : ""));
    TempDir t;
    write_fake_project(t);
    ::mkdir((t / "tmp").c_str(), 0755);
    ::mkdir((t / "out").c_str(), 0755);
    const std::string deb = t / "out/zarn-driver-foo_1.0_amd64.deb";
    spit(deb, "the earlier package");
    ToolOptions options;
    options.args = {"package", "-o", "out"};
    if (c.no_queued_signals) {
      options.program = "prlimit";
      options.args.insert(options.args.begin(), {"--sigpending=0", "--", tool_path()});
    }
    options.cwd = t.path();
    options.env = {{"PATH", fake_path(t / "bin", {"cargo", "dpkg", "dpkg-deb"})},
                   {"FAKE_CARGO_STREAM", t / "stream"},
                   {"FAKE_CARGO_IGNORE", c.ignored},
                   {"FAKE_DPKG_OUTPUT", "amd64"},
                   {"FAKE_DPKG_DEB_WRITE", "half a pack"},
                   {"FAKE_DPKG_DEB_STATUS", "0"},
                   {"FAKE_DPKG_DEB_HELPER", t / "helper"},
                   {"FAKE_DPKG_DEB_TEMP", t / "temp"},
                   {"FAKE_DPKG_DEB_IGNORE", c.ignored},
                   {"TMPDIR", t / "tmp"},
                   {c.hang, t / "pid"}};
    const pid_t tool = start_tool(options, t / "stdout", t / "stderr");
    const pid_t child_pid = wait_for_pid(t / "pid");
    ASSERT_NE(0, child_pid) << "the fake never started";
    WatchedProcess child(child_pid);
    // The fake dpkg-deb starts its helper and makes its temporary file before it sleeps.
    const pid_t helper_pid = c.built ? wait_for_pid(t / "helper") : -1;
    ASSERT_NE(0, helper_pid) << "the fake dpkg-deb started no helper";
    std::optional<WatchedProcess> helper;
    if (c.built) {
      helper.emplace(helper_pid);
      // In the staging directory, which is in TMPDIR.
      const std::string temp = slurp(t / "temp");
      const std::string staging = real_path(t / "tmp") + "/zarn-driver-foo-" +
                                  std::to_string(tool) + "-XXXXXX/dpkg-deb.XXXXXX\n";
      EXPECT_EQ(staging.size(), temp.size()) << temp;
      EXPECT_EQ(staging.substr(0, staging.find("XXXXXX")), temp.substr(0, staging.find("XXXXXX")));
    }
    ASSERT_EQ(0, ::kill(tool, c.signal));
    // Only a guard against a hang.
    EXPECT_EQ(std::optional<int>(128 + c.signal), wait_for_exit_within(tool, 60));
    EXPECT_EQ(c.built ? "built " + t.path() + "/exe\n" : "", slurp(t / "stdout"));
    EXPECT_EQ(c.built ? "fake cargo: building\n" : "", slurp(t / "stderr"));
    // The tool waited for its child before it ended (one that it left would be killed here).
    EXPECT_TRUE(child.ended_within(0));
    // Its parent may reap it first when it ends first; else it comes here.
    if (helper) {
      EXPECT_TRUE(helper->ended_within(10));
      EXPECT_EQ(std::string(sigabbrev_np(c.signal)) + "\n", slurp(t / "helper.signal"));
    }
    EXPECT_EQ(std::vector<std::string>{},
              lines_of(output_of("ls -A " + t / "tmp", "/usr/bin:/bin")));
    EXPECT_EQ(std::vector<std::string>{"zarn-driver-foo_1.0_amd64.deb"},
              lines_of(output_of("ls -A " + t / "out", "/usr/bin:/bin")));
    EXPECT_EQ("the earlier package", slurp(deb));
  }
}

// A manifest that is a FIFO which nobody writes blocks its reading for ever: a caught signal
// still ends the tool, by that signal, before anything is made.
TEST(PackageInterrupted, EndsWhileReadingTheManifestBlocks) {
  const ScopedNoCoreFiles no_cores;
  for (const int signal : {SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir t;
    ASSERT_EQ(0, ::mkfifo((t / "zarn-driver.toml").c_str(), 0644));
    ToolOptions options;
    options.args = {"package", "-o", "out"};
    options.cwd = t.path();
    options.env = {{"PATH", fake_path(t / "bin", {"cargo", "dpkg", "dpkg-deb"})},
                   {"TMPDIR", t / "tmp"}};
    const pid_t tool = start_tool(options, t / "stdout", t / "stderr");
    // Sent once the tool catches it, so that it must be the tool that ends the blocked read;
    // whether the read has begun by then or not.
    EXPECT_TRUE(catches_within(tool, signal, 10));
    ASSERT_EQ(0, ::kill(tool, signal));
    // Only a guard against a hang.
    EXPECT_EQ(std::optional<int>(128 + signal), wait_for_exit_within(tool, 60));
    EXPECT_EQ("", slurp(t / "stdout"));
    EXPECT_EQ("", slurp(t / "stderr"));
    EXPECT_EQ((std::vector<std::string>{"bin", "stderr", "stdout", "zarn-driver.toml"}),
              lines_of(output_of("ls -A " + t.path(), "/usr/bin:/bin")));
  }
}

// A child whose output outgrows the memory the tool may use: the tool stops reading, kills the
// child and waits for it, and says so at once, instead of waiting for a child that waits for it.
TEST(ProjectCommands, EndWithAMessageWhenAChildsOutputExhaustsMemory) {
  if (ZARN_SANITIZED) GTEST_SKIP() << "the sanitizers need more address space than the limit";
  struct Case {
    std::string command;
    std::string stream;  // the fake's variable that makes it write /dev/zero
    std::string pid;     // the fake's variable that makes it write its process ID
    std::string out;
  };
  TempDir t;
  write_fake_project(t);
  const Case cases[] = {
      {"build", "FAKE_CARGO_STREAM", "FAKE_CARGO_PID", ""},
      // dpkg's answer is read after the build.
      {"package", "FAKE_DPKG_STREAM", "FAKE_DPKG_PID", "built " + t.path() + "/exe\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ::unlink((t / "pid").c_str());
    ToolOptions options;
    options.program = "/bin/sh";
    // 100 MB: ten times what the tool needs to run, and soon filled from /dev/zero.
    options.args = {"-c", R"(ulimit -v 100000 && exec "$0" "$1")", tool_path(), c.command};
    options.cwd = t.path();
    options.env = {{"PATH", fake_path(t / "bin", {"cargo", "dpkg", "dpkg-deb"})},
                   {"FAKE_CARGO_STREAM", t / "stream"},
                   {"TMPDIR", t / "tmp"},
                   {c.pid, t / "pid"}};
    options.env[c.stream] = "/dev/zero";
    const pid_t tool = start_tool(options, t / "stdout", t / "stderr");
    // Only a guard against a hang: the tool takes seconds.
    EXPECT_EQ(std::optional<int>(1), wait_for_exit_within(tool, 120));
    EXPECT_EQ(c.out, slurp(t / "stdout"));
    EXPECT_EQ((c.command == "build" ? "" : "fake cargo: building\n") +
                  std::string("zarn-driver: out of memory\n"),
              slurp(t / "stderr"));
    // The fake wrote its process ID and start time when it began: whatever has that ID now is
    // it only if it started then.
    std::istringstream written(slurp(t / "pid"));
    pid_t child = 0;
    unsigned long long started = 0;
    ASSERT_TRUE(written >> child >> started) << "the fake never started";
    EXPECT_TRUE(WatchedProcess(child, started).ended());
  }
}

// A parent that ignores SIGCHLD passes that on through exec, and the kernel would then reap every
// child before the tool could wait for it: the tool sets SIGCHLD back to its default first.
TEST(ProjectCommands, RunTheirChildrenWhenStartedWithSigchldIgnored) {
  TempDir t;
  write_fake_project(t);
  spit(t / "foo.deb", "");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"build"}, "built " + t.path() + "/exe\n"},
      {{"package", "-o", "out"},
       "built " + t.path() + "/exe\npackaged out/zarn-driver-foo_1.0_amd64.deb\n"},
      {{"install", "foo.deb"}, ""},
      {{"logs", "foo"}, "-- fake journal --\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> args = {"--ignore-signal=CHLD", tool_path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun result =
        run(args,
            {{"PATH", fake_path(t / "bin", {"cargo", "dpkg", "dpkg-deb", "apt-get", "journalctl"})},
             {"FAKE_CARGO_STREAM", t / "stream"},
             {"FAKE_DPKG_OUTPUT", "amd64"},
             {"FAKE_DPKG_DEB_STATUS", "0"},
             {"TMPDIR", t / "tmp"}},
            t.path(), "env");
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ(c.out, result.out);
  }
}

// Each command's failures through the binary: "zarn-driver: {}" on standard error, status 1.
TEST(ProjectCommands, ReportEachFailureOnStandardError) {
  TempDir t;
  const std::string fakes = fake_path(t / "bin", {"cargo", "dpkg", "dpkg-deb", "apt-get"});
  write_fake_project(t);
  ::mkdir((t / "bad-exec").c_str(), 0755);
  spit(t / "bad-exec/zarn-driver.toml",
       "schema = 1\n[driver]\nname = \"foo\"\nversion = \"1.0\"\nclass = \"input\"\n"
       "exec = \"../evil\"\n[[match]]\nvirtual = true\n");
  spit(t / "foo.deb", "");
  ::mkdir((t / "empty").c_str(), 0755);
  struct Case {
    std::vector<std::string> args;
    std::string cwd;
    std::map<std::string, std::optional<std::string>> env;
    std::string out, err;
  };
  const Case cases[] = {
      {{"build"},
       t / "empty",
       {},
       "",
       "zarn-driver: ./zarn-driver.toml: No such file or directory (os error 2)\n"},
      {{"build"},
       t.path(),
       {{"FAKE_CARGO_STATUS", "101"}},
       "",
       "fake cargo: building\nzarn-driver: build failed\n"},
      {{"build"},
       t.path(),
       {{"PATH", t / "empty"}},
       "",
       "zarn-driver: cargo: No such file or directory (os error 2)\n"},
      {{"build", t.path()},
       t / "empty",
       {},
       "built " + t.path() + "/exe\n",
       "fake cargo: building\n"},
      {{"package", "-o", "out"},
       t.path(),
       {{"FAKE_DPKG_DEB_STATUS", "2"}},
       "built " + t.path() + "/exe\n",
       "fake cargo: building\nfake dpkg-deb: refusing the tree\nzarn-driver: dpkg-deb failed\n"},
      // The refusals of package come before cargo is started.
      {{"package"},
       t.path(),
       {{"ZARN_DRIVER_MAINTAINER", "A\nB"}},
       "",
       "zarn-driver: ZARN_DRIVER_MAINTAINER holds a line end; a package field must be one line\n"},
      {{"package", "bad-exec"},
       t.path(),
       {},
       "",
       "zarn-driver: driver.exec \"../evil\": use a file name without '/' that is not \".\", "
       "\"..\" or \"zarn-driver.toml\"\n"},
      {{"install", "missing.deb"},
       t.path(),
       {},
       "",
       "zarn-driver: missing.deb: No such file or directory (os error 2)\n"},
      {{"install", "foo.deb"},
       t.path(),
       {{"FAKE_APT_GET_STATUS", "100"}},
       "",
       "zarn-driver: apt-get install failed (are you root?)\n"},
      {{"install", "foo.deb"},
       t.path(),
       {{"PATH", t / "empty"}},
       "",
       "zarn-driver: No such file or directory (os error 2)\n"},
      {{"install", "foo.deb"}, t.path(), {{"FAKE_APT_GET_ARGS", t / "apt-args"}}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.err);
    std::map<std::string, std::optional<std::string>> env = {{"PATH", fakes},
                                                             {"FAKE_CARGO_STREAM", t / "stream"},
                                                             {"FAKE_DPKG_DEB_STATUS", std::nullopt},
                                                             {"TMPDIR", t / "tmp"}};
    for (const auto& [key, value] : c.env)
      env[key] = value;
    const ToolRun result = run(c.args, env, c.cwd);
    EXPECT_EQ(c.err.empty() || c.err.find("zarn-driver: ") == std::string::npos ? 0 : 1,
              result.status);
    EXPECT_EQ(c.out, result.out);
    EXPECT_EQ(c.err, result.err);
  }
  EXPECT_EQ("install\n-y\n--reinstall\n" + t.path() + "/foo.deb\n", slurp(t / "apt-args"));
}

}  // namespace
}  // namespace zarn::testing
