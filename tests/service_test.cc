// The service commands against a real dbus-daemon on a private socket, with a stand-in for the
// driver manager service: messages, output, and the calls the service receives.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fakes_on_path.h"
#include "tests/support/files.h"
#include "tests/support/private_bus.h"
#include "tests/support/tool_runner.h"

namespace zarn::testing {
namespace {

// Runs the tool with the given system bus address.
ToolRun run_command(const std::string& bus_address, const std::vector<std::string>& args) {
  ToolOptions options;
  options.args = args;
  options.env["DBUS_SYSTEM_BUS_ADDRESS"] = bus_address;
  return run_tool(options);
}

struct Expected {
  std::string out;
  std::string err;
  int status;
};

// Compares all three fields with EXPECT rather than ASSERT, so a wrong output still lets the error
// text and exit status be checked, and a loop over cases runs on to its next row.
void expect_run(const ToolRun& run, const Expected& expected) {
  EXPECT_EQ(expected.out, run.out);
  EXPECT_EQ(expected.err, run.err);
  EXPECT_EQ(expected.status, run.status);
}

// Each test gets its own PrivateBus with the service already started; SetUp stops the test with
// ASSERT when either fails to come up, so no test body runs against a bus that is not there.
class ServiceCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus_.ok()) << "dbus-daemon did not start";
    ASSERT_TRUE(bus_.start_service()) << "the stand-in service did not start";
  }
  // Points the tool at this fixture's private bus through its address.
  ToolRun run(const std::vector<std::string>& args) { return run_command(bus_.address(), args); }
  PrivateBus bus_;
};

// ServiceUnknown is what a call gets once no connection owns the service name, while NoReply is
// what a call gets when the service drops off the bus without answering.
constexpr char kNoOwner[] =
    "org.freedesktop.DBus.Error.ServiceUnknown: The name vuz.ezuruv.Ozedezu was not provided by "
    "any .service files";
constexpr char kServiceLeft[] =
    "org.freedesktop.DBus.Error.NoReply: Message recipient disconnected from message bus without "
    "replying";

