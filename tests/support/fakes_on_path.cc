#include "tests/support/fakes_on_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/tool_runner.h"

namespace zarn::testing {

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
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

ScopedCwd::ScopedCwd(const std::string& dir) : saved_(::open(".", O_RDONLY | O_CLOEXEC)) {
  if (saved_ < 0 || ::chdir(dir.c_str()) != 0) throw std::runtime_error("cannot enter " + dir);
}

ScopedCwd::~ScopedCwd() {
  if (::fchdir(saved_) != 0) std::perror("fchdir");
  ::close(saved_);
}

std::string fake_path(const std::string& bin_dir, const std::vector<std::string>& fakes,
                      bool alone) {
  ::mkdir(bin_dir.c_str(), 0755);
  for (const std::string& fake : fakes) {
    const std::string link = bin_dir + "/" + fake;
    if (::symlink((fakes_dir() + "/" + fake).c_str(), link.c_str()) != 0 && errno != EEXIST) {
      throw std::runtime_error("cannot link " + link);
    }
  }
  return alone ? bin_dir : bin_dir + ":/usr/local/bin:/usr/bin:/bin";
}

CapturedStdout::CapturedStdout(const std::string& file) : file_(file) {
  std::fflush(stdout);
  saved_ = ::dup(1);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (saved_ < 0 || fd < 0) throw std::runtime_error("cannot capture standard output");
  ::dup2(fd, 1);
  ::close(fd);
}

CapturedStdout::~CapturedStdout() { text(); }

std::string CapturedStdout::text() {
  if (saved_ >= 0) {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
    saved_ = -1;
  }
  return slurp(file_);
}

}  // namespace zarn::testing
