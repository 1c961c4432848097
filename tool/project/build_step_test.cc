/*
 * Tests split_lines on a table of texts, find_executable on cargo-style JSON messages made by
 * artifact, and build_driver end to end against a fake cargo first on PATH. BuildDriverTest steers
 * the fake through environment variables: a file standing for cargo's output, a file for the
 * arguments it got, an exit status or signal, and a text it writes over the manifest.
 */
#include "tool/project/build_step.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "manifest/manifest.h"
#include "tests/support/fakes_on_path.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"

namespace zarn::project {
namespace {

using testing::CapturedStdout;
using testing::ScopedEnv;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// Only a carriage return right before a line feed goes: "a\r\r\n" gives "a\r", and a lone "a\r"
// with no line feed stays whole. A final line feed opens no empty line, so "a\n" is one line and
// "\n\n" is two empty ones.
TEST(BuildStep, SplitsLinesAtLineFeeds) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"\n\n", {"", ""}},
      {"\r\n", {""}},
      {"a\rb\n", {"a\rb"}},
      {"a\r\r\n", {"a\r"}},
      {"a\r", {"a\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.lines, split_lines(c.text));
  }
}

// One compiler-artifact message as cargo writes it, with the parts that matter given.
std::string artifact(std::string_view name, std::string_view executable) {
  // The name is spliced inside quotes, so JSON escapes in it are decoded, while the executable is
  // spliced raw and must be a whole JSON value such as a quoted string, null, a number or an
  // array.
  return R"j({"reason":"compiler-artifact","package_id":"foo 0.1.0 (path+file:///p)",)j"
         R"("target":{"kind":["bin"],"crate_types":["bin"],"name":")" +
         std::string(name) +
         R"(","src_path":"/p/src/main.rs"},"profile":{"opt_level":"3"},)"
         R"("features":[],"filenames":["/p/target/release/foo"],"executable":)" +
         std::string(executable) + R"(,"fresh":false})";
}

// Matching is exact on the decoded strings: no case folding, no '-' for '_', no trimming, and the
// reason must be a string rather than an array holding one. The last string executable wins; null,
// a number, an array or a missing member keeps an earlier one, and a line giving any key twice is
// refused whole.
TEST(BuildStep, FindsTheExecutableInCargosMessages) {
  const std::string a = artifact("foo", R"("/t/a")");
  const std::string b = artifact("foo", R"("/t/b")");
  struct Case {
    std::string name;
    std::string messages;
    std::string wanted;
    std::optional<std::string> executable;
  };
  // In the case of lines that are not one JSON value, each copy of b is spoiled: trailing text,
  // two values on one line, a missing closing brace, or a vertical tab, which JSON does not count
  // as whitespace. Only a survives, giving /t/a.
  const Case cases[] = {
      {"one artifact", a + "\n", "foo", "/t/a"},
      {"no line feed at the end", a, "foo", "/t/a"},
      {"the later artifact wins", a + "\n" + b + "\n", "foo", "/t/b"},
      {"null keeps the earlier one", a + "\n" + artifact("foo", "null") + "\n", "foo", "/t/a"},
      {"null alone", artifact("foo", "null"), "foo", std::nullopt},
      {"executable missing or not a string",
       R"({"reason":"compiler-artifact","target":{"name":"foo"}})"
       "\n" +
           artifact("foo", "3") + "\n" + artifact("foo", R"(["/t/x"])"),
       "foo", std::nullopt},
      {"another target", artifact("bar", R"("/t/bar")"), "foo", std::nullopt},
      {"case differs", artifact("Foo", R"("/t/x")"), "foo", std::nullopt},
      {"hyphen against underscore", artifact("foo_bin", R"("/t/x")"), "foo-bin", std::nullopt},
      {"blank around the name", artifact(" foo", R"("/t/x")"), "foo", std::nullopt},
      {"other reasons",
       R"({"reason":"compiler-message","target":{"name":"foo"},"executable":"/t/x"})"
       "\n"
       R"({"reason":"build-finished","success":true})"
       "\n"
       R"({"reason":"Compiler-Artifact","target":{"name":"foo"},"executable":"/t/x"})"
       "\n"
       R"({"reason":["compiler-artifact"],"target":{"name":"foo"},"executable":"/t/x"})",
       "foo", std::nullopt},
      {"target not an object or name not a string",
       R"({"reason":"compiler-artifact","target":"foo","executable":"/t/x"})"
       "\n"
       R"({"reason":"compiler-artifact","target":["foo"],"executable":"/t/x"})"
       "\n"
       R"({"reason":"compiler-artifact","target":{"name":["foo"]},"executable":"/t/x"})"
       "\n"
       R"({"reason":"compiler-artifact","executable":"/t/x","name":"foo"})",
       "foo", std::nullopt},
      {"lines that are not one JSON value are skipped",
       "   Compiling foo\n" + a + "\n\n" + b + " trailing\n[1,2]\n\"text\"\n" + b + b + "\n" +
           b.substr(0, b.size() - 1) + "\n" + b + "\v\n",
       "foo", "/t/a"},
      {"CRLF, spaces and tabs around the value", "\t " + a + " \t\r\n", "foo", "/t/a"},
      {"escapes in the strings", artifact("f\\u006fo", R"("/t/\"x\"\u00e9")"), "foo",
       "/t/\"x\"\u00e9"},
      {"a line giving a key twice is skipped",
       a + "\n" +
           R"({"reason":"compiler-artifact","target":{"name":"foo"},"executable":"/t/1",)"
           R"("executable":"/t/2"})"
           "\n" +
           R"({"reason":"compiler-message","reason":"compiler-artifact","target":{"name":"foo"},)"
           R"("executable":"/t/3"})",
       "foo", "/t/a"},
      {"the empty wanted name matches only an empty name", a + "\n" + artifact("", R"("/t/empty")"),
       "", "/t/empty"},
      {"no output at all", "", "foo", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.executable, find_executable(c.messages, c.wanted));
  }
}

