#include "tool/project/package.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/io_error.h"
#include "base/text.h"
#include "manifest/load.h"
#include "tool/platform/files.h"
#include "tool/platform/output.h"
#include "tool/platform/process.h"
#include "tool/project/build_step.h"
#include "tool/project/templates/package_texts.h"
#include "tool/project/templates/project_templates.h"

namespace zarn::project {
namespace {

using base::join_path;

bool holds_line_end(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// $TMPDIR whenever it is set, even to "" (which stages under the current directory).
std::string temp_dir() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir ? tmpdir : "/tmp";
}

// The standard modes of the package's entries, whatever the umask and the source's bits.
constexpr mode_t kDirectoryMode = 0755;
constexpr mode_t kExecutableMode = 0755;
constexpr mode_t kDataMode = 0644;

// `relative` (a/b/c) under the staging root, each of its directories with the standard mode.
Status make_package_dirs(const std::string& staging, std::string_view relative) {
  for (std::size_t end = 0; end != std::string_view::npos;) {
    end = relative.find('/', end + 1);
    const std::string dir = join_path(staging, relative.substr(0, end));
    if (auto made = platform::create_directories(dir, kDirectoryMode); !made) return made;
    if (auto set = platform::set_mode(dir, kDirectoryMode); !set) return set;
  }
  return {};
}

// A new file of the tree with exactly `mode`.
Status write_entry(const std::string& path, std::string_view content, mode_t mode) {
  if (auto written = platform::write_new_file(path, content, mode); !written) return written;
  return platform::set_mode(path, mode);
}

// The tree under the fresh staging directory that dpkg-deb turns into the package. The root
// stays 0700, so that nobody else can reach into the tree, until it is filled.
Status stage_tree(const std::string& staging, const BuiltDriver& built, std::string_view control) {
  const manifest::DriverInfo& driver = built.manifest.driver;
  const std::string driver_path = "usr/lib/zarn/drivers/" + driver.name;
  if (auto made = make_package_dirs(staging, driver_path); !made) return made;
  if (auto made = make_package_dirs(staging, "DEBIAN"); !made) return made;
  const std::string driver_dir = join_path(staging, driver_path);
  const std::string control_dir = join_path(staging, "DEBIAN");

  const std::string& exec_name = driver.exec ? *driver.exec : driver.name;
  if (auto copied = platform::copy_file(built.executable_path, join_path(driver_dir, exec_name),
                                        kExecutableMode);
      !copied) {
    return copied;
  }
  // The text that was validated, not the file, which may have been changed since.
  if (auto written = write_entry(join_path(driver_dir, manifest::MANIFEST_FILE),
                                 built.manifest_text, kDataMode);
      !written) {
    return written;
  }
  if (auto written = write_entry(join_path(control_dir, "control"), control, kDataMode); !written) {
    return written;
  }
  for (const char* script : {"postinst", "postrm"}) {
    if (auto written = write_entry(join_path(control_dir, script), RELOAD_SCRIPT, kExecutableMode);
        !written) {
      return written;
    }
  }
  // The root is the package's "./" entry.
  return platform::set_mode(staging, kDirectoryMode);
}

// After a caught signal the command stops at its next step; the tool then ends by the signal, so
// this message is never shown.
Status unless_interrupted() {
  if (platform::InterruptScope::caught() != 0) return fail(base::os_error_text(EINTR));
  return {};
}

// Stages the tree, has dpkg-deb write the package into a new hidden file in `out`, and puts that
// file in the place of `deb` only once dpkg-deb has succeeded: an earlier package is never lost
// to a failed or interrupted run. The staging tree and the hidden file go on every other path.
Status write_package(const BuiltDriver& built, std::string_view control, const std::string& out,
                     const std::string& deb_name) {
  auto made = make_staging_dir(package_name(built.manifest.driver.name));
  if (!made) return fail(made.error());
  platform::ScopedRemoval staging(std::move(made.value()));
  if (auto staged = stage_tree(staging.path(), built, control); !staged) return staged;
  if (auto made_out = platform::create_directories(out); !made_out) return made_out;
  const std::string deb = join_path(out, deb_name);
  // dpkg-deb would create the package with 0644 before the umask; the hidden file has the same.
  auto created = platform::create_temp_file(join_path(out, "." + deb_name + "."), 0644);
  if (!created) return fail(created.error());
  platform::ScopedRemoval unfinished(std::move(created.value()));

  auto dpkg_deb =
      platform::run_process({{"dpkg-deb", "--root-owner-group", "--build",
                              path_argument(staging.path()), path_argument(unfinished.path())}});
  if (!dpkg_deb) return fail(dpkg_deb_error(dpkg_deb.error()));
  staging.reset();
  if (!dpkg_deb->succeeded()) return fail("dpkg-deb failed");
  if (auto go_on = unless_interrupted(); !go_on) return go_on;
  if (auto replaced = platform::replace_file(unfinished.path(), deb); !replaced) return replaced;
  unfinished.release();
  return platform::print_line("packaged " + base::lossy_utf8(deb));
}

// The command's steps; cmd_package wraps them in the handling of interrupt signals.
Status package_driver(const std::string& dir, const std::string& out) {
  auto checked = load_checked_manifest(dir);
  if (!checked) return fail(checked.error());
  const manifest::DriverInfo& manifest_driver = checked->manifest.driver;
  const std::string maintainer = package_maintainer();
  // This command's own refusals come before the build, which may take minutes.
  if (auto refused = check_one_line_fields(manifest_driver, maintainer); !refused) return refused;
  if (auto refused = check_exec_name(manifest_driver); !refused) return refused;

  auto built = build_checked(dir, std::move(checked.value()));
  if (!built) return fail(built.error());
  const manifest::DriverInfo& driver = built->manifest.driver;
  const std::string architecture = host_architecture();
  if (auto go_on = unless_interrupted(); !go_on) return go_on;
  const std::string deb_name = package_name(driver.name) + "_" + package_version(driver.version) +
                               "_" + architecture + ".deb";
  return write_package(built.value(), control_text(driver, architecture, maintainer), out,
                       deb_name);
}

}  // namespace

std::string host_architecture() {
  auto dpkg = platform::run_process({{"dpkg", "--print-architecture"},
                                     platform::Stdio::Null,
                                     platform::Stdio::Capture,
                                     platform::Stdio::Capture});
  if (!dpkg) return "amd64";
  // Its exit status does not matter: whatever it printed, trimmed, is the answer.
  const std::string text = base::lossy_utf8(dpkg->out);
  const std::string_view trimmed = base::trim_white_space(text);
  return trimmed.empty() ? "amd64" : std::string(trimmed);
}

std::string package_name(std::string_view driver_name) {
  return "zarn-driver-" + std::string(driver_name);
}

std::string package_version(std::string_view version) {
  if (!version.empty() && version[0] >= '0' && version[0] <= '9') return std::string(version);
  return "0~" + std::string(version);
}

std::string staging_prefix(std::string_view package_name) {
  return join_path(temp_dir(), std::string(package_name) + "-" + std::to_string(::getpid()) + "-");
}

Result<std::string> make_staging_dir(std::string_view package_name) {
  if (const std::string parent = temp_dir(); !parent.empty()) {
    if (auto made = platform::create_directories(parent); !made) return fail(made.error());
  }
  return platform::create_temp_dir(staging_prefix(package_name));
}

std::string path_argument(std::string_view path) {
  if (!path.empty() && path[0] == '-') return "./" + std::string(path);
  return std::string(path);
}

std::string default_maintainer() { return std::string(DEFAULT_MAINTAINER); }

std::string package_maintainer() {
  const char* value = std::getenv("ZARN_DRIVER_MAINTAINER");
  if (value && base::is_valid_utf8(value)) return value;
  return default_maintainer();
}

std::string dpkg_deb_error(std::string_view io_error) {
  return "dpkg-deb: " + std::string(io_error);
}

std::string control_text(const manifest::DriverInfo& driver, std::string_view architecture,
                         std::string_view maintainer) {
  const std::string description =
      driver.description.empty() ? "Zarn driver " + driver.name : driver.description;
  return fill_fields(CONTROL_TEMPLATE, {package_name(driver.name), package_version(driver.version),
                                        architecture, maintainer, description,
                                        manifest::driver_class_debug_name(driver.driver_class)});
}

Status check_one_line_fields(const manifest::DriverInfo& driver, std::string_view maintainer) {
  const struct {
    std::string_view field;
    std::string_view text;
  } fields[] = {{"driver.version", driver.version},
                {"driver.description", driver.description},
                {"ZARN_DRIVER_MAINTAINER", maintainer}};
  for (const auto& f : fields) {
    if (holds_line_end(f.text)) {
      return fail(std::string(f.field) + " holds a line end; a package field must be one line");
    }
  }
  return {};
}

Status check_exec_name(const manifest::DriverInfo& driver) {
  if (!driver.exec) return {};
  const std::string_view exec = *driver.exec;
  const bool plain_name = !exec.empty() && exec != "." && exec != ".." &&
                          exec.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
  if (plain_name && exec != manifest::MANIFEST_FILE) return {};
  return fail("driver.exec " + base::quoted(exec) +
              R"(: use a file name without '/' that is not ".", ".." or "zarn-driver.toml")");
}

Status cmd_package(const std::string& dir, const std::string& out) {
  // SIGINT, SIGTERM and SIGHUP end the running child; the steps then fail their way out, their
  // guards removing what they made, and the tool ends by the signal it got.
  platform::InterruptScope interrupts;
  const Status packaged = package_driver(dir, out);
  interrupts.end_if_interrupted();
  return packaged;
}

}  // namespace zarn::project
