// Text with styled spans, written with or without ANSI colour, and the decision whether to
// colour one output stream.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::cli {

enum class Style {
  Plain,
  Header,   ///< section headings and "Usage:": bold, underlined
  Error,    ///< "error:": bold red
  Valid,    ///< "tip:", suggestions, missing arguments: green
  Invalid,  ///< what a message quotes from the command line: yellow
  Literal,  ///< program, subcommand and option names: bold
};

/// A text made of spans, each with one style.
class StyledText {
 public:
  StyledText& plain(std::string_view text) { return add(Style::Plain, text); }
  StyledText& add(Style style, std::string_view text);
  StyledText& append(const StyledText& other);
  /// Removes trailing white space and ends the text with exactly one line feed.
  void end_with_one_line_feed();
  /// The text; with `color`, each styled span is wrapped in its SGR sequence and a reset.
  std::string render(bool color) const;

 private:
  struct Span {
    Style style;
    std::string text;
  };
  std::vector<Span> spans_;
};

/// The environment variables that decide colour; absent ones are std::nullopt.
struct ColorEnv {
  std::optional<std::string> no_color;
  std::optional<std::string> clicolor_force;
  std::optional<std::string> clicolor;
  std::optional<std::string> term;
  std::optional<std::string> ci;
};

/// This process's values of NO_COLOR, CLICOLOR_FORCE, CLICOLOR, TERM and CI.
ColorEnv color_env_from_process();

/// Whether to colour a stream: NO_COLOR, CLICOLOR_FORCE, CLICOLOR=0, not a terminal, TERM other
/// than "dumb", CLICOLOR, CI, in that order; the first rule that applies decides.
bool use_color(const ColorEnv& env, bool is_terminal);

}  // namespace zarn::cli
