// The command line of the built tool: help pages, version line, usage errors with their exact
// texts and statuses, colour, the program's name, the failure line, and output that cannot be
// written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/unique_fd.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/tool_runner.h"
#include "tool/cli/version.h"

namespace zarn::testing {
namespace {

// The top-level help page. It is compared byte for byte with what the tool writes, so every space,
// the unwrapped long line of install and the final line feed all matter. The same text is expected
// on standard error when no command is given.
const std::string kTopPage = R"(Create, build, package and manage Zarn drivers

Usage: zarn-driver <COMMAND>

Commands:
  new      Create a new driver project
  build    Build the driver (release)
  package  Build and package the driver as a .deb
  install  Install or reinstall a driver package (needs root). A running instance restarts on the new version
  list     Show installed drivers and what they are bound to
  logs     Show a driver's log
  enable   Let a driver bind devices again (also clears a crash-loop stop)
  disable  Stop a driver and keep it from binding devices
  help     Print this message or the help of the given subcommand(s)

Options:
  -h, --help     Print help
  -V, --version  Print version
)";

// The help of new. Its long option lines are not wrapped, so the tool must print them unwrapped to
// match.
const std::string kNewPage = R"(Create a new driver project

Usage: zarn-driver new [OPTIONS] <DIR>

Arguments:
  <DIR>  Directory to create

Options:
      --name <NAME>    Driver name (a-z, 0-9, '-'); defaults to the directory name
      --class <CLASS>  Device class: input, sensor, network or block. Picks the template and what zarn-driverd lets the driver reach [default: input]
      --hid <VID:PID>  Match a HID device, VENDOR:PRODUCT in hex (default for input)
      --usb <VID:PID>  Match a USB device, VENDOR:PRODUCT in hex; uses the USB template
      --pci <VID:DID>  Match a PCI device, VENDOR:DEVICE in hex; uses the PCI template
      --virtual        No hardware: started once at boot (default for sensor, network, block)
      --sdk <SDK>      Path to the SDK crate (default: sdk/driver-sdk above the current directory, else /usr/share/zarn/driver-sdk)
  -h, --help           Print help
)";

// Both build and package show an optional [DIR] that defaults to ".". That is why a bare "build"
// looks for ./zarn-driver.toml further down.
const std::string kBuildPage = R"(Build the driver (release)

Usage: zarn-driver build [DIR]

Arguments:
  [DIR]  [default: .]

Options:
  -h, --help  Print help
)";

const std::string kPackagePage = R"(Build and package the driver as a .deb

Usage: zarn-driver package [OPTIONS] [DIR]

Arguments:
  [DIR]  [default: .]

Options:
  -o, --out <OUT>  Where to write the .deb [default: .]
  -h, --help       Print help
)";

// The raw string opens on the next line so that the page begins directly with the long about line,
// without a leading line feed.
const std::string kInstallPage =
    R"(Install or reinstall a driver package (needs root). A running instance restarts on the new version

Usage: zarn-driver install <DEB>

Arguments:
  <DEB>

Options:
  -h, --help  Print help
)";

const std::string kListPage = R"(Show installed drivers and what they are bound to

Usage: zarn-driver list

Options:
  -h, --help  Print help
)";

const std::string kLogsPage = R"(Show a driver's log

Usage: zarn-driver logs [OPTIONS] <NAME>

Arguments:
  <NAME>

Options:
  -f, --follow
  -h, --help    Print help
)";

const std::string kEnablePage = R"(Let a driver bind devices again (also clears a crash-loop stop)

Usage: zarn-driver enable <NAME>

Arguments:
  <NAME>

Options:
  -h, --help  Print help
)";

const std::string kDisablePage = R"(Stop a driver and keep it from binding devices

Usage: zarn-driver disable <NAME>

Arguments:
  <NAME>

Options:
  -h, --help  Print help
)";

// Unlike the other pages, this one has no Options section, and the exact comparison holds the tool
// to that.
const std::string kHelpPage = R"(Print this message or the help of the given subcommand(s)

Usage: zarn-driver help [COMMAND]...

Arguments:
  [COMMAND]...  Print help for the subcommand(s)
)";

// Ends every usage error. The "a value is required" errors have it directly after the error line,
// with no Usage line between.
const std::string kMore = "\nFor more information, try '--help'.\n";

// The version comes from the build's project version, as the tool's does.
const std::string kVersionLine = "zarn-driver " + std::string(cli::TOOL_VERSION) + "\n";

