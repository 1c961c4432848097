#include "tool/cli/run.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "base/io_error.h"
#include "base/text.h"
#include "tool/cli/command_tree.h"
#include "tool/cli/parser.h"
#include "tool/cli/style.h"
#include "tool/project/build_step.h"
#include "tool/project/install.h"
#include "tool/project/package.h"
#include "tool/service/list.h"
#include "tool/service/logs.h"
#include "tool/service/set_enabled.h"

namespace zarn::cli {
namespace {

template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

std::optional<std::string> value_of(const Matches& m, const std::string& id) {
  auto it = m.values.find(id);
  if (it == m.values.end()) return std::nullopt;
  return it->second;
}

// Every non-optional field is required or defaulted in the command tree, so the parser has
// filled it; `value_or` only keeps the record's own default for a tree that would not.
class Fields {
 public:
  explicit Fields(const Matches& m) : m_(m) {}
  std::optional<std::string> optional(const std::string& id) const { return value_of(m_, id); }
  std::string text(const std::string& id, std::string_view fallback = {}) const {
    return value_of(m_, id).value_or(std::string(fallback));
  }
  bool flag(const std::string& id) const { return m_.flags.count(id) != 0; }

 private:
  const Matches& m_;
};

// The subcommand of each variant and how its record is read from the matches. The primary
// template has no definition, so a variant without its reader does not compile.
template <typename Command>
struct Reader;
template <>
struct Reader<New> {
  static constexpr std::string_view subcommand = "new";
  static New read(const Fields& f) {
    return {.dir = f.text("dir"),
            .name = f.optional("name"),
            .class_ = f.text("class", project::DEFAULT_CLASS),
            .hid = f.optional("hid"),
            .usb = f.optional("usb"),
            .pci = f.optional("pci"),
            .virtual_ = f.flag("virtual"),
            .sdk = f.optional("sdk")};
  }
};
template <>
struct Reader<Build> {
  static constexpr std::string_view subcommand = "build";
  static Build read(const Fields& f) { return {.dir = f.text("dir", DEFAULT_DIR)}; }
};
template <>
struct Reader<Package> {
  static constexpr std::string_view subcommand = "package";
  static Package read(const Fields& f) {
    return {.dir = f.text("dir", DEFAULT_DIR), .out = f.text("out", DEFAULT_DIR)};
  }
};
template <>
struct Reader<Install> {
  static constexpr std::string_view subcommand = "install";
  static Install read(const Fields& f) { return {.deb = f.text("deb")}; }
};
template <>
struct Reader<List> {
  static constexpr std::string_view subcommand = "list";
  static List read(const Fields&) { return {}; }
};
template <>
struct Reader<Logs> {
  static constexpr std::string_view subcommand = "logs";
  static Logs read(const Fields& f) { return {.name = f.text("name"), .follow = f.flag("follow")}; }
};
template <>
struct Reader<Enable> {
  static constexpr std::string_view subcommand = "enable";
  static Enable read(const Fields& f) { return {.name = f.text("name")}; }
};
template <>
struct Reader<Disable> {
  static constexpr std::string_view subcommand = "disable";
  static Disable read(const Fields& f) { return {.name = f.text("name")}; }
};

// The variant whose subcommand is `name`, tried in the order of the variant.
template <std::size_t I = 0>
std::optional<CliCommand> command_named(std::string_view name, const Fields& fields) {
  if constexpr (I == std::variant_size_v<CliCommand>) {
    return std::nullopt;
  } else {
    using Command = std::variant_alternative_t<I, CliCommand>;
    if (name == Reader<Command>::subcommand) {
      return CliCommand(std::in_place_index<I>, Reader<Command>::read(fields));
    }
    return command_named<I + 1>(name, fields);
  }
}

}  // namespace

Result<Cli> to_cli(const Matches& matches) {
  auto command = command_named(matches.subcommand, Fields(matches));
  if (!command) return fail("no command record for the subcommand `" + matches.subcommand + "`");
  return Cli{std::move(*command)};
}

Status run(CliCommand command) {
  return std::visit(Overloaded{
                        [](New& c) { return project::cmd_new(c); },
                        [](Build& c) -> Status {
                          // The built driver is of no further use to `build`: it is released here.
                          auto built = project::build_driver(c.dir);
                          if (!built) return fail(std::move(built.error()));
                          return {};
                        },
                        [](Package& c) { return project::cmd_package(c.dir, c.out); },
                        [](Install& c) { return project::cmd_install(c.deb); },
                        [](List&) { return service::cmd_list(); },
                        [](Logs& c) { return service::cmd_logs(c.name, c.follow); },
                        [](Enable& c) { return service::cmd_set_enabled(c.name, true); },
                        [](Disable& c) { return service::cmd_set_enabled(c.name, false); },
                    },
                    command);
}

std::string program_name(const char* argv0) {
  const std::string fallback = "zarn-driver";
  if (argv0 == nullptr) return fallback;
  // The last normal component: "." pieces and trailing slashes do not count, ".." has none.
  std::string_view path(argv0);
  std::string_view last;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view piece = path.substr(pos, end - pos);
    if (!piece.empty() && piece != ".") last = piece;
    pos = end + 1;
  }
  if (last.empty() || last == ".." || !base::is_valid_utf8(last)) return fallback;
  return std::string(last);
}

void start_up() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGCHLD, SIG_DFL);
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open by now, so this takes `fd` itself.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

namespace {

int parse_and_run(int argc, char** argv) {
  const CommandDef definition = cli_command();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i]);
  ParseOutcome outcome =
      parse_command_line(definition, program_name(argc > 0 ? argv[0] : nullptr), args);

  Status result;
  if (auto* exit = std::get_if<ParserExit>(&outcome)) {
    const int fd = exit->stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO;
    const bool color = use_color(color_env_from_process(), ::isatty(fd) == 1);
    const int error = base::write_all_or_errno(fd, exit->text.render(color));
    if (error == 0 || fd == STDERR_FILENO) return exit->status;
    // Help or version that did not reach standard output is not a success.
    result = fail("standard output: " + base::os_error_text(error));
  } else {
    auto cli = to_cli(std::get<Matches>(outcome));
    result = cli ? run(std::move(cli.value().command)) : Status(fail(cli.error()));
  }
  if (result) return 0;
  // A failure to write the failure line cannot be reported anywhere; the status still says it.
  (void)base::write_all_or_errno(STDERR_FILENO, "zarn-driver: " + result.error() + "\n");
  return 1;
}

}  // namespace

int tool_main(int argc, char** argv) {
  // The one place that turns running out of memory into a message; the message is a literal,
  // so writing it allocates nothing.
  try {
    return parse_and_run(argc, argv);
  } catch (const std::bad_alloc&) {
    (void)base::write_all_or_errno(STDERR_FILENO, "zarn-driver: out of memory\n");
    return 1;
  }
}

}  // namespace zarn::cli
