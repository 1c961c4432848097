// State of this process changed for one scope: an environment variable, the working directory,
// the file mode creation mask, a signal's disposition, the signal mask, the core file limit,
// being a child subreaper.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace zarn::testing {

/// Sets (or, with std::nullopt, removes) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

/// Changes the working directory until the end of the scope; the way back is held open, so it
/// works even when the old directory can no longer be reached by its path.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  int saved_ = -1;
};

/// Sets the file mode creation mask until the end of the scope, then puts back the one before.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

/// Gives a signal this disposition until the end of the scope, then puts back the one before.
class ScopedDisposition {
 public:
  ScopedDisposition(int signal, void (*handler)(int));
  ~ScopedDisposition();
  ScopedDisposition(const ScopedDisposition&) = delete;
  ScopedDisposition& operator=(const ScopedDisposition&) = delete;

 private:
  int signal_;
  struct sigaction saved_;
};

/// Blocks one more signal in this thread's mask until the end of the scope.
class ScopedBlock {
 public:
  explicit ScopedBlock(int signal);
  ~ScopedBlock();
  ScopedBlock(const ScopedBlock&) = delete;
  ScopedBlock& operator=(const ScopedBlock&) = delete;

 private:
  sigset_t saved_;
};

/// No core files for this process and the children it starts until the end of the scope
/// (SIGQUIT's default action dumps one).
class ScopedNoCoreFiles {
 public:
  ScopedNoCoreFiles();
  ~ScopedNoCoreFiles();
  ScopedNoCoreFiles(const ScopedNoCoreFiles&) = delete;
  ScopedNoCoreFiles& operator=(const ScopedNoCoreFiles&) = delete;

 private:
  rlimit saved_{};
};

/// Makes this process a child subreaper (PR_SET_CHILD_SUBREAPER) until the end of the scope:
/// what its descendants leave behind comes to it, where a test can watch and reap it.
class ScopedChildSubreaper {
 public:
  ScopedChildSubreaper();
  ~ScopedChildSubreaper();
  ScopedChildSubreaper(const ScopedChildSubreaper&) = delete;
  ScopedChildSubreaper& operator=(const ScopedChildSubreaper&) = delete;
  /// Whether it took effect.
  bool set() const { return set_; }

 private:
  int saved_ = 0;
  bool set_ = false;
};

}  // namespace zarn::testing