// The tool with the colour variables cleared, so the caller's environment cannot colour output.
ToolOptions plain(std::vector<std::string> args) {
  // The options for running the tool with `args`, with every colour-related variable set to no
  // value.
  ToolOptions options;
  options.args = std::move(args);
  // TERM is among the cleared names, so the tool sees no terminal type. Tests that need a variable
  // assign it into the same map afterwards.
  for (const char* name : {"NO_COLOR", "CLICOLOR_FORCE", "CLICOLOR", "CI", "TERM"}) {
    options.env[name] = std::nullopt;
  }
  return options;
}

// Wraps each argument in brackets so that empty arguments and spaces stay visible in a trace. For
// example, {"new", ""} gives "[new][]".
std::string describe(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args)
    text += "[" + a + "]";
  return text;
}

// One run of the tool: its arguments, the exact expected standard output and standard error, and
// the exit status.
struct Case {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

// Every field is checked for every case. An expected "" therefore also proves that nothing was
// written to that stream, and the trace names the arguments of a failing case.
void expect_runs(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.args));
    const ToolRun run = run_tool(plain(c.args));
    EXPECT_EQ(c.out, run.out);
    EXPECT_EQ(c.err, run.err);
    EXPECT_EQ(c.status, run.status);
  }
}

// --help, -h and the help subcommand all print the same page with status 0. The case "new -h
// --no-such-option" shows that a help flag wins over a later unknown option.
TEST(CommandLine, PrintsEveryHelpPageAndTheVersion) {
  expect_runs({
      {{"--help"}, kTopPage, "", 0},
      {{"-h"}, kTopPage, "", 0},
      {{"help"}, kTopPage, "", 0},
      {{"new", "--help"}, kNewPage, "", 0},
      {{"help", "new"}, kNewPage, "", 0},
      {{"new", "-h", "--no-such-option"}, kNewPage, "", 0},
      {{"build", "--help"}, kBuildPage, "", 0},
      {{"help", "build"}, kBuildPage, "", 0},
      {{"package", "--help"}, kPackagePage, "", 0},
      {{"help", "package"}, kPackagePage, "", 0},
      {{"install", "--help"}, kInstallPage, "", 0},
      {{"help", "install"}, kInstallPage, "", 0},
      {{"list", "--help"}, kListPage, "", 0},
      {{"help", "list"}, kListPage, "", 0},
      {{"logs", "--help"}, kLogsPage, "", 0},
      {{"help", "logs"}, kLogsPage, "", 0},
      {{"enable", "--help"}, kEnablePage, "", 0},
      {{"help", "enable"}, kEnablePage, "", 0},
      {{"disable", "-h"}, kDisablePage, "", 0},
      {{"help", "disable"}, kDisablePage, "", 0},
      {{"help", "help"}, kHelpPage, "", 0},
      {{"--version"}, kVersionLine, "", 0},
      {{"-V"}, kVersionLine, "", 0},
      // Without any argument, or with nothing but "--", the top page goes to standard error.
      {{}, "", kTopPage, 2},
      {{"--"}, "", kTopPage, 2},
  });
}

