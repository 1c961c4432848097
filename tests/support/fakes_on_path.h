// For tests that run the project commands in process: chosen fake programs first on PATH, an
// environment variable set for one scope, and standard output captured for one scope.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

/// Changes the working directory until the end of the scope.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  int saved_ = -1;
};

/// Makes `bin_dir` hold links to the named fakes of tests/fakes and returns the PATH that puts
/// it first, followed by the system folders unless `alone` (then the fakes are all there is).
std::string fake_path(const std::string& bin_dir, const std::vector<std::string>& fakes,
                      bool alone = false);

/// Redirects this process's standard output (descriptor 1) into a file until text() or the end
/// of the scope.
class CapturedStdout {
 public:
  explicit CapturedStdout(const std::string& file);
  ~CapturedStdout();
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;
  /// Restores standard output and returns what was written meanwhile.
  std::string text();

 private:
  std::string file_;
  int saved_ = -1;
};

}  // namespace zarn::testing
