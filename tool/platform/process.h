// Runs external programs: found through PATH, given an argument vector (never a shell), each
// standard stream inherited, captured, relayed or on the null device, and waited for. A command
// that must clean up before it ends can catch SIGINT, SIGTERM, SIGHUP and SIGQUIT meanwhile
// (InterruptScope).
#pragma once

#include <signal.h>

#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace zarn::platform {

/// Capture keeps an output in ProcessResult; Relay reads it from a pipe and writes it to the
/// tool's own stream of the same number as it comes, so that the child never holds the tool's
/// terminal.
enum class Stdio { Inherit, Capture, Relay, Null };

struct ProcessSpec {
  std::vector<std::string> argv;  ///< argv[0] is the program, looked up through PATH
  Stdio in = Stdio::Inherit;      ///< Capture and Relay are treated as Null for standard input
  Stdio out = Stdio::Inherit;
  Stdio err = Stdio::Inherit;
  /// Descriptors of the tool that the child gets, {ours, the child's number}; the child's
  /// number is above 2, and no two pairs give the same one.
  std::vector<std::pair<int, int>> passed_fds = {};
  /// Variables set, {name, value}, for the child alone, in place of the tool's own of that name;
  /// the rest of its environment is the tool's.
  std::vector<std::pair<std::string, std::string>> set_env = {};
  /// The child leads a process group of its own, so that a signal passed on reaches the helpers
  /// it starts too. Such a child must not need the terminal: its standard input should be Null
  /// and its outputs captured or relayed.
  bool own_process_group = false;
};

struct ProcessResult {
  int exit_code = -1;   ///< the exit code, or -1 when the child died by a signal
  int term_signal = 0;  ///< the signal that ended the child, or 0
  std::string out;      ///< captured standard output (empty unless captured)
  std::string err;      ///< captured standard error (empty unless captured)
  /// True only for a normal exit with code 0.
  bool succeeded() const { return term_signal == 0 && exit_code == 0; }
};

/// Starts the program from the tool's working directory, reads every captured or relayed stream
/// to its end while it runs, and waits for it. The child starts with SIGPIPE, SIGALRM and every
/// caught signal at their default dispositions and with the signal mask the tool has (in which an
/// InterruptScope lets SIGALRM through). Fails with the OS error text
/// ("{description} (os error {n})") when the program cannot be started, read or waited for, and
/// with EINTR's text, starting nothing, once an InterruptScope has caught a signal; also when
/// the child has not ended half a second after a caught signal was passed on to it. Whatever
/// ends the following of the child early (such a failure, or running out of memory) first
/// kills the child (its process group, when it leads one), then closes the pipes and waits for
/// it: no child is left running or runs a step of its own after the failure, and none is
/// waited for while it may be blocked on a full pipe.
Result<ProcessResult> run_process(const ProcessSpec& spec);

/// While it lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT are caught unless they were ignored when
/// it was made (as under nohup, or in a script's background job): the child that run_process is
/// running (its whole process group, when it leads one) gets the same signal, and no further
/// child is started; what is left of such a group when its leader has ended is killed. The
/// signal is recorded (base/interrupt.h), and from then on the tool's interval timer ticks every
/// tenth of a second (SIGALRM, let through the signal mask while the scope lives), so that no
/// call stays blocked: every step that can block or run long gives up within a second. The command
/// then fails its way out, cleaning up as it goes, and calls end_if_interrupted last. One scope at
/// a time.
class InterruptScope {
 public:
  InterruptScope();
  /// Puts back the dispositions found when the scope was made, unless end_if_interrupted did.
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

  /// The first signal caught since the scope was made, or 0.
  static int caught();
  /// Puts back the dispositions found when the scope was made; then, after a caught signal,
  /// ends the process by that same signal at its default disposition. Returns otherwise.
  void end_if_interrupted();

 private:
  void restore();
  struct sigaction saved_[4];  ///< of SIGINT, SIGTERM, SIGHUP and SIGQUIT, as found
  struct sigaction saved_alarm_;
  bool alarm_was_blocked_ = false;
  bool restored_ = false;
};

}  // namespace zarn::platform