// Every usage error exits with status 2. The Usage line differs from case to case: some name the
// options that were given, such as "logs --follow <NAME>", and others show [OPTIONS]. Each
// expected text is therefore spelled out in full. Empty values and non-UTF-8 names are refused
// here, while a non-UTF-8 build path is accepted in the next test.
TEST(CommandLine, RefusesEachUsageErrorWithItsText) {
  expect_runs({
      {{"biuld"},
       "",
       "error: unrecognized subcommand 'biuld'\n\n  tip: a similar subcommand exists: 'build'\n\n"
       "Usage: zarn-driver <COMMAND>\n" +
           kMore,
       2},
      {{"instal"},
       "",
       "error: unrecognized subcommand 'instal'\n\n"
       "  tip: some similar subcommands exist: 'disable', 'list', 'install'\n\n"
       "Usage: zarn-driver <COMMAND>\n" +
           kMore,
       2},
      {{"remove"},
       "",
       "error: unrecognized subcommand 'remove'\n\nUsage: zarn-driver <COMMAND>\n" + kMore,
       2},
      {{"help", "remove"},
       "",
       "error: unrecognized subcommand 'remove'\n\nUsage: zarn-driver <COMMAND>\n" + kMore,
       2},
      {{"new", "d", "--nmae", "x"},
       "",
       "error: unexpected argument '--nmae' found\n\n  tip: a similar argument exists: '--name'\n\n"
       "Usage: zarn-driver new --name <NAME> <DIR>\n" +
           kMore,
       2},
      {{"--follow", "logs", "x"},
       "",
       "error: unexpected argument '--follow' found\n\n  tip: 'logs --follow' exists\n\n"
       "Usage: zarn-driver <COMMAND>\n" +
           kMore,
       2},
      {{"build", ".", "--x"},
       "",
       "error: unexpected argument '--x' found\n\n  tip: to pass '--x' as a value, use '-- --x'\n\n"
       "Usage: zarn-driver build <DIR>\n" +
           kMore,
       2},
      {{"new", "-V"},
       "",
       "error: unexpected argument '-V' found\n\n  tip: to pass '-V' as a value, use '-- -V'\n\n"
       "Usage: zarn-driver new [OPTIONS] <DIR>\n" +
           kMore,
       2},
      {{"list", "-f"},
       "",
       "error: unexpected argument '-f' found\n\nUsage: zarn-driver list\n" + kMore,
       2},
      {{"list", "extra"},
       "",
       "error: unexpected argument 'extra' found\n\nUsage: zarn-driver list\n" + kMore,
       2},
      {{"build", "a", "b"},
       "",
       "error: unexpected argument 'b' found\n\nUsage: zarn-driver build [DIR]\n" + kMore,
       2},
      {{"--", "build"},
       "",
       "error: unexpected argument 'build' found\n\n"
       "  tip: subcommand 'build' exists; to use it, remove the '--' before it\n\n"
       "Usage: zarn-driver <COMMAND>\n" +
           kMore,
       2},
      {{"new"},
       "",
       "error: the following required arguments were not provided:\n  <DIR>\n\n"
       "Usage: zarn-driver new <DIR>\n" +
           kMore,
       2},
      {{"logs", "-f"},
       "",
       "error: the following required arguments were not provided:\n  <NAME>\n\n"
       "Usage: zarn-driver logs --follow <NAME>\n" +
           kMore,
       2},
      {{"install"},
       "",
       "error: the following required arguments were not provided:\n  <DEB>\n\n"
       "Usage: zarn-driver install <DEB>\n" +
           kMore,
       2},
      {{"new", "d", "--hid", "1209:0001", "--usb", "1209:0001"},
       "",
       "error: the argument '--hid <VID:PID>' cannot be used with '--usb <VID:PID>'\n\n"
       "Usage: zarn-driver new --hid <VID:PID> <DIR>\n" +
           kMore,
       2},
      {{"new", "d", "--hid", "1:2", "--virtual"},
       "",
       "error: the argument '--hid <VID:PID>' cannot be used with '--virtual'\n\n"
       "Usage: zarn-driver new --hid <VID:PID> <DIR>\n" +
           kMore,
       2},
      {{"new", "d", "--virtual", "--hid", "1:2"},
       "",
       "error: the argument '--virtual' cannot be used with '--hid <VID:PID>'\n\n"
       "Usage: zarn-driver new --virtual <DIR>\n" +
           kMore,
       2},
      {{"new", "d", "--hid", "1:2", "--usb", "3:4", "--pci", "5:6"},
       "",
       "error: the argument '--hid <VID:PID>' cannot be used with:\n  --usb <VID:PID>\n"
       "  --pci <VID:DID>\n\nUsage: zarn-driver new --hid <VID:PID> <DIR>\n" +
           kMore,
       2},
      {{"logs", "x", "-f", "-f"},
       "",
       "error: the argument '--follow' cannot be used multiple times\n\n"
       "Usage: zarn-driver logs [OPTIONS] <NAME>\n" +
           kMore,
       2},
      {{"new", "d", "--class", "a", "--class=b"},
       "",
       "error: the argument '--class <CLASS>' cannot be used multiple times\n\n"
       "Usage: zarn-driver new [OPTIONS] <DIR>\n" +
           kMore,
       2},
      {{"new", "d", "--sdk"},
       "",
       "error: a value is required for '--sdk <SDK>' but none was supplied\n" + kMore,
       2},
      {{"package", "--out", ""},
       "",
       "error: a value is required for '--out <OUT>' but none was supplied\n" + kMore,
       2},
      {{"build", ""},
       "",
       "error: a value is required for '[DIR]' but none was supplied\n" + kMore,
       2},
      {{"new", ""},
       "",
       "error: a value is required for '<DIR>' but none was supplied\n" + kMore,
       2},
      {{"new", "d", "--virtual=yes"},
       "",
       "error: unexpected value 'yes' for '--virtual' found; no more were expected\n\n"
       "Usage: zarn-driver new --virtual <DIR>\n" +
           kMore,
       2},
      {{"logs", "bad\xff"},
       "",
       "error: invalid UTF-8 was detected in one or more arguments\n\n"
       "Usage: zarn-driver logs [OPTIONS] <NAME>\n" +
           kMore,
       2},
      {{"new", "d", "--hid", "\xfe"},
       "",
       "error: invalid UTF-8 was detected in one or more arguments\n\n"
       "Usage: zarn-driver new [OPTIONS] <DIR>\n" +
           kMore,
       2},
  });
}