// The printed line depends only on the command word and the name, never on the boolean in the
// reply, and each run must make exactly one call, recorded as "SetEnabled NAME BOOL".
TEST_F(ServiceCommands, EnableAndDisablePrintTheRequestedState) {
  struct Case {
    std::vector<std::string> args;
    std::string reply;
    std::string call;
    Expected expected;
  };
  const Case cases[] = {
      {{"enable", "foo"}, "bool true", "SetEnabled foo true\n", {"foo enabled\n", "", 0}},
      // The reply's boolean is not looked at.
      {{"enable", "foo"}, "bool false", "SetEnabled foo true\n", {"foo enabled\n", "", 0}},
      {{"disable", "foo"}, "bool true", "SetEnabled foo false\n", {"foo disabled\n", "", 0}},
      // The name goes to the service and back to the line as typed.
      {{"disable", "My Driver*"},
       "bool false",
       "SetEnabled My Driver* false\n",
       {"My Driver* disabled\n", "", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " / " + c.reply);
    // Clears the record so calls() afterwards holds only this row's call.
    bus_.clear_calls();
    // The reply for a method stays set until replaced, so every row sets its own.
    bus_.set_reply("SetEnabled", c.reply);
    expect_run(run(c.args), c.expected);
    EXPECT_EQ(c.call, bus_.calls());
  }
}

// An error reply prints its name and body joined by ": ", with "no details" for an empty body, and
// a reply of the wrong type becomes a signature mismatch naming both type codes. Unlike list
// failures, no "zarn-driverd: " sits in front, and the call is still made before the failure.
TEST_F(ServiceCommands, FailedSetEnabledShowsTheClientTextAlone) {
  struct Case {
    std::string reply;
    std::string body;
    std::string err;
  };
  const Case cases[] = {
      {"error vuz.ezuruv.Ozedezu.Error.NoSuchDriver", "no driver named foo",
       "zarn-driver: vuz.ezuruv.Ozedezu.Error.NoSuchDriver: no driver named foo\n"},
      {"error-bare vuz.ezuruv.Ozedezu.Error.Refused", "",
       "zarn-driver: vuz.ezuruv.Ozedezu.Error.Refused: no details\n"},
      {"string", "true", "zarn-driver: Signature mismatch: got `s`, expected `b`\n"},
      {"uint32 1", "", "zarn-driver: Signature mismatch: got `u`, expected `b`\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    bus_.clear_calls();
    // The third argument is the body: the error message or the string carried by the reply.
    bus_.set_reply("SetEnabled", c.reply, c.body);
    expect_run(run({"enable", "foo"}), {"", c.err, 1});
    EXPECT_EQ("SetEnabled foo true\n", bus_.calls());
  }
}

// The "exit" reply makes the service quit without answering, so the first run sees NoReply. The
// service is not started again, so later runs find no owner: enable prints the bare text, list
// adds "zarn-driverd: " before it.
TEST_F(ServiceCommands, ServiceLeavingMidCallIsAFailedCall) {
  bus_.set_reply("SetEnabled", "exit");
  expect_run(run({"disable", "foo"}), {"", std::string("zarn-driver: ") + kServiceLeft + "\n", 1});
  // Now nobody owns the name.
  expect_run(run({"enable", "foo"}), {"", std::string("zarn-driver: ") + kNoOwner + "\n", 1});
  expect_run(run({"list"}), {"", std::string("zarn-driver: zarn-driverd: ") + kNoOwner + "\n", 1});
}

// Each driver prints as "NAME VERSION (CLASS)", with " [disabled]" only when enabled is the JSON
// value false; a non-string name prints "?", and a non-string version or class prints empty.
// Bindings go indented under every driver whose printed name equals their driver string exactly,
// so a nameless driver takes driver "?" bindings, "A" does not match "a", and unmatched or
// non-string ones are dropped. Devnode falls back to "(virtual)", state and unit to "?", and
// restarts prints as compact JSON with keys sorted, null when missing.
TEST_F(ServiceCommands, ListShowsDriversWithTheirBindings) {
  struct Case {
    std::string name;
    std::string drivers;
    std::string bindings;
    std::string out;
  };
  const Case cases[] = {
      {"both empty", "[]", "[]", "no drivers installed\n"},
      {"bindings ignored without drivers", " [] ", R"([{"driver":"foo","state":"running"}])",
       "no drivers installed\n"},
      {"driver line fallbacks",
       R"([{"name":"foo","version":"1.0","class":"input","enabled":false},
           {"name":"foo","version":"1.0","class":"input","enabled":true},
           {"name":"bar"}, {"name":"s","enabled":"false"}, {"name":"z","enabled":0},
           {"name":"n","enabled":null}, {"name":7,"version":2,"class":["x"]}, 5, "text"])",
       "[]",
       "foo 1.0 (input) [disabled]\nfoo 1.0 (input)\nbar  ()\ns  ()\nz  ()\nn  ()\n?  ()\n"
       "?  ()\n?  ()\n"},
      {"binding line fallbacks", R"([{"name":"foo","version":"1","class":"sensor"}])",
       R"([{"driver":"foo","device":{"devnode":"/dev/hidraw3"},"state":"running","restarts":2,
            "unit":"zarn-driver-foo-hidraw3.service"},
           {"driver":"foo"},
           {"driver":"foo","device":{"syspath":"/sys/x"},"restarts":"3"},
           {"driver":"foo","device":"/dev/x","state":5,"unit":null,"restarts":{"b":[1.5,true],"a":null}},
           {"driver":"foo","device":{"devnode":7},"restarts":-1e20}])",
       "foo 1 (sensor)\n"
       "    /dev/hidraw3: running (restarts 2, unit zarn-driver-foo-hidraw3.service)\n"
       "    (virtual): ? (restarts null, unit ?)\n"
       "    (virtual): ? (restarts \"3\", unit ?)\n"
       "    (virtual): ? (restarts {\"a\":null,\"b\":[1.5,true]}, unit ?)\n"
       "    (virtual): ? (restarts -1e20, unit ?)\n"},
      {"join by printed name in array order",
       R"([{"name":"a"}, {"version":"1"}, {"name":"a","class":"c"}, {"name":"lonely"}])",
       R"([{"driver":"a","state":"1"}, {"driver":"?","state":"q"}, {"driver":"nobody"},
           {"driver":5}, {"state":"x"}, {"driver":"A"}, {"driver":"a","state":"2"}])",
       "a  ()\n    (virtual): 1 (restarts null, unit ?)\n    (virtual): 2 (restarts null, unit ?)\n"
       "? 1 ()\n    (virtual): q (restarts null, unit ?)\n"
       "a  (c)\n    (virtual): 1 (restarts null, unit ?)\n    (virtual): 2 (restarts null, unit "
       "?)\n"
       "lonely  ()\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bus_.clear_calls();
    // Both methods answer with a D-Bus string that holds JSON text.
    bus_.set_reply("ListDrivers", "string", c.drivers);
    bus_.set_reply("ListBindings", "string", c.bindings);
    expect_run(run({"list"}), {c.out, "", 0});
    // Both calls happen on every successful run, ListDrivers first, even when the drivers list is
    // empty.
    EXPECT_EQ("ListDrivers\nListBindings\n", bus_.calls());
  }
}

