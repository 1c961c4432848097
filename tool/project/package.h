// The `package` command: build, stage a package tree, run dpkg-deb.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "manifest/manifest.h"
#include "tool/platform/files.h"

namespace zarn::project {

/// Builds the driver in `dir` and writes its .deb into `out`; prints "packaged {}".
Status cmd_package(const std::string& dir, const std::string& out);

/// What `dpkg --print-architecture` writes, trimmed of White_Space; "amd64" when that is empty
/// or dpkg cannot be started. Never fails.
std::string host_architecture();

/// "zarn-driver-{name}".
std::string package_name(std::string_view driver_name);

/// The version unchanged when it starts with an ASCII digit, else "0~" before it.
std::string package_version(std::string_view version);

/// Where the staging directory is made: $TMPDIR when it is set (even to "", which is the current
/// directory), else /tmp.
std::string staging_parent();

/// The staging directory's name before the six random characters that complete it:
/// "{package name}-{pid}-".
std::string staging_name_prefix(std::string_view package_name);

/// A fresh staging directory in staging_parent(), private to this process (mode 0700, held by
/// its descriptor) until it is removed: never one that existed before. A missing temporary
/// directory is made first, with mode 0700.
Result<platform::PrivateDir> make_staging_dir(std::string_view package_name);

/// ZARN_DRIVER_MAINTAINER when it is set and valid UTF-8 (empty included), else
/// DEFAULT_MAINTAINER.
std::string package_maintainer();

/// The control file's text for the driver.
std::string control_text(const manifest::DriverInfo& driver, std::string_view architecture,
                         std::string_view maintainer);

/// Refuses a version, description or maintainer holding a line feed or carriage return (in the
/// control file it would start a field of its own) or a NUL (it would cut the text short).
Status check_one_line_fields(const manifest::DriverInfo& driver, std::string_view maintainer);

/// Refuses an architecture (as host_architecture gives it) holding a line end, a NUL or a '/':
/// it goes into the control file and the package's file name.
Status check_architecture(std::string_view architecture);

/// Refuses an exec that is not a plain file name in the driver's directory (empty, ".", "..",
/// holding '/' or NUL) or that is the manifest's own name, and one holding a line end.
Status check_exec_name(const manifest::DriverInfo& driver);

}  // namespace zarn::project
