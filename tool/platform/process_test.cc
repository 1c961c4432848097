#include "tool/platform/process.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zarn::platform