// A failed ListDrivers call stops the command before ListBindings is called, but both texts are
// only parsed after both calls succeed. So bad drivers JSON wins over bad bindings JSON, and bad
// bindings JSON fails the run even with no drivers. Parse errors carry line and column; for
// example "[{\"name\":\"foo\"}" is 15 characters long, so its end-of-input error is at column 15.
TEST_F(ServiceCommands, ListFailuresPrintNothing) {
  struct Case {
    std::string name;
    std::string drivers_reply;
    std::string drivers;
    std::string bindings_reply;
    std::string bindings;
    std::string err;
    std::string calls;
  };
  const std::string both = "ListDrivers\nListBindings\n";
  const Case cases[] = {
      {"drivers error reply", "error vuz.ezuruv.Ozedezu.Error.Busy", "try later", "string", "[]",
       "zarn-driver: zarn-driverd: vuz.ezuruv.Ozedezu.Error.Busy: try later\n", "ListDrivers\n"},
      {"drivers bare error", "error-bare vuz.ezuruv.Ozedezu.Error.Busy", "", "string", "[]",
       "zarn-driver: zarn-driverd: vuz.ezuruv.Ozedezu.Error.Busy: no details\n", "ListDrivers\n"},
      {"drivers wrong signature", "bool true", "", "string", "[]",
       "zarn-driver: zarn-driverd: Signature mismatch: got `b`, expected `s`\n", "ListDrivers\n"},
      {"drivers service leaves", "exit", "", "string", "[]",
       std::string("zarn-driver: zarn-driverd: ") + kServiceLeft + "\n", "ListDrivers\n"},
      {"bindings error reply", "string", "[]", "error vuz.ezuruv.Ozedezu.Error.Busy", "later",
       "zarn-driver: zarn-driverd: vuz.ezuruv.Ozedezu.Error.Busy: later\n", both},
      {"bindings wrong signature", "string", "[]", "uint32 3", "",
       "zarn-driver: zarn-driverd: Signature mismatch: got `u`, expected `s`\n", both},
      // The drivers text is read first, both before anything is printed.
      {"drivers not JSON", "string", "[{\"name\":\"foo\"}", "string", "[1,]",
       "zarn-driver: EOF while parsing a list at line 1 column 15\n", both},
      {"bindings not JSON without drivers", "string", "[]", "string", "[1,]",
       "zarn-driver: trailing comma at line 1 column 4\n", both},
      {"drivers empty text", "string", "", "string", "[]",
       "zarn-driver: EOF while parsing a value at line 1 column 0\n", both},
      {"drivers a map", "string", "{\"name\":\"foo\"}", "string", "[]",
       "zarn-driver: invalid type: map, expected a sequence at line 1 column 0\n", both},
      {"drivers a string", "string", "\"foo\"", "string", "[]",
       "zarn-driver: invalid type: string \"foo\", expected a sequence at line 1 column 5\n", both},
      {"trailing array", "string", " [ ] \n [] ", "string", "[]",
       "zarn-driver: trailing characters at line 2 column 2\n", both},
      {"missing comma", "string", "[{\"name\":\"a\"}\n {\"name\":\"b\"}]", "string", "[]",
       "zarn-driver: expected `,` or `]` at line 2 column 2\n", both},
      {"bad value", "string", "[{\"name\":\"a\"}, nope]", "string", "[]",
       "zarn-driver: expected ident at line 1 column 17\n", both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(bus_.start_service());  // the "exit" row ends it
    bus_.clear_calls();
    bus_.set_reply("ListDrivers", c.drivers_reply, c.drivers);
    bus_.set_reply("ListBindings", c.bindings_reply, c.bindings);
    expect_run(run({"list"}), {"", c.err, 1});
    EXPECT_EQ(c.calls, bus_.calls());
  }
}

// The 50 MB reply must come through whole: exit 0, no error text, and the long version printed
// unchanged.
TEST_F(ServiceCommands, ListSurvivesHugeAndDeepReplies) {
  // A reply of 50 MB is read whole and printed.
  const std::string version(50 * 1000 * 1000, 'v');
  bus_.set_reply("ListDrivers", "string", "[{\"name\":\"big\",\"version\":\"" + version + "\"}]");
  bus_.set_reply("ListBindings", "string", "[]");
  ToolRun big = run({"list"});
  EXPECT_EQ(0, big.status);
  EXPECT_EQ("", big.err);
  EXPECT_EQ("big " + version + " ()\n", big.out);
  // Nesting a hundred thousand levels deep stops at the reader's depth limit.
  bus_.set_reply("ListDrivers", "string", std::string(100000, '[') + std::string(100000, ']'));
  expect_run(run({"list"}),
             {"", "zarn-driver: recursion limit exceeded at line 1 column 128\n", 1});
  // The text becomes "[" followed by "{" characters, so the reader wants a key at column 3 and
  // fails there, long before any depth limit.
  std::string open_objects(100001, '{');
  open_objects.front() = '[';
  bus_.set_reply("ListDrivers", "string", open_objects);
  expect_run(run({"list"}), {"", "zarn-driver: key must be a string at line 1 column 3\n", 1});
}

TEST_F(ServiceCommands, LostBusIsAnIoError) {
  // The stand-in kills the bus while the call waits for its reply. The daemon is this process's
  // child and is not reaped before the bus is stopped, so its process ID cannot name another.
  ASSERT_GT(bus_.daemon_pid(), 0);
  // The reply "kill-bus PID" kills the daemon while list waits, and the lost connection shows up
  // as an I/O error after the "zarn-driverd: " prefix.
  bus_.set_reply("ListDrivers", "kill-bus " + std::to_string(bus_.daemon_pid()));
  expect_run(
      run({"list"}),
      {"", "zarn-driver: zarn-driverd: I/O error: Connection reset by peer (os error 104)\n", 1});
}

// Serves one connection on a unix socket: reads once, then either closes at once (no answer)
// or writes the answer and waits for the client to hang up. Every wait is bounded: a read by
// its timeout, the wait for a connection by the shutdown of the listener when the server goes.
class FakeSocketServer {
 public:
  // Binds and listens before the thread starts, so by the time the constructor returns a client
  // can already connect to the path.
  FakeSocketServer(const std::string& path, std::string answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most sizeof sun_path - 1 bytes, and the zeroed address keeps the last byte as the
    // terminator, so an overlong path is cut short.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // On any failure the descriptor is closed and the constructor throws before a thread exists,
    // so the destructor never runs on a half-built server.
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0) {
      if (listener_ >= 0) ::close(listener_);
      throw std::runtime_error("cannot listen on " + path);
    }
    // Accepts exactly one connection; when the destructor shuts the listener down, a pending
    // accept returns an error and the thread simply ends.
    thread_ = std::thread([this] {
      const int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      // The receive timeout bounds both reads, so a client that never writes or never hangs up
      // cannot hold the thread forever.
      const timeval limit{kRunLimitSeconds, 0};
      ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      char buffer[4096];
      (void)::read(peer, buffer, sizeof buffer);
      // An empty answer closes at once after that first read, which the client sees as the server
      // closing the connection.
      if (!answer_.empty()) {
        (void)::write(peer, answer_.data(), answer_.size());
        // Keeps reading until the client hangs up or the timeout ends the wait, so the socket
        // stays open until the client has read the whole answer.
        while (::read(peer, buffer, sizeof buffer) > 0) {
        }
      }
      ::close(peer);
    });
  }
  // Order matters: shutdown wakes an accept still waiting, join waits for the thread, and only
  // then is the listener closed, so the thread never uses a closed descriptor.
  ~FakeSocketServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  // Copies are deleted because the thread holds this object's address.
  FakeSocketServer(const FakeSocketServer&) = delete;
  FakeSocketServer& operator=(const FakeSocketServer&) = delete;

 private:
  // An empty answer_ means close without answering.
  std::string answer_;
  int listener_ = -1;
  std::thread thread_;
};

