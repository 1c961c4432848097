#include "tool/cli/run.h"

#include <cstdio>

namespace zarn::cli {

int tool_main(int, char**) {
  std::fputs("zarn-driver: the command line is not built yet\n", stderr);
  return 1;
}

}  // namespace zarn::cli
