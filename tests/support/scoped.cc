/*
 * Each class saves one piece of process or thread state in its constructor and puts it back in its
 * destructor, so a change lasts one scope and nested objects undo in reverse order. ScopedCwd
 * alone can fail, throwing when the old directory cannot be opened or the new one entered.
 */
#include "tests/support/scoped.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace zarn::testing {

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // The old value is read before any change; an unset variable leaves old_ empty, so the
  // destructor removes the name rather than setting it.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

// The old directory is opened in the initializer, before the body's chdir, so fchdir can return
// even after that directory's path has changed.
ScopedCwd::ScopedCwd(const std::string& dir) : saved_(::open(".", O_RDONLY | O_CLOEXEC)) {
  if (saved_ < 0 || ::chdir(dir.c_str()) != 0) throw std::runtime_error("cannot enter " + dir);
}

ScopedCwd::~ScopedCwd() {
  // Failure is only printed, because this runs in a destructor.
  if (::fchdir(saved_) != 0) std::perror("fchdir");
  ::close(saved_);
}

ScopedUmask::ScopedUmask(mode_t mask) : old_(::umask(mask)) {}

ScopedUmask::~ScopedUmask() { ::umask(old_); }

ScopedDisposition::ScopedDisposition(int signal, void (*handler)(int)) : signal_(signal) {
  // Zero-initialised, so sa_mask is empty and sa_flags has no SA_RESTART.
  struct sigaction action {};
  action.sa_handler = handler;
  ::sigaction(signal, &action, &saved_);
}

ScopedDisposition::~ScopedDisposition() { ::sigaction(signal_, &saved_, nullptr); }

ScopedBlock::ScopedBlock(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

ScopedBlock::~ScopedBlock() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

ScopedNoCoreFiles::ScopedNoCoreFiles() {
  ::getrlimit(RLIMIT_CORE, &saved_);
  // Only the soft limit drops to zero; the hard limit keeps its saved value, so the destructor can
  // raise the soft limit again.
  rlimit none = saved_;
  none.rlim_cur = 0;
  ::setrlimit(RLIMIT_CORE, &none);
}

ScopedNoCoreFiles::~ScopedNoCoreFiles() { ::setrlimit(RLIMIT_CORE, &saved_); }

ScopedChildSubreaper::ScopedChildSubreaper() {
  // The old setting is read first, and set_ is true only when both calls succeed, so the
  // destructor undoes only a change that was made.
  set_ = ::prctl(PR_GET_CHILD_SUBREAPER, &saved_) == 0 && ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

ScopedChildSubreaper::~ScopedChildSubreaper() {
  if (set_) ::prctl(PR_SET_CHILD_SUBREAPER, saved_);
}

}  // namespace zarn::testing
