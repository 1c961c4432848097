#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace zarn::testing {
namespace {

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
  for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP})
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

int wait_for_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<int> wait_for_exit_within(pid_t pid, int seconds) {
  for (int tries = 0; tries < seconds * 100; ++tries) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (ended < 0 && errno != EINTR) return std::nullopt;
    ::usleep(10 * 1000);
  }
  ::kill(pid, SIGKILL);
  (void)wait_for_exit(pid);
  return std::nullopt;
}

bool gone_within(pid_t pid, int seconds) {
  for (int tries = 0; tries < seconds * 100; ++tries) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    ::usleep(10 * 1000);
  }
  ::kill(pid, SIGKILL);
  return false;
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
  pollfd p{out_fd_, POLLIN, 0};
  while (line.find('\n') == std::string::npos) {
    const int ready = ::poll(&p, 1, 10000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return "";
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
    (void)wait_for_exit(pid_);
    pid_ = -1;
  }
  if (out_fd_ >= 0) {
    ::close(out_fd_);
    out_fd_ = -1;
  }
}

}  // namespace zarn::testing
