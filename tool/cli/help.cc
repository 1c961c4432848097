/*
 * Turns a CommandDef into styled help text. help_page collects Commands, Arguments and Options
 * entries, each an Entry holding its styled text and its plain width, and write_section pads each
 * section to its own widest entry. help_usage gives the page's usage line, short_usage the shorter
 * line of a usage error built from argument ids, and arg_display the name error messages quote.
 */
#include "tool/cli/help.h"

#include <algorithm>

namespace zarn::cli {
namespace {

// Display width of the entries: all of them are ASCII except a program name, which never
// stands in an entry; code points are counted all the same.
std::size_t width(std::string_view text) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", two bytes, counts
  // as one.
  std::size_t n = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// angle picks <VALUE> over [VALUE]; a multiple positional gets "..." after it, e.g. [COMMAND]....
std::string positional_form(const ArgDef& arg, bool angle) {
  std::string form = (angle ? "<" : "[") + arg.value_name + (angle ? ">" : "]");
  if (arg.multiple) form += "...";
  return form;
}

// Decides whether a usage line shows [OPTIONS]: required options and the automatic help and
// version flags do not count, so list, whose only option is -h, shows none.
bool is_listed_option(const ArgDef& arg) {
  return !arg.is_positional() && !arg.required && arg.role == ArgRole::Value;
}

// One line of a section: the entry (already styled) and its help text.
struct Entry {
  StyledText entry;
  std::size_t entry_width = 0;
  std::string help;
};

// Builds the styled entry and a plain copy side by side, so the width ignores style codes. Without
// a short name four spaces stand in for "-l, " so long names line up: "-l, --level <N>" is 15
// wide, "    --quiet" 11.
Entry option_entry(const ArgDef& arg) {
  Entry e;
  std::string plain;
  if (arg.short_name != 0) {
    const std::string s = std::string("-") + arg.short_name;
    e.entry.add(Style::Literal, s);
    plain += s;
    if (!arg.long_name.empty()) {
      e.entry.plain(", ");
      plain += ", ";
    }
  } else {
    e.entry.plain("    ");
    plain += "    ";
  }
  if (!arg.long_name.empty()) {
    e.entry.add(Style::Literal, "--" + arg.long_name);
    plain += "--" + arg.long_name;
  }
  if (arg.takes_value()) {
    const std::string value = " <" + arg.value_name + ">";
    e.entry.plain(value);
    plain += value;
  }
  e.entry_width = width(plain);
  return e;
}

// Only arguments that take a value show their default; with empty help the text is just the
// bracket, e.g. "[default: x]".
std::string help_with_default(const ArgDef& arg) {
  std::string help = arg.help;
  if (arg.takes_value() && arg.default_value) {
    if (!help.empty()) help += ' ';
    help += "[default: " + *arg.default_value + "]";
  }
  return help;
}

// An empty section prints nothing, not even its heading. Help starts two columns past the widest
// entry: with widest 15, a 15-wide entry gets 2 spaces and an 11-wide one 6; entries without help
// get no padding.
void write_section(StyledText& page, std::string_view heading, const std::vector<Entry>& entries) {
  if (entries.empty()) return;
  std::size_t widest = 0;
  for (const Entry& e : entries)
    widest = std::max(widest, e.entry_width);
  page.plain("\n");
  page.add(Style::Header, std::string(heading) + ":").plain("\n");
  for (const Entry& e : entries) {
    page.plain("  ").append(e.entry);
    if (!e.help.empty()) {
      page.plain(std::string(widest + 2 - e.entry_width, ' ')).plain(e.help);
    }
    page.plain("\n");
  }
}

}  // namespace

// Prefers the long form; a positional is in angle brackets only when required, so package's
// optional dir is [DIR] and install's deb <DEB>.
std::string arg_display(const ArgDef& arg) {
  if (arg.is_positional()) return positional_form(arg, arg.required);
  std::string text =
      arg.long_name.empty() ? std::string("-") + arg.short_name : "--" + arg.long_name;
  if (arg.takes_value()) text += " <" + arg.value_name + ">";
  return text;
}

StyledText help_usage(const CommandDef& command, std::string_view usage_name) {
  StyledText usage;
  usage.add(Style::Literal, usage_name);
  if (std::any_of(command.args.begin(), command.args.end(), is_listed_option)) {
    usage.plain(" [OPTIONS]");
  }
  // Positionals follow in definition order; <COMMAND> is shown whenever subcommands exist,
  // required or not.
  for (const ArgDef& arg : command.args) {
    if (arg.is_positional()) usage.plain(" ").plain(positional_form(arg, arg.required));
  }
  if (!command.subcommands.empty()) usage.plain(" <COMMAND>");
  return usage;
}

// Options come in the order of ids, each once; unknown ids and positionals are skipped there. Each
// positional then shows in angle brackets when required or named in ids, so {"out", "dir"} for
// package gives "--out <OUT> <DIR>" though dir is optional. <COMMAND> appears here only when a
// subcommand is required.
StyledText short_usage(const CommandDef& command, std::string_view usage_name,
                       const std::vector<std::string>& ids) {
  if (ids.empty()) return help_usage(command, usage_name);
  StyledText usage;
  usage.add(Style::Literal, usage_name);
  std::vector<std::string> shown;
  for (const std::string& id : ids) {
    const ArgDef* arg = find_arg(command, id);
    if (arg == nullptr || arg->is_positional()) continue;
    if (std::find(shown.begin(), shown.end(), id) != shown.end()) continue;
    shown.push_back(id);
    usage.plain(" ").add(Style::Literal, arg->long_name.empty() ? std::string("-") + arg->short_name
                                                                : "--" + arg->long_name);
    if (arg->takes_value()) usage.plain(" <" + arg->value_name + ">");
  }
  // Positionals in their order of definition, each in angle brackets.
  for (const ArgDef& arg : command.args) {
    if (!arg.is_positional()) continue;
    if (arg.required || std::find(ids.begin(), ids.end(), arg.id) != ids.end()) {
      usage.plain(" ").plain(positional_form(arg, true));
    }
  }
  if (command.subcommand_required) usage.plain(" <COMMAND>");
  return usage;
}

// Unlike the usage line, the Options section lists every non-positional argument, required ones
// and -h/--help included.
StyledText help_page(const CommandDef& command, std::string_view usage_name) {
  StyledText page;
  page.plain(command.about).plain("\n\n");
  page.add(Style::Header, "Usage:").plain(" ").append(help_usage(command, usage_name)).plain("\n");

  std::vector<Entry> commands;
  for (const CommandDef& sub : command.subcommands) {
    Entry e;
    e.entry.add(Style::Literal, sub.name);
    e.entry_width = width(sub.name);
    e.help = sub.about;
    commands.push_back(std::move(e));
  }
  std::vector<Entry> positionals;
  std::vector<Entry> options;
  for (const ArgDef& arg : command.args) {
    if (arg.is_positional()) {
      Entry e;
      const std::string form = positional_form(arg, arg.required);
      e.entry.plain(form);
      e.entry_width = width(form);
      e.help = help_with_default(arg);
      positionals.push_back(std::move(e));
    } else {
      Entry e = option_entry(arg);
      e.help = help_with_default(arg);
      options.push_back(std::move(e));
    }
  }
  write_section(page, "Commands", commands);
  write_section(page, "Arguments", positionals);
  write_section(page, "Options", options);
  page.end_with_one_line_feed();
  return page;
}

}  // namespace zarn::cli
