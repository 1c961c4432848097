#include "tool/service/logs.h"

#include "tool/platform/process.h"

namespace zarn::service {

Status cmd_logs(const std::string& name, bool follow) {
  platform::ProcessSpec spec;
  // The name goes into the unit pattern unchanged, glob characters included: it is one argument
  // to journalctl and never reaches a shell.
  spec.argv = {"journalctl", "--no-pager", "-o", "short-iso", "-u", "zarn-driver-" + name + "-*"};
  if (follow) {
    spec.argv.push_back("-f");
  } else {
    spec.argv.push_back("-n");
    spec.argv.push_back("200");
  }
  // journalctl's exit status and output are its own; only a failure to start it is ours.
  auto run = platform::run_process(spec);
  if (!run) return fail(run.error());
  return {};
}

}  // namespace zarn::service
