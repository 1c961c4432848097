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

// How the options start the tool; the caller adds the descriptors.
ProcessSpec tool_spec(const ToolOptions& options) {
  ProcessSpec spec;
  spec.program = options.program.empty() ? tool_path() : options.program;
  spec.argv = {options.argv0.empty() ? spec.program : options.argv0};
  spec.argv.insert(spec.argv.end(), options.args.begin(), options.args.end());
  spec.env = environment(options);
  spec.cwd = options.cwd;
  return spec;
}

}  // namespace

std::string tool_path() { return ZARN_TOOL_PATH; }

ToolRun run_tool(const ToolOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  ProcessSpec spec = tool_spec(options);
  spec.fds = {{in_pipe[0], 0}, {out_pipe[1], 1}, {err_pipe[1], 2}};
  const Started started = start_process(spec);
  ::close(in_pipe[0]);
  ::close(in_pipe[1]);  // nothing is fed: standard input reads as at its end
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (started.pid < 0) {
    throw std::runtime_error("cannot start " + spec.program + ": " + std::strerror(started.error));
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

pid_t start_tool(const ToolOptions& options, const std::string& out_file,
                 const std::string& err_file) {
  const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || err < 0 || in < 0) throw std::runtime_error("cannot open the tool's streams");
  ProcessSpec spec = tool_spec(options);
  spec.fds = {{in, 0}, {out, 1}, {err, 2}};
  const Started started = start_process(spec);
  ::close(in);
  ::close(out);
  ::close(err);
  if (started.pid < 0) {
    throw std::runtime_error("cannot start " + spec.program + ": " + std::strerror(started.error));
  }
  return started.pid;
}

ToolRun run_tool(const std::vector<std::string>& args) {
  ToolOptions options;
  options.args = args;
  return run_tool(options);
}

}  // namespace zarn::testing
