#include "tool/platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>
#include <string_view>
#include <utility>

#include "base/file_io.h"
#include "base/interrupt.h"
#include "base/io_error.h"
#include "base/unique_fd.h"

extern char** environ;

namespace zarn::platform {
namespace {

using base::os_error_text;
using base::UniqueFd;

// The signals an InterruptScope catches, in the order of its saved dispositions.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// After a caught signal the tool's interval timer (ITIMER_REAL, which needs no resource that
// can run out, unlike a POSIX timer) raises SIGALRM every kTickMicros as a tick: a call that
// began to block just after the command last looked at the flag is interrupted by the next tick
// at the latest. A child gets kGraceTicks ticks to end by the signal passed on to it before it is
// killed.
constexpr suseconds_t kTickMicros = 100'000;
constexpr int kGraceTicks = 5;

// Shared with the signal handlers, which may only touch lock-free atomics.
// Where a caught signal goes: the running child's process ID, or minus it when the child leads a
// process group of its own (kill() then reaches the whole group); 0 while no child runs.
std::atomic<pid_t> signal_target{0};
std::atomic<int> ticks{0};  // ticks since the first caught signal of the current scope
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Async-signal-safe: atomics, kill() and setitimer() (a bare system call here, though POSIX does
// not list it); errno is left as it was found. One runs at a time: each blocks the others.
void on_interrupt(int signal) {
  const int saved_errno = errno;
  const bool first = base::interrupted() == 0;
  base::note_interrupt(signal);
  if (const pid_t target = signal_target.load(); target != 0) ::kill(target, signal);
  if (first) {
    const itimerval every{{0, kTickMicros}, {0, kTickMicros}};
    ::setitimer(ITIMER_REAL, &every, nullptr);
  }
  errno = saved_errno;
}

void on_tick(int) { ticks.fetch_add(1); }

// True once a caught signal has given the running child its time to end.
bool grace_over() { return base::interrupted() != 0 && ticks.load() >= kGraceTicks; }

sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kInterrupts)
    sigaddset(&set, signal);
  return set;
}

// Holds the interrupt signals back from the last look at the interrupt flag until the child is
// recorded in signal_target: one arriving in between is delivered on unblock() and finds the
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

// What the child resets: SIGPIPE, which the tool ignores, SIGALRM, which the ticks use and which
// the tool's own parent may have left ignored, and each interrupt signal that is not ignored (a
// caught one must not stay caught; one ignored under nohup stays ignored).
sigset_t child_default_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  sigaddset(&set, SIGALRM);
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

// A started child and the tool's ends of its output pipes. While it runs, the child is where an
// interrupt signal is passed on to. Going away without wait() means that following the child
// failed (a read error, memory ran out while its output was kept, or it outlived the time a
// caught signal gives it): the child is killed first, so that it runs no further step of its
// own, then the pipes are closed (which frees it if it is blocked writing into a full one), and
// then it is reaped.
class ChildProcess {
 public:
  ChildProcess(pid_t pid, bool own_group, UniqueFd out, UniqueFd err)
      : pid_(pid), target_(own_group ? -pid : pid), out_(std::move(out)), err_(std::move(err)) {
    signal_target.store(target_);
  }
  ~ChildProcess() {
    if (pid_ <= 0) return;
    ::kill(target_, SIGKILL);
    out_.reset();
    err_.reset();
    int status;
    (void)reap(status, /*until_grace_over=*/false);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  UniqueFd& out() { return out_; }
  UniqueFd& err() { return err_; }

  /// The child's wait status once it has ended; EINTR's text when it has not ended within the
  /// time that a caught signal gives it (it is then killed as the child goes away).
  Result<int> wait() {
    int status = 0;
    if (const int error = reap(status, /*until_grace_over=*/true); error != 0) {
      return fail(os_error_text(error));
    }
    return status;
  }

 private:
  // Waits for the child's end and reaps it: 0, or the errno of the wait that failed; EINTR when
  // `until_grace_over` and a caught signal's grace ran out first, the child left unreaped.
  // Allocates nothing, since it also runs while an out-of-memory failure unwinds.
  int reap(int& status, bool until_grace_over) {
    // The child's end is awaited without reaping it, so that its process ID (and the group it
    // leads) cannot be given to another process while the signal handler may still send to it.
    siginfo_t info;
    int waited;
    do {
      waited = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    } while (waited < 0 && errno == EINTR && !(until_grace_over && grace_over()));
    const int wait_error = errno;
    if (waited < 0 && wait_error == EINTR) return EINTR;
    // After a caught signal, what is left of the group a child led (a helper that ignores the
    // signal) goes with it; its group ID is still the child's while the child is not reaped.
    if (waited == 0 && target_ < 0 && base::interrupted() != 0) ::kill(target_, SIGKILL);
    signal_target.store(0);
    const pid_t pid = std::exchange(pid_, -1);
    if (waited < 0) return wait_error;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return errno;
    }
    return 0;
  }

