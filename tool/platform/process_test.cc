#include "tool/platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <string>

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
