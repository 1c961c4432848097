// State of this process changed for one scope: an environment variable, the working directory,
// the file mode creation mask.
#pragma once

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

}  // namespace zarn::testing
