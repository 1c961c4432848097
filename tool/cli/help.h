// Help pages and usage lines, generated from the command definition.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tool/cli/command_tree.h"
#include "tool/cli/style.h"

namespace zarn::cli {

/// The help page of `command`, whose usage lines begin with `usage_name` ("zarn-driver", or
/// "zarn-driver new" for a subcommand). Ends with exactly one line feed.
StyledText help_page(const CommandDef& command, std::string_view usage_name);

/// The usage line of the command's help page, without "Usage: ".
StyledText help_usage(const CommandDef& command, std::string_view usage_name);

/// The usage line of a usage error, built from the ids of the arguments concerned, in order:
/// their options in long form, then the required positional and any positional among them.
/// With no ids it is the help page's usage line.
StyledText short_usage(const CommandDef& command, std::string_view usage_name,
                       const std::vector<std::string>& ids);

/// An argument as messages name it: "--name <NAME>", "--virtual", "<DIR>", "[DIR]".
std::string arg_display(const ArgDef& arg);

}  // namespace zarn::cli
