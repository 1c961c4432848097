// The `new` command: create a driver project from the templates.
#pragma once

#include <optional>
#include <string>

#include "manifest/result.h"

namespace zarn::project {

/// The values of `new`'s command line, as typed.
struct NewArgs {
  std::string dir;                  ///< path bytes, never empty
  std::optional<std::string> name;  ///< --name
  std::string class_text = "input";
  std::optional<std::string> hid;
  std::optional<std::string> usb;
  std::optional<std::string> pci;
  bool is_virtual = false;
  std::optional<std::string> sdk;  ///< path bytes
};

/// Creates the project and prints the two result lines.
Status cmd_new(const NewArgs& args);

}  // namespace zarn::project
