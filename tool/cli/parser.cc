/*
 * Parses the tool's arguments against the completed command definition. parse_command_line
 * completes the definition and hands the words to a CommandParser for the top level; when a word
 * names a subcommand, a new CommandParser for it takes the rest of the line, or help_subcommand
 * does for help. Options and plain words fill present_ and matches_, while pending_ holds an
 * option waiting for its value in the next word. At the end the pending value, groups, required
 * arguments and defaults are dealt with in that order. Refusals go through UsageError and
 * error_exit to standard error with status 2; help and version pages go to standard output with
 * status 0.
 */
#include "tool/cli/parser.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/text.h"
#include "tool/cli/help.h"
#include "tool/cli/similar.h"

namespace zarn::cli {
namespace {

using base::is_valid_utf8;
using base::lossy_utf8;

// A refusal of the command line, before it is laid out as the error block.
struct UsageError {
  StyledText message;
  std::string similar_kind;          ///< "subcommand" or "argument"
  std::vector<std::string> similar;  ///< similar names, shown first
  std::vector<StyledText> hints;     ///< further tips, one line each
  std::optional<StyledText> usage;   ///< the usage line, when the case has one
};

// Lays the block out as "error: <message>", then a blank line and the tip lines (similar names
// first, then each hint on its own line), then a blank line and the usage line when there is one,
// and always the closing pointer to --help.
ParserExit error_exit(const UsageError& e) {
  ParserExit exit;
  exit.stream = Stream::Err;
  exit.status = 2;
  StyledText& t = exit.text;
  t.add(Style::Error, "error:").plain(" ").append(e.message);
  if (!e.similar.empty()) {
    t.plain("\n\n  ").add(Style::Valid, "tip:");
    // One similar name reads "a similar subcommand exists: 'x'"; several are listed quoted and
    // comma-separated.
    if (e.similar.size() == 1) {
      t.plain(" a similar " + e.similar_kind + " exists: '");
      t.add(Style::Valid, e.similar.front()).plain("'");
    } else {
      t.plain(" some similar " + e.similar_kind + "s exist: ");
      for (std::size_t i = 0; i < e.similar.size(); ++i) {
        if (i != 0) t.plain(", ");
        t.plain("'").add(Style::Valid, e.similar[i]).plain("'");
      }
    }
  }
  for (std::size_t i = 0; i < e.hints.size(); ++i) {
    // The blank line before the tips is owed only when no similar-names tip has already opened the
    // block.
    if (i == 0 && e.similar.empty()) t.plain("\n");
    t.plain("\n  ").add(Style::Valid, "tip:").plain(" ").append(e.hints[i]);
  }
  if (e.usage) t.plain("\n\n").add(Style::Header, "Usage:").plain(" ").append(*e.usage);
  t.plain("\n\nFor more information, try '--help'.\n");
  return exit;
}

ParserExit page_exit(StyledText text, Stream stream, int status) {
  ParserExit exit;
  exit.stream = stream;
  exit.text = std::move(text);
  exit.status = status;
  return exit;
}

// "'{text}'" with the text in one style.
StyledText quoted_span(std::string_view before, Style style, std::string_view text,
                       std::string_view after) {
  StyledText t;
  t.plain(before).plain("'").add(style, text).plain("'").plain(after);
  return t;
}

// For "--x" this reads "to pass '--x' as a value, use '-- --x'", since after "--" every word is a
// positional value.
StyledText trailing_value_hint(const std::string& typed) {
  StyledText t;
  t.plain("to pass '").add(Style::Invalid, typed).plain("' as a value, use '");
  t.add(Style::Valid, "-- " + typed).plain("'");
  return t;
}

const CommandDef* find_subcommand(const CommandDef& command, std::string_view name) {
  for (const CommandDef& sub : command.subcommands) {
    if (sub.name == name) return &sub;
  }
  return nullptr;
}

// The non-empty check keeps positionals, whose long_name is empty, from matching "--=v", whose
// name is empty.
const ArgDef* find_long(const CommandDef& command, std::string_view name) {
  for (const ArgDef& arg : command.args) {
    if (!arg.long_name.empty() && arg.long_name == name) return &arg;
  }
  return nullptr;
}

// letter is one decoded character; short names are single bytes, so a multi-byte letter never
// matches.
const ArgDef* find_short(const CommandDef& command, std::string_view letter) {
  if (letter.size() != 1) return nullptr;
  for (const ArgDef& arg : command.args) {
    if (arg.short_name != 0 && arg.short_name == letter.front()) return &arg;
  }
  return nullptr;
}

std::vector<std::string> long_names(const CommandDef& command) {
  std::vector<std::string> names;
  for (const ArgDef& arg : command.args) {
    if (!arg.long_name.empty()) names.push_back(arg.long_name);
  }
  return names;
}

bool has_positional(const CommandDef& command) {
  return std::any_of(command.args.begin(), command.args.end(),
                     [](const ArgDef& a) { return a.is_positional(); });
}

// "--" alone and "-" alone fit neither form: parse handles "--" itself and "-" is a plain word,
// e.g. a value.
bool is_long_form(std::string_view a) { return a.size() > 2 && a.substr(0, 2) == "--"; }
bool is_short_form(std::string_view a) { return a.size() > 1 && a[0] == '-' && a[1] != '-'; }

// Most similar long option of `command` (the later one on a tie), or empty.
std::string most_similar(std::string_view typed, const std::vector<std::string>& names) {
  std::vector<std::string> similar = similar_names(typed, names);
  return similar.empty() ? std::string() : similar.back();
}

// `help` followed by subcommand names: the page of the command they lead to.
ParserExit help_subcommand(const CommandDef& top, std::string_view program,
                           const std::vector<std::string>& args, std::size_t begin) {
  const CommandDef* command = &top;
  std::string usage_name(program);
  for (std::size_t i = begin; i < args.size(); ++i) {
    const CommandDef* sub = find_subcommand(*command, args[i]);
    if (sub == nullptr) {
      UsageError e;
      e.message = quoted_span("unrecognized subcommand ", Style::Invalid, lossy_utf8(args[i]), "");
      e.usage = help_usage(*command, usage_name);
      return error_exit(e);
    }
    command = sub;
    usage_name += " " + sub->name;
  }
  return page_exit(help_page(*command, usage_name), Stream::Out, 0);
}

// A word at the top level that is not an option.
ParserExit unknown_word(const CommandDef& top, std::string_view program, const std::string& word,
                        bool trailing) {
  UsageError e;
  e.usage = help_usage(top, program);
  const std::string shown = lossy_utf8(word);
  if (trailing) {
    e.message = quoted_span("unexpected argument ", Style::Invalid, shown, " found");
    if (find_subcommand(top, word) != nullptr) {
      StyledText hint;
      hint.plain("subcommand '")
          .add(Style::Valid, shown)
          .plain("' exists; to use it, remove the '");
      hint.add(Style::Invalid, "--").plain("' before it");
      e.hints.push_back(std::move(hint));
    }
    return error_exit(e);
  }
  std::vector<std::string> names;
  for (const CommandDef& sub : top.subcommands)
    names.push_back(sub.name);
  e.message = quoted_span("unrecognized subcommand ", Style::Invalid, shown, "");
  e.similar_kind = "subcommand";
  e.similar = similar_names(word, names);
  return error_exit(e);
}

// The parse of one command's arguments after its name.
class CommandParser {
 public:
  // Keeps a reference to the command, which must outlive the parser; nested parsers point into the
  // same definition tree.
  CommandParser(const CommandDef& command, std::string usage_name)
      : command_(command), usage_name_(std::move(usage_name)) {}

