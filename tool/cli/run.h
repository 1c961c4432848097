// Entry and dispatch of one command: the command record, `run`, and the whole program.
//
// Exit statuses: 0 after help, version or a successful command; 1 after a failed command; 2
// after any other outcome of the argument parser.
//
// Output that cannot be written (a closed pipe shows as EPIPE, SIGPIPE being ignored):
// - A command's result lines go through platform::print_line; a failed write becomes the
//   command's failure "standard output: {os error}", so the run ends with status 1 and the
//   failure line, never with 0 over lost output.
// - Help and version output that cannot be written is handled the same way: the failure line
//   "zarn-driver: standard output: {os error}" and status 1 instead of 0.
// - When the failure line itself, or the parser's text on standard error, cannot be written,
//   there is nobody left to tell: the write failure is ignored and the status stays 1 or 2.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "tool/cli/command_tree.h"
#include "tool/cli/parser.h"
#include "tool/project/new_project.h"

namespace zarn::cli {

// One variant per subcommand; fields in the order of the subcommand's arguments. Paths are
// operating-system bytes, never empty; texts are valid UTF-8.
using New = project::NewArgs;
struct Build {
  std::string dir{DEFAULT_DIR};
};
struct Package {
  std::string dir{DEFAULT_DIR};
  std::string out{DEFAULT_DIR};
};
struct Install {
  std::string deb;
};
struct List {};
struct Logs {
  std::string name;
  bool follow = false;
};
struct Enable {
  std::string name;
};
struct Disable {
  std::string name;
};

/// The chosen subcommand with its values; the variant order is the order of dispatch.
using CliCommand = std::variant<New, Build, Package, Install, List, Logs, Enable, Disable>;

/// The parsed command line: exactly one command.
struct Cli {
  CliCommand command;
};

/// The command record of the parser's matches. A subcommand that no variant stands for (the
/// command tree and the record out of step) is a failure that names it, never another command.
Result<Cli> to_cli(const Matches& matches);

/// Runs the command and passes its result on unchanged.
Status run(CliCommand command);

/// The name usage lines show: the last component of argv[0] when there is one and it is valid
/// UTF-8, else "zarn-driver".
std::string program_name(const char* argv0);

/// Start-up before anything else: SIGPIPE ignored, SIGCHLD at its default (an ignored one,
/// inherited through exec, would reap the children the tool waits for), and each of descriptors
/// 0, 1 and 2 that is not open is opened on /dev/null.
void start_up();

/// The whole program after start-up: parse the arguments, run the command, pick the exit status.
int tool_main(int argc, char** argv);

}  // namespace zarn::cli
