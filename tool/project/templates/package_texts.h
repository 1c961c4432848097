// The texts that `package` writes into a Debian package: the control file and the maintainer
// script that both postinst and postrm hold.
#pragma once

#include <string_view>

namespace zarn::project {

/// DEBIAN/control; the {} take, in order: package name, package version, architecture,
/// maintainer, description, class display name.
inline constexpr std::string_view CONTROL_TEMPLATE =
    "Package: {}\n"
    "Version: {}\n"
    "Architecture: {}\n"
    "Maintainer: {}\n"
    "Depends: zarn-services\n"
    "Section: kernel\n"
    "Priority: optional\n"
    "Description: {}\n"
    " Zarn Driver SDK driver ({} class), run by zarn-driverd for matching devices.\n";

/// DEBIAN/postinst and DEBIAN/postrm: ask zarn-driverd to reload its drivers; never fails, so
/// that installing or removing a driver works while the service is down.
inline constexpr std::string_view RELOAD_SCRIPT =
    "#!/bin/sh\n"
    "set -e\n"
    "# Tell zarn-driverd the installed drivers changed.\n"
    "busctl --system call vuz.ezuruv.Ozedezu /org/zarnos/Drivers vuz.ezuruv.Ozedezu Reload "
    ">/dev/null 2>&1 || true\n";
static_assert(RELOAD_SCRIPT.size() == 178);

/// The maintainer written when ZARN_DRIVER_MAINTAINER gives none.
inline constexpr std::string_view DEFAULT_MAINTAINER =
    "Zarn driver developer <driver-developer@zarn.localdomain>";

}  // namespace zarn::project
