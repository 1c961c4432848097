// Scans a file of cargo JSON messages as the build step scans cargo's collected output:
// decoding, line splitting and matching. Prints the executable found for the wanted name.
// usage: bench_cargo_stream_scan FILE WANTED
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "tool/project/build_step.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: bench_cargo_stream_scan FILE WANTED\n", stderr);
    return 2;
  }
  // The step holds cargo's whole output in memory; a mapped file stands in for it.
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
    std::perror(argv[1]);
    return 1;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (data == MAP_FAILED) {
    std::perror("mmap");
    return 1;
  }
  const auto executable = zarn::project::executable_in_output(
      std::string_view(static_cast<char*>(data), size), argv[2]);
  std::printf("%s\n", executable ? executable->c_str() : "(none)");
  ::munmap(data, size);
  ::close(fd);
  return executable ? 0 : 1;
}
