// Running the built tool (or another program) to its end from whole-tool tests, with a chosen
// environment, capturing both streams and the exit status. Linking this makes a test need the
// built zarn-driver.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/unique_fd.h"

namespace zarn::testing {

/// How long a test lets a program it started run. Far beyond what any run takes, also on a
/// loaded machine: it only turns a hang into a failure that says what did not happen.
inline constexpr int kRunLimitSeconds = 60;

struct ToolRun {
  int status = -1;  ///< exit status, or 128 + signal
  std::string out;
  std::string err;
};

struct ToolOptions {
  std::vector<std::string> args;  ///< the arguments after argv[0]
  /// Variables to set (or, with std::nullopt, to remove) on top of this process's environment.
  std::map<std::string, std::optional<std::string>> env;
  std::string cwd;      ///< working directory; empty keeps the current one
  std::string program;  ///< the binary to run; empty means the built zarn-driver
  std::string argv0;    ///< argv[0]; empty means the program path
};

/// Runs the tool (or another program) to its end; its standard input is at end of file.
/// Throws std::runtime_error when it does not end within kRunLimitSeconds.
ToolRun run_tool(const ToolOptions& options);

/// Reads each of `outputs` (a descriptor and the text it adds to) until its end and then waits
/// for the child `pid` to end: its exit status, or 128 + the signal that ended it. When either
/// does not come within kRunLimitSeconds, the child is killed and reaped and std::runtime_error
/// names `what` and what did not happen.
int finish_run(pid_t pid, const std::string& what,
               std::vector<std::pair<base::UniqueFd, std::string*>> outputs);

/// Starts the tool as run_tool does, with standard input on /dev/null and standard output and
/// error written to the two files, and returns its process ID at once (see wait_for_exit_within).
pid_t start_tool(const ToolOptions& options, const std::string& out_file,
                 const std::string& err_file);

/// Shorthand: the built tool with these arguments and the current environment.
ToolRun run_tool(const std::vector<std::string>& args);

/// The built zarn-driver binary.
std::string tool_path();

}  // namespace zarn::testing
