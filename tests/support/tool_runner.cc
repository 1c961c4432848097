#include "tests/support/tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/process.h"

extern char** environ;

namespace zarn::testing {
namespace {

// This process's environment with the options' changes.
std::vector<std::string> environment(const ToolOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [key, value] : options.env) {
    if (value) {
      env[key] = *value;
    } else {
      env.erase(key);
    }
  }
  std::vector<std::string> entries;
  for (const auto& [key, value] : env)
    entries.push_back(key + "=" + value);
  return entries;
}

}  // namespace

std::string tool_path() { return ZARN_TOOL_PATH; }

ToolRun run_tool(const ToolOptions& options) {
  const std::string program = options.program.empty() ? tool_path() : options.program;
  std::vector<std::string> argv{options.argv0.empty() ? program : options.argv0};
  argv.insert(argv.end(), options.args.begin(), options.args.end());

  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  ProcessSpec spec;
  spec.argv = argv;
  spec.program = program;
  spec.env = environment(options);
  spec.cwd = options.cwd;
  spec.fds = {{in_pipe[0], 0}, {out_pipe[1], 1}, {err_pipe[1], 2}};
  const Started started = start_process(spec);
  ::close(in_pipe[0]);
  ::close(in_pipe[1]);  // nothing is fed: standard input reads as at its end
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (started.pid < 0) {
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(started.error));
  }

  // Drain both outputs together so that neither pipe fills up.
  ToolRun run;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_outputs = 2;
  char buffer[65536];
  while (open_outputs > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        (k == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[k].fd);
        fds[k].fd = -1;
        --open_outputs;
      }
    }
  }
  run.status = wait_for_exit(started.pid);
  return run;
}

ToolRun run_tool(const std::vector<std::string>& args) {
  ToolOptions options;
  options.args = args;
  return run_tool(options);
}

}  // namespace zarn::testing
