// Starting programs from tests, all in one way: posix_spawn with chosen descriptors, environment
// and working directory, and SIGPIPE, SIGINT, SIGTERM, SIGHUP and SIGQUIT at their defaults as in
// a program started from a terminal. ChildProcess owns a long-running helper (a bus daemon, a
// stand-in service) and stops it when it goes away.
#pragma once

#include <sys/types.h>

#include <cstdint>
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

/// The bits of one signal line ("SigCgt", "SigIgn", "SigBlk", ...) of a /proc/PID/status text,
/// bit N-1 for signal N; all bits set when the line is missing.
std::uint64_t signal_bits(const std::string& status, const std::string& field);

/// Waits at most `seconds` until the process (a child of this one, so that its ID cannot have
/// passed to another) has a handler for `signal` in place; false when it did not get one.
bool catches_within(pid_t pid, int signal, int seconds);

/// When the process that has this ID now started (field 22 of /proc/PID/stat, in clock ticks
/// since boot); std::nullopt when there is none.
std::optional<unsigned long long> start_time_of(pid_t pid);

/// A process watched through a descriptor of its own (a pidfd) from the moment it is made, so
/// that whatever later gets the same process ID is never taken for it, nor signalled.
class WatchedProcess {
 public:
  /// Watches the process that has this ID now.
  explicit WatchedProcess(pid_t pid);
  /// Watches the process with this ID and start time (see start_time_of), if it still exists: an
  /// ID that was read after the process may have ended.
  WatchedProcess(pid_t pid, unsigned long long start_time);
  ~WatchedProcess();
  WatchedProcess(const WatchedProcess&) = delete;
  WatchedProcess& operator=(const WatchedProcess&) = delete;

  pid_t pid() const { return pid_; }
  /// Whether it has ended (or was gone already when the watch began).
  bool ended() const;
  /// Waits at most `seconds` for its end, reaping it when it is a child of this process (an
  /// orphan comes to a subreaper); true when it ended. One still running then is killed, so that
  /// no test leaves it behind.
  bool ended_within(int seconds);

 private:
  pid_t pid_;
  int fd_ = -1;  ///< the pidfd; -1 when the process was gone already
};

/// Waits at most `seconds` for the child to end: its exit status, or 128 + the signal that ended
/// it; std::nullopt when it is no child of this process, or when it was still running, after
/// which it is killed and reaped so that no test leaves it behind.
std::optional<int> wait_for_exit_within(pid_t pid, int seconds);

/// A started child process, stopped (SIGTERM, then waited for at most ten seconds before it is
/// killed) when its owner goes away.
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