  pid_t pid_;
  pid_t target_;
  UniqueFd out_, err_;
};

// Where one output of the child goes: kept in `text`, or written on to the tool's `relay_to`.
struct OutputSink {
  UniqueFd* pipe;
  std::string* text;
  int relay_to;
};

// Reads the child's pipes together until each reaches end of file.
Status drain(const OutputSink (&sinks)[2]) {
  pollfd fds[2];
  int open = 0;
  for (int k = 0; k < 2; ++k) {
    fds[k] = {sinks[k].pipe->valid() ? sinks[k].pipe->get() : -1, POLLIN, 0};
    if (fds[k].fd >= 0) ++open;
  }
  char buffer[1 << 16];
  while (open > 0) {
    // A child that outlives the time a caught signal gives it is not followed any further.
    if (grace_over()) return fail(os_error_text(EINTR));
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        const std::string_view chunk(buffer, static_cast<std::size_t>(n));
        if (sinks[k].text != nullptr) {
          sinks[k].text->append(chunk);
        } else {
          // A stream of the tool's that cannot take it any more loses the rest, but the reading
          // goes on, so that the child is never blocked on its pipe.
          (void)base::write_all(sinks[k].relay_to, chunk);
        }
      } else if (n == 0) {
        fds[k].fd = -1;
        --open;
      } else if (errno != EINTR && errno != EAGAIN) {
        return fail(os_error_text(errno));
      }
    }
  }
  for (const OutputSink& sink : sinks)
    sink.pipe->reset();
  return {};
}

// The tool's environment with `set` in place of the variables of those names, as posix_spawn
// takes it through environment_pointers.
std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::string>>& set) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const bool replaced = std::any_of(set.begin(), set.end(), [text](const auto& variable) {
      return text.starts_with(variable.first) && text.size() > variable.first.size() &&
             text[variable.first.size()] == '=';
    });
    if (!replaced) env.emplace_back(text);
  }
  for (const auto& [name, value] : set)
    env.push_back(name + "=" + value);
  return env;
}

// Pointers to the strings, ending in a null pointer; valid while the strings live unchanged.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Records a spawn setup call's error number (0 when it worked); the first one is kept.
void note(int& first_error, int rc) {
  if (first_error == 0) first_error = rc;
}

}  // namespace

