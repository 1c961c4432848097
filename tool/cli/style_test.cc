/*
 * Checks each rule of use_color and the order in which the rules win, and StyledText's rendering
 * and its trimming of trailing white space.
 */
#include "tool/cli/style.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zarn::cli {
namespace {

TEST(UseColor, FollowsTheRulesInOrder) {
  struct Case {
    std::string what;
    ColorEnv env;
    bool terminal;
    bool expected;
  };
  // Stands for an unset variable; each case lists NO_COLOR, CLICOLOR_FORCE, CLICOLOR, TERM and CI
  // in ColorEnv's field order.
  const std::optional<std::string> none;
  // An empty CI still counts as set, while an empty NO_COLOR or CLICOLOR_FORCE is ignored; the
  // not-a-terminal rule comes before CI.
  const Case cases[] = {
      {"terminal with a real TERM", {none, none, none, "xterm", none}, true, true},
      {"pipe", {none, none, none, "xterm", none}, false, false},
      {"NO_COLOR wins over CLICOLOR_FORCE", {"1", "1", none, "xterm", none}, true, false},
      {"empty NO_COLOR is ignored", {"", none, none, "xterm", none}, true, true},
      {"CLICOLOR_FORCE into a pipe", {none, "1", none, none, none}, false, true},
      {"empty CLICOLOR_FORCE is ignored", {none, "", none, none, none}, false, false},
      {"CLICOLOR_FORCE wins over CLICOLOR=0", {none, "1", "0", none, none}, false, true},
      {"CLICOLOR=0 on a terminal", {none, none, "0", "xterm", none}, true, false},
      {"dumb terminal", {none, none, none, "dumb", none}, true, false},
      {"dumb terminal with CLICOLOR", {none, none, "1", "dumb", none}, true, true},
      {"dumb terminal with CLICOLOR=0", {none, none, "0", "dumb", "1"}, true, false},
      {"dumb terminal with empty CI", {none, none, none, "dumb", ""}, true, true},
      {"terminal without TERM", {none, none, none, none, none}, true, false},
      {"CI into a pipe", {none, none, none, none, "true"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, use_color(c.env, c.terminal));
  }
}

TEST(StyledText, RendersSpansWithAndWithoutColour) {
  StyledText t;
  // Adjacent spans all differ in style, so none merge and each styled span gets its own start and
  // reset.
  t.add(Style::Error, "error:").plain(" x ").add(Style::Invalid, "'y'").add(Style::Valid, "tip:");
  t.add(Style::Literal, "--help").add(Style::Header, "Usage:");
  EXPECT_EQ("error: x 'y'tip:--helpUsage:", t.render(false));
  // The Plain span " x " stays bare even with colour.
  EXPECT_EQ(
      "\x1b[1m\x1b[31merror:\x1b[0m x \x1b[33m'y'\x1b[0m\x1b[32mtip:\x1b[0m"
      "\x1b[1m--help\x1b[0m\x1b[1m\x1b[4mUsage:\x1b[0m",
      t.render(true));
}

TEST(StyledText, EndsWithExactlyOneLineFeed) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // An empty text still gets its line feed, and a line feed inside the text is kept.
  const Case cases[] = {
      {"a", "a\n"}, {"a\n\n\n", "a\n"}, {"a  \n  \n", "a\n"}, {"", "\n"}, {"a\n b", "a\n b\n"},
  };
  for (const Case& c : cases) {
    StyledText t;
    t.plain(c.text);
    t.end_with_one_line_feed();
    EXPECT_EQ(c.expected, t.render(false));
  }
  StyledText styled;
  // The trailing Plain span trims to nothing and is dropped, so the new line feed falls after the
  // Literal span's reset.
  styled.add(Style::Literal, "name").plain("  \n");
  styled.end_with_one_line_feed();
  EXPECT_EQ("\x1b[1mname\x1b[0m\n", styled.render(true));
}

}  // namespace
}  // namespace zarn::cli
