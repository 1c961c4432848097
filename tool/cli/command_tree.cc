/*
 * Describes the zarn-driver command line as plain data: small builders fill ArgDef and CommandDef
 * records, command_tree appends the subcommands with their arguments, and cli_command adds the
 * top-level settings. complete_definition is a second pass over that tree that adds the automatic
 * help and version flags and the help subcommand; the parser applies it, so cli_command's result
 * still lacks them. find_arg looks arguments up by id for the help and parser code.
 */
#include "tool/cli/command_tree.h"

#include <string>
#include <utility>

#include "tool/cli/version.h"
#include "tool/project/new_project.h"

namespace zarn::cli {
namespace {

// Leaves short_name 0 and long_name empty, which is what makes is_positional() true for the
// result.
ArgDef positional(std::string id, std::string value_name, ValueKind kind, bool required,
                  std::optional<std::string> default_value = std::nullopt, std::string help = {}) {
  ArgDef arg;
  arg.id = std::move(id);
  arg.value_name = std::move(value_name);
  arg.kind = kind;
  arg.required = required;
  arg.default_value = std::move(default_value);
  arg.help = std::move(help);
  return arg;
}

// The long name is copied from id before id is moved, since a moved-from string holds an
// unspecified value; every option's long form is therefore its id, e.g. "out" gives --out.
// required stays false for options.
ArgDef option(std::string id, char short_name, std::string value_name, ValueKind kind,
              std::optional<std::string> default_value, std::string help, std::string group = {}) {
  ArgDef arg;
  arg.long_name = id;
  arg.id = std::move(id);
  arg.short_name = short_name;
  arg.value_name = std::move(value_name);
  arg.kind = kind;
  arg.default_value = std::move(default_value);
  arg.help = std::move(help);
  arg.group = std::move(group);
  return arg;
}

// Kind Flag makes takes_value() false, so help shows no value and no default for it.
ArgDef flag(std::string id, char short_name, std::string help, std::string group = {}) {
  return option(std::move(id), short_name, {}, ValueKind::Flag, std::nullopt, std::move(help),
                std::move(group));
}

CommandDef subcommand(std::string name, std::string about, std::vector<ArgDef> args) {
  CommandDef command;
  command.name = std::move(name);
  command.about = std::move(about);
  command.args = std::move(args);
  return command;
}

// The role makes the parser end at once with the help page or the version line when the flag is
// met.
ArgDef automatic_flag(std::string id, char short_name, std::string help, ArgRole role) {
  ArgDef arg = flag(std::move(id), short_name, std::move(help));
  arg.role = role;
  return arg;
}

// Recurses through every nested subcommand so each level gets its own -h/--help.
void add_help_option(CommandDef& command) {
  command.args.push_back(automatic_flag("help", 'h', "Print help", ArgRole::Help));
  for (CommandDef& sub : command.subcommands)
    add_help_option(sub);
}

}  // namespace

CommandDef command_tree(CommandDef top) {
  constexpr auto Path = ValueKind::Path;
  constexpr auto Text = ValueKind::Text;
  // DEFAULT_DIR is a string_view while default values are std::optional<std::string>, hence the
  // copy.
  const std::string default_dir(DEFAULT_DIR);
  // Only DIR is required here; --hid, --usb, --pci and --virtual share the group "matcher", so the
  // parser refuses any two of them on one line.
  top.subcommands.push_back(subcommand(
      "new", "Create a new driver project",
      {
          positional("dir", "DIR", Path, true, std::nullopt, "Directory to create"),
          option("name", 0, "NAME", Text, std::nullopt,
                 "Driver name (a-z, 0-9, '-'); defaults to the directory name"),
          option("class", 0, "CLASS", Text, std::string(project::DEFAULT_CLASS),
                 "Device class: input, sensor, network or block. Picks the template and what "
                 "zarn-driverd lets the driver reach"),
          option("hid", 0, "VID:PID", Text, std::nullopt,
                 "Match a HID device, VENDOR:PRODUCT in hex (default for input)", "matcher"),
          option("usb", 0, "VID:PID", Text, std::nullopt,
                 "Match a USB device, VENDOR:PRODUCT in hex; uses the USB template", "matcher"),
          option("pci", 0, "VID:DID", Text, std::nullopt,
                 "Match a PCI device, VENDOR:DEVICE in hex; uses the PCI template", "matcher"),
          flag("virtual", 0,
               "No hardware: started once at boot (default for sensor, network, block)", "matcher"),
          option("sdk", 0, "SDK", Path, std::nullopt,
                 "Path to the SDK crate (default: sdk/driver-sdk above the current directory, "
                 "else /usr/share/zarn/driver-sdk)"),
      }));
  // DIR is optional with a default, so help shows [DIR] with "[default: .]", and the parser stores
  // "." when it is left out.
  top.subcommands.push_back(subcommand("build", "Build the driver (release)",
                                       {positional("dir", "DIR", Path, false, default_dir)}));
  top.subcommands.push_back(
      subcommand("package", "Build and package the driver as a .deb",
                 {
                     positional("dir", "DIR", Path, false, default_dir),
                     option("out", 'o', "OUT", Path, default_dir, "Where to write the .deb"),
                 }));
  top.subcommands.push_back(subcommand(
      "install",
      "Install or reinstall a driver package (needs root). A running instance restarts on the "
      "new version",
      {positional("deb", "DEB", Path, true)}));
  top.subcommands.push_back(
      subcommand("list", "Show installed drivers and what they are bound to", {}));
  // --follow has no help text, so its help line is just the entry, with no padding after it.
  top.subcommands.push_back(
      subcommand("logs", "Show a driver's log",
                 {positional("name", "NAME", Text, true), flag("follow", 'f', {})}));
  top.subcommands.push_back(
      subcommand("enable", "Let a driver bind devices again (also clears a crash-loop stop)",
                 {positional("name", "NAME", Text, true)}));
  top.subcommands.push_back(subcommand("disable", "Stop a driver and keep it from binding devices",
                                       {positional("name", "NAME", Text, true)}));
  return top;
}

// With no words at all, help_when_empty gives the help page on standard error; with words but no
// subcommand, subcommand_required leads to the same page. The non-empty version makes
// complete_definition add -V/--version.
CommandDef cli_command() {
  CommandDef top;
  top.name = "zarn-driver";
  top = command_tree(std::move(top));
  top.subcommand_required = true;
  top.help_when_empty = true;
  top.version = std::string(TOOL_VERSION);
  top.about = "Create, build, package and manage Zarn drivers";
  return top;
}

// The help option is added before the help subcommand is appended, which is why that subcommand
// ends up without -h/--help; -V goes to the top level only.
CommandDef complete_definition(CommandDef top) {
  add_help_option(top);
  if (!top.version.empty()) {
    top.args.push_back(automatic_flag("version", 'V', "Print version", ArgRole::Version));
  }
  if (!top.subcommands.empty()) {
    // The help subcommand takes subcommand names and has no options of its own.
    ArgDef names = positional("subcommand", "COMMAND", ValueKind::Text, false, std::nullopt,
                              "Print help for the subcommand(s)");
    // Lets the positional take any number of values; positional_form shows it as [COMMAND]....
    names.multiple = true;
    top.subcommands.push_back(
        subcommand("help", "Print this message or the help of the given subcommand(s)", {names}));
  }
  return top;
}

// Linear search returning the first match; the pointer points into command.args and stays valid
// only while that vector is unchanged.
const ArgDef* find_arg(const CommandDef& command, const std::string& id) {
  for (const ArgDef& arg : command.args) {
    if (arg.id == id) return &arg;
  }
  return nullptr;
}

}  // namespace zarn::cli
