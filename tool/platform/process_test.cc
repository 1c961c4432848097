#include "tool/platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/unique_fd.h"
#include "tests/support/fakes_on_path.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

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
  ::signal(SIGPIPE, SIG_IGN);
  // With SIGPIPE at its default the writer dies of it (128 + 13) when the reader is gone.
  auto status = run_process(shell("(yes; echo $? >&2) | head -c 1 >/dev/null"));
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ("141\n", status->err);
  auto input = run_process(shell("wc -c"));
  ASSERT_TRUE(input) << input.error();
  EXPECT_EQ("0\n", input->out);
  ::signal(SIGPIPE, SIG_DFL);
}

// The bits of one "Sig...:" line of /proc/PID/status.
std::uint64_t signal_bits(const std::string& status, const std::string& field) {
  const std::size_t at = status.find("\n" + field + ":\t");
  if (at == std::string::npos) return ~std::uint64_t{0};
  return std::stoull(status.substr(at + field.size() + 3, 16), nullptr, 16);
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
// started, which would otherwise run on for a minute.
TEST(InterruptScope, PassesTheSignalToTheWholeGroupOfAChildThatLeadsOne) {
  // The orphaned helper comes to this process, which reaps it.
  ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1));
  InterruptScope scope;
  ProcessSpec spec = shell(
      "env --default-signal sleep 60 >/dev/null 2>&1 & echo $$ $(cut -d' ' -f5 /proc/$$/stat) $!; "
      "kill -TERM $PPID; wait");
  spec.own_process_group = true;
  auto killed = run_process(spec);
  ASSERT_TRUE(killed) << killed.error();
  EXPECT_EQ(SIGTERM, killed->term_signal);
  int pid = 0, group = 0, helper = 0;
  ASSERT_EQ(3, std::sscanf(killed->out.c_str(), "%d %d %d", &pid, &group, &helper)) << killed->out;
  EXPECT_EQ(pid, group);
  // It would sleep for a minute; the shell may reap it first when it ends first.
  EXPECT_TRUE(testing::gone_within(helper, 10));
}

TEST(InterruptScope, ChildStartsWithDefaultDispositionsAndTheMaskFromBefore) {
  const auto old_pipe = ::signal(SIGPIPE, SIG_IGN);
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);
  std::string status;
  {
    InterruptScope scope;
    auto cat = run_process({{"cat", "/proc/self/status"}, Stdio::Null, Stdio::Capture});
    ASSERT_TRUE(cat) << cat.error();
    status = cat->out;
  }
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::signal(SIGPIPE, old_pipe);
  const std::uint64_t ours = bit(SIGPIPE) | bit(SIGINT) | bit(SIGTERM) | bit(SIGHUP);
  EXPECT_EQ(0u, signal_bits(status, "SigCgt") & ours) << status;
  EXPECT_EQ(0u, signal_bits(status, "SigIgn") & ours) << status;
  EXPECT_EQ(bit(SIGUSR1), signal_bits(status, "SigBlk") & (ours | bit(SIGUSR1))) << status;
}

}  // namespace
}  // namespace zarn::platform
