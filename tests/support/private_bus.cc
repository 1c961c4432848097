#include "tests/support/private_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace zarn::testing {

std::string ChildProcess::start_and_read_line(const std::vector<std::string>& argv,
                                              const std::string& err_path) {
  stop();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  if (!err_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
  }
  std::vector<char*> args;
  std::vector<std::string> copies = argv;
  for (auto& a : copies)
    args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return "";
  }
  pid_ = pid;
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
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  if (out_fd_ >= 0) {
    ::close(out_fd_);
    out_fd_ = -1;
  }
}

PrivateBus::PrivateBus() {
  const std::string socket = dir_ / "bus";
  address_ = daemon_.start_and_read_line(
      {"dbus-daemon", "--config-file=" ZARN_SOURCE_DIR "/tests/service_bus.conf",
       "--address=unix:path=" + socket, "--nofork", "--nopidfile", "--print-address=1"},
      dir_ / "daemon.log");
  if (address_.empty()) daemon_.stop();
  spit(dir_ / "calls", "");
}

bool PrivateBus::start_service() {
  return service_.start_and_read_line({ZARN_FAKE_SERVICE_PATH, address_, dir_.path()}) == "ready";
}

void PrivateBus::set_reply(const std::string& member, const std::string& action,
                           const std::string& body) {
  spit(dir_ / member, action + "\n" + body);
}

std::string PrivateBus::calls() const { return slurp(dir_ / "calls"); }

void PrivateBus::clear_calls() { spit(dir_ / "calls", ""); }

}  // namespace zarn::testing