// A project folder with a manifest, fake cargo first on PATH, and the files the fake uses.
class BuildDriverTest : public ::testing::Test {
 protected:
  // Each test starts from a valid manifest named foo and an empty output file, which on its own
  // yields no executable.
  void SetUp() override {
    spit(dir_ / "zarn-driver.toml", manifest_text("foo", ""));
    spit(dir_ / "stream", "");
  }

  static std::string manifest_text(std::string_view name, std::string_view extra) {
    return "schema = 1\n\n[driver]\nname = \"" + std::string(name) +
           "\"\nversion = \"1.0\"\nclass = \"input\"\n" + std::string(extra) +
           "\n[[match]]\nvirtual = true\n";
  }

  // Runs build_driver in the project folder, returning its message or "ok", and stdout.
  std::pair<std::string, std::string> build(const std::string& dir) {
    CapturedStdout out(dir_ / "stdout");
    auto built = build_driver(dir);
    std::string result = built ? "ok" : built.error();
    if (built) built_ = std::move(built.value());
    return {result, out.text()};
  }

  // Members are built in order, so dir_ exists before the variables naming files in it are set,
  // and destroyed in reverse, so the environment is restored before dir_ goes.
  TempDir dir_;
  ScopedEnv path_{"PATH", testing::fake_path(dir_ / "bin", {"cargo"})};
  ScopedEnv stream_{"FAKE_CARGO_STREAM", dir_ / "stream"};
  ScopedEnv args_{"FAKE_CARGO_ARGS", dir_ / "args"};
  ScopedEnv status_{"FAKE_CARGO_STATUS", std::nullopt};
  ScopedEnv signal_{"FAKE_CARGO_SIGNAL", std::nullopt};
  BuiltDriver built_;
};

TEST_F(BuildDriverTest, RunsCargoAndReportsTheExecutable) {
  // More output than a pipe holds: it is read while cargo runs.
  std::string noise;
  // 5000 lines of about 30 bytes make roughly 150 KB, far more than the 64 KiB a Linux pipe holds
  // by default.
  for (int i = 0; i < 5000; ++i)
    noise += "   Compiling crate" + std::to_string(i) + " v1.0.0\n";
  spit(dir_ / "stream", noise + artifact("foo", R"("/t/release/foo")") + "\n");
  // A build that changes the manifest does not change what was read and checked before it.
  ScopedEnv edit("FAKE_CARGO_MANIFEST", "edited during the build");
  const auto [result, out] = build(dir_.path());
  EXPECT_EQ("ok", result);
  EXPECT_EQ("built /t/release/foo\n", out);
  EXPECT_EQ("build\n--release\n--message-format=json-render-diagnostics\n--manifest-path\n" +
                dir_.path() + "/Cargo.toml\n",
            slurp(dir_ / "args"));
  EXPECT_EQ("/t/release/foo", built_.executable_path);
  EXPECT_EQ(dir_.path() + "/zarn-driver.toml", built_.manifest.manifest_path);
  EXPECT_EQ("foo", built_.manifest.driver.name);
  // The kept text is the one read before cargo ran, while the check below shows the file really
  // changed under it.
  EXPECT_EQ(manifest_text("foo", ""), built_.manifest_text);
  EXPECT_EQ("edited during the build", slurp(dir_ / "zarn-driver.toml"));
}

