#include "tool/project/install.h"

#include "base/text.h"
#include "tool/platform/files.h"
#include "tool/platform/process.h"

namespace zarn::project {

Status cmd_install(const std::string& deb) {
  auto canonical = platform::canonical_path(deb);
  if (!canonical) return fail(base::lossy_utf8(deb) + ": " + canonical.error());
  auto apt_get =
      platform::run_process({{"apt-get", "install", "-y", "--reinstall", canonical.value()}});
  if (!apt_get) return fail(apt_get.error());
  // One message for a failing status and a signal alike: apt-get writes its own details to the
  // streams it inherited.
  if (!apt_get->succeeded()) return fail("apt-get install failed (are you root?)");
  return {};
}

}  // namespace zarn::project
