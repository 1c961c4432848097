// The TOML reader on strings: basic, multi-line basic, literal and multi-line literal.
#include <gtest/gtest.h>

#include "manifest/toml.h"
#include "tests/support/toml_test_support.h"

namespace zarn::manifest::toml {
namespace {

using testing::expect_values;

constexpr std::string_view kBadEscape =
    "invalid escape sequence\nexpected `\"`, `\\`, `b`, `f`, `n`, `r`, `t`, `u`, `U`";

TEST(TomlStrings, ReadsBasicStrings) {
  // "Basic strings are surrounded by quotation marks. Any Unicode character may be used except
  // those that must be escaped: quotation mark, backslash, and the control characters other than
  // tab."
  expect_values({
      {R"("hello")", R"("hello")"},
      {R"("")", R"("")"},
      {"\"tab\there\"", R"("tab\there")"},
      {"\"caf\xc3\xa9\"", "\"caf\xc3\xa9\""},
      {"\"a\x01\"", "invalid basic string\ncontrol character U+0001 is not allowed"},
      {"\"a\x7f\"", "invalid basic string\ncontrol character U+007F is not allowed"},
      {"\"open", "invalid basic string\nexpected `\"`\nthe string is not closed"},
      {"\"open\nx = 1",
       "invalid basic string\nexpected `\"`\nthe string is not closed on its line"},
  });
  // "\b \t \n \f \r \" \\ \uXXXX \UXXXXXXXX ... All other escape sequences not listed above are
  // reserved; if they are used, TOML should produce an error." Escapes must be Unicode scalar
  // values.
  expect_values({
      {R"("\b\t\n\f\r\"\\")", R"("\u{8}\t\n\u{c}\r\"\\")"},
      {R"("\u00e9 \U0001F600")", "\"\xc3\xa9 \xf0\x9f\x98\x80\""},
      {R"("a\"b")", R"("a\"b")"},
      {R"("\x41")", kBadEscape},
      {R"("\e")", kBadEscape},
      {R"("\ ")", kBadEscape},
      {R"("\u12")", "invalid unicode escape\nexpected 4 hexadecimal digits"},
      {R"("\U0001F60")", "invalid unicode escape\nexpected 8 hexadecimal digits"},
      {R"("\uD800")", "invalid unicode escape\nnot a Unicode scalar value"},
      {R"("\U00110000")", "invalid unicode escape\nnot a Unicode scalar value"},
  });
}

TEST(TomlStrings, ReadsMultiLineBasicStrings) {
  // "A newline immediately following the opening delimiter will be trimmed. All other whitespace
  // and newline characters remain intact." CRLF line ends are read as LF.
  expect_values({
      {"\"\"\"\nRoses\nViolets\"\"\"", R"("Roses\nViolets")"},
      {"\"\"\"\r\nline\r\nnext\"\"\"", R"("line\nnext")"},
      {"\"\"\"  keep  \"\"\"", R"("  keep  ")"},
      {"\"\"\"a\rb\"\"\"",
       "invalid multi-line basic string\ncontrol character U+000D is not allowed"},
      {"\"\"\"a\x01\"\"\"",
       "invalid multi-line basic string\ncontrol character U+0001 is not allowed"},
      {"\"\"\"open",
       "invalid multi-line basic string\nexpected `\"\"\"`\nthe string is not closed"},
  });
  // "When the last non-whitespace character on a line is an unescaped \, it will be trimmed along
  // with all whitespace (including newlines) up to the next non-whitespace character."
  expect_values({
      {"\"\"\"The quick \\\n\n   brown\"\"\"", R"("The quick brown")"},
      {"\"\"\"a \\   \r\n  b\"\"\"", R"("a b")"},
      {"\"\"\"a \\ b\"\"\"", kBadEscape},
  });
  // "You can write a quotation mark, or two adjacent quotation marks, anywhere inside a
  // multi-line basic string. They can also be written just inside the delimiters."
  expect_values({
      {R"("""a""b""""")", R"("a\"\"b\"\"")"},
      {R"("""Here are three: ""\".""")", R"("Here are three: \"\"\".")"},
      {R"("""a"""""")", "invalid key/value pair\nexpected newline, `#`"},
  });
}

TEST(TomlStrings, ReadsLiteralStrings) {
  // "Literal strings are surrounded by single quotes ... There is no escaping. ... Control
  // characters other than tab are not permitted in a literal string."
  expect_values({
      {R"('C:\Users\nodejs')", R"("C:\\Users\\nodejs")"},
      {R"('<\i\c*\s*>')", R"("<\\i\\c*\\s*>")"},
      {"'a\tb'", R"("a\tb")"},
      {"''", R"("")"},
      {"'open", "invalid literal string\nexpected `'`\nthe string is not closed"},
      {"'open\nx = 1",
       "invalid literal string\nexpected `'`\nthe string is not closed on its line"},
      {std::string_view("'a\0b'", 5),
       "invalid literal string\ncontrol character U+0000 is not allowed"},
  });
  // "Multi-line literal strings are surrounded by three single quotes on each side and allow
  // newlines. ... A newline immediately following the opening delimiter will be trimmed."
  expect_values({
      {"'''\nfirst\n  second'''", R"("first\n  second")"},
      {"''''quoted'''''", R"("'quoted''")"},
      {"'''a\r\nb'''", R"("a\nb")"},
      {"'''a\\nb'''", R"("a\\nb")"},
      {"'''open", "invalid multi-line literal string\nexpected `'''`\nthe string is not closed"},
      {"'''a\x7f'''", "invalid multi-line literal string\ncontrol character U+007F is not allowed"},
  });
}

TEST(TomlStrings, RefusesTextThatIsNotUtf8) {
  // "A TOML file must be a valid UTF-8 encoded Unicode document."
  expect_values({
      {"\"\xff\"", "invalid encoding\nexpected UTF-8"},
      {"'\xed\xa0\x80'", "invalid encoding\nexpected UTF-8"},
  });
}

}  // namespace
}  // namespace zarn::manifest::toml
