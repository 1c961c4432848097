#include "tool/project/package.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/io_error.h"
#include "base/path.h"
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

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::string line_end_refusal(std::string_view field) {
  return std::string(field) + " holds a line end; a package field must be one line";
}

// A NUL would cut the control file, or the package's file name, short.
std::string nul_refusal(std::string_view field) {
  return std::string(field) + " holds a NUL character; a package field cannot hold one";
}

// What goes into the control file and the package's name must be one line and hold no NUL.
Status check_field(std::string_view field, std::string_view text) {
  if (holds_line_end(text)) return fail(line_end_refusal(field));
  if (holds_nul(text)) return fail(nul_refusal(field));
  return {};
}

// The standard modes of the package's entries, whatever the umask and the source's bits.
constexpr mode_t kDirectoryMode = 0755;
constexpr mode_t kExecutableMode = 0755;
constexpr mode_t kDataMode = 0644;

// The package's root, its "./" entry, inside the staging directory; the staging directory itself
// stays closed to everyone else for its whole life.
constexpr std::string_view kPackageRoot = "root";

// The hidden file in OUT that dpkg-deb writes and that takes the package's name once it is
// whole: a dot, so that it stays out of listings, and no ".deb" to be taken for a package.
constexpr std::string_view kUnfinishedPrefix = ".zarn-driver-";

// `relative` (a/b/c) under `parent`, each directory new and with the standard mode; the last one.
Result<base::UniqueFd> make_package_dirs(int parent, std::string_view relative) {
  base::UniqueFd dir;
  for (std::size_t start = 0; start <= relative.size();) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    auto made = platform::make_directory_at(dir.valid() ? dir.get() : parent,
                                            std::string(relative.substr(start, end - start)),
                                            kDirectoryMode);
    if (!made) return made;
    dir = std::move(made.value());
    start = end + 1;
  }
  return dir;
}

// The tree that dpkg-deb turns into the package, under the staging directory held by `staging`.
// Every entry is created new and given its mode through descriptors.
Status stage_tree(int staging, const BuiltDriver& built, std::string_view control) {
  const manifest::DriverInfo& driver = built.manifest.driver;
  auto root = platform::make_directory_at(staging, std::string(kPackageRoot), kDirectoryMode);
  if (!root) return fail(root.error());
  auto driver_dir = make_package_dirs(root->get(), "usr/lib/zarn/drivers/" + driver.name);
  if (!driver_dir) return fail(driver_dir.error());
  auto control_dir = make_package_dirs(root->get(), "DEBIAN");
  if (!control_dir) return fail(control_dir.error());

  const std::string& exec_name = driver.exec ? *driver.exec : driver.name;
  if (auto copied = platform::copy_file_to(built.executable_path, driver_dir->get(), exec_name,
                                           kExecutableMode);
      !copied) {
    return copied;
  }
  // The text that was validated, not the file, which may have been changed since.
  if (auto written = platform::write_new_file_at(
          driver_dir->get(), std::string(manifest::MANIFEST_FILE), built.manifest_text, kDataMode);
      !written) {
    return written;
  }
  if (auto written = platform::write_new_file_at(control_dir->get(), "control", control, kDataMode);
      !written) {
    return written;
  }
  for (const char* script : {"postinst", "postrm"}) {
    if (auto written =
            platform::write_new_file_at(control_dir->get(), script, RELOAD_SCRIPT, kExecutableMode);
        !written) {
      return written;
    }
  }
  return {};
}

// dpkg-deb starts as every other child does, from the tool's working directory with the tool's
// environment, and reaches what it works on through descriptors it inherits: the staging
// directory as its descriptor 4, the tree as /dev/fd/4/root, and the hidden package file as its
// descriptor 3. Its TMPDIR is the staging directory too, so that its temporary files go with the
// tree. None of these goes through a name that someone else could replace. It leads a process
// group of its own, so that a signal passed on also ends the helpers it starts (tar, the
// compressor); being outside the terminal's foreground group, it gets no terminal: its input is
// the null device and the tool relays what it prints.
platform::ProcessSpec dpkg_deb_spec(int staging, int package) {
  const std::string staging_dir = "/dev/fd/4";
  platform::ProcessSpec spec{{"dpkg-deb", "--root-owner-group", "--build",
                              join_path(staging_dir, kPackageRoot), "/dev/fd/3"},
                             platform::Stdio::Null,
                             platform::Stdio::Relay,
                             platform::Stdio::Relay};
  spec.passed_fds = {{package, 3}, {staging, 4}};
  spec.set_env = {{"TMPDIR", staging_dir}};
  spec.own_process_group = true;
  return spec;
}

