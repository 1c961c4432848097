// For tests that run the project commands in process: chosen fake programs first on PATH, and
// standard output captured for one scope.
#pragma once

#include <string>
#include <vector>

namespace zarn::testing {

/// The folder of fake external programs (tests/fakes) in the source tree.
std::string fakes_dir();

/// Makes `bin_dir` hold links to the named fakes of tests/fakes and returns the PATH that puts
/// it first, followed by the system folders unless `alone` (then the fakes are all there is).
std::string fake_path(const std::string& bin_dir, const std::vector<std::string>& fakes,
                      bool alone = false);

/// Redirects this process's standard output (descriptor 1, or the one given) into a file until
/// text() or the end of the scope.
class CapturedStdout {
 public:
  explicit CapturedStdout(const std::string& file, int fd = 1);
  ~CapturedStdout();
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;
  /// Restores standard output and returns what was written meanwhile.
  std::string text();

 private:
  std::string file_;
  int fd_;
  int saved_ = -1;
};

}  // namespace zarn::testing
