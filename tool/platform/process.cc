#include "tool/platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/io_error.h"
#include "base/unique_fd.h"

extern char** environ;

namespace zarn::platform {
namespace {

using base::os_error_text;
using base::UniqueFd;

// posix_spawn's attributes and file actions, destroyed on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Waits for a started child unless someone already did, so no path leaves a zombie behind.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ~ChildProcess() {
    if (pid_ > 0) {
      int status;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  Result<int> wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) return fail(os_error_text(errno));
    }
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

// Reads the captured pipes together until both reach end of file.
Status drain(UniqueFd& out, UniqueFd& err, ProcessResult& result) {
  pollfd fds[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = (out.valid() ? 1 : 0) + (err.valid() ? 1 : 0);
  char buffer[1 << 16];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[k]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        fds[k].fd = -1;
        --open;
      } else if (errno != EINTR && errno != EAGAIN) {
        return fail(os_error_text(errno));
      }
    }
  }
  out.reset();
  err.reset();
  return {};
}

}  // namespace

Result<ProcessResult> run_process(const ProcessSpec& spec) {
  if (spec.argv.empty()) return fail(os_error_text(EINVAL));
  SpawnSetup setup;
  UniqueFd out_read, out_write, err_read, err_write;
  const auto make_pipe = [](UniqueFd& read_end, UniqueFd& write_end) -> Status {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(os_error_text(errno));
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return {};
  };
  if (spec.in != Stdio::Inherit) {
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  const struct {
    Stdio mode;
    int target;
    UniqueFd* read_end;
    UniqueFd* write_end;
  } outputs[] = {{spec.out, 1, &out_read, &out_write}, {spec.err, 2, &err_read, &err_write}};
  for (const auto& o : outputs) {
    if (o.mode == Stdio::Capture) {
      if (auto made = make_pipe(*o.read_end, *o.write_end); !made) return fail(made.error());
      posix_spawn_file_actions_adddup2(&setup.actions, o.write_end->get(), o.target);
    } else if (o.mode == Stdio::Null) {
      posix_spawn_file_actions_addopen(&setup.actions, o.target, "/dev/null", O_WRONLY, 0);
    }
  }
  // The tool ignores SIGPIPE; its children must not inherit that.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.reserve(spec.argv.size() + 1);
  for (const std::string& arg : spec.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), environ);
  if (rc != 0) return fail(os_error_text(rc));
  ChildProcess child(pid);
  out_write.reset();
  err_write.reset();

  ProcessResult result;
  if (auto drained = drain(out_read, err_read, result); !drained) return fail(drained.error());
  auto status = child.wait();
  if (!status) return fail(status.error());
  if (WIFEXITED(status.value())) {
    result.exit_code = WEXITSTATUS(status.value());
  } else if (WIFSIGNALED(status.value())) {
    result.term_signal = WTERMSIG(status.value());
  }
  return result;
}

}  // namespace zarn::platform
