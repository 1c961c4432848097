// The tool's command line as data: every command with its about text and its arguments. The
// argument parser, the help pages and the usage errors are all generated from this definition.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::cli {

/// The directory `build` and `package` read, and the one `package` writes to, when none is given.
inline constexpr std::string_view DEFAULT_DIR = ".";

/// How an argument's value is taken.
enum class ValueKind {
  Path,  ///< operating-system bytes, any bytes, never empty
  Text,  ///< valid UTF-8, may be empty
  Flag,  ///< no value: present or absent
};

/// What an argument does when met: the automatic help and version options end the parse.
enum class ArgRole { Value, Help, Version };

struct ArgDef {
  std::string id;
  char short_name = 0;     ///< 0 when the argument has no short form
  std::string long_name;   ///< without "--"; empty (with no short form) for the positional
  std::string value_name;  ///< empty for flags
  ValueKind kind = ValueKind::Flag;
  std::optional<std::string> default_value;
  bool required = false;
  std::string help;
  std::string group;      ///< the one group the argument belongs to, or empty
  bool multiple = false;  ///< a positional that takes any number of values (`help COMMAND...`)
  ArgRole role = ArgRole::Value;

  bool is_positional() const { return short_name == 0 && long_name.empty(); }
  bool takes_value() const { return kind != ValueKind::Flag; }
};

struct CommandDef {
  std::string name;
  std::string about;
  std::string version;  ///< empty for commands without a version option
  std::vector<ArgDef> args;
  std::vector<CommandDef> subcommands;
  bool subcommand_required = false;
  bool help_when_empty = false;  ///< run without any argument: help on standard error, status 2
};

/// The complete definition of the tool's command line (before the parser adds its entries).
CommandDef cli_command();

/// The top-level definition with the eight subcommands appended, each with its arguments.
CommandDef command_tree(CommandDef top);

/// The definition as the parser uses it: the help option added to every command (and to none
/// of the `help` subcommand), the version option to the top-level command, and the `help`
/// subcommand after the others.
CommandDef complete_definition(CommandDef top);

/// The argument with this id, or null.
const ArgDef* find_arg(const CommandDef& command, const std::string& id);

}  // namespace zarn::cli
