/*
 * File system helpers for tests: TempDir makes a unique directory and removes it with everything
 * in it, and the free functions read, write, stat, resolve and walk paths. Only TempDir's
 * constructor and spit throw; the others report failure as an empty or zero result.
 */
#include "tests/support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace zarn::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp replaces the six X's in place, which
  // std::string::data() allows.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zarn-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything writable first so that tests of unreadable trees clean up too.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Only real directories are opened up, since chmod follows links and would change their
    // targets; the error codes keep the destructor from throwing.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
  }
  ::chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, ec);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const std::string& path, const std::string& content, unsigned mode) {
  ::unlink(path.c_str());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::fchmod(fd, mode);
  ::close(fd);
}

mode_t mode_of(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       std::free);
  return resolved ? resolved.get() : "";
}

void walk_tree(const std::string& root,
               const std::function<void(const std::string& relative, const struct stat&)>& visit) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    visit(it->path().lexically_relative(root).string(), st);
  }
}

std::vector<std::string> tree_listing(const std::string& root) {
  std::vector<std::string> lines;
  walk_tree(root, [&lines](const std::string& relative, const struct stat& st) {
    char mode[8];
    // The setuid, setgid and sticky bits are kept, so a 0755 directory "sub" shows as "0755 sub/";
    // the sort below compares whole lines, so entries order by mode first, then path.
    std::snprintf(mode, sizeof mode, "%04o", st.st_mode & 07777);
    lines.push_back(std::string(mode) + " " + relative + (S_ISDIR(st.st_mode) ? "/" : ""));
  });
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace zarn::testing
