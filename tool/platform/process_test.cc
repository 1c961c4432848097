#include "tool/platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// The child gets the descriptors it is passed, also one that keeps its own number and two that
// trade numbers, and no other; it runs in the tool's working directory with the tool's
// environment, but for the variables set for it alone.
TEST(RunProcess, GivesTheChildWhatItIsPassed) {
  testing::TempDir dir;
  testing::spit(dir / "a", "a\n");
  testing::spit(dir / "b", "b\n");
  base::UniqueFd a(::open((dir / "a").c_str(), O_RDONLY | O_CLOEXEC));
  base::UniqueFd b(::open((dir / "b").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(a.valid() && b.valid());
  const std::string fa = std::to_string(a.get()), fb = std::to_string(b.get());
  struct Case {
    std::vector<std::pair<int, int>> passed;
    std::string read_from;  // the child's numbers, in the order it reads them
    std::string out;
  };
  const Case cases[] = {
      {{{a.get(), 7}}, "7", "a\nclosed " + fa + "\nclosed " + fb + "\nopen 7\n"},
      {{{a.get(), a.get()}}, fa, "a\nopen " + fa + "\nclosed " + fb + "\nclosed 7\n"},
      {{{a.get(), b.get()}, {b.get(), a.get()}},
       fa + " " + fb,
       "b\na\nopen " + fa + "\nopen " + fb + "\nclosed 7\n"},
  };
  testing::ScopedCwd in_dir(dir.path());
  testing::ScopedEnv tmpdir("TMPDIR", "ours");
  testing::ScopedEnv other("OTHER", "kept");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read_from);
    ASSERT_EQ(0, ::lseek(a.get(), 0, SEEK_SET));
    ASSERT_EQ(0, ::lseek(b.get(), 0, SEEK_SET));
    ProcessSpec spec =
        shell("for n in " + c.read_from + "; do cat <&$n; done; for n in " + fa + " " + fb +
              " 7; do [ -e /dev/fd/$n ] && echo open $n || " +
              "echo closed $n; done; pwd -P; env | grep -E '^(TMPDIR|NEW|OTHER)='" + " | sort");
    spec.passed_fds = c.passed;
    spec.set_env = {{"TMPDIR", "/theirs"}, {"NEW", "a=b"}};
    auto r = run_process(spec);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(c.out + testing::real_path(dir.path()) + "\nNEW=a=b\nOTHER=kept\nTMPDIR=/theirs\n",
              r->out);
  }
  // The tool's own environment is as it was.
  EXPECT_STREQ("ours", std::getenv("TMPDIR"));
  EXPECT_EQ(nullptr, std::getenv("NEW"));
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

// A child that leads a process group of its own gets the signal together with the helper it
// started, which would otherwise run on for ten minutes: the helper records the signal it got
// (the child waits for it to do so). A helper that ignores the signal is killed once the child
// has ended.
TEST(InterruptScope, PassesTheSignalToTheWholeGroupOfAChildThatLeadsOne) {
  // The orphaned helper comes to this process, which reaps it.
  const testing::ScopedChildSubreaper subreaper;
  ASSERT_TRUE(subreaper.set());
  testing::TempDir dir;
  struct Case {
    std::string mode;      // the helper's
    std::string trap;      // what the child does at SIGTERM, when not its default
    std::string recorded;  // the signal the helper recorded
  };
  const Case cases[] = {
      {"record", "trap 'wait $h; trap - TERM; kill -TERM $$' TERM;", "TERM\n"},
      {"ignore-term", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string announced = dir / (c.mode + "-helper");
    std::optional<InterruptScope> scope(std::in_place);
    ProcessSpec spec =
        shell("env --default-signal " + testing::fakes_dir() + "/signal-helper " + announced + " " +
              c.mode + " >/dev/null 2>&1 & h=$!; " + c.trap + " n=0; until [ -s " + announced +
              " ] || [ $n -gt 1000 ]; do n=$((n + 1)); sleep 0.01; "
              "done; echo $$ $(cut -d' ' -f5 /proc/$$/stat); kill -TERM $PPID; wait");
    spec.own_process_group = true;
    auto killed = run_process(spec);
    scope.reset();
    ASSERT_TRUE(killed) << killed.error();
    EXPECT_EQ(SIGTERM, killed->term_signal);
    int pid = 0, group = 0;
    ASSERT_EQ(2, std::sscanf(killed->out.c_str(), "%d %d", &pid, &group)) << killed->out;
    EXPECT_EQ(pid, group);
    int helper = 0;
    unsigned long long helper_start = 0;
    ASSERT_EQ(2, std::sscanf(testing::slurp(announced).c_str(), "%d %llu", &helper, &helper_start));
    // The child may reap it first when it ends first.
    EXPECT_TRUE(testing::WatchedProcess(helper, helper_start).ended_within(10));
    EXPECT_EQ(c.recorded, testing::slurp(announced + ".signal"));
  }
}

// A child that does not end by the signal passed on to it is killed half a second later; the
// run fails with EINTR's text, and nothing outlives it.
TEST(InterruptScope, KillsAChildThatOutlivesTheSignal) {
  testing::TempDir dir;
  const std::string announced = dir / "child";
  {
    InterruptScope scope;
    auto ignored = run_process(shell("trap '' TERM; echo $$ $(cut -d' ' -f22 /proc/$$/stat) >" +
                                     announced + "; kill -TERM $PPID; exec sleep 600"));
    ASSERT_FALSE(ignored);
    EXPECT_EQ("Interrupted system call (os error 4)", ignored.error());
    EXPECT_EQ(SIGTERM, InterruptScope::caught());
  }
  int child = 0;
  unsigned long long child_start = 0;
  ASSERT_EQ(2, std::sscanf(testing::slurp(announced).c_str(), "%d %llu", &child, &child_start));
  EXPECT_TRUE(testing::WatchedProcess(child, child_start).ended());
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
// opening a FIFO that nobody writes, writing into a full pipe. So it does whatever state the
// tool inherited: SIGALRM ignored and blocked, and no signal allowed to be queued (ulimit -i 0),
// which leaves no POSIX timer to be had. That state is as it was once the scope has ended.
TEST(InterruptScope, EndsCallsThatBlockAfterTheSignal) {
  testing::TempDir dir;
  ASSERT_EQ(0, ::mkfifo((dir / "fifo").c_str(), 0644));
  for (const bool odd_state : {false, true}) {
    SCOPED_TRACE(odd_state ? "odd inherited state" : "as from a shell");
    const auto blocked_calls = [&dir, odd_state]() -> std::string {
      sigset_t alarm;
      sigemptyset(&alarm);
      sigaddset(&alarm, SIGALRM);
      if (odd_state) {
        ::signal(SIGALRM, SIG_IGN);
        ::pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_SIGPENDING, &none) != 0) return "no limit";
      }
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) return "no pipe";
      const base::UniqueFd read_end(fds[0]), write_end(fds[1]);
      std::string result;
      {
        InterruptScope scope;
        ::raise(SIGTERM);
        auto read = base::read_file(dir / "fifo");
        // More than the pipe holds.
        auto written = base::write_all(write_end.get(), std::string(1 << 20, 'x'));
        result = std::to_string(InterruptScope::caught()) + "\n" + (read ? "read" : read.error()) +
                 "\n" + (written ? "written" : written.error());
      }
      struct sigaction now {};
      sigset_t mask;
      ::sigaction(SIGALRM, nullptr, &now);
      ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      return result + "\nSIGALRM " + (now.sa_handler == SIG_IGN ? "ignored" : "not ignored") +
             (sigismember(&mask, SIGALRM) == 1 ? ", blocked" : "");
    };
    // Only a guard against a hang.
    EXPECT_EQ(std::to_string(SIGTERM) +
                  "\nInterrupted system call (os error 4)\nInterrupted system call (os error 4)" +
                  (odd_state ? "\nSIGALRM ignored, blocked" : "\nSIGALRM not ignored"),
              in_child_within(blocked_calls, 60));
  }
}

