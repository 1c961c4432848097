/*
 * Tests program_name, which picks the program's displayed name from argv[0], and to_cli, which
 * turns parsed Matches into a CliCommand record. The to_cli tests walk the subcommands of
 * cli_command(), so the command tree and the variant of records must stay in step.
 */
#include "tool/cli/run.h"

#include <gtest/gtest.h>

#include <string>

#include "tool/cli/command_tree.h"

namespace zarn::cli {
namespace {

TEST(ProgramName, IsTheLastComponentWhenValidUtf8) {
  struct Case {
    const char* argv0;
    std::string expected;
  };
  // Trailing slashes and "." are skipped and repeated slashes collapse; "..", an empty or null
  // argv0, and a last component that is not UTF-8 all fall back to "zarn-driver".
  const Case cases[] = {
      {"zarn-driver", "zarn-driver"},
      {"/usr/bin/zarn-driver", "zarn-driver"},
      {"./zd", "zd"},
      {"bin/zd/", "zd"},
      {"bin/zd/.", "zd"},
      {"tools//zd", "zd"},
      {"/opt/\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      // No usable last component, or not UTF-8: the tool's own name.
      {nullptr, "zarn-driver"},
      {"", "zarn-driver"},
      {"/", "zarn-driver"},
      {".", "zarn-driver"},
      {"bin/..", "zarn-driver"},
      {"/opt/z\xff", "zarn-driver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv0 == nullptr ? "(null)" : c.argv0);
    EXPECT_EQ(c.expected, program_name(c.argv0));
  }
}

// Every subcommand of the tree has its own record, and a name without one is refused rather
// than read as another command.
TEST(ToCli, MapsEachSubcommandToItsOwnRecord) {
  const CommandDef tree = cli_command();
  // The variant must have one alternative per subcommand, in the tree's order, since each record's
  // index is compared with its subcommand's position.
  ASSERT_EQ(std::variant_size_v<CliCommand>, tree.subcommands.size());
  for (std::size_t i = 0; i < tree.subcommands.size(); ++i) {
    const std::string& name = tree.subcommands[i].name;
    SCOPED_TRACE(name);
    auto cli = to_cli(Matches{name, {}, {}});
    ASSERT_TRUE(cli);
    EXPECT_EQ(i, cli->command.index());
  }
  auto unknown = to_cli(Matches{"frobnicate", {}, {}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ("no command record for the subcommand `frobnicate`", unknown.error());
}

TEST(ToCli, FillsTheRecordFromTheMatches) {
  // Options by name, then flags; "name" is left out to show it stays std::nullopt, and "class" to
  // show its default "input".
  Matches m{"new", {{"dir", "d"}, {"hid", "1:2"}, {"sdk", "s"}}, {"virtual"}};
  auto cli = to_cli(m);
  ASSERT_TRUE(cli);
  const New& n = std::get<New>(cli->command);
  EXPECT_EQ("d", n.dir);
  EXPECT_EQ(std::nullopt, n.name);
  EXPECT_EQ("input", n.class_);
  EXPECT_EQ("1:2", n.hid);
  EXPECT_TRUE(n.virtual_);
  EXPECT_EQ("s", n.sdk);
  cli = to_cli(Matches{"logs", {{"name", "x"}}, {"follow"}});
  ASSERT_TRUE(cli);
  EXPECT_EQ("x", std::get<Logs>(cli->command).name);
  EXPECT_TRUE(std::get<Logs>(cli->command).follow);
}

}  // namespace
}  // namespace zarn::cli
