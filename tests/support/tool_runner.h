// Helpers for whole-tool tests: a temporary directory, running the built binary with a chosen
// environment and capturing both streams and the exit status, and the fakes folder.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zarn::testing {

/// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  /// path() joined with `relative`.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

struct ToolRun {
  int status = -1;  ///< exit status, or 128 + signal
  int signal = 0;   ///< the signal that ended it, or 0 after an exit
  std::string out;
  std::string err;
};

struct ToolOptions {
  std::vector<std::string> args;  ///< the arguments after argv[0]
  /// Variables to set (or, with std::nullopt, to remove) on top of this process's environment.
  std::map<std::string, std::optional<std::string>> env;
  std::string cwd;           ///< working directory; empty keeps the current one
  std::string program;       ///< the binary to run; empty means the built zarn-driver
  std::string argv0;         ///< argv[0]; empty means the program path
  std::string stdin_text;    ///< fed to standard input
};

/// A started tool (or other program); finish() collects its outputs and waits for its end, and
/// the destructor does that when nobody did.
class StartedTool {
 public:
  StartedTool(pid_t pid, int in_fd, int out_fd, int err_fd, std::string stdin_text);
  ~StartedTool();
  StartedTool(const StartedTool&) = delete;
  StartedTool& operator=(const StartedTool&) = delete;
  pid_t pid() const { return pid_; }
  ToolRun finish();

 private:
  pid_t pid_;
  int in_fd_, out_fd_, err_fd_;
  std::string stdin_text_;
};

/// Starts the tool (or another program) and returns while it runs.
StartedTool start_tool(const ToolOptions& options);

/// Runs the tool (or another program) to its end.
ToolRun run_tool(const ToolOptions& options);

/// Shorthand: the built tool with these arguments and the current environment.
ToolRun run_tool(const std::vector<std::string>& args);

/// The folder of fake external programs (tests/fakes) in the source tree.
std::string fakes_dir();

/// The built zarn-driver binary.
std::string tool_path();

/// Reads a whole file; empty when it cannot be read.
std::string slurp(const std::string& path);

/// Writes a whole file, creating it with the given mode.
void spit(const std::string& path, const std::string& content, unsigned mode = 0644);

}  // namespace zarn::testing