// Every address is tried with all three bus commands, and each fails the same way with "system
// bus: " in front and no "zarn-driverd: ", so the connection is made and judged before any
// command-specific step. For a list of addresses separated by ";", only the failure of the last
// one is reported.
TEST(ServiceConnection, FailuresAreSystemBusMessages) {
  TempDir dir;
  struct Case {
    std::string address;
    std::string text;  // after "zarn-driver: system bus: "
  };
  const Case cases[] = {
      {"unix:path=" + dir.path() + "/none", "I/O error: No such file or directory (os error 2)"},
      {"unix:abstract=" + dir.path() + "/nobody-listens",
       "I/O error: Connection refused (os error 111)"},
      {"tcp:host=127.0.0.1,port=1", "I/O error: Connection refused (os error 111)"},
      // the last of several addresses is the one reported
      {"unix:path=" + dir.path() + "/a;unix:path=" + dir.path() + "/b",
       "I/O error: No such file or directory (os error 2)"},
      {"", "address error: empty address"},
      {"nonsense", "address error: no `:` after the transport name"},
      {":path=/x", "address error: no transport name before `:`"},
      {"unix:", "address error: a unix address needs `path` or `abstract` to connect to"},
      {"unix:path=/a,abstract=b",
       "address error: a unix address takes only one of `path` and `abstract`"},
      {"unix:path", "address error: key-value pair without `=`"},
      {"unix:path=/a,path=/b", "address error: key `path` given twice"},
      {"unix:path=/a b",
       "address error: unescaped character in the value of `path` (write it as %XX)"},
      {"unix:path=/a%2",
       "address error: `%` not followed by two hex digits in the value of `path`"},
      {"unix:path=/" + std::string(120, 'p'), "address error: unix socket path too long"},
      {"tcp:host=localhost", "address error: a tcp address needs `port`"},
      {"tcp:host=localhost,port=70000", "address error: invalid tcp port `70000`"},
      {"launchd:env=X", "address error: unsupported transport `launchd`"},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list"}, {"enable", "foo"}, {"disable", "foo"}}) {
      SCOPED_TRACE(c.address + " / " + args[0]);
      expect_run(run_command(c.address, args),
                 {"", "zarn-driver: system bus: " + c.text + "\n", 1});
    }
  }
}