// After a caught signal the command stops at its next step; the tool then ends by the signal, so
// this message is never shown.
Status unless_interrupted() {
  if (platform::InterruptScope::caught() != 0) return fail(base::os_error_text(EINTR));
  return {};
}

// Stages the tree, has dpkg-deb write the package into a new hidden file in `out`, and puts that
// file in the place of `deb_name` only once dpkg-deb has succeeded: an earlier package is never
// lost to a failed or interrupted run. The staging tree and the hidden file go on every other
// path. OUT may be open to others: after the hidden file is made there, its names are touched
// only to rename that file onto the package's name or to remove it.
Status write_package(const BuiltDriver& built, std::string_view control, const std::string& out,
                     const std::string& deb_name) {
  auto staging = make_staging_dir(package_name(built.manifest.driver.name));
  if (!staging) return fail(staging.error());
  if (auto staged = stage_tree(staging->fd(), built, control); !staged) return staged;
  if (auto made_out = platform::create_directories(out); !made_out) return made_out;
  auto out_dir = platform::open_directory(out);
  if (!out_dir) return fail(out_dir.error());
  // dpkg-deb would create the package with 0644 before the umask; the hidden file has the same.
  auto unfinished =
      platform::PendingFile::create(out_dir->get(), std::string(kUnfinishedPrefix), 0644);
  if (!unfinished) return fail(unfinished.error());

  auto dpkg_deb = platform::run_process(dpkg_deb_spec(staging->fd(), unfinished->fd()));
  if (!dpkg_deb) return fail("dpkg-deb: " + dpkg_deb.error());
  staging->remove();
  if (!dpkg_deb->succeeded()) return fail("dpkg-deb failed");
  if (auto go_on = unless_interrupted(); !go_on) return go_on;
  if (auto replaced = unfinished->rename_to(deb_name); !replaced) return replaced;
  return platform::print_line("packaged " + base::lossy_utf8(join_path(out, deb_name)));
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
  if (auto refused = check_architecture(architecture); !refused) return refused;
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

std::string staging_parent() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir ? tmpdir : "/tmp";
}

std::string staging_name_prefix(std::string_view package_name) {
  return std::string(package_name) + "-" + std::to_string(::getpid()) + "-";
}

Result<platform::PrivateDir> make_staging_dir(std::string_view package_name) {
  const std::string parent = staging_parent();
  // A missing temporary directory is made for this user alone.
  if (!parent.empty()) {
    if (auto made = platform::create_directories(parent, 0700); !made) return fail(made.error());
  }
  return platform::PrivateDir::create(parent, staging_name_prefix(package_name));
}

std::string package_maintainer() {
  const char* value = std::getenv("ZARN_DRIVER_MAINTAINER");
  if (value && base::is_valid_utf8(value)) return value;
  return std::string(DEFAULT_MAINTAINER);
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
    if (auto refused = check_field(f.field, f.text); !refused) return refused;
  }
  return {};
}

Status check_architecture(std::string_view architecture) {
  constexpr std::string_view field = "the architecture from dpkg --print-architecture";
  if (auto refused = check_field(field, architecture); !refused) return refused;
  // It would put the package into a folder of OUT, or nowhere.
  if (architecture.find('/') != std::string_view::npos) {
    return fail(std::string(field) + " holds a '/'; the package's file name cannot hold one");
  }
  return {};
}

Status check_exec_name(const manifest::DriverInfo& driver) {
  if (!driver.exec) return {};
  const std::string_view exec = *driver.exec;
  const bool plain_name = !exec.empty() && exec != "." && exec != ".." &&
                          exec.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
  if (!plain_name || exec == manifest::MANIFEST_FILE) {
    return fail("driver.exec " + base::quoted(exec) +
                R"(: use a file name without '/' that is not ".", ".." or "zarn-driver.toml")");
  }
  // dpkg-deb refuses such a path only after the build.
  if (holds_line_end(exec)) return fail(line_end_refusal("driver.exec"));
  return {};
}

Status cmd_package(const std::string& dir, const std::string& out) {
  // SIGINT, SIGTERM, SIGHUP and SIGQUIT end the running child and every step that blocks or runs
  // long; the steps then fail their way out, their guards removing what they made, and the tool
  // ends by the signal it got.
  platform::InterruptScope interrupts;
  const Status packaged = package_driver(dir, out);
  interrupts.end_if_interrupted();
  return packaged;
}

}  // namespace zarn::project
