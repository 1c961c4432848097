// The TOML reader on keys: bare, quoted and dotted keys, and the key/value line.
#include <gtest/gtest.h>

#include "manifest/toml.h"
#include "tests/support/toml_test_support.h"

namespace zarn::manifest::toml {
namespace {

using testing::expect_documents;

constexpr std::string_view kNoKey = "invalid key\nexpected letter, digit, `_`, `-`, `\"`, `'`";

TEST(TomlKeys, ReadsBareAndQuotedKeys) {
  // "Bare keys may only contain ASCII letters, ASCII digits, underscores, and dashes
  // (A-Za-z0-9_-). Note that bare keys are allowed to be composed of only ASCII digits."
  expect_documents({
      {"key = 1", "{key: 1}"},
      {"bare_key-1 = 1", "{bare_key-1: 1}"},
      {"1234 = 1", "{1234: 1}"},
      {"-- = 1", "{--: 1}"},
      {"= 1", kNoKey},
      {"k\xc3\xa9y = 1", "invalid key/value pair\nexpected `.`, `=`"},
  });
  // "Quoted keys follow the exact same rules as either basic strings or literal strings."
  // "A bare key must be non-empty, but an empty quoted key is allowed."
  expect_documents({
      {"\"127.0.0.1\" = 1", R"({"127.0.0.1": 1})"},
      {"\"character encoding\" = 1", R"({"character encoding": 1})"},
      {"'key2' = 1", "{key2: 1}"},
      {"'quoted \"value\"' = 1", R"({"quoted \"value\"": 1})"},
      {"\"tab\\tkey\" = 1", R"({"tab\tkey": 1})"},
      {"\"\" = 1", R"({"": 1})"},
      {"'' = 1", R"({"": 1})"},
      {"\"\"\"key\"\"\" = 1", "invalid key/value pair\nexpected `.`, `=`"},
      {"\"open = 1\nb = 2",
       "invalid basic string\nexpected `\"`\nthe string is not closed on its line"},
  });
  // "Bare keys and quoted keys are equivalent": they are one key after unescaping.
  expect_documents({
      {"spelling = 1\n\"spelling\" = 2", "duplicate key `spelling` in document root"},
      {"a = 1\n'a' = 2", "duplicate key `a` in document root"},
      {"\"\\u0061\" = 1\na = 2", "duplicate key `a` in document root"},
  });
}

TEST(TomlKeys, ReadsDottedKeys) {
  // "Dotted keys are a sequence of bare or quoted keys joined with a dot. ... Whitespace around
  // dot-separated parts is ignored."
  expect_documents({
      {"a.b.c = 1", "{a: {b: {c: 1}}}"},
      {"a . b\t.\tc = 1", "{a: {b: {c: 1}}}"},
      {"site.\"google.com\" = true", R"({site: {"google.com": true}})"},
      {"3.14159 = 'pi'", R"({3: {14159: "pi"}})"},
      {"a. = 1", kNoKey},
      {".a = 1", kNoKey},
      {"a..b = 1", kNoKey},
  });
  // "Dotted keys create and define a table for each key part before the last one": later dotted
  // keys may add to that table.
  expect_documents({
      {"fruit.apple.color = 'red'\nfruit.apple.smooth = true\nfruit.orange = 2",
       R"({fruit: {apple: {color: "red", smooth: true}, orange: 2}})"},
      {"a.b = 1\na.c.d = 2", "{a: {b: 1, c: {d: 2}}}"},
  });
}

TEST(TomlKeys, ReadsKeyValueLines) {
  // "The key, equals sign, and value must be on the same line (though some values can be broken
  // over multiple lines)." "There must be a newline (or EOF) after a key/value pair."
  expect_documents({
      {"a = 1 # comment", "{a: 1}"},
      {"a=1\nb\t=\t2", "{a: 1, b: 2}"},
      {"a", "invalid key/value pair\nexpected `.`, `=`"},
      {"a b = 1", "invalid key/value pair\nexpected `.`, `=`"},
      {"a\n= 1", "invalid key/value pair\nexpected `.`, `=`"},
      {"a =", "invalid value\nexpected string, number, boolean, datetime, array, inline table"},
      {"a = \n1", "invalid value\nexpected string, number, boolean, datetime, array, inline table"},
      {"a = 1 b = 2", "invalid key/value pair\nexpected newline, `#`"},
  });
}

}  // namespace
}  // namespace zarn::manifest::toml
