#include "tool/platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "base/file_io.h"
#include "base/unique_fd.h"
#include "tests/support/fakes_on_path.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/scoped.h"

namespace zarn::platform {
namespace {

ProcessSpec shell(std::string script, Stdio out = Stdio::Capture, Stdio err = Stdio::Capture) {
  return {{"sh", "-c", std::move(script)}, Stdio::Null, out, err};
}

TEST(RunProcess, CapturesBothStreamsAndTheExitCode) {
  auto r = run_process(shell("printf out; printf err >&2; exit 3"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ("out", r->out);
  EXPECT_EQ("err", r->err);
  EXPECT_EQ(3, r->exit_code);
  EXPECT_FALSE(r->succeeded());
}

TEST(RunProcess, ReadsLargeOutputOnBothStreamsWithoutBlocking) {
  auto r = run_process(shell("head -c 3000000 /dev/zero; head -c 3000000 /dev/zero >&2"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(3000000u, r->out.size());
  EXPECT_EQ(3000000u, r->err.size());
  EXPECT_TRUE(r->succeeded());
}

// Relayed outputs reach the tool's own streams, and nothing of them is kept.
TEST(RunProcess, RelaysOutputsToTheToolsOwnStreams) {
  testing::TempDir dir;
  std::string out, err;
  Result<ProcessResult> r = fail("not run");
  {
    testing::CapturedStdout captured_out(dir / "out");
    testing::CapturedStdout captured_err(dir / "err", STDERR_FILENO);
    r = run_process(shell("printf out; printf err >&2; exit 3", Stdio::Relay, Stdio::Relay));
    err = captured_err.text();
    out = captured_out.text();
  }
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ("out", out);
  EXPECT_EQ("err", err);
  EXPECT_EQ("", r->out);
  EXPECT_EQ("", r->err);
  EXPECT_EQ(3, r->exit_code);
}

// The child works in the directory it is given by descriptor and gets the descriptors it is
// passed, also one that keeps its own number, and no other.
TEST(RunProcess, StartsInTheGivenDirectoryWithTheGivenDescriptors) {
  testing::TempDir dir;
  testing::spit(dir / "data", "passed\n");
  base::UniqueFd dir_fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  base::UniqueFd data(::open((dir / "data").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(dir_fd.valid() && data.valid());
  char real[PATH_MAX];
  ASSERT_NE(nullptr, ::realpath(dir.path().c_str(), real));
  const std::string ours = std::to_string(dir_fd.get()) + " " + std::to_string(data.get());
  for (const int number : {7, data.get()}) {
    SCOPED_TRACE(number);
    ASSERT_EQ(0, ::lseek(data.get(), 0, SEEK_SET));
    const std::string n = std::to_string(number);
    ProcessSpec spec = shell("pwd -P; cat <&" + n + "; for n in " + ours +
                             " 7; do [ -e /dev/fd/$n ] && echo open $n || echo closed $n; done");
    spec.cwd_fd = dir_fd.get();
    spec.passed_fds = {{data.get(), number}};
    auto r = run_process(spec);
    ASSERT_TRUE(r) << r.error();
    const std::string data_state = number == data.get() ? "open " : "closed ";
    const std::string seven_state = number == 7 ? "open " : "closed ";
    EXPECT_EQ(std::string(real) + "\npassed\nclosed " + std::to_string(dir_fd.get()) + "\n" +
                  data_state + std::to_string(data.get()) + "\n" + seven_state + "7\n",
              r->out);
  }
}

TEST(RunProcess, ReportsDeathBySignalAsFailure) {
  auto r = run_process(shell("kill -TERM $$"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(15, r->term_signal);
  EXPECT_FALSE(r->succeeded());
}

TEST(RunProcess, MissingProgramIsAnOsError) {
  auto r = run_process({{"zarn-no-such-program"}, Stdio::Null, Stdio::Null, Stdio::Null});
  ASSERT_FALSE(r);
  EXPECT_EQ("No such file or directory (os error 2)", r.error());
}

TEST(RunProcess, ChildStartsWithDefaultSigpipeAndNullInput) {
  testing::ScopedDisposition ignored(SIGPIPE, SIG_IGN);
  // With SIGPIPE at its default the writer dies of it (128 + 13) when the reader is gone.
  auto status = run_process(shell("(yes; echo $? >&2) | head -c 1 >/dev/null"));
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ("141\n", status->err);
  auto input = run_process(shell("wc -c"));
  ASSERT_TRUE(input) << input.error();
  EXPECT_EQ("0\n", input->out);
}

// A child started in another directory is found, and sees TMPDIR and PATH, as the tool does: a
// relative entry (an empty one is the working directory) is made absolute against the tool's
// working directory. Nothing else of the environment changes.
TEST(RunProcess, FindsAndPlacesAChildInAnotherDirectoryAsFromTheToolsOwn) {
  testing::TempDir dir;
  const std::string top = testing::real_path(dir.path());
  for (const char* sub : {"bin", "elsewhere", "elsewhere/bin", "a:b", "a:b/bin", "gone"}) {
    ASSERT_EQ(0, ::mkdir((dir / sub).c_str(), 0755));
  }
  const std::string script =
      "#!/bin/sh\nprintf '%s|%s|%s|%s\\n' \"$0\" \"$TMPDIR\" \"$PATH\" \"$OTHER\"\n";
  for (const char* probe : {"bin/probe", "probe", "a:b/bin/probe"}) {
    testing::spit(dir / probe, script, 0755);
  }
  // What a search from the other directory would find instead.
  testing::spit(dir / "elsewhere/bin/probe", "#!/bin/sh\necho wrong\n", 0755);
  testing::spit(dir / "elsewhere/probe", "#!/bin/sh\necho wrong\n", 0755);
  testing::spit(dir / "bin/not-executable", "#!/bin/sh\n", 0644);
  base::UniqueFd elsewhere(::open((dir / "elsewhere").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(elsewhere.valid());
  testing::ScopedEnv other("OTHER", "rel");
  struct Case {
    std::string cwd;  // under the test's folder; "gone" is removed once the tool is in it
    std::optional<std::string> tmpdir;
    std::string path, program;
    std::string out;  // the program's line ($0 is the file that ran), or the failure
  };
  const std::string& cwd = top;
  const Case cases[] = {
      {"", "rel/tmp", "bin:/usr/bin:/bin", "probe",
       cwd + "/bin/probe|" + cwd + "/rel/tmp|" + cwd + "/bin:/usr/bin:/bin|rel"},
      {"", "../up", "/usr/bin::/bin:.", "probe",
       cwd + "/probe|" + cwd + "/../up|/usr/bin:" + cwd + ":/bin:" + cwd + "/.|rel"},
      {"", "/abs", "./bin:", "probe", cwd + "/./bin/probe|/abs|" + cwd + "/./bin:" + cwd + "|rel"},
      // An empty TMPDIR is the working directory to the tool.
      {"", "", "bin", "probe", cwd + "/bin/probe|" + cwd + "|" + cwd + "/bin|rel"},
      {"", std::nullopt, ":bin", "probe", cwd + "/probe||" + cwd + ":" + cwd + "/bin|rel"},
      {"", "t", "bin", "missing", "No such file or directory (os error 2)"},
      {"", "t", "bin", "not-executable", "Permission denied (os error 13)"},
      // PATH cannot hold a directory whose name holds ':'; the program is still found there.
      {"a:b", "/t", "bin:/usr/bin", "probe", cwd + "/a:b/bin/probe|/t|/usr/bin|rel"},
      // From a working directory that is gone, a relative entry names nothing.
      {"gone", "/t", "bin:" + top + "/bin:", "probe", top + "/bin/probe|/t|" + top + "/bin|rel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cwd + " " + c.path + " " + c.program);
    testing::ScopedCwd in_dir(dir / c.cwd);
    if (c.cwd == "gone") {
      ASSERT_EQ(0, ::rmdir((dir / c.cwd).c_str()));
    }
    testing::ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    testing::ScopedEnv path("PATH", c.path);
    ProcessSpec spec{{c.program}, Stdio::Null, Stdio::Capture, Stdio::Capture};
    spec.cwd_fd = elsewhere.get();
    auto r = run_process(spec);
    EXPECT_EQ(c.out + (r ? "\n" : ""), r ? r->out : r.error());
  }
}

std::uint64_t bit(int signal) { return std::uint64_t{1} << (signal - 1); }

TEST(InterruptScope, PassesTheSignalToTheChildAndStartsNoOtherAfterIt) {
  InterruptScope scope;
  // The child signals the tool, whose handler must end the child: it would sleep for a minute.
  auto killed = run_process(shell("kill -TERM $PPID; exec sleep 60"));
  ASSERT_TRUE(killed) << killed.error();
  EXPECT_EQ(SIGTERM, killed->term_signal);
  EXPECT_EQ(SIGTERM, InterruptScope::caught());
  auto after = run_process(shell("echo started"));
  ASSERT_FALSE(after);
  EXPECT_EQ("Interrupted system call (os error 4)", after.error());
}

// A child that leads a process group of its own gets the signal together with the helpers it
// started, which would otherwise run on for ten minutes; one that ignores the signal is killed
// once the child has ended.
TEST(InterruptScope, PassesTheSignalToTheWholeGroupOfAChildThatLeadsOne) {
  // The orphaned helper comes to this process, which reaps it.
  ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1));
  for (const char* helper_command :
       {"env --default-signal sleep 600", "env --ignore-signal=TERM sleep 600"}) {
    SCOPED_TRACE(helper_command);
    std::optional<InterruptScope> scope(std::in_place);
    // The helper is announced once it is sleep, with the disposition it was given.
    ProcessSpec spec =
        shell(std::string(helper_command) +
              " >/dev/null 2>&1 & n=0; "
              "until [ \"$(cat /proc/$!/comm)\" = sleep ] || [ $n -gt 1000 ]; do "
              "n=$((n + 1)); sleep 0.01; done; "
              "echo $$ $(cut -d' ' -f5 /proc/$$/stat) $! $(cut -d' ' -f22 /proc/$!/stat); "
              "kill -TERM $PPID; wait");
    spec.own_process_group = true;
    auto killed = run_process(spec);
    scope.reset();
    ASSERT_TRUE(killed) << killed.error();
    EXPECT_EQ(SIGTERM, killed->term_signal);
    int pid = 0, group = 0, helper = 0;
    unsigned long long helper_start = 0;
    ASSERT_EQ(
        4, std::sscanf(killed->out.c_str(), "%d %d %d %llu", &pid, &group, &helper, &helper_start))
        << killed->out;
    EXPECT_EQ(pid, group);
    // The shell may reap it first when it ends first.
    EXPECT_TRUE(testing::WatchedProcess(helper, helper_start).ended_within(10));
  }
}

// A child that does not end by the signal passed on to it is killed half a second later; the
// run fails with EINTR's text, and nothing outlives it.
TEST(InterruptScope, KillsAChildThatOutlivesTheSignal) {
  InterruptScope scope;
  auto ignored = run_process(
      shell("trap '' TERM; echo $$ $(cut -d' ' -f22 /proc/$$/stat); kill -TERM $PPID; sleep 60"));
  ASSERT_FALSE(ignored);
  EXPECT_EQ("Interrupted system call (os error 4)", ignored.error());
  EXPECT_EQ(SIGTERM, InterruptScope::caught());
}

// Runs `body` in a child process of this one and returns what it returned, or std::nullopt when
// it did not finish within `seconds` (it is then killed): a call that blocks for ever there
// fails the test instead of hanging it.
std::optional<std::string> in_child_within(const std::function<std::string()>& body, int seconds) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  base::UniqueFd read_end(fds[0]), write_end(fds[1]);
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    read_end.reset();
    const std::string result = body();
    (void)base::write_all(write_end.get(), result);
    ::_exit(0);
  }
  write_end.reset();
  std::string result;
  pollfd p{read_end.get(), POLLIN, 0};
  char buffer[512];
  ssize_t n = 1;
  while (n > 0 && ::poll(&p, 1, seconds * 1000) > 0) {
    n = ::read(read_end.get(), buffer, sizeof buffer);
    if (n > 0) result.append(buffer, static_cast<std::size_t>(n));
  }
  // Killed here when it has not ended; then it gave no whole answer.
  if (testing::wait_for_exit_within(pid, n == 0 ? seconds : 0) != std::optional<int>(0)) {
    return std::nullopt;
  }
  return result;
}

// After a caught signal, a call that blocks gives up, also one that began after the signal came:
// opening a FIFO that nobody writes, writing into a full pipe.
TEST(InterruptScope, EndsCallsThatBlockAfterTheSignal) {
  testing::TempDir dir;
  ASSERT_EQ(0, ::mkfifo((dir / "fifo").c_str(), 0644));
  const auto blocked_calls = [&dir]() -> std::string {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "no pipe";
    const base::UniqueFd read_end(fds[0]), write_end(fds[1]);
    InterruptScope scope;
    ::raise(SIGTERM);
    auto read = base::read_file(dir / "fifo");
    // More than the pipe holds.
    auto written = base::write_all(write_end.get(), std::string(1 << 20, 'x'));
    return std::to_string(InterruptScope::caught()) + "\n" + (read ? "read" : read.error()) + "\n" +
           (written ? "written" : written.error());
  };
  // Only a guard against a hang.
  EXPECT_EQ(std::to_string(SIGTERM) +
                "\nInterrupted system call (os error 4)\nInterrupted system call (os error 4)",
            in_child_within(blocked_calls, 60));
}

TEST(InterruptScope, ChildStartsWithDefaultDispositionsAndTheMaskFromBefore) {
  const testing::ScopedDisposition ignored(SIGPIPE, SIG_IGN);
  const testing::ScopedBlock blocked(SIGUSR1);
  InterruptScope scope;
  auto cat = run_process({{"cat", "/proc/self/status"}, Stdio::Null, Stdio::Capture});
  ASSERT_TRUE(cat) << cat.error();
  const std::string& status = cat->out;
  const std::uint64_t ours = bit(SIGPIPE) | bit(SIGINT) | bit(SIGTERM) | bit(SIGHUP) | bit(SIGQUIT);
  EXPECT_EQ(0u, testing::signal_bits(status, "SigCgt") & ours) << status;
  EXPECT_EQ(0u, testing::signal_bits(status, "SigIgn") & ours) << status;
  EXPECT_EQ(bit(SIGUSR1), testing::signal_bits(status, "SigBlk") & (ours | bit(SIGUSR1))) << status;
}

}  // namespace
}  // namespace zarn::platform
