#include "tests/support/fakes_on_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "tests/support/files.h"

namespace zarn::testing {

std::string fakes_dir() { return ZARN_SOURCE_DIR "/tests/fakes"; }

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
