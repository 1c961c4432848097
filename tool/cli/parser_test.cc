/*
 * Tests parse_command_line against the tool's full command definition from cli_command(), always
 * under the program name "zarn-driver". Each test walks a table of cases through the same steps:
 * parse the arguments, label the case with SCOPED_TRACE, then check one of two outcomes. A Matches
 * result is checked by subcommand, values and flags. A ParserExit result is checked by stream,
 * status and text rendered with or without colour. Accepted lines must come back with their
 * defaults filled in. Help and version must go to standard output with status 0, and refusals to
 * standard error with status 2.
 */
#include "tool/cli/parser.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tool/cli/version.h"

namespace zarn::cli {
namespace {

// Every case goes through the real command tree, so a change to its arguments, defaults or
// descriptions changes the expected values, first lines and usage lines below.
ParseOutcome parse(const std::vector<std::string>& args) {
  return parse_command_line(cli_command(), "zarn-driver", args);
}

// Brackets keep empty and separator words visible in a failure trace: {"disable", ""} becomes
// "[disable][]" and {"logs", "--", "--"} becomes "[logs][--][--]".
std::string describe(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args)
    text += "[" + a + "]";
  return text;
}

TEST(Parser, AcceptsCommandLinesWithDefaultsFilledIn) {
  using Values = std::map<std::string, std::string>;
  using Flags = std::set<std::string>;
  struct Case {
    std::vector<std::string> args;
    std::string subcommand;
    Values values;
    Flags flags;
  };
  // The accepted forms of an option value are "-o out", "-oout", "-o=out" and "--out=out". After
  // "--", any word is positional, even "-f" or "--", and a lone "-" is a value too. "--name="
  // yields an empty name, while the refusal table rejects "--sdk=" and an empty DIR. Defaults such
  // as class "input" and dir "." appear in the values even when the line never names them.
  const Case cases[] = {
      {{"new", "d"}, "new", {{"dir", "d"}, {"class", "input"}}, {}},
      {{"new", "d", "--class", "Input", "--hid", "1209"},
       "new",
       {{"dir", "d"}, {"class", "Input"}, {"hid", "1209"}},
       {}},
      {{"new", "--name=", "d"}, "new", {{"dir", "d"}, {"name", ""}, {"class", "input"}}, {}},
      {{"new", "--virtual", "d", "--sdk", "s", "--name", "x=y"},
       "new",
       {{"dir", "d"}, {"class", "input"}, {"sdk", "s"}, {"name", "x=y"}},
       {"virtual"}},
      {{"new", "d", "--pci=8086:1234"},
       "new",
       {{"dir", "d"}, {"class", "input"}, {"pci", "8086:1234"}},
       {}},
      // A value may start with a dash when it is the next word after `--`.
      {{"new", "--", "-d"}, "new", {{"dir", "-d"}, {"class", "input"}}, {}},
      {{"build"}, "build", {{"dir", "."}}, {}},
      {{"build", "x"}, "build", {{"dir", "x"}}, {}},
      {{"build", "-"}, "build", {{"dir", "-"}}, {}},
      {{"package"}, "package", {{"dir", "."}, {"out", "."}}, {}},
      {{"package", "-o", "out"}, "package", {{"dir", "."}, {"out", "out"}}, {}},
      {{"package", "d", "--out=out"}, "package", {{"dir", "d"}, {"out", "out"}}, {}},
      {{"package", "-oout", "d"}, "package", {{"dir", "d"}, {"out", "out"}}, {}},
      {{"package", "-o=out"}, "package", {{"dir", "."}, {"out", "out"}}, {}},
      {{"package", "-o", "-"}, "package", {{"dir", "."}, {"out", "-"}}, {}},
      // Path values are bytes, whatever they hold.
      {{"install", "a\xff.deb"}, "install", {{"deb", "a\xff.deb"}}, {}},
      {{"list"}, "list", {}, {}},
      {{"logs", "x"}, "logs", {{"name", "x"}}, {}},
      {{"logs", "-f", "x"}, "logs", {{"name", "x"}}, {"follow"}},
      {{"logs", "--", "-f"}, "logs", {{"name", "-f"}}, {}},
      {{"logs", "--", "--"}, "logs", {{"name", "--"}}, {}},
      {{"enable", "\xc3\xa9"}, "enable", {{"name", "\xc3\xa9"}}, {}},
      {{"disable", ""}, "disable", {{"name", ""}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.args));
    ParseOutcome outcome = parse(c.args);
    // On a refusal, the uncoloured error text is streamed into the failure message so the reason
    // shows. ASSERT returns from the whole test before std::get<Matches> could throw, which also
    // skips the later cases.
    ASSERT_TRUE(std::holds_alternative<Matches>(outcome))
        << std::get<ParserExit>(outcome).text.render(false);
    const Matches& m = std::get<Matches>(outcome);
    EXPECT_EQ(c.subcommand, m.subcommand);
    // Whole maps and sets are compared, so an extra value or a missing default fails the case just
    // as a wrong value does.
    EXPECT_EQ(c.values, m.values);
    EXPECT_EQ(c.flags, m.flags);
  }
}

TEST(Parser, EndsInHelpOrVersionOnStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  // The expected version line is the program name, one space and TOOL_VERSION from version.h.
  const std::string version_line = "zarn-driver " + std::string(TOOL_VERSION);
  // Within a line, whichever of help and version comes first wins. "-h --bogus" is help because
  // reading stops at the help flag. "-Vh" is version because -V leads the cluster. "help help"
  // shows the help subcommand's own description.
  const Case cases[] = {
      {{"--help"}, "Create, build, package and manage Zarn drivers"},
      {{"-h", "--bogus"}, "Create, build, package and manage Zarn drivers"},
      {{"help"}, "Create, build, package and manage Zarn drivers"},
      {{"--version"}, version_line},
      {{"-V"}, version_line},
      {{"-Vh"}, version_line},
      {{"new", "--help"}, "Create a new driver project"},
      // Help is met before the checks made after reading, and ends the reading.
      {{"new", "--hid", "1", "--usb", "2", "-h", "--bogus"}, "Create a new driver project"},
      {{"help", "new"}, "Create a new driver project"},
      {{"logs", "-fh"}, "Show a driver's log"},
      {{"help", "help"}, "Print this message or the help of the given subcommand(s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.args));
    ParseOutcome outcome = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<ParserExit>(outcome));
    const ParserExit& exit = std::get<ParserExit>(outcome);
    EXPECT_EQ(Stream::Out, exit.stream);
    EXPECT_EQ(0, exit.status);
    const std::string text = exit.text.render(false);
    // Only the first line is compared. When the text has no newline, find returns npos and
    // substr(0, npos) takes the whole text.
    EXPECT_EQ(c.first_line, text.substr(0, text.find('\n')));
  }
}

TEST(Parser, RefusesWithTheWholeErrorBlock) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // This suffix ends every expected block, with the usage line, when there is one, placed just
  // before it.
  const std::string more = "\n\nFor more information, try '--help'.\n";
  // The table shows which errors carry a usage line. Missing-value errors end without one.
  // Conflicts, missing required arguments and unknown arguments list the arguments given. Repeats
  // and invalid UTF-8 show [OPTIONS]. An invalid byte is not copied into a message: it appears as
  // the same fixed three-byte sequence each time.
  const Case cases[] = {
      {{"new", "d", "--virtual", "--hid", "1:2"},
       "error: the argument '--virtual' cannot be used with '--hid <VID:PID>'\n\n"
       "Usage: zarn-driver new --virtual <DIR>" +
           more},
      // The conflict is found after reading, so a missing DIR does not come first.
      {{"new", "--usb", "1", "--name", "n", "--pci", "2", "--virtual"},
       "error: the argument '--usb <VID:PID>' cannot be used with:\n  --pci <VID:DID>\n"
       "  --virtual\n\nUsage: zarn-driver new --usb <VID:PID> --name <NAME> <DIR>" +
           more},
      {{"new", "--name", "n"},
       "error: the following required arguments were not provided:\n  <DIR>\n\n"
       "Usage: zarn-driver new --name <NAME> <DIR>" +
           more},
      {{"new", "--name", "--class", "x", "d"},
       "error: a value is required for '--name <NAME>' but none was supplied" + more},
      {{"new", "--name", "--", "d"},
       "error: a value is required for '--name <NAME>' but none was supplied" + more},
      {{"new", "--name", "--help"},
       "error: a value is required for '--name <NAME>' but none was supplied" + more},
      {{"new", ""}, "error: a value is required for '<DIR>' but none was supplied" + more},
      {{"new", "d", "--sdk="},
       "error: a value is required for '--sdk <SDK>' but none was supplied" + more},
      {{"build", ""}, "error: a value is required for '[DIR]' but none was supplied" + more},
      {{"package", "-o"},
       "error: a value is required for '--out <OUT>' but none was supplied" + more},
      {{"new", "d", "--name", "a", "--name", "b"},
       "error: the argument '--name <NAME>' cannot be used multiple times\n\n"
       "Usage: zarn-driver new [OPTIONS] <DIR>" +
           more},
      {{"package", "-o", "a", "--out=b"},
       "error: the argument '--out <OUT>' cannot be used multiple times\n\n"
       "Usage: zarn-driver package [OPTIONS] [DIR]" +
           more},
      {{"logs", "x", "-ff"},
       "error: the argument '--follow' cannot be used multiple times\n\n"
       "Usage: zarn-driver logs [OPTIONS] <NAME>" +
           more},
      {{"logs", "x", "--follow="},
       "error: unexpected value '' for '--follow' found; no more were expected\n\n"
       "Usage: zarn-driver logs --follow <NAME>" +
           more},
      {{"new", "d", "--nam", "x"},
       "error: unexpected argument '--nam' found\n\n  tip: a similar argument exists: '--name'\n\n"
       "Usage: zarn-driver new --name <NAME> <DIR>" +
           more},
      {{"new", "d", "--nme=x"},
       "error: unexpected argument '--nme' found\n\n  tip: a similar argument exists: '--name'\n\n"
       "Usage: zarn-driver new --name <NAME> <DIR>" +
           more},
      {{"new", "--class", "c", "--bogus"},
       "error: unexpected argument '--bogus' found\n\n"
       "  tip: to pass '--bogus' as a value, use '-- --bogus'\n\n"
       "Usage: zarn-driver new --class <CLASS> <DIR>" +
           more},
      {{"list", "--bogus"},
       "error: unexpected argument '--bogus' found\n\nUsage: zarn-driver list" + more},
      {{"list", "-x"}, "error: unexpected argument '-x' found\n\nUsage: zarn-driver list" + more},
      {{"logs", "-fx"},
       "error: unexpected argument '-x' found\n\n  tip: to pass '-x' as a value, use '-- -x'\n\n"
       "Usage: zarn-driver logs [OPTIONS] <NAME>" +
           more},
      {{"-x"}, "error: unexpected argument '-x' found\n\nUsage: zarn-driver <COMMAND>" + more},
      {{"--hepl"},
       "error: unexpected argument '--hepl' found\n\n  tip: a similar argument exists: '--help'\n\n"
       "Usage: zarn-driver --help <COMMAND>" +
           more},
      // The earliest later subcommand with a similar option gives the hint.
      {{"--folow", "package", "logs"},
       "error: unexpected argument '--folow' found\n\n  tip: 'logs --follow' exists\n\n"
       "Usage: zarn-driver <COMMAND>" +
           more},
      {{"--ou", "logs", "package"},
       "error: unexpected argument '--ou' found\n\n  tip: 'package --out' exists\n\n"
       "Usage: zarn-driver <COMMAND>" +
           more},
      {{"--", "help"},
       "error: unexpected argument 'help' found\n\n"
       "  tip: subcommand 'help' exists; to use it, remove the '--' before it\n\n"
       "Usage: zarn-driver <COMMAND>" +
           more},
      {{"--", "nothing"},
       "error: unexpected argument 'nothing' found\n\nUsage: zarn-driver <COMMAND>" + more},
      {{"help", "biuld"},
       "error: unrecognized subcommand 'biuld'\n\nUsage: zarn-driver <COMMAND>" + more},
      {{"help", "new", "d"},
       "error: unrecognized subcommand 'd'\n\nUsage: zarn-driver new [OPTIONS] <DIR>" + more},
      {{"build", "a", "b"},
       "error: unexpected argument 'b' found\n\nUsage: zarn-driver build [DIR]" + more},
      {{"build", "a", "--", "-b"},
       "error: unexpected argument '-b' found\n\nUsage: zarn-driver build [DIR]" + more},
      {{"new", "d", "--name", "\xff"},
       "error: invalid UTF-8 was detected in one or more arguments\n\n"
       "Usage: zarn-driver new [OPTIONS] <DIR>" +
           more},
      {{"\xff"},
       "error: unrecognized subcommand '\xef\xbf\xbd'\n\nUsage: zarn-driver <COMMAND>" + more},
      {{"logs", "-\xff"},
       "error: unexpected argument '-\xef\xbf\xbd' found\n\n"
       "  tip: to pass '-\xef\xbf\xbd' as a value, use '-- -\xef\xbf\xbd'\n\n"
       "Usage: zarn-driver logs [OPTIONS] <NAME>" +
           more},
  };
  // Every entry must reach standard error with status 2; only the text differs between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.args));
    ParseOutcome outcome = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<ParserExit>(outcome));
    const ParserExit& exit = std::get<ParserExit>(outcome);
    EXPECT_EQ(Stream::Err, exit.stream);
    EXPECT_EQ(2, exit.status);
    // The full uncoloured rendering is compared, so any change of wording, tip, usage line or
    // blank line breaks the case.
    EXPECT_EQ(c.error, exit.text.render(false));
  }
}

