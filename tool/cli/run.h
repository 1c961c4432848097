// Entry and dispatch of one command.
#pragma once

namespace zarn::cli {

/// The whole program: parse the arguments, run the command, pick the exit status.
int tool_main(int argc, char** argv);

}  // namespace zarn::cli
