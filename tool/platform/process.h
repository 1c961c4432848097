// Runs external programs: found through PATH, given an argument vector (never a shell), each
// standard stream inherited, captured or on the null device, and waited for.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace zarn::platform {

enum class Stdio { Inherit, Capture, Null };

struct ProcessSpec {
  std::vector<std::string> argv;  ///< argv[0] is the program, looked up through PATH
  Stdio in = Stdio::Inherit;      ///< Capture is treated as Null for standard input
  Stdio out = Stdio::Inherit;
  Stdio err = Stdio::Inherit;
};

struct ProcessResult {
  int exit_code = -1;   ///< the exit code, or -1 when the child died by a signal
  int term_signal = 0;  ///< the signal that ended the child, or 0
  std::string out;      ///< captured standard output (empty unless captured)
  std::string err;      ///< captured standard error (empty unless captured)
  /// True only for a normal exit with code 0.
  bool succeeded() const { return term_signal == 0 && exit_code == 0; }
};

/// Starts the program, reads every captured stream to its end while it runs, and waits for it.
/// The child starts with SIGPIPE at its default disposition. Fails with the OS error text
/// ("{description} (os error {n})") when the program cannot be started, read or waited for.
Result<ProcessResult> run_process(const ProcessSpec& spec);

}  // namespace zarn::platform