// Without the variable, the tool falls back to the standard socket path, so the expected error
// only holds on a machine where that path does not exist.
TEST(ServiceConnection, WithoutTheVariableTheStandardSocketIsUsed) {
  if (::access("/var/run/dbus/system_bus_socket", F_OK) == 0) {
    GTEST_SKIP() << "this machine has a system bus; the failure text cannot be checked";
  }
  ToolOptions options;
  options.args = {"list"};
  // std::nullopt removes the variable from the tool's environment instead of setting it to an
  // empty string.
  options.env["DBUS_SYSTEM_BUS_ADDRESS"] = std::nullopt;
  expect_run(
      run_tool(options),
      {"", "zarn-driver: system bus: I/O error: No such file or directory (os error 2)\n", 1});
}

// The first address in the list fails, so the run only succeeds if the tool moves on to the
// escaped second one, decodes it, and accepts the extra guid key.
TEST(ServiceConnection, EscapedAddressesReachTheBus) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  ASSERT_TRUE(bus.start_service());
  bus.set_reply("SetEnabled", "bool true");
  // %2f is "/": the escaped form of the same socket path.
  std::string escaped = "unix:path=";
  // Every "/" in the socket path is written as %2f, and all other characters are left as they are.
  for (char c : bus.dir() / "bus")
    escaped += c == '/' ? std::string("%2f") : std::string(1, c);
  expect_run(run_command("unix:path=/nonexistent/x;" + escaped + ",guid=ignored", {"enable", "x"}),
             {"x enabled\n", "", 0});
}

