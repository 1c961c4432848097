/*
 * Builds output text as styled spans and renders it with or without ANSI SGR sequences, and
 * decides from environment values and whether the stream is a terminal if colour is used. add
 * merges text into the previous span when the style matches, so render emits one start and one
 * reset per run of a style.
 */
#include "tool/cli/style.h"

#include <cstdlib>

namespace zarn::cli {
namespace {

std::string_view start_sequence(Style style) {
  switch (style) {
    case Style::Plain:
      return {};
    case Style::Header:
      return "\x1b[1m\x1b[4m";
    case Style::Error:
      return "\x1b[1m\x1b[31m";
    case Style::Valid:
      return "\x1b[32m";
    case Style::Invalid:
      return "\x1b[33m";
    case Style::Literal:
      return "\x1b[1m";
  }
  // Reached only for a value outside the enumerators, which then gets no start sequence.
  return {};
}

constexpr std::string_view kReset = "\x1b[0m";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// An empty value counts as unset for NO_COLOR and CLICOLOR_FORCE.
bool set_and_not_empty(const std::optional<std::string>& value) { return value && !value->empty(); }

}  // namespace

StyledText& StyledText::add(Style style, std::string_view text) {
  // Empty text makes no span, so spans stay non-empty.
  if (text.empty()) return *this;
  if (!spans_.empty() && spans_.back().style == style) {
    spans_.back().text.append(text);
  } else {
    spans_.push_back({style, std::string(text)});
  }
  return *this;
}

StyledText& StyledText::append(const StyledText& other) {
  for (const Span& span : other.spans_)
    add(span.style, span.text);
  return *this;
}

void StyledText::end_with_one_line_feed() {
  // Trailing white space may cover several spans: each span trimmed to nothing is dropped, until
  // one with text remains. The "\n" then merges into a trailing Plain span or starts a new one,
  // outside any styled span's reset.
  while (!spans_.empty()) {
    std::string& text = spans_.back().text;
    while (!text.empty() && is_blank(text.back()))
      text.pop_back();
    if (!text.empty()) break;
    spans_.pop_back();
  }
  plain("\n");
}

std::string StyledText::render(bool color) const {
  std::string out;
  for (const Span& span : spans_) {
    if (color && span.style != Style::Plain) {
      out.append(start_sequence(span.style));
      out.append(span.text);
      out.append(kReset);
    } else {
      out.append(span.text);
    }
  }
  return out;
}

ColorEnv color_env_from_process() {
  return {env_value("NO_COLOR"), env_value("CLICOLOR_FORCE"), env_value("CLICOLOR"),
          env_value("TERM"), env_value("CI")};
}

bool use_color(const ColorEnv& env, bool is_terminal) {
  if (set_and_not_empty(env.no_color)) return false;
  if (set_and_not_empty(env.clicolor_force)) return true;
  // Only the exact value "0" refuses colour here; any other CLICOLOR, even an empty one, later
  // allows colour on a dumb terminal.
  if (env.clicolor && *env.clicolor == "0") return false;
  if (!is_terminal) return false;
  if (env.term && *env.term != "dumb") return true;
  if (env.clicolor) return true;
  if (env.ci) return true;
  return false;
}

}  // namespace zarn::cli
