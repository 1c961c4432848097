/*
 * Implements the `new` command. cmd_new picks a matcher from the options, a driver name, an SDK
 * directory and the class's templates, renders Cargo.toml, the manifest and src/main.rs, and
 * parses the manifest back before anything is written. write_project then makes the directory and
 * src and writes each file as new, .gitignore last, so an existing directory or file makes it fail
 * rather than be overwritten. The public helpers parse hex vendor and device ids, take a name from
 * the directory path and search upward for the SDK.
 */
#include "tool/project/new_project.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/io_error.h"
#include "base/path.h"
#include "base/text.h"
#include "manifest/load.h"
#include "manifest/manifest.h"
#include "tool/platform/files.h"
#include "tool/platform/output.h"
#include "tool/project/templates/project_templates.h"

namespace zarn::project {
namespace {

using base::join_path;
using base::lossy_utf8;
using base::quoted;

// Our own refusal of a class: the class in quoted form, so the message stays on one line.
std::string class_rule_message(std::string_view class_text) {
  return "class " + quoted(class_text) + ": use input, sensor, network or block";
}

// The first of hid, usb and pci that is set decides, and the rest are not looked at even when
// malformed; virtual counts only when none is set. With none of them the result is an empty
// optional and cmd_new picks the default.
Result<std::optional<Matcher>> matcher_from_options(const NewArgs& args) {
  struct Option {
    const std::optional<std::string>& text;
    Matcher::Kind kind;
  };
  for (const Option& option :
       {Option{args.hid, Matcher::Kind::Hid}, Option{args.usb, Matcher::Kind::Usb},
        Option{args.pci, Matcher::Kind::Pci}}) {
    if (!option.text) continue;
    auto ids = parse_vendor_id(*option.text);
    if (!ids) return fail(ids.error());
    return std::optional<Matcher>(Matcher{option.kind, ids->vendor, ids->id});
  }
  if (args.virtual_) return std::optional<Matcher>(Matcher{Matcher::Kind::Virtual});
  return std::optional<Matcher>();
}

struct MatchTexts {
  std::string_view comment;
  std::string line;
};

// Virtual falls out of the switch to the shared return, which also answers any value outside the
// four kinds.
MatchTexts match_texts(const Matcher& matcher) {
  switch (matcher.kind) {
    case Matcher::Kind::Hid:
      return {HID_MATCH_COMMENT, hid_match_line(matcher.vendor, matcher.id)};
    case Matcher::Kind::Usb:
      return {USB_MATCH_COMMENT, usb_match_line(matcher.vendor, matcher.id)};
    case Matcher::Kind::Pci:
      return {PCI_MATCH_COMMENT, pci_match_line(matcher.vendor, matcher.id)};
    case Matcher::Kind::Virtual:
      break;
  }
  return {VIRTUAL_MATCH_COMMENT, std::string(VIRTUAL_MATCH_LINE)};
}

// The reader must accept the text, and give back the name and class exactly as they were put
// in: a name or class that closes its TOML string early (`abc" #`) or uses escapes would
// otherwise pass as something else while its raw text reaches Cargo.toml and main.rs.
Status check_manifest(std::string_view text, std::string_view name, std::string_view class_text) {
  auto parsed = manifest::parse_manifest(text);
  if (!parsed) return fail("invalid driver name or class: " + parsed.error());
  if (parsed->driver.name != name) {
    return fail("invalid driver name or class: " + manifest::driver_name_rule_message(name));
  }
  if (manifest::driver_class_text_name(parsed->driver.driver_class) != class_text) {
    return fail("invalid driver name or class: " + class_rule_message(class_text));
  }
  return {};
}

// The path of DIR itself, without trailing "/" and "/." pieces, so that it can be made with
// one mkdir: "x/./" is x.
std::string_view project_dir_path(std::string_view dir) {
  // Trace of "x/./": the slash goes, leaving "x/."; the dot goes, leaving "x/"; the slash goes,
  // leaving "x". A lone "/" stays as it is, and "/." becomes "/".
  for (;;) {
    while (dir.size() > 1 && dir.back() == '/')
      dir.remove_suffix(1);
    if (dir.size() >= 2 && dir.ends_with("/.")) {
      dir.remove_suffix(1);
      continue;
    }
    return dir;
  }
}

// Makes DIR, which must not exist yet (someone may have made it since the existence test), with
// its missing parents, then DIR/src.
Status create_project_dirs(const std::string& dir) {
  const std::string target(project_dir_path(dir));
  // On ENOENT the parents are everything before the last slash; they are made and the mkdir is
  // tried once more. With no slash, or only the leading one as in "/x", there is no parent to make
  // and the error stands. EEXIST from either try becomes the "already exists" message, and mode
  // 0777 is narrowed by the umask.
  int error = ::mkdir(target.c_str(), 0777) == 0 ? 0 : errno;
  const std::size_t slash = target.rfind('/');
  if (error == ENOENT && slash != std::string::npos && slash > 0) {
    if (auto parents = platform::create_directories(target.substr(0, slash)); !parents) {
      return parents;
    }
    error = ::mkdir(target.c_str(), 0777) == 0 ? 0 : errno;
  }
  if (error == EEXIST) return fail(lossy_utf8(dir) + " already exists");
  if (error != 0) return fail(base::os_error_text(error));
  if (::mkdir(join_path(dir, "src").c_str(), 0777) != 0) {
    return fail(base::os_error_text(errno));
  }
  return {};
}

// Writes the project's directories and four files in their order. Each of them is made new,
// never reusing or truncating what is there, so a clash leaves everything that existed intact.
Status write_project(const std::string& dir, std::string_view cargo_toml, std::string_view manifest,
                     std::string_view source) {
  if (auto made = create_project_dirs(dir); !made) return made;
  const std::pair<std::string, std::string_view> files[] = {
      {join_path(dir, "Cargo.toml"), cargo_toml},
      {join_path(dir, manifest::MANIFEST_FILE), manifest},
      {join_path(dir, "src/main.rs"), source},
  };
  for (const auto& [path, text] : files) {
    if (auto written = platform::write_new_file(path, text); !written) return written;
  }
  return write_gitignore(join_path(dir, ".gitignore"));
}

}  // namespace

// Any number of leading "0x" pieces and one '+' are dropped, then hex digits of either case are
// summed; "0X" and '-' fail as non-digits. The check after each digit keeps value at most 0xFFFFF,
// so it cannot wrap: "10000" is refused at its fifth digit, while leading zeros as in "00001209"
// pass.
Result<std::uint16_t> parse_hex_u16(std::string_view text) {
  const auto refuse = [&] { return fail(quoted(text) + " is not a 16-bit hex number"); };
  std::string_view rest = text;
  while (rest.starts_with("0x"))
    rest.remove_prefix(2);
  if (rest.empty() || rest == "+" || rest == "-") return refuse();
  if (rest.front() == '+') rest.remove_prefix(1);
  unsigned value = 0;
  for (const char c : rest) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return refuse();
    }
    value = value * 16 + digit;
    if (value > 0xFFFF) return refuse();
  }
  return static_cast<std::uint16_t>(value);
}