// Whatever the tool ignores or catches, the child starts with the default; it keeps the mask.
TEST(InterruptScope, ChildStartsWithDefaultDispositionsAndTheMaskFromBefore) {
  const testing::ScopedDisposition no_sigpipe(SIGPIPE, SIG_IGN);
  const testing::ScopedDisposition no_sigalrm(SIGALRM, SIG_IGN);
  const testing::ScopedBlock blocked(SIGUSR1);
  const std::uint64_t ours =
      bit(SIGPIPE) | bit(SIGALRM) | bit(SIGINT) | bit(SIGTERM) | bit(SIGHUP) | bit(SIGQUIT);
  for (const bool in_scope : {false, true}) {
    SCOPED_TRACE(in_scope ? "in a scope" : "outside a scope");
    std::optional<InterruptScope> scope;
    if (in_scope) scope.emplace();
    auto cat = run_process({{"cat", "/proc/self/status"}, Stdio::Null, Stdio::Capture});
    ASSERT_TRUE(cat) << cat.error();
    const std::string& status = cat->out;
    EXPECT_EQ(0u, testing::signal_bits(status, "SigIgn") & ours) << status;
    EXPECT_EQ(bit(SIGUSR1), testing::signal_bits(status, "SigBlk") & (ours | bit(SIGUSR1)))
        << status;
  }
}

}  // namespace
}  // namespace zarn::platform