TEST(ServiceConnection, PeerThatSpeaksNoDBusFailsTheHandshake) {
  TempDir dir;
  struct Case {
    std::string answer;
    std::string text;
  };
  const Case cases[] = {
      // sd-bus reads as many lines as a successful answer has before it judges them.
      {"HTTP/1.0 400 Bad Request\r\nServer: web\r\nContent-Length: 0\r\n\r\n",
       "D-Bus handshake failed: the server rejected the authentication or does not speak the "
       "D-Bus protocol"},
      // what a bus that refuses EXTERNAL answers to the client's pipelined lines
      {"REJECTED ANONYMOUS\r\nERROR\r\nERROR\r\n",
       "D-Bus handshake failed: the server rejected the authentication or does not speak the "
       "D-Bus protocol"},
      {"", "D-Bus handshake failed: the server closed the connection"},
  };
  // Each case gets its own socket file, because a path that is still bound from an earlier case
  // cannot be bound again.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const std::string path = dir / ("sock" + std::to_string(n++));
    // The server lives only for one iteration, so its destructor joins the thread before the next
    // case starts.
    FakeSocketServer server(path, c.answer);
    expect_run(run_command("unix:path=" + path, {"list"}),
               {"", "zarn-driver: system bus: " + c.text + "\n", 1});
  }
}

// logs runs journalctl for the units matching "zarn-driver-NAME-*", with -n 200 by default, or -f
// when -f follows the name or --follow comes before it. The journalctl found first on PATH writes
// its arguments one per line to the log file and prints one line, and a nonzero exit from it still
// leaves the tool's status at 0.
TEST(ServiceLogs, RunsJournalctlForTheDriverUnits) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string status;
    std::string journal_args;
  };
  const Case cases[] = {
      {{"logs", "foo"}, "0", "--no-pager\n-o\nshort-iso\n-u\nzarn-driver-foo-*\n-n\n200\n"},
      {{"logs", "foo", "-f"}, "0", "--no-pager\n-o\nshort-iso\n-u\nzarn-driver-foo-*\n-f\n"},
      {{"logs", "--follow", "foo"}, "0", "--no-pager\n-o\nshort-iso\n-u\nzarn-driver-foo-*\n-f\n"},
      // a failing journalctl is still success; glob characters and blanks pass unchanged
      {{"logs", "a*b [c] d?"},
       "3",
       "--no-pager\n-o\nshort-iso\n-u\nzarn-driver-a*b [c] d?-*\n-n\n200\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const std::string log = dir / ("args" + std::to_string(n++));
    ToolOptions options;
    options.args = c.args;
    // The fakes directory comes first in PATH, so its journalctl is found before any real one.
    options.env["PATH"] = fakes_dir() + ":/usr/bin:/bin";
    options.env["ZARN_FAKE_JOURNALCTL_LOG"] = log;
    options.env["ZARN_FAKE_JOURNALCTL_STATUS"] = c.status;
    // Nothing on the bus is needed.
    options.env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + dir.path() + "/none";
    expect_run(run_tool(options), {"-- fake journal --\n", "", 0});
    // slurp reads the whole log file, so the comparison covers every argument and their order.
    EXPECT_EQ(c.journal_args, slurp(log));
  }
}

// With PATH set to an empty directory, journalctl is not found, and the run prints the system's
// error text with no "system bus: " in front and exits 1.
TEST(ServiceLogs, MissingJournalctlIsTheSystemText) {
  TempDir dir;
  ToolOptions options;
  options.args = {"logs", "foo"};
  options.env["PATH"] = dir.path();
  expect_run(run_tool(options), {"", "zarn-driver: No such file or directory (os error 2)\n", 1});
}

}  // namespace
}  // namespace zarn::testing
