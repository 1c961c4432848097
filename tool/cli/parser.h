// The argument parser: reads the process arguments against the command definition. It prints
// nothing and ends nothing itself: it yields either the chosen subcommand with its values, or
// the text to write, the stream to write it to and the exit status.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tool/cli/command_tree.h"
#include "tool/cli/style.h"

namespace zarn::cli {

/// The chosen subcommand and its values, defaults filled in.
struct Matches {
  std::string subcommand;
  std::map<std::string, std::string> values;  ///< by argument id; absent when not given
  std::set<std::string> flags;                ///< ids of the flags given
};

enum class Stream { Out, Err };

/// What ends the run in the parser: help, version or a usage error.
struct ParserExit {
  Stream stream = Stream::Err;
  StyledText text;
  int status = 2;
};

using ParseOutcome = std::variant<Matches, ParserExit>;

/// Parses `args` (the process arguments after the program's name) against `definition`, which
/// the parser completes with its automatic entries. `program_name` begins every usage line.
ParseOutcome parse_command_line(const CommandDef& definition, std::string_view program_name,
                                const std::vector<std::string>& args);

}  // namespace zarn::cli
