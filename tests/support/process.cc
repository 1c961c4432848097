#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

// This C library's header declares the pidfd calls without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

extern char** environ;

namespace zarn::testing {
namespace {

using Clock = std::chrono::steady_clock;

int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

// Whether the descriptor has something to read (or has reached its end) within `milliseconds`;
// a signal that interrupts the wait does not make it longer.
bool readable_within(int fd, int milliseconds) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&p, 1, milliseconds_until(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings)
    out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Started start_process(const ProcessSpec& spec) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const auto& [ours, theirs] : spec.fds)
    posix_spawn_file_actions_adddup2(&actions, ours, theirs);
  if (!spec.stderr_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, spec.stderr_file.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
  }
  if (!spec.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // As from a shell prompt, whatever this process ignores.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_strings = spec.argv;
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<std::string> env_strings = spec.env.value_or(std::vector<std::string>{});
  std::vector<char*> envp = pointers(env_strings);
  Started started;
  const std::string& program = spec.program.empty() ? spec.argv[0] : spec.program;
  const int rc = ::posix_spawnp(&started.pid, program.c_str(), &actions, &attr, argv.data(),
                                spec.env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) started = {-1, rc};
  return started;
}

std::optional<int> wait_for_exit_within(pid_t pid, int seconds) {
  for (int tries = 0; tries < seconds * 100; ++tries) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (ended < 0 && errno != EINTR) return std::nullopt;
    ::usleep(10 * 1000);
  }
  // Still ours and not reaped, so the ID names it and no other process.
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::nullopt;
}

std::uint64_t signal_bits(const std::string& status, const std::string& field) {
  const std::size_t at = status.find("\n" + field + ":\t");
  if (at == std::string::npos) return ~std::uint64_t{0};
  return std::stoull(status.substr(at + field.size() + 3, 16), nullptr, 16);
}

bool catches_within(pid_t pid, int signal, int seconds) {
  for (int tries = 0; tries < seconds * 100; ++tries) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    const std::string status((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    // A status that cannot be read yet has no SigCgt line: no handler is known to be there.
    if (status.find("\nSigCgt:\t") != std::string::npos &&
        (signal_bits(status, "SigCgt") & (std::uint64_t{1} << (signal - 1))) != 0) {
      return true;
    }
    ::usleep(10 * 1000);
  }
  return false;
}

std::optional<unsigned long long> start_time_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (pid <= 0 || !std::getline(in, stat)) return std::nullopt;
  // The command name, field 2, stands in parentheses and may hold blanks and parentheses.
  const std::size_t after_name = stat.rfind(')');
  if (after_name == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(after_name + 1));
  std::string field;
  for (int k = 3; k <= 22; ++k) {
    if (!(fields >> field)) return std::nullopt;
  }
  return std::stoull(field);
}

WatchedProcess::WatchedProcess(pid_t pid) : pid_(pid) {
  if (pid > 0) fd_ = ::pidfd_open(pid, 0);
}

WatchedProcess::WatchedProcess(pid_t pid, unsigned long long start_time) : WatchedProcess(pid) {
  // Opened first and checked after: a descriptor of another process than the one meant shows
  // another start time.
  if (fd_ >= 0 && start_time_of(pid) != start_time) {
    ::close(fd_);
    fd_ = -1;
  }
}

WatchedProcess::~WatchedProcess() {
  if (fd_ >= 0) ::close(fd_);
}

bool WatchedProcess::ended() const {
  if (fd_ < 0) return true;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

bool WatchedProcess::ended_within(int seconds) {
  if (fd_ < 0) return true;
  const bool ended = readable_within(fd_, seconds * 1000);
  if (!ended) {
    ::pidfd_send_signal(fd_, SIGKILL, nullptr, 0);
    (void)readable_within(fd_, 10 * 1000);
  }
  // An ended child of this process keeps its ID until it is reaped here, so this reaps only it.
  siginfo_t info;
  (void)::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG);
  return ended;
}

std::string ChildProcess::start_and_read_line(const std::vector<std::string>& argv,
                                              const std::string& err_path) {
  stop();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return "";
  ProcessSpec spec;
  spec.argv = argv;
  spec.fds = {{fds[1], 1}};
  spec.stderr_file = err_path;
  const Started started = start_process(spec);
  ::close(fds[1]);
  if (started.pid < 0) {
    ::close(fds[0]);
    return "";
  }
  pid_ = started.pid;
  out_fd_ = fds[0];
  std::string line;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while (line.find('\n') == std::string::npos) {
    if (!readable_within(out_fd_, milliseconds_until(deadline))) return "";
    char buffer[512];
    const ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
    if (n <= 0) return "";
    line.append(buffer, static_cast<std::size_t>(n));
  }
  return line.substr(0, line.find('\n'));
}

void ChildProcess::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // Killed when it does not end by SIGTERM.
    (void)wait_for_exit_within(pid_, 10);
    pid_ = -1;
  }
  if (out_fd_ >= 0) {
    ::close(out_fd_);
    out_fd_ = -1;
  }
}

}  // namespace zarn::testing