// Splits at the first colon: "1209:0001" gives vendor 0x1209 and id 0x0001, and a second colon
// lands in the id text, where parse_hex_u16 refuses it.
Result<VendorId> parse_vendor_id(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    return fail(quoted(text) + ": expected VENDOR:ID in hex, like 1209:0001");
  }
  auto vendor = parse_hex_u16(text.substr(0, colon));
  if (!vendor) return fail(vendor.error());
  auto id = parse_hex_u16(text.substr(colon + 1));
  if (!id) return fail(id.error());
  return VendorId{vendor.value(), id.value()};
}

// Only a final ordinary piece gives a name: "a/b/" gives b and "./x/." gives x, while "a/..", "/",
// "." and "" give nothing. Bytes that are not UTF-8 come back as U+FFFD.
std::optional<std::string> name_from_dir(std::string_view dir) {
  // Components: a leading '/' is the root; empty pieces are dropped, and so is "." except as
  // the first piece of a relative path. Only the last one counts.
  enum class Kind { None, Root, CurDir, ParentDir, Normal };
  Kind last = Kind::None;
  std::string_view last_piece;
  bool first = true;
  if (dir.starts_with('/')) {
    last = Kind::Root;
    first = false;
  }
  std::size_t start = 0;
  // The bound includes dir.size() so the piece after the last slash is read even when empty; end +
  // 1 then passes the size and ends the loop.
  while (start <= dir.size()) {
    std::size_t end = dir.find('/', start);
    if (end == std::string_view::npos) end = dir.size();
    const std::string_view piece = dir.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    if (piece == ".") {
      if (first) last = Kind::CurDir;
    } else if (piece == "..") {
      last = Kind::ParentDir;
    } else {
      last = Kind::Normal;
      last_piece = piece;
    }
    first = false;
  }
  if (last != Kind::Normal) return std::nullopt;
  return lossy_utf8(last_piece);
}

