/*
 * Runs the tool under test as a child with chosen arguments, environment and working directory.
 * run_tool builds a ProcessSpec through tool_spec and environment, connects three pipes, starts
 * the child and hands the read ends to finish_run, which drains them under one deadline of
 * kRunLimitSeconds and then reaps the child. start_tool writes the streams to files and returns
 * the pid, leaving the wait to the caller. An overrun child is killed and reaped before the
 * exception is thrown.
 */
#include "tests/support/tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "tests/support/process.h"

extern char** environ;

namespace zarn::testing {
namespace {

using Clock = std::chrono::steady_clock;

// This process's environment with the options' changes.
std::vector<std::string> environment(const ToolOptions& options) {
  // A map, so an option replaces an inherited value of the same name and entries come out sorted
  // by name; entries without '=' are dropped.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    // Split at the first '=': "A=b=c" gives name A, value "b=c".
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [key, value] : options.env) {
    if (value) {
      env[key] = *value;
    } else {
      // Erasing a name that is not set does nothing.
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
  // argv[0] is the program path unless argv0 overrides it.
  spec.argv = {options.argv0.empty() ? spec.program : options.argv0};
  spec.argv.insert(spec.argv.end(), options.args.begin(), options.args.end());
  spec.env = environment(options);
  spec.cwd = options.cwd;
  return spec;
}

// The program and its arguments, to name a run in a failure.
std::string describe(const ProcessSpec& spec) {
  std::string text = spec.program;
  // Starts at 1 because the program stands in for argv[0].
  for (std::size_t i = 1; i < spec.argv.size(); ++i)
    text += " " + spec.argv[i];
  return text;
}

// Ends a child that overran its time. It is ours and not yet reaped, so its process ID still
// names it and no other process.
void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  (void)wait_for_exit_within(pid, kRunLimitSeconds);
}

}  // namespace

std::string tool_path() { return ZARN_TOOL_PATH; }

ToolRun run_tool(const ToolOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec keeps these descriptors out of any program this process execs.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  ProcessSpec spec = tool_spec(options);
  spec.fds = {{in_pipe[0], 0}, {out_pipe[1], 1}, {err_pipe[1], 2}};
  // The parent closes its write ends next; while it held one, read would never return 0 and the
  // loop in finish_run would wait out the deadline.
  const Started started = start_process(spec);
  ::close(in_pipe[0]);
  ::close(in_pipe[1]);  // nothing is fed: standard input reads as at its end
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  std::vector<std::pair<base::UniqueFd, std::string*>> outputs;
  ToolRun run;
  outputs.emplace_back(base::UniqueFd(out_pipe[0]), &run.out);
  outputs.emplace_back(base::UniqueFd(err_pipe[0]), &run.err);
  // The read ends are already owned by UniqueFd, so this throw closes them too.
  if (started.pid < 0) {
    throw std::runtime_error("cannot start " + spec.program + ": " + std::strerror(started.error));
  }
  run.status = finish_run(started.pid, describe(spec), std::move(outputs));
  return run;
}

int finish_run(pid_t pid, const std::string& what,
               std::vector<std::pair<base::UniqueFd, std::string*>> outputs) {
  // One deadline covers both draining the output and waiting for the exit.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kRunLimitSeconds);
  const std::string within = " within " + std::to_string(kRunLimitSeconds) + " s; killed it";
  // Drain all outputs together so that none of them fills up.
  std::vector<pollfd> fds;
  for (const auto& [fd, text] : outputs)
    fds.push_back({fd.get(), POLLIN, 0});
  std::size_t open_outputs = fds.size();
  char buffer[65536];
  while (open_outputs > 0) {
    // Rounded up, so 0.4 ms left becomes 1 ms, not 0, which would count as expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      kill_and_reap(pid);
      throw std::runtime_error(what + ": its output did not end" + within);
    }
    // An interrupted poll goes round again with the time left recomputed.
    if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) {
      const int error = errno;
      kill_and_reap(pid);
      throw std::runtime_error(what + ": poll failed: " + std::strerror(error));
    }
    for (std::size_t k = 0; k < fds.size(); ++k) {
      // Closed outputs have fd -1, which poll skips, leaving revents 0.
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      // One read per ready stream each round, so a busy stream cannot starve the other.
      const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        outputs[k].second->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // Its end; from a terminal, EIO once the other side is closed.
        outputs[k].first.reset();
        fds[k].fd = -1;
        --open_outputs;
      }
    }
  }
  // Whole seconds rounded up, at least 1: 2.3 s left gives 3, a passed deadline gives 1.
  const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now());
  const std::optional<int> status =
      wait_for_exit_within(pid, std::max(1, static_cast<int>(left.count())));
  // No status means it was still running; wait_for_exit_within has killed and reaped it.
  if (!status) throw std::runtime_error(what + ": it did not end" + within);
  return *status;
}

pid_t start_tool(const ToolOptions& options, const std::string& out_file,
                 const std::string& err_file) {
  // O_TRUNC makes each start begin with empty files.
  const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || err < 0 || in < 0) throw std::runtime_error("cannot open the tool's streams");
  ProcessSpec spec = tool_spec(options);
  spec.fds = {{in, 0}, {out, 1}, {err, 2}};
  // The parent's copies are closed whether or not the start worked.
  const Started started = start_process(spec);
  ::close(in);
  ::close(out);
  ::close(err);
  if (started.pid < 0) {
    throw std::runtime_error("cannot start " + spec.program + ": " + std::strerror(started.error));
  }
  // The caller must reap this pid, for example with wait_for_exit_within.
  return started.pid;
}

// Default options: the built tool, this environment unchanged, the current directory.
ToolRun run_tool(const std::vector<std::string>& args) {
  ToolOptions options;
  options.args = args;
  return run_tool(options);
}

}  // namespace zarn::testing
