#include "tool/project/package.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>

#include "base/io_error.h"
#include "base/text.h"
#include "tool/platform/files.h"
#include "tool/platform/output.h"
#include "tool/platform/process.h"
#include "tool/project/build_step.h"
#include "tool/project/templates/package_texts.h"

namespace zarn::project {
namespace {

using base::join_path;

// The template with each {} replaced by the next value; values are inserted as they are.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string text;
  auto value = values.begin();
  for (std::size_t at = 0;;) {
    const std::size_t hole = pattern.find("{}", at);
    if (hole == std::string_view::npos || value == values.end()) {
      text.append(pattern.substr(at));
      return text;
    }
    text.append(pattern.substr(at, hole - at));
    text.append(*value++);
    at = hole + 2;
  }
}

bool holds_line_end(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// $TMPDIR whenever it is set, even to "" (which stages under the current directory).
std::string temp_dir() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir ? tmpdir : "/tmp";
}

// Creates S itself only when nothing is there (mkdir never follows a link at its last
// component): a directory or link that someone else put at the predictable name in a shared
// temporary directory must never become our staging tree.
Status create_staging_root(const std::string& staging) {
  if (const std::string parent = temp_dir(); !parent.empty()) {
    if (auto made = platform::create_directories(parent); !made) return made;
  }
  if (::mkdir(staging.c_str(), 0777) != 0) return fail(base::os_error_text(errno));
  return {};
}

// The tree under S that dpkg-deb turns into the package.
Status stage_tree(const std::string& staging, const BuiltDriver& built, std::string_view control) {
  const manifest::DriverInfo& driver = built.manifest.driver;
  if (auto made = create_staging_root(staging); !made) return made;
  const std::string driver_dir = join_path(join_path(staging, "usr/lib/zarn/drivers"), driver.name);
  if (auto made = platform::create_directories(driver_dir); !made) return made;
  const std::string control_dir = join_path(staging, "DEBIAN");
  if (auto made = platform::create_directories(control_dir); !made) return made;
  // dpkg-deb refuses a control directory outside 0755..0775, which a strict umask would give.
  if (auto set = platform::set_mode(control_dir, 0755); !set) return set;

  const std::string& exec_name = driver.exec ? *driver.exec : driver.name;
  if (auto copied = platform::copy_file(built.executable_path, join_path(driver_dir, exec_name));
      !copied) {
    return copied;
  }
  if (auto copied = platform::copy_file(built.manifest.manifest_path,
                                        join_path(driver_dir, "zarn-driver.toml"));
      !copied) {
    return copied;
  }
  if (auto written = platform::write_file(join_path(control_dir, "control"), control); !written) {
    return written;
  }
  for (const char* script : {"postinst", "postrm"}) {
    const std::string path = join_path(control_dir, script);
    if (auto written = platform::write_file(path, RELOAD_SCRIPT, 0755); !written) return written;
    if (auto set = platform::set_mode(path, 0755); !set) return set;
  }
  return {};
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

std::string staging_dir(std::string_view package_name) {
  return join_path(temp_dir(), std::string(package_name) + "-" + std::to_string(::getpid()));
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
  return fill(CONTROL_TEMPLATE,
              {package_name(driver.name), package_version(driver.version), architecture, maintainer,
               description, manifest::driver_class_debug_name(driver.driver_class)});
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

Status cmd_package(const std::string& dir, const std::string& out) {
  auto built = build_driver(dir);
  if (!built) return fail(built.error());
  const manifest::DriverInfo& driver = built->manifest.driver;
  const std::string maintainer = package_maintainer();
  // Before anything runs or is staged: a line end would start a control field of its own.
  if (auto checked = check_one_line_fields(driver, maintainer); !checked) return checked;

  const std::string architecture = host_architecture();
  const std::string name = package_name(driver.name);
  const std::string version = package_version(driver.version);
  const std::string staging = staging_dir(name);
  // A tree that an earlier run with the same process ID left behind goes first.
  (void)platform::remove_tree(staging);
  const std::string control = control_text(driver, architecture, maintainer);
  if (auto staged = stage_tree(staging, built.value(), control); !staged) return staged;
  if (auto made = platform::create_directories(out); !made) return made;
  const std::string deb = join_path(out, name + "_" + version + "_" + architecture + ".deb");

  auto dpkg_deb =
      platform::run_process({{"dpkg-deb", "--root-owner-group", "--build", staging, deb}});
  // A failed start leaves the staged tree for the user to look at.
  if (!dpkg_deb) return fail(dpkg_deb_error(dpkg_deb.error()));
  (void)platform::remove_tree(staging);
  if (!dpkg_deb->succeeded()) return fail("dpkg-deb failed");
  return platform::print_line("packaged " + base::lossy_utf8(deb));
}

}  // namespace zarn::project
