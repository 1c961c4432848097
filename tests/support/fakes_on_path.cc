/*
 * Prepares in-process runs of the commands: fake_path links chosen fakes from the source tree into
 * a folder and builds a PATH with that folder first, and CapturedStdout swaps a descriptor for a
 * file until text() or destruction puts the saved copy back.
 */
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
    // An existing link (EEXIST) is kept, so the same bin_dir can be prepared again; any other
    // failure throws.
    if (::symlink((fakes_dir() + "/" + fake).c_str(), link.c_str()) != 0 && errno != EEXIST) {
      throw std::runtime_error("cannot link " + link);
    }
  }
  return alone ? bin_dir : bin_dir + ":/usr/local/bin:/usr/bin:/bin";
}

CapturedStdout::CapturedStdout(const std::string& file, int fd) : file_(file), fd_(fd) {
  // Flushes every C stdio stream so that output buffered before the swap still reaches the old
  // target.
  std::fflush(nullptr);
  saved_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  const int into = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (saved_ < 0 || into < 0) throw std::runtime_error("cannot capture an output");
  ::dup2(into, fd_);
  ::close(into);
}

CapturedStdout::~CapturedStdout() { text(); }

std::string CapturedStdout::text() {
  if (saved_ >= 0) {
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
    // Marks the descriptor as restored, so later calls and the destructor only reread the file.
    saved_ = -1;
  }
  return slurp(file_);
}

}  // namespace zarn::testing