// A command that the parser accepted ends with one failure line from the command, never with a
// usage error.
void expect_one_failure_line(const ToolRun& run, const std::string& message) {
  // A command that ran but failed writes nothing to standard output. Status 1 sets it apart from
  // the usage errors' status 2, and the message carries the tool's name as its prefix.
  EXPECT_EQ("", run.out);
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("zarn-driver: " + message + "\n", run.err);
}

// An empty temporary directory holds no manifest, so build fails on the default "." directory.
// This proves that the parser accepted the call and handed it on.
TEST(CommandLine, PassesAcceptedValuesOnToTheCommand) {
  TempDir dir;
  ToolOptions options = plain({"build"});
  options.cwd = dir.path();
  expect_one_failure_line(run_tool(options),
                          "./zarn-driver.toml: No such file or directory (os error 2)");
  // Path bytes that are not UTF-8 are accepted; messages show them with U+FFFD.
  options.args = {"build", "d\xff"};
  // The byte 0xff becomes the three-byte UTF-8 form of U+FFFD, so the message itself stays valid
  // UTF-8.
  expect_one_failure_line(run_tool(options),
                          "d\xef\xbf\xbd/zarn-driver.toml: No such file or directory (os error 2)");
}

// Started through a link named zd, the tool puts zd in its usage lines and help pages.
TEST(CommandLine, ShowsTheNameItWasStartedUnder) {
  TempDir dir;
  const std::string link = dir / "zd";
  std::filesystem::create_symlink(tool_path(), link);
  ToolOptions options = plain({"biuld"});
  // The program run is the link, so the tool sees the link's name as its own.
  options.program = link;
  ToolRun run = run_tool(options);
  EXPECT_EQ(
      "error: unrecognized subcommand 'biuld'\n\n  tip: a similar subcommand exists: 'build'\n\n"
      "Usage: zd <COMMAND>\n" +
          kMore,
      run.err);
  EXPECT_EQ(2, run.status);

  options.args = {"help", "list"};
  run = run_tool(options);
  EXPECT_EQ(
      "Show installed drivers and what they are bound to\n\nUsage: zd list\n\n"
      "Options:\n  -h, --help  Print help\n",
      run.out);

  // The version line and the failure line keep the tool's own name.
  options.args = {"--version"};
  // Unlike usage and help, the version line ignores the name it was started under.
  EXPECT_EQ(kVersionLine, run_tool(options).out);
  options.args = {"build"};
  options.cwd = dir.path();
  expect_one_failure_line(run_tool(options),
                          "./zarn-driver.toml: No such file or directory (os error 2)");

  // A last component that is not UTF-8 is not shown.
  options.program.clear();
  // With the link dropped and an argv0 whose last component is not UTF-8, the usage line falls
  // back to zarn-driver.
  options.argv0 = "/opt/z\xff";
  options.args = {"new"};
  EXPECT_EQ(
      "error: the following required arguments were not provided:\n  <DIR>\n\n"
      "Usage: zarn-driver new <DIR>\n" +
          kMore,
      run_tool(options).err);
}

