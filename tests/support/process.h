// Starting programs from tests, all in one way: posix_spawn with chosen descriptors, environment
// and working directory, and SIGPIPE, SIGINT, SIGTERM and SIGHUP at their defaults as in a fresh
// program. ChildProcess owns a long-running helper (a bus daemon, a stand-in service) and stops
// it when it goes away.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarn::testing {

struct ProcessSpec {
  /// The arguments; argv[0] also names the program unless `program` does.
  std::vector<std::string> argv;
  /// The program to run: a path, or a name looked up on PATH; empty means argv[0].
  std::string program;
  /// The whole environment as NAME=value entries; std::nullopt passes this process's own.
  std::optional<std::vector<std::string>> env;
  std::string cwd;  ///< working directory; empty keeps the current one
  /// Descriptors of this process that become the child's: {ours, the child's number}.
  std::vector<std::pair<int, int>> fds;
  std::string stderr_file;  ///< when not empty, standard error is appended to this file
};

/// A started child, or why it could not start.
struct Started {
  pid_t pid = -1;
  int error = 0;  ///< posix_spawn's error number when pid is -1
};

/// Starts the program and returns at once.
Started start_process(const ProcessSpec& spec);

/// Waits for the child to end: its exit status, or 128 + the signal that ended it.
int wait_for_exit(pid_t pid);

/// Waits at most `seconds` until the process is gone: true once it no longer exists, reaped here
/// when it is a child of this process (an orphan comes to a subreaper) or by its own parent.
/// A process still there at the end is killed, so that no test leaves it behind.
bool gone_within(pid_t pid, int seconds);

/// Waits at most `seconds` for the child to end, as wait_for_exit does; std::nullopt when it is
/// no child of this process, or when it was still running, after which it is killed and reaped
/// so that no test leaves it behind.
std::optional<int> wait_for_exit_within(pid_t pid, int seconds);

/// A started child process, stopped (SIGTERM, then waited for) when its owner goes away.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  /// Starts argv with standard output on a pipe and waits (at most ten seconds) for its first
  /// line, which is returned; empty when the program could not start or said nothing.
  /// Standard error goes to `err_path` when it is not empty.
  std::string start_and_read_line(const std::vector<std::string>& argv,
                                  const std::string& err_path = "");
  void stop();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
};

}  // namespace zarn::testing
