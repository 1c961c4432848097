/*
 * Checks usage lines, help-page alignment and styling, and argument names against the real command
 * definition after complete_definition, plus one hand-built command.
 */
#include "tool/cli/help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarn::cli {
namespace {

// Goes through complete_definition so the help option is present, as in the parser; an unknown
// name gives an empty CommandDef.
CommandDef subcommand_named(const std::string& name) {
  for (const CommandDef& sub : complete_definition(cli_command()).subcommands) {
    if (sub.name == name) return sub;
  }
  return {};
}

TEST(ShortUsage, ListsOptionsInOrderThenPositionals) {
  struct Case {
    std::string command;
    std::vector<std::string> ids;
    std::string expected;
  };
  // With no ids the full usage line comes back, [OPTIONS] included; named ids keep their given
  // order, and list, having only -h, shows no [OPTIONS].
  const Case cases[] = {
      {"new", {}, "zd new [OPTIONS] <DIR>"},
      {"new", {"dir"}, "zd new <DIR>"},
      {"new",
       {"sdk", "virtual", "dir", "name"},
       "zd new --sdk <SDK> --virtual --name <NAME> <DIR>"},
      {"package", {"out"}, "zd package --out <OUT>"},
      {"package", {"out", "dir"}, "zd package --out <OUT> <DIR>"},
      {"build", {"dir"}, "zd build <DIR>"},
      {"logs", {"follow"}, "zd logs --follow <NAME>"},
      {"list", {}, "zd list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string usage_name = "zd ";
    usage_name += c.command;
    EXPECT_EQ(c.expected,
              short_usage(subcommand_named(c.command), usage_name, c.ids).render(false));
  }
}

TEST(HelpPage, AlignsEachSectionOnItsWidestEntry) {
  CommandDef command;
  command.name = "t";
  command.about = "About";
  // With no short or long name and not required, this argument is a positional shown as [ITEMS],
  // and as a Text argument its default is printed.
  ArgDef pos;
  pos.id = "items";
  pos.value_name = "ITEMS";
  pos.kind = ValueKind::Text;
  pos.default_value = "x";
  ArgDef shortly;
  shortly.id = "level";
  shortly.short_name = 'l';
  shortly.long_name = "level";
  shortly.value_name = "N";
  shortly.kind = ValueKind::Text;
  shortly.help = "How much";
  // quiet keeps the default Flag kind, so it shows no value and, having no help, no padding.
  ArgDef quiet;
  quiet.id = "quiet";
  quiet.long_name = "quiet";
  command.args = {pos, shortly, quiet};
  EXPECT_EQ(
      "About\n\nUsage: t [OPTIONS] [ITEMS]\n\nArguments:\n  [ITEMS]  [default: x]\n\n"
      "Options:\n  -l, --level <N>  How much\n      --quiet\n",
      help_page(command, "t").render(false));
  // The same page rendered with styles: headers and literal names get escape sequences while the
  // padding stays as computed from plain widths.
  EXPECT_EQ(
      "About\n\n\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mt\x1b[0m [OPTIONS] [ITEMS]\n\n"
      "\x1b[1m\x1b[4mArguments:\x1b[0m\n  [ITEMS]  [default: x]\n\n"
      "\x1b[1m\x1b[4mOptions:\x1b[0m\n  \x1b[1m-l\x1b[0m, \x1b[1m--level\x1b[0m <N>  How much\n"
      "      \x1b[1m--quiet\x1b[0m\n",
      help_page(command, "t").render(true));
}

// package's dir has a default and is not required, hence [DIR]; install's deb is required, hence
// <DEB>.
TEST(ArgDisplay, NamesArgumentsAsMessagesShowThem) {
  const CommandDef package = subcommand_named("package");
  const CommandDef install = subcommand_named("install");
  const CommandDef logs = subcommand_named("logs");
  EXPECT_EQ("--out <OUT>", arg_display(*find_arg(package, "out")));
  EXPECT_EQ("[DIR]", arg_display(*find_arg(package, "dir")));
  EXPECT_EQ("<DEB>", arg_display(*find_arg(install, "deb")));
  EXPECT_EQ("--follow", arg_display(*find_arg(logs, "follow")));
}

}  // namespace
}  // namespace zarn::cli