// run_tool collects output through pipes, so these cases check colour on a stream that is not a
// terminal. CLICOLOR_FORCE colours even there, NO_COLOR overrides it, and TERM, CI and CLICOLOR
// together still leave a pipe plain.
TEST(CommandLine, ColoursOnlyWhenTheRulesSaySo) {
  // The escape sequences mark "error:", the unknown name and the Usage heading with its program
  // name.
  const std::string coloured_error =
      "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33mremove\x1b[0m'\n\n"
      "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mzarn-driver\x1b[0m <COMMAND>\n" +
      kMore;
  const std::string plain_error =
      "error: unrecognized subcommand 'remove'\n\nUsage: zarn-driver <COMMAND>\n" + kMore;
  struct ColourCase {
    std::string what;
    std::map<std::string, std::optional<std::string>> env;
    std::string err;
  };
  const ColourCase cases[] = {
      {"CLICOLOR_FORCE into a pipe", {{"CLICOLOR_FORCE", "1"}}, coloured_error},
      {"NO_COLOR wins", {{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", "1"}}, plain_error},
      {"a pipe with TERM and CI", {{"TERM", "xterm"}, {"CI", "1"}, {"CLICOLOR", "1"}}, plain_error},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.what);
    ToolOptions options = plain({"remove"});
    // These values overwrite the cleared entries that plain() set, so each case sees only its own
    // variables.
    for (const auto& [name, value] : c.env)
      options.env[name] = value;
    const ToolRun run = run_tool(options);
    EXPECT_EQ(c.err, run.err);
    EXPECT_EQ(2, run.status);
  }
  // Help goes to standard output, and is coloured by the same rules.
  ToolOptions options = plain({"list", "--help"});
  // Forcing colour also colours a help page on standard output, including its headings and flags.
  options.env["CLICOLOR_FORCE"] = "1";
  EXPECT_EQ(
      "Show installed drivers and what they are bound to\n\n"
      "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mzarn-driver list\x1b[0m\n\n"
      "\x1b[1m\x1b[4mOptions:\x1b[0m\n  \x1b[1m-h\x1b[0m, \x1b[1m--help\x1b[0m  Print help\n",
      run_tool(options).out);
}

// Runs the tool on a pseudo-terminal (raw mode, so line feeds stay as they are) and returns
// everything it wrote there; std::nullopt when this machine has no pseudo-terminal.
std::optional<std::string> run_on_terminal(const std::vector<std::string>& args,
                                           const std::vector<std::string>& env) {
  // openpty yields the master end, which the test reads, and the terminal end, which becomes the
  // tool's three standard streams.
  int master = -1;
  int terminal = -1;
  if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) return std::nullopt;
  base::UniqueFd master_end(master);
  // Only the copies on the tool's standard streams may stay open in it.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(terminal, F_SETFD, FD_CLOEXEC);
  termios mode;
  // If the mode cannot be read, the terminal keeps its default mode rather than the run failing.
  if (tcgetattr(terminal, &mode) == 0) {
    cfmakeraw(&mode);
    tcsetattr(terminal, TCSANOW, &mode);
  }
  std::vector<std::string> argv{tool_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessSpec spec;
  spec.argv = argv;
  spec.env = env;
  spec.fds = {{terminal, 0}, {terminal, 1}, {terminal, 2}};
  const Started started = start_process(spec);
  // Once started, the tool holds its own copies, and the test's copy is closed. The tool's exit
  // then leaves no terminal end open.
  close(terminal);
  // A throw here still closes the master end through master_end's destructor.
  if (started.pid < 0) {
    throw std::runtime_error("cannot start " + tool_path() + ": " + std::strerror(started.error));
  }
  std::string out;
  std::vector<std::pair<base::UniqueFd, std::string*>> outputs;
  outputs.emplace_back(std::move(master_end), &out);
  (void)finish_run(started.pid, "zarn-driver on a terminal", std::move(outputs));
  return out;
}

// On a terminal, TERM=xterm colours, while TERM=dumb or no TERM leaves the output plain. CI, even
// when empty, or CLICOLOR=1 turns colour back on over a dumb TERM. CLICOLOR=0 or NO_COLOR turns it
// off on xterm.
TEST(CommandLine, ColoursOnATerminalUnlessItIsDumb) {
  const std::string coloured =
      "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33mremove\x1b[0m'";
  const std::string plain_text = "error: unrecognized subcommand 'remove'";
  struct TerminalCase {
    std::vector<std::string> env;
    std::string first_line;
  };
  const TerminalCase cases[] = {
      {{"TERM=xterm"}, coloured},
      {{"TERM=dumb"}, plain_text},
      {{}, plain_text},
      {{"TERM=dumb", "CI="}, coloured},
      {{"TERM=dumb", "CLICOLOR=1"}, coloured},
      {{"TERM=xterm", "CLICOLOR=0"}, plain_text},
      {{"TERM=xterm", "NO_COLOR=1"}, plain_text},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(describe(c.env));
    const std::optional<std::string> out = run_on_terminal({"remove"}, c.env);
    // GTEST_SKIP leaves the whole test, so one missing pseudo-terminal skips all the remaining
    // cases too.
    if (!out) GTEST_SKIP() << "no pseudo-terminal on this machine";
    // Only the text before the first line feed is compared. With no line feed, find gives npos and
    // substr takes the whole output.
    EXPECT_EQ(c.first_line, out->substr(0, out->find('\n')));
  }
}

// Runs the tool with standard output on a pipe whose reading end is already closed.
ToolRun run_into_closed_pipe(const std::vector<std::string>& args) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // The read end is closed before the tool starts, so its first write to standard output fails
  // with EPIPE. The expected message and status 1 require that the tool reports this failure
  // instead of ending on SIGPIPE.
  close(out_pipe[0]);
  std::vector<std::string> argv{tool_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessSpec spec;
  spec.argv = argv;
  spec.fds = {{out_pipe[1], STDOUT_FILENO}, {err_pipe[1], STDERR_FILENO}};
  const Started started = start_process(spec);
  // Closing the test's copies of the write ends leaves the tool as the only writer, so reading
  // standard error reaches its end when the tool exits.
  close(out_pipe[1]);
  close(err_pipe[1]);
  ToolRun run;
  std::vector<std::pair<base::UniqueFd, std::string*>> outputs;
  // Only standard error is collected, because standard output has no reader.
  outputs.emplace_back(base::UniqueFd(err_pipe[0]), &run.err);
  // The error pipe's read end is already owned by `outputs` at this point, so it is closed on a
  // throw.
  if (started.pid < 0) {
    throw std::runtime_error("cannot start " + tool_path() + ": " + std::strerror(started.error));
  }
  run.status = finish_run(started.pid, "zarn-driver into a closed pipe", std::move(outputs));
  return run;
}

// Both the version line and a help page must report the failed write, rather than exit 0 as if
// they had succeeded.
TEST(CommandLine, ReportsHelpAndVersionThatCannotBeWritten) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, std::vector<std::string>{"help", "new"}}) {
    SCOPED_TRACE(describe(args));
    const ToolRun run = run_into_closed_pipe(args);
    EXPECT_EQ("zarn-driver: standard output: Broken pipe (os error 32)\n", run.err);
    EXPECT_EQ(1, run.status);
  }
}

