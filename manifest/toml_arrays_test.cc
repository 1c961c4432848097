// The TOML reader on inline arrays, inline tables and arrays of tables.
#include <gtest/gtest.h>

#include "manifest/toml.h"
#include "tests/support/toml_test_support.h"

namespace zarn::manifest::toml {
namespace {

using testing::expect_documents;
using testing::expect_values;

constexpr std::string_view kNoValue =
    "invalid value\nexpected string, number, boolean, datetime, array, inline table";

TEST(TomlArrays, ReadsInlineArrays) {
  // "Arrays are square brackets with values inside. Whitespace is ignored. Elements are separated
  // by commas. Arrays can contain values of the same data types as allowed in key/value pairs.
  // Values of different types may be mixed."
  expect_values({
      {"[ 1, 2, 3 ]", "[1, 2, 3]"},
      {"[]", "[]"},
      {"[ \"red\", 'yellow' ]", R"(["red", "yellow"])"},
      {"[ [ 1, 2 ], [3] ]", "[[1, 2], [3]]"},
      {"[ 0.1, 'x', 1979-05-27, [], {} ]",
       R"([float(0.1), "x", local-date(1979-05-27), [], inline{}])"},
      {"[ { x = 1 }, { x = 2 } ]", "[inline{x: 1}, inline{x: 2}]"},
  });
  // "Arrays can span multiple lines ... A terminating comma (also called trailing comma) is
  // permitted after the last value of the array. Any number of newlines and comments may precede
  // values, commas, and the closing bracket."
  expect_values({
      {"[\n  1, # one\n  2,\n]", "[1, 2]"},
      {"[\r\n1\r\n,\r\n2 # two\r\n]", "[1, 2]"},
      {"[ # empty\n]", "[]"},
  });
  // Everything else between the brackets is refused.
  expect_values({
      {"[1 2]", "invalid array\nexpected `,`, `]`"},
      {"[1,,2]", kNoValue},
      {"[,]", kNoValue},
      {"[1", "invalid array\nexpected `,`, `]`"},
      {"[", "invalid array\nexpected value, `]`"},
      {"[1,\n", "invalid array\nexpected value, `]`"},
      {"[1\r]", "invalid line ending\nexpected newline\ncarriage return without line feed"},
      {"[ # \x01\n]", "invalid comment\ncontrol character U+0001 is not allowed"},
  });
}

TEST(TomlArrays, ReadsInlineTables) {
  // "Inline tables are enclosed in curly braces { and }. Within the braces, zero or more
  // comma-separated key/value pairs may appear. Key/value pairs take the same form as key/value
  // pairs in standard tables."
  expect_values({
      {"{ first = 'Tom', last = 'Preston-Werner' }",
       R"(inline{first: "Tom", last: "Preston-Werner"})"},
      {"{}", "inline{}"},
      {"{ type.name = 'pug' }", R"(inline{type: {name: "pug"}})"},
      {"{ a = { b = [ { c = 1 } ] } }", "inline{a: inline{b: [inline{c: 1}]}}"},
  });
  // "Inline tables are intended to appear on a single line. A terminating comma (also called
  // trailing comma) is not permitted after the last key/value pair in an inline table. No
  // newlines are allowed between the curly braces unless they are valid within a value."
  expect_values({
      {"{ s = \"\"\"a\nb\"\"\" }", R"(inline{s: "a\nb"})"},
      {"{ a = 1, }", "invalid inline table\nexpected key\na trailing comma is not allowed"},
      {"{ , }", "invalid key\nexpected letter, digit, `_`, `-`, `\"`, `'`"},
      {"{ a = 1\n}",
       "invalid inline table\nexpected `,`, `}`\nnewlines are not allowed in inline tables"},
      {"{\na = 1 }",
       "invalid inline table\nexpected key\nnewlines are not allowed in inline tables"},
      {"{ a = 1 b = 2 }", "invalid inline table\nexpected `,`, `}`"},
      {"{ a = 1", "invalid inline table\nexpected `,`, `}`"},
      {"{ a = 1 # c\n}", "invalid inline table\nexpected `,`, `}`"},
  });
}

TEST(TomlArrays, ReadsArraysOfTables) {
  // "The first instance of that header defines the array and its first table element, and each
  // subsequent instance creates and defines a new table element in that array. The tables are
  // inserted into the array in the order encountered."
  expect_documents({
      {"[[p]]\nname = 'a'\n[[p]]\n[[p]]\nname = 'c'",
       R"({p: tables[{name: "a"}, {}, {name: "c"}]})"},
      {"[[a.b]]\nx = 1", "{a: {b: tables[{x: 1}]}}"},
      {"[[a]", "invalid array of tables header\nexpected `.`, `]]`"},
      {"[[a] ]", "invalid array of tables header\nexpected `.`, `]]`"},
      {"[ [a]]", "invalid key\nexpected letter, digit, `_`, `-`, `\"`, `'`"},
  });
  // "Any reference to an array of tables points to the most recently defined table element of
  // the array. This allows you to define sub-tables, and even sub-arrays of tables, inside the
  // most recent table."
  expect_documents({
      {"[[fruits]]\nname = 'apple'\n[fruits.physical]\ncolor = 'red'\n"
       "[[fruits.varieties]]\nname = 'red delicious'\n[[fruits.varieties]]\nname = 'granny'\n"
       "[[fruits]]\nname = 'banana'\n[[fruits.varieties]]\nname = 'plantain'",
       R"({fruits: tables[{name: "apple", physical: {color: "red"}, varieties: tables[{name: "red delicious"}, {name: "granny"}]}, {name: "banana", varieties: tables[{name: "plantain"}]}]})"},
      {"[[a]]\nb.c = 1\n[a.b.d]", "{a: tables[{b: {c: 1, d: {}}}]}"},
  });
}

}  // namespace
}  // namespace zarn::manifest::toml
