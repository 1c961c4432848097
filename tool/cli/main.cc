#include "tool/cli/run.h"

int main(int argc, char** argv) { return zarn::cli::tool_main(argc, argv); }