  ParseOutcome parse(const std::vector<std::string>& args, std::size_t begin);

 private:
  std::optional<ParserExit> read_long(const std::vector<std::string>& args, std::size_t index);
  std::optional<ParserExit> read_short(std::string_view arg);
  std::optional<ParserExit> read_plain(const std::string& arg);
  std::optional<ParserExit> take_value(const ArgDef& arg, const std::string& raw);
  std::optional<ParserExit> take_flag(const ArgDef& arg);
  std::optional<ParserExit> check_once(const ArgDef& arg) const;
  std::optional<ParserExit> resolve_pending();
  std::optional<ParserExit> check_group();
  std::optional<ParserExit> check_required();
  ParserExit unknown_long(std::string_view name, const std::vector<std::string>& args,
                          std::size_t index);
  ParserExit unknown_short(const std::string& typed);
  ParserExit unneeded_value(const ArgDef& arg, const std::string& value);
  ParserExit help() const { return page_exit(help_page(command_, usage_name_), Stream::Out, 0); }
  // The version line names the tool itself, whatever the program was started as.
  ParserExit version() const {
    StyledText line;
    line.plain(command_.name + " " + command_.version + "\n");
    return page_exit(std::move(line), Stream::Out, 0);
  }
  bool is_present(const std::string& id) const {
    return std::find(present_.begin(), present_.end(), id) != present_.end();
  }
  StyledText usage_of(const std::vector<std::string>& ids) const {
    return short_usage(command_, usage_name_, ids);
  }

