// Wall time of whole processes, measured in turns: each round starts every command once, so a
// change of machine load falls on all of them alike. Prints each command's median and mean and
// the ratio of each median to the last command's.
// Usage: spawn_compare RUNS "CMD ARG..." "CMD ARG..." ...  (words split at blanks, no shell)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> words(const std::string& command) {
  std::istringstream in(command);
  std::vector<std::string> out;
  for (std::string w; in >> w;)
    out.push_back(w);
  return out;
}

// One run with standard output and error on the null device; the seconds it took.
double run_once(std::vector<std::string> argv_strings) {
  std::vector<char*> argv;
  for (auto& s : argv_strings)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  int status;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: spawn_compare RUNS COMMAND...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<std::vector<std::string>> commands;
  for (int i = 2; i < argc; ++i)
    commands.push_back(words(argv[i]));
  std::vector<std::vector<double>> times(commands.size());
  for (int warm = 0; warm < 20; ++warm) {
    for (const auto& c : commands)
      run_once(c);
  }
  for (int r = 0; r < runs; ++r) {
    for (std::size_t c = 0; c < commands.size(); ++c)
      times[c].push_back(run_once(commands[c]));
  }
  std::vector<double> medians;
  for (auto& t : times) {
    std::sort(t.begin(), t.end());
    medians.push_back(t[t.size() / 2]);
  }
  for (std::size_t c = 0; c < commands.size(); ++c) {
    double sum = 0;
    for (double x : times[c])
      sum += x;
    std::printf("%-40s median %8.0f us  mean %8.0f us  ratio %.3f\n", argv[c + 2], medians[c] * 1e6,
                sum / static_cast<double>(times[c].size()) * 1e6, medians[c] / medians.back());
  }
  return 0;
}