TEST(Parser, RunWithoutSubcommandShowsHelpOnStandardError) {
  // An empty argument list and a lone "--" both leave the parser without a subcommand.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--"}}) {
    SCOPED_TRACE(describe(args));
    ParseOutcome outcome = parse(args);
    ASSERT_TRUE(std::holds_alternative<ParserExit>(outcome));
    const ParserExit& exit = std::get<ParserExit>(outcome);
    EXPECT_EQ(Stream::Err, exit.stream);
    EXPECT_EQ(2, exit.status);
    // The text must equal the "--help" text exactly; only the stream and status differ (Err and 2
    // instead of Out and 0). "--help" is parsed afresh on each pass of the loop.
    EXPECT_EQ(std::get<ParserExit>(parse({"--help"})).text.render(false), exit.text.render(false));
  }
}

// With colour on, each span carries ANSI SGR codes and closes with a reset. "error:" is bold red,
// the offending word is yellow, the tip label and each suggestion are green, "Usage:" is bold and
// underlined, and the program name is bold. The suggestions follow the order shown, not
// alphabetical order.
TEST(Parser, ColoursTheSpansOfAnError) {
  ParseOutcome outcome = parse({"instal"});
  ASSERT_TRUE(std::holds_alternative<ParserExit>(outcome));
  EXPECT_EQ(
      "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33minstal\x1b[0m'\n\n"
      "  \x1b[32mtip:\x1b[0m some similar subcommands exist: '\x1b[32mdisable\x1b[0m', "
      "'\x1b[32mlist\x1b[0m', '\x1b[32minstall\x1b[0m'\n\n"
      "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mzarn-driver\x1b[0m <COMMAND>\n\n"
      "For more information, try '--help'.\n",
      std::get<ParserExit>(outcome).text.render(true));
}

}  // namespace
}  // namespace zarn::cli
