#include "tool/platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>
#include <utility>

#include "base/io_error.h"
#include "base/unique_fd.h"

extern char** environ;

namespace zarn::platform {
namespace {

using base::os_error_text;
using base::UniqueFd;

// The signals an InterruptScope catches, in the order of its saved dispositions.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Shared with the signal handler, which may only touch lock-free atomics.
std::atomic<pid_t> running_child{-1};  // the child being waited for, or -1
std::atomic<int> caught_signal{0};     // the first signal caught in the current scope, or 0
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Async-signal-safe: an atomic exchange and kill(); errno is left as it was found.
void on_interrupt(int signal) {
  const int saved_errno = errno;
  int none = 0;
  caught_signal.compare_exchange_strong(none, signal);
  if (const pid_t child = running_child.load(); child > 0) ::kill(child, signal);
  errno = saved_errno;
}

sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kInterrupts)
    sigaddset(&set, signal);
  return set;
}

// Holds the interrupt signals back from the last look at caught_signal until the child is
// recorded in running_child: one arriving in between is delivered on unblock() and finds the
// child to pass itself on to. No signal is lost, and none reaches the handler half-way.
class BlockedInterrupts {
 public:
  BlockedInterrupts() {
    const sigset_t set = interrupt_set();
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockedInterrupts() { unblock(); }
  BlockedInterrupts(const BlockedInterrupts&) = delete;
  BlockedInterrupts& operator=(const BlockedInterrupts&) = delete;
  /// The mask from before, which the child is given.
  const sigset_t& old_mask() const { return old_; }
  void unblock() {
    if (blocked_) ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    blocked_ = false;
  }

 private:
  sigset_t old_;
  bool blocked_ = true;
};

// What the child resets: SIGPIPE, which the tool ignores, and each interrupt signal that is not
// ignored (a caught one must not stay caught; one ignored under nohup stays ignored).
sigset_t child_default_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  for (const int signal : kInterrupts) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaddset(&set, signal);
    }
  }
  return set;
}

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
// While it runs, the child is the one an interrupt signal is passed on to.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) { running_child.store(pid); }
  ~ChildProcess() {
    if (pid_ > 0) (void)wait();
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  Result<int> wait() {
    // The child's end is awaited without reaping it, so that its process ID cannot be given to
    // another process while the signal handler may still send to it.
    siginfo_t info;
    int waited;
    do {
      waited = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    } while (waited < 0 && errno == EINTR);
    const int wait_error = errno;
    running_child.store(-1);
    const pid_t pid = std::exchange(pid_, -1);
    if (waited < 0) return fail(os_error_text(wait_error));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return fail(os_error_text(errno));
    }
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
  std::vector<char*> argv;
  argv.reserve(spec.argv.size() + 1);
  for (const std::string& arg : spec.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  BlockedInterrupts blocked;
  // After an interrupt the command is on its way out: nothing new is started.
  if (caught_signal.load() != 0) return fail(os_error_text(EINTR));
  // The child starts with default dispositions (the tool ignores SIGPIPE, and may catch the
  // interrupt signals) and with the mask the tool had before blocking.
  const sigset_t defaults = child_default_signals();
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setsigmask(&setup.attr, &blocked.old_mask());
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), environ);
  if (rc != 0) return fail(os_error_text(rc));
  ChildProcess child(pid);
  blocked.unblock();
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

InterruptScope::InterruptScope() {
  caught_signal.store(0);
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  // One handler run at a time; interrupted system calls go on, the child's end is what counts.
  action.sa_mask = interrupt_set();
  action.sa_flags = SA_RESTART;
  for (std::size_t k = 0; k < std::size(kInterrupts); ++k) {
    ::sigaction(kInterrupts[k], nullptr, &saved_[k]);
    if (saved_[k].sa_handler == SIG_IGN) continue;
    ::sigaction(kInterrupts[k], &action, nullptr);
  }
}

InterruptScope::~InterruptScope() {
  restore();
  caught_signal.store(0);
}

void InterruptScope::restore() {
  if (restored_) return;
  restored_ = true;
  for (std::size_t k = 0; k < std::size(kInterrupts); ++k) {
    ::sigaction(kInterrupts[k], &saved_[k], nullptr);
  }
}

int InterruptScope::caught() { return caught_signal.load(); }

void InterruptScope::end_if_interrupted() {
  // Blocked meanwhile, a signal is either caught before the dispositions go back, and ends the
  // process here, or delivered afterwards under the disposition from before: none is lost.
  BlockedInterrupts blocked;
  restore();
  const int signal = caught_signal.exchange(0);
  if (signal == 0) return;
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(signal, &default_action, nullptr);
  // Pending until the mask from before comes back, which cannot block it: it was caught.
  ::raise(signal);
}

}  // namespace zarn::platform
