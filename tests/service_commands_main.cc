// Runs one service command the way the tool's main does ("zarn-driver: {message}" on standard
// error and exit status 1 on failure), for the tests while the command line is elsewhere.
// Usage: service_commands list | enable NAME | disable NAME | logs NAME [-f]
#include <csignal>
#include <cstdio>
#include <string>

#include "tool/service/list.h"
#include "tool/service/logs.h"
#include "tool/service/set_enabled.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::string command = argc > 1 ? argv[1] : "";
  zarn::Status status = zarn::fail("usage: service_commands list|enable|disable|logs [NAME] [-f]");
  if (command == "list" && argc == 2) {
    status = zarn::service::cmd_list();
  } else if ((command == "enable" || command == "disable") && argc == 3) {
    status = zarn::service::cmd_set_enabled(argv[2], command == "enable");
  } else if (command == "logs" && (argc == 3 || argc == 4)) {
    status = zarn::service::cmd_logs(argv[2], argc == 4 && std::string(argv[3]) == "-f");
  }
  if (status) return 0;
  std::fprintf(stderr, "zarn-driver: %s\n", status.error().c_str());
  return 1;
}