  const CommandDef& command_;
  std::string usage_name_;
  std::vector<std::string> present_;  // ids given, in the order they appeared
  Matches matches_;
  const ArgDef* pending_ = nullptr;  // an option still waiting for its value
  bool trailing_ = false;            // after "--": everything is a positional value
};

// Before "--" a subcommand name is recognized at any position; the subcommand's parse then takes
// the rest of the line and its outcome is returned alone, so matches_ collected here is left
// behind. The help subcommand goes to help_subcommand instead.
ParseOutcome CommandParser::parse(const std::vector<std::string>& args, std::size_t begin) {
  matches_.subcommand = command_.name;
  for (std::size_t i = begin; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!trailing_) {
      if (const CommandDef* sub = find_subcommand(command_, arg)) {
        if (sub->name == "help") return help_subcommand(command_, usage_name_, args, i + 1);
        return CommandParser(*sub, usage_name_ + " " + sub->name).parse(args, i + 1);
      }
    }
    std::optional<ParserExit> exit;
    // Only the first "--" switches to trailing mode; a later one is taken as a plain value.
    if (!trailing_ && arg == "--") {
      trailing_ = true;
      continue;
    }
    if (!trailing_ && is_long_form(arg)) {
      exit = read_long(args, i);
    } else if (!trailing_ && is_short_form(arg)) {
      exit = read_short(arg);
    } else {
      exit = read_plain(arg);
    }
    if (exit) return std::move(*exit);
  }
  // The pending check comes first so that a value-taking option at the very end, e.g. "package
  // -o", is reported as missing its value before groups or required arguments are looked at.
  if (auto exit = resolve_pending()) return std::move(*exit);
  // No subcommand where one is required: the top level has no values of its own, so this is
  // the same as a run without arguments.
  if (command_.subcommand_required)
    return page_exit(help_page(command_, usage_name_), Stream::Err, 2);
  // Group conflicts are reported before missing required arguments when a line has both.
  if (auto exit = check_group()) return std::move(*exit);
  if (auto exit = check_required()) return std::move(*exit);
  // Defaults go only to value-taking arguments not given, so build alone yields values["dir"] =
  // "."; flags never get one.
  for (const ArgDef& arg : command_.args) {
    if (arg.takes_value() && arg.default_value && !matches_.values.count(arg.id)) {
      matches_.values[arg.id] = *arg.default_value;
    }
  }
  return std::move(matches_);
}

// "--out=x" splits at the first '=', so the value may itself contain '='; "--out=" gives an empty
// value, refused later for a Path. A name that is not valid UTF-8 is treated as unknown. The
// lookup comes before resolve_pending, so an unknown option is reported as itself rather than as
// the missing value of the option before it.
std::optional<ParserExit> CommandParser::read_long(const std::vector<std::string>& args,
                                                   std::size_t index) {
  std::string_view body = std::string_view(args[index]).substr(2);
  std::optional<std::string> value;
  if (auto eq = body.find('='); eq != std::string_view::npos) {
    value = std::string(body.substr(eq + 1));
    body = body.substr(0, eq);
  }
  const ArgDef* arg = is_valid_utf8(body) ? find_long(command_, body) : nullptr;
  if (arg == nullptr) return unknown_long(body, args, index);
  if (auto exit = resolve_pending()) return exit;
  if (!arg->takes_value()) {
    // "--virtual=1": a flag given a value is refused rather than ignored.
    if (value) return unneeded_value(*arg, *value);
    if (arg->role == ArgRole::Help) return help();
    if (arg->role == ArgRole::Version) return version();
    return take_flag(*arg);
  }
  if (value) return take_value(*arg, *value);
  // No '=': the next word becomes this option's value in read_plain, or resolve_pending reports it
  // if an option comes first.
  pending_ = arg;
  return std::nullopt;
}

// Reads a cluster letter by letter: flags may be combined as in "-fh", help and version end the
// parse at once, and the first letter that takes a value takes the rest of the word.
std::optional<ParserExit> CommandParser::read_short(std::string_view arg) {
  for (std::size_t pos = 1; pos < arg.size();) {
    const base::Utf8Char c = base::decode_utf8(arg, pos);
    // An undecodable byte ends the cluster; the rest of the word, made valid for display, is named
    // as the unknown option.
    if (!c.valid) return unknown_short("-" + lossy_utf8(arg.substr(pos)));
    const std::string_view letter = arg.substr(pos, c.length);
    pos += c.length;
    const ArgDef* def = find_short(command_, letter);
    if (def == nullptr) return unknown_short("-" + std::string(letter));
    if (auto exit = resolve_pending()) return exit;
    if (def->role == ArgRole::Help) return help();
    if (def->role == ArgRole::Version) return version();
    if (!def->takes_value()) {
      if (auto exit = take_flag(*def)) return exit;
      continue;
    }
    // The rest of the word is the value ("-ovalue", "-o=value"); none means the next word.
    std::string_view rest = arg.substr(pos);
    if (!rest.empty() && rest.front() == '=') rest.remove_prefix(1);
    if (rest.empty()) {
      pending_ = def;
      return std::nullopt;
    }
    return take_value(*def, std::string(rest));
  }
  return std::nullopt;
}

// A waiting option takes this word as its value; otherwise the word fills the first positional not
// yet given. Each positional takes one word, so a second value for build is a value too many.
std::optional<ParserExit> CommandParser::read_plain(const std::string& arg) {
  // After "--" a waiting option gets nothing: "-o -- x" reports -o as missing its value.
  if (pending_ != nullptr && !trailing_) {
    const ArgDef* arg_def = pending_;
    pending_ = nullptr;
    return take_value(*arg_def, arg);
  }
  if (auto exit = resolve_pending()) return exit;
  for (const ArgDef& def : command_.args) {
    if (def.is_positional() && !is_present(def.id)) return take_value(def, arg);
  }
  // A command with subcommands routes the extra word to unknown_word for its subcommand-oriented
  // message.
  if (!command_.subcommands.empty()) return unknown_word(command_, usage_name_, arg, trailing_);
  // A value too many: no hint, the help page's usage line.
  UsageError e;
  e.message = quoted_span("unexpected argument ", Style::Invalid, lossy_utf8(arg), " found");
  e.usage = usage_of({});
  return error_exit(e);
}

// Path values may be any bytes but not empty; Text values may be empty but must be valid UTF-8.
// The raw word is stored unchanged.
std::optional<ParserExit> CommandParser::take_value(const ArgDef& arg, const std::string& raw) {
  if (auto exit = check_once(arg)) return exit;
  if (arg.kind == ValueKind::Path && raw.empty()) {
    UsageError e;
    e.message = quoted_span("a value is required for ", Style::Invalid, arg_display(arg),
                            " but none was supplied");
    return error_exit(e);
  }
  if (arg.kind == ValueKind::Text && !is_valid_utf8(raw)) {
    UsageError e;
    e.message.plain("invalid UTF-8 was detected in one or more arguments");
    e.usage = usage_of({});
    return error_exit(e);
  }
  present_.push_back(arg.id);
  matches_.values[arg.id] = raw;
  return std::nullopt;
}

std::optional<ParserExit> CommandParser::take_flag(const ArgDef& arg) {
  if (auto exit = check_once(arg)) return exit;
  present_.push_back(arg.id);
  matches_.flags.insert(arg.id);
  return std::nullopt;
}

// Every argument, value or flag, may be given once.
std::optional<ParserExit> CommandParser::check_once(const ArgDef& arg) const {
  if (!is_present(arg.id)) return std::nullopt;
  UsageError e;
  e.message = quoted_span("the argument ", Style::Invalid, arg_display(arg),
                          " cannot be used multiple times");
  e.usage = usage_of({});
  return error_exit(e);
}

// Called before any other argument is taken, so an option still waiting is reported as soon as
// another option or the end of the line shows it got no value.
std::optional<ParserExit> CommandParser::resolve_pending() {
  if (pending_ == nullptr) return std::nullopt;
  UsageError e;
  e.message = quoted_span("a value is required for ", Style::Invalid, arg_display(*pending_),
                          " but none was supplied");
  pending_ = nullptr;
  return error_exit(e);
}

// For "new d --hid 1:2 --virtual --usb 3:4", --hid is named, --virtual and --usb are listed on
// their own lines, and the usage keeps the present ids outside that list: "<program> new --hid
// <VID:PID> <DIR>".
std::optional<ParserExit> CommandParser::check_group() {
  // The first argument given that has another member of its group present is named, with the
  // other members present in the order they appeared.
  for (const std::string& id : present_) {
    const ArgDef* arg = find_arg(command_, id);
    if (arg == nullptr || arg->group.empty()) continue;
    std::vector<const ArgDef*> others;
    for (const std::string& other_id : present_) {
      const ArgDef* other = find_arg(command_, other_id);
      if (other != arg && other != nullptr && other->group == arg->group) others.push_back(other);
    }
    if (others.empty()) continue;
    UsageError e;
    e.message =
        quoted_span("the argument ", Style::Invalid, arg_display(*arg), " cannot be used with");
    if (others.size() == 1) {
      e.message.append(quoted_span(" ", Style::Invalid, arg_display(*others.front()), ""));
    } else {
      e.message.plain(":");
      for (const ArgDef* other : others) {
        e.message.plain("\n  ").add(Style::Invalid, arg_display(*other));
      }
    }
    std::vector<std::string> kept;
    for (const std::string& kept_id : present_) {
      const ArgDef* kept_arg = find_arg(command_, kept_id);
      if (std::find(others.begin(), others.end(), kept_arg) == others.end())
        kept.push_back(kept_id);
    }
    e.usage = usage_of(kept);
    return error_exit(e);
  }
  return std::nullopt;
}

// All missing required arguments are listed at once; the usage line joins the present ids with the
// missing ones, so "new --name x" shows "<program> new --name <NAME> <DIR>".
std::optional<ParserExit> CommandParser::check_required() {
  std::vector<std::string> missing;
  for (const ArgDef& arg : command_.args) {
    if (arg.required && !is_present(arg.id)) missing.push_back(arg.id);
  }
  if (missing.empty()) return std::nullopt;
  UsageError e;
  e.message.plain("the following required arguments were not provided:");
  for (const std::string& id : missing) {
    e.message.plain("\n  ").add(Style::Valid, arg_display(*find_arg(command_, id)));
  }
  std::vector<std::string> ids = present_;
  ids.insert(ids.end(), missing.begin(), missing.end());
  e.usage = usage_of(ids);
  return error_exit(e);
}

// A similar long option of this command becomes the one tip and joins the usage line. Failing
// that, subcommands named later on the line are searched for a similar option. The trailing-value
// hint is offered only when nothing was suggested, before "--", and for a command that takes a
// positional.
ParserExit CommandParser::unknown_long(std::string_view name, const std::vector<std::string>& args,
                                       std::size_t index) {
  // A waiting option is dropped: the unknown option is the one reported.
  pending_ = nullptr;
  const std::string typed = "--" + lossy_utf8(name);
  UsageError e;
  e.message = quoted_span("unexpected argument ", Style::Invalid, typed, " found");
  std::vector<std::string> ids = present_;
  bool suggested = false;
  if (std::string similar = most_similar(name, long_names(command_)); !similar.empty()) {
    suggested = true;
    e.similar_kind = "argument";
    e.similar.push_back("--" + similar);
    // find_long cannot be null here, as similar came from this command's own long names.
    ids.push_back(find_long(command_, similar)->id);
  } else {
    // A similar option of a subcommand named later on the line; the earliest such one wins.
    std::size_t best_position = args.size();
    for (const CommandDef& sub : command_.subcommands) {
      const std::string option = most_similar(name, long_names(sub));
      if (option.empty()) continue;
      auto at =
          std::find(args.begin() + static_cast<std::ptrdiff_t>(index) + 1, args.end(), sub.name);
      if (at == args.end()) continue;
      const auto position = static_cast<std::size_t>(at - args.begin());
      if (position >= best_position) continue;
      best_position = position;
      e.hints.clear();
      e.hints.push_back(quoted_span("", Style::Valid, sub.name + " --" + option, " exists"));
      suggested = true;
    }
  }
  if (!suggested && !trailing_ && has_positional(command_)) {
    e.hints.push_back(trailing_value_hint(typed));
  }
  e.usage = usage_of(ids);
  return error_exit(e);
}

ParserExit CommandParser::unknown_short(const std::string& typed) {
  pending_ = nullptr;
  UsageError e;
  e.message = quoted_span("unexpected argument ", Style::Invalid, typed, " found");
  if (!trailing_ && has_positional(command_)) e.hints.push_back(trailing_value_hint(typed));
  e.usage = usage_of({});
  return error_exit(e);
}

// The usage line adds the flag to the ids already given, so it stays on the shown line.
ParserExit CommandParser::unneeded_value(const ArgDef& arg, const std::string& value) {
  UsageError e;
  e.message.plain("unexpected value '").add(Style::Invalid, lossy_utf8(value)).plain("' for '");
  e.message.add(Style::Literal, arg_display(arg)).plain("' found; no more were expected");
  std::vector<std::string> ids = present_;
  ids.push_back(arg.id);
  e.usage = usage_of(ids);
  return error_exit(e);
}

}  // namespace

// The help and version entries are added here, on every call. An empty argument list with
// help_when_empty prints help to standard error with status 2, as parse does for words without a
// required subcommand.
ParseOutcome parse_command_line(const CommandDef& definition, std::string_view program_name,
                                const std::vector<std::string>& args) {
  const CommandDef top = complete_definition(definition);
  const std::string program(program_name);
  if (args.empty() && top.help_when_empty) {
    return page_exit(help_page(top, program), Stream::Err, 2);
  }
  return CommandParser(top, program).parse(args, 0);
}

}  // namespace zarn::cli