// Only the middle artifact carries the exec name, so the later foo artifact does not win. The
// trailing slash on the directory still yields single-slash paths for Cargo.toml and the manifest.
TEST_F(BuildDriverTest, UsesExecAsTheWantedNameAndKeepsTheDirAsGiven) {
  spit(dir_ / "zarn-driver.toml", manifest_text("foo", "exec = \"foo-bin\"\n"));
  spit(dir_ / "stream", artifact("foo", R"("/t/foo")") + "\n" +
                            artifact("foo-bin", "\"/t/\xff-bin\"") + "\n" +
                            artifact("foo", R"("/t/foo")") + "\n");
  const auto [result, out] = build(dir_.path() + "/");
  EXPECT_EQ("ok", result);
  // The byte that is not UTF-8 became U+FFFD before the lines were read.
  EXPECT_EQ("built /t/\uFFFD-bin\n", out);
  EXPECT_EQ("build\n--release\n--message-format=json-render-diagnostics\n--manifest-path\n" +
                dir_.path() + "/Cargo.toml\n",
            slurp(dir_ / "args"));
  EXPECT_EQ(dir_.path() + "/zarn-driver.toml", built_.manifest.manifest_path);
}

// Each failure gives one message and no standard output; whether cargo ran is read from whether
// its argument file exists.
TEST_F(BuildDriverTest, FailsWithOneMessage) {
  // "Foo" is refused by the parser, and the expected text comes from the parser itself.
  const std::string invalid = manifest_text("Foo", "");
  const std::string invalid_message = manifest::parse_manifest(invalid).error();
  const std::string artifacts = artifact("foo", R"("/t/foo")") + "\n";
  struct Case {
    std::string name;
    std::string manifest;  // empty: no manifest file
    std::string stream;
    std::optional<std::string> status, signal;
    bool no_cargo;
    std::string message;
    bool cargo_ran;
  };
  const std::string path = dir_ / "zarn-driver.toml";
  // Manifest failures stop before cargo starts; a nonzero status and a kill both give "build
  // failed"; an empty exec wants the empty name, which no artifact named foo matches.
  const Case cases[] = {
      {"no manifest",
       "",
       artifacts,
       {},
       {},
       false,
       path + ": No such file or directory (os error 2)",
       false},
      {"manifest not UTF-8",
       "schema = 1 # \xff\n",
       artifacts,
       {},
       {},
       false,
       path + ": stream did not contain valid UTF-8",
       false},
      {"manifest refused",
       invalid,
       artifacts,
       {},
       {},
       false,
       "invalid manifest " + path + ": " + invalid_message,
       false},
      {"cargo missing",
       manifest_text("foo", ""),
       artifacts,
       {},
       {},
       true,
       "cargo: No such file or directory (os error 2)",
       false},
      {"cargo fails", manifest_text("foo", ""), artifacts, "101", {}, false, "build failed", true},
      {"cargo killed",
       manifest_text("foo", ""),
       artifacts,
       {},
       "KILL",
       false,
       "build failed",
       true},
      {"no executable",
       manifest_text("foo", ""),
       artifact("foo", "null"),
       {},
       {},
       false,
       R"(cargo built no executable named "foo" (driver.exec / driver.name))",
       true},
      {"empty exec",
       manifest_text("foo", "exec = \"\"\n"),
       artifacts,
       {},
       {},
       false,
       R"(cargo built no executable named "" (driver.exec / driver.name))",
       true},
      {"exec needing escapes",
       manifest_text("foo", R"(exec = "a\"b\\c\td")"),
       artifacts,
       {},
       {},
       false,
       R"(cargo built no executable named "a\"b\\c\td" (driver.exec / driver.name))",
       true},
  };
  for (const Case& c : cases) {
    // Files from the previous case go first, so a missing manifest or an unstarted cargo shows as
    // a missing file.
    SCOPED_TRACE(c.name);
    ::unlink(path.c_str());
    ::unlink((dir_ / "args").c_str());
    if (!c.manifest.empty()) spit(path, c.manifest);
    spit(dir_ / "stream", c.stream);
    ScopedEnv status("FAKE_CARGO_STATUS", c.status);
    ScopedEnv signal("FAKE_CARGO_SIGNAL", c.signal);
    // Without cargo, PATH names a directory holding none; otherwise it keeps the fixture's PATH
    // with the fake in front.
    ScopedEnv no_cargo("PATH", c.no_cargo ? std::optional<std::string>(dir_ / "empty")
                                          : std::optional<std::string>(std::getenv("PATH")));
    const auto [result, out] = build(dir_.path());
    EXPECT_EQ(c.message, result);
    EXPECT_EQ("", out);
    EXPECT_EQ(c.cargo_ran, ::access((dir_ / "args").c_str(), F_OK) == 0);
  }
}

}  // namespace
}  // namespace zarn::project