Result<std::string> find_sdk(const std::optional<std::string>& sdk, std::string_view fixed_dir) {
  std::string candidate;
  // An explicit --sdk path is taken as given and only resolved at the end; the upward search and
  // fixed_dir are used only without it.
  if (sdk) {
    candidate = *sdk;
  } else {
    // Nearest first: the current directory, then each parent up to the root.
    if (auto start = platform::canonical_path("."); start) {
      std::string dir = start.value();
      for (;;) {
        if (platform::path_exists(join_path(dir, "sdk/driver-sdk/Cargo.toml"))) {
          candidate = join_path(dir, "sdk/driver-sdk");
          break;
        }
        // Stepping up cuts at the last slash, "/home/u" to "/home" and "/home" to "/", and the
        // walk stops once "/" has been tried. If "." cannot be resolved, only fixed_dir is tried.
        if (dir == "/") break;
        const std::size_t slash = dir.rfind('/');
        dir = slash == 0 ? "/" : dir.substr(0, slash);
      }
    }
    if (candidate.empty()) {
      if (!platform::path_exists(join_path(fixed_dir, "Cargo.toml"))) {
        return fail(
            "cannot find the driver SDK (sdk/driver-sdk or /usr/share/zarn/driver-sdk); pass "
            "--sdk PATH");
      }
      candidate = fixed_dir;
    }
  }
  auto canonical = platform::canonical_path(candidate);
  if (!canonical) return fail(lossy_utf8(candidate) + ": " + canonical.error());
  return canonical;
}

Result<DriverTemplate> driver_template(const Matcher& matcher, std::string_view class_text) {
  // USB and PCI pick their source by bus, without looking at the class, which check_manifest
  // judges later; HID and virtual matchers go by class, and an unknown class is refused here.
  if (matcher.kind == Matcher::Kind::Usb) return DriverTemplate{USB_SOURCE, {}};
  if (matcher.kind == Matcher::Kind::Pci) return DriverTemplate{PCI_SOURCE, {}};
  const auto driver_class = manifest::driver_class_named(class_text);
  if (!driver_class) return fail(class_rule_message(class_text));
  switch (*driver_class) {
    case manifest::DriverClass::Input:
      return DriverTemplate{INPUT_SOURCE, {}};
    case manifest::DriverClass::Sensor:
      return DriverTemplate{SENSOR_SOURCE, SENSOR_CONFIG};
    case manifest::DriverClass::Network:
      return DriverTemplate{NETWORK_SOURCE, NETWORK_CONFIG};
    case manifest::DriverClass::Block:
      break;
  }
  return DriverTemplate{BLOCK_SOURCE, BLOCK_CONFIG};
}

Status write_gitignore(const std::string& path) {
  return platform::write_new_file(path, GITIGNORE_TEXT);
}

Status cmd_new(const NewArgs& args) {
  auto chosen = matcher_from_options(args);
  if (!chosen) return fail(chosen.error());
  // Without --name the name is the directory's last ordinary piece, or empty when it has none;
  // either way check_manifest judges it before anything is written.
  const std::string name = args.name ? *args.name : name_from_dir(args.dir).value_or("");
  // Existence is tested early so the command fails before the SDK search; create_project_dirs
  // still turns a directory made after this into the same message.
  if (platform::path_exists(args.dir)) return fail(lossy_utf8(args.dir) + " already exists");
  const bool is_input = manifest::driver_class_named(args.class_) == manifest::DriverClass::Input;
  // An input driver given no matcher option gets the HID matcher 1209:0001; any other class, or an
  // unknown one, gets a virtual matcher, and an unknown class is then refused by driver_template.
  const Matcher matcher = chosen.value().value_or(
      is_input ? Matcher{Matcher::Kind::Hid, 0x1209, 0x0001} : Matcher{Matcher::Kind::Virtual});
  auto sdk = find_sdk(args.sdk);
  if (!sdk) return fail(sdk.error());
  auto templates = driver_template(matcher, args.class_);
  if (!templates) return fail(templates.error());

  const MatchTexts match = match_texts(matcher);
  const std::string manifest = manifest_text(name, args.class_, match.comment, match.line,
                                             replace_name(templates->config, name));
  if (auto checked = check_manifest(manifest, name, args.class_); !checked) return checked;
  const std::string cargo_toml = cargo_toml_text(name, sdk.value());
  const std::string source = replace_name(templates->source, name);

  // Nothing was made before this point.
  if (auto written = write_project(args.dir, cargo_toml, manifest, source); !written) {
    return written;
  }
  const std::string dir = lossy_utf8(args.dir);
  // The directory is printed as given, not resolved, with bytes that are not UTF-8 shown as
  // U+FFFD.
  if (auto printed = platform::print_line("created " + dir + " (" + args.class_ + " driver " +
                                          quoted(name) + ", SDK " + lossy_utf8(sdk.value()) + ")");
      !printed) {
    return printed;
  }
  return platform::print_line("next: edit src/main.rs and " + std::string(manifest::MANIFEST_FILE) +
                              ", then `zarn-driver package " + dir + "`");
}

}  // namespace zarn::project