// Each script closes some of the tool's streams before exec. The tool must still behave as if they
// were open.
TEST(CommandLine, OpensClosedStandardStreamsOnTheNullDevice) {
  struct StreamCase {
    std::string script;
    int status;
  };
  // With descriptor 1 closed, the version line would fail to be written (status 1).
  const StreamCase cases[] = {
      {R"(exec "$0" --version >&-)", 0},
      {R"(exec "$0" --version <&- >&- 2>&-)", 0},
      {R"(exec "$0" --bogus 2>&-)", 2},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.script);
    // After "-c script", the next argument becomes $0, so the script runs the tool at tool_path().
    ToolOptions options = plain({"-c", c.script, tool_path()});
    options.program = "/bin/sh";
    const ToolRun run = run_tool(options);
    // The closed streams never reach the test's pipes, so nothing is captured even for --bogus.
    // The status alone shows the outcome.
    EXPECT_EQ("", run.out);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(c.status, run.status);
  }
}

// Reading a manifest that never ends exhausts memory: the tool says so and fails, not aborts.
TEST(CommandLine, EndsWithAMessageWhenMemoryRunsOut) {
  if (ZARN_SANITIZED) GTEST_SKIP() << "the sanitizers need more address space than the limit";
  TempDir t;
  // A manifest that reads as /dev/zero gives an endless stream of bytes, so reading it can only
  // end when memory runs out.
  ASSERT_EQ(0, ::symlink("/dev/zero", (t / "zarn-driver.toml").c_str()));
  // ulimit -v takes kibibytes, so 100000 caps the address space at about 100 MB. exec runs the
  // tool under that limit, and $1 is the temporary directory.
  ToolOptions options =
      plain({"-c", R"(ulimit -v 100000 && exec "$0" build "$1")", tool_path(), t.path()});
  options.program = "/bin/sh";
  const ToolRun run = run_tool(options);
  EXPECT_EQ("", run.out);
  // Exhausting memory must end in the usual one-line failure with status 1, not in an abort or a
  // signal.
  EXPECT_EQ("zarn-driver: out of memory\n", run.err);
  EXPECT_EQ(1, run.status);
}

}  // namespace
}  // namespace zarn::testing
