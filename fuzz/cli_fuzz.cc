// The argument parser on arbitrary arguments (the input split at NUL bytes): every command line
// ends in a subcommand with its values, or in a text with status 0 or 2 that ends in a line
// feed. Values that reach a command keep the promises of their kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "base/text.h"
#include "tool/cli/command_tree.h"
#include "tool/cli/parser.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zarn::cli::CommandDef definition = zarn::cli::cli_command();
  std::vector<std::string> args;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (size > 0) args.push_back(current);

  auto outcome = zarn::cli::parse_command_line(definition, "zarn-driver", args);
  if (auto* exit = std::get_if<zarn::cli::ParserExit>(&outcome)) {
    check(exit->status == 0 || exit->status == 2);
    const std::string plain = exit->text.render(false);
    const std::string coloured = exit->text.render(true);
    check(!plain.empty() && plain.back() == '\n');
    check(coloured.size() >= plain.size());
    return 0;
  }
  const auto& matches = std::get<zarn::cli::Matches>(outcome);
  const zarn::cli::CommandDef* command = nullptr;
  for (const auto& sub : definition.subcommands) {
    if (sub.name == matches.subcommand) command = &sub;
  }
  check(command != nullptr);
  for (const auto& arg : command->args) {
    auto it = matches.values.find(arg.id);
    if (arg.required || arg.default_value) check(it != matches.values.end());
    if (it == matches.values.end()) continue;
    if (arg.kind == zarn::cli::ValueKind::Path) check(!it->second.empty());
    if (arg.kind == zarn::cli::ValueKind::Text) check(zarn::base::is_valid_utf8(it->second));
  }
  int matchers = 0;
  for (const auto& arg : command->args) {
    if (arg.group == "matcher") {
      matchers += matches.values.count(arg.id) + matches.flags.count(arg.id) > 0 ? 1 : 0;
    }
  }
  check(matchers <= 1);
  return 0;
}
