/*
 * Entry point: calls start_up, then returns tool_main's status.
 */
#include "tool/cli/run.h"

int main(int argc, char** argv) {
  zarn::cli::start_up();
  return zarn::cli::tool_main(argc, argv);
}