Result<ProcessResult> run_process(const ProcessSpec& spec) {
  if (spec.argv.empty()) return fail(os_error_text(EINVAL));
  SpawnSetup setup;
  int setup_error = 0;
  if (spec.in != Stdio::Inherit) {
    note(setup_error,
         posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0));
  }
  UniqueFd out_read, out_write, err_read, err_write;
  const struct {
    Stdio mode;
    int target;
    UniqueFd* read_end;
    UniqueFd* write_end;
  } outputs[] = {{spec.out, 1, &out_read, &out_write}, {spec.err, 2, &err_read, &err_write}};
  for (const auto& o : outputs) {
    if (o.mode == Stdio::Capture || o.mode == Stdio::Relay) {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) return fail(os_error_text(errno));
      o.read_end->reset(fds[0]);
      o.write_end->reset(fds[1]);
      note(setup_error,
           posix_spawn_file_actions_adddup2(&setup.actions, o.write_end->get(), o.target));
    } else if (o.mode == Stdio::Null) {
      note(setup_error,
           posix_spawn_file_actions_addopen(&setup.actions, o.target, "/dev/null", O_WRONLY, 0));
    }
  }
  // Each passed descriptor is first copied above every number the child gets, so that putting
  // one in place cannot close another that is still to be moved (ours 3 given as 4 while
  // another is given as 3). The copies close themselves in the child.
  int highest = STDERR_FILENO;
  for (const auto& passed : spec.passed_fds)
    highest = std::max(highest, passed.second);
  std::vector<UniqueFd> copies;
  for (const auto& [ours, theirs] : spec.passed_fds) {
    UniqueFd copy(::fcntl(ours, F_DUPFD_CLOEXEC, highest + 1));
    if (!copy.valid()) return fail(os_error_text(errno));
    note(setup_error, posix_spawn_file_actions_adddup2(&setup.actions, copy.get(), theirs));
    copies.push_back(std::move(copy));
  }
  if (setup_error != 0) return fail(os_error_text(setup_error));
  std::vector<std::string> args = spec.argv;
  const std::vector<char*> argv = pointers_to(args);
  std::vector<std::string> env;
  std::vector<char*> envp;
  if (!spec.set_env.empty()) {
    env = environment_with(spec.set_env);
    envp = pointers_to(env);
  }

  BlockedInterrupts blocked;
  // After an interrupt the command is on its way out: nothing new is started.
  if (base::interrupted() != 0) return fail(os_error_text(EINTR));
  // The child starts with default dispositions (the tool ignores SIGPIPE, and may catch the
  // interrupt signals and SIGALRM) and with the mask the tool had before blocking.
  const sigset_t defaults = child_default_signals();
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setsigmask(&setup.attr, &blocked.old_mask());
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (spec.own_process_group) {
    // The group exists once posix_spawn returns: the child joins it before it runs anything.
    posix_spawnattr_setpgroup(&setup.attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&setup.attr, flags);
  pid_t pid = -1;
  // PATH is searched as execvp searches it, from the tool's working directory and environment.
  if (const int rc = ::posix_spawnp(&pid, argv[0], &setup.actions, &setup.attr, argv.data(),
                                    envp.empty() ? environ : envp.data());
      rc != 0) {
    return fail(os_error_text(rc));
  }
  ChildProcess child(pid, spec.own_process_group, std::move(out_read), std::move(err_read));
  blocked.unblock();
  out_write.reset();
  err_write.reset();
  copies.clear();

  ProcessResult result;
  const OutputSink sinks[2] = {
      {&child.out(), spec.out == Stdio::Capture ? &result.out : nullptr, STDOUT_FILENO},
      {&child.err(), spec.err == Stdio::Capture ? &result.err : nullptr, STDERR_FILENO}};
  if (auto drained = drain(sinks); !drained) return fail(drained.error());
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
  base::clear_interrupt();
  ticks.store(0);
  // Without SA_RESTART a call that blocks (opening a FIFO, reading a pipe, writing to a full
  // one, waiting for a child) returns EINTR at a signal or a tick, and the loops around such
  // calls look at the flag.
  struct sigaction tick {};
  tick.sa_handler = on_tick;
  sigemptyset(&tick.sa_mask);
  ::sigaction(SIGALRM, &tick, &saved_alarm_);
  // Ticks that an inherited signal mask held back would never interrupt anything.
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  sigset_t before;
  ::pthread_sigmask(SIG_UNBLOCK, &alarm, &before);
  alarm_was_blocked_ = sigismember(&before, SIGALRM) == 1;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  action.sa_mask = interrupt_set();  // one handler run at a time
  for (std::size_t k = 0; k < std::size(kInterrupts); ++k) {
    ::sigaction(kInterrupts[k], nullptr, &saved_[k]);
    if (saved_[k].sa_handler != SIG_IGN) ::sigaction(kInterrupts[k], &action, nullptr);
  }
}

InterruptScope::~InterruptScope() {
  restore();
  base::clear_interrupt();
}

void InterruptScope::restore() {
  if (restored_) return;
  restored_ = true;
  sigset_t held = interrupt_set();
  sigaddset(&held, SIGALRM);
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &held, &before);
  const itimerval stopped{};
  ::setitimer(ITIMER_REAL, &stopped, nullptr);
  // A tick still pending would meet SIGALRM's disposition from before, which may end the
  // process by it: such a tick is taken off here.
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  const timespec now{0, 0};
  while (::sigtimedwait(&alarm, nullptr, &now) > 0) {
  }
  for (std::size_t k = 0; k < std::size(kInterrupts); ++k) {
    ::sigaction(kInterrupts[k], &saved_[k], nullptr);
  }
  ::sigaction(SIGALRM, &saved_alarm_, nullptr);
  if (alarm_was_blocked_) sigaddset(&before, SIGALRM);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

int InterruptScope::caught() { return base::interrupted(); }

void InterruptScope::end_if_interrupted() {
  // Blocked meanwhile, a signal is either caught before the dispositions go back, and ends the
  // process here, or delivered afterwards under the disposition from before: none is lost.
  BlockedInterrupts blocked;
  restore();
  const int signal = base::clear_interrupt();
  if (signal == 0) return;
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(signal, &default_action, nullptr);
  // Pending until the mask from before comes back, which cannot block it: it was caught.
  ::raise(signal);
}

}  // namespace zarn::platform
