// The TOML reader on tables: headers, implicit tables, comments and line ends, and the order in
// which a table's entries are delivered.
#include <gtest/gtest.h>

#include <string>

#include "manifest/toml.h"
#include "tests/support/toml_test_support.h"

namespace zarn::manifest::toml {
namespace {

using testing::expect_documents;

constexpr std::string_view kNoKey = "invalid key\nexpected letter, digit, `_`, `-`, `\"`, `'`";

TEST(TomlTables, ReadsTableHeaders) {
  // "Tables are defined by headers, with square brackets on a line by themselves. ... Under
  // that, and until the next table or EOF are the key/values of that table."
  expect_documents({
      {"", "{}"},
      {"# only a comment\n\n", "{}"},
      {"[table]\nkey = 1", "{table: {key: 1}}"},
      {"[table]", "{table: {}}"},
      {"[dog.\"tater.man\"]\ntype.name = 'pug'", R"({dog: {"tater.man": {type: {name: "pug"}}}})"},
      {"[ a . 'b' ]\t# comment", "{a: {b: {}}}"},
      {"[a", "invalid table header\nexpected `.`, `]`"},
      {"[a]b = 1", "invalid table header\nexpected newline, `#`"},
      {"[]", kNoKey},
      {"[a.]", kNoKey},
  });
  // "If you don't need to specify all the super-tables, TOML knows how to do it for you."
  // "Defining a super-table after the table is ok." "The [table] form can, however, be used to
  // define sub-tables within tables defined via dotted keys."
  expect_documents({
      {"[x.y.z.w]\na = 1", "{x: {y: {z: {w: {a: 1}}}}}"},
      {"[x.y]\n[x]\na = 1", "{x: {y: {}, a: 1}}"},
      {"[fruit]\napple.color = 'red'\n[fruit.apple.texture]\nsmooth = true",
       R"({fruit: {apple: {color: "red", texture: {smooth: true}}}})"},
  });
}

TEST(TomlTables, DeliversEntriesInDocumentOrder) {
  // A key/value line stands where it is written; a table made by dotted keys where it is first
  // named; nothing is sorted.
  expect_documents({
      {"z = 1\na = 2\nm = 3", "{z: 1, a: 2, m: 3}"},
      {"x = 1\nt.a = 1\ny = 2\nt.b = 2", "{x: 1, t: {a: 1, b: 2}, y: 2}"},
  });
  // A table opened by a [name] header takes its place when its section ends; sub-tables are
  // placed in it as their own sections end.
  expect_documents({
      {"r = 1\n[m]\n[b]\n[a]", "{r: 1, m: {}, b: {}, a: {}}"},
      {"[a]\nx = 1\n[a.b]\ny = 2\n[a.c]\n[d]", "{a: {x: 1, b: {y: 2}, c: {}}, d: {}}"},
  });
  // An array of tables takes its place when the section of its first element ends, later
  // elements joining it there: a [driver] header below the [[match]] tables comes after them.
  expect_documents({
      {"schema = 1\n[[match]]\nv = 1\n[driver]\nname = 'd'\n[[match]]\nv = 2",
       R"({schema: 1, match: tables[{v: 1}, {v: 2}], driver: {name: "d"}})"},
      {"[[a]]\n[b]\n[[a]]\n[c]", "{a: tables[{}, {}], b: {}, c: {}}"},
  });
  // A table made implicitly by a deeper header stands where it is first named, and stays there
  // when a header of its own defines it later.
  expect_documents({
      {"[a.b]\nx = 1\n[c]\n[a.d]", "{a: {b: {x: 1}, d: {}}, c: {}}"},
      {"[a.b]\n[c]\n[a]\nx = 1\n[e]", "{a: {b: {}, x: 1}, c: {}, e: {}}"},
      {"[[t.list]]\n[u]\n[t]\ny = 2", "{t: {list: tables[{}], y: 2}, u: {}}"},
  });
}

// "{prefix}{part}0{suffix}{prefix}{part}1{suffix}..." for `count` keys, last one first.
std::string many(std::string_view prefix, std::string_view part, std::string_view suffix,
                 int count) {
  std::string text;
  for (int i = count - 1; i >= 0; --i) {
    text.append(prefix).append(part).append(std::to_string(i)).append(suffix);
  }
  return text;
}

TEST(TomlTables, HandlesTablesWithManyKeys) {
  // Large tables are searched through an index: their order and their duplicate refusals are
  // those of small tables.
  struct Case {
    std::string name;
    std::string document;
    std::string outcome;
  };
  const std::string keys = many("", "k", " = 1\n", 40);
  const std::string inline_keys = many("", "k", " = 1, ", 40);
  const Case cases[] = {
      {"root", keys + "k7 = 2", "duplicate key `k7` in document root"},
      {"header table", "[t]\n" + keys + "k7 = 2", "duplicate key `k7` in table `t`"},
      {"inline table", "t = { " + inline_keys + "k7 = 2 }", "duplicate key `k7`"},
      {"inline table, dotted", "t = { " + inline_keys + "k7.x = 2 }",
       "dotted key `k7.x` attempted to extend non-table type (integer)"},
      {"dotted table", many("", "d.k", " = 1\n", 40) + "d.k7 = 2",
       "duplicate key `k7` in table `d`"},
      // A grown implicit table may still be defined by its header; a grown dotted one not.
      {"implicit table", many("", "[a.k", "]\n", 40) + "[a]\nx = 1", "ok"},
      {"implicit table, then dotted keys", "[a.b.c]\n[a]\n" + many("", "b.x", " = 1\n", 40), "ok"},
      {"dotted table, then its header", many("", "d.k", " = 1\n", 40) + "[d]",
       "duplicate key `d` in document root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = parse(c.document);
    EXPECT_EQ(c.outcome, document ? "ok" : document.error());
  }
  // The order of a large table is the order of writing.
  auto document = parse("t = { " + inline_keys + "z = 0 }\n" + keys);
  ASSERT_TRUE(document) << document.error();
  const Value& root = document.value();
  ASSERT_EQ(41u, root.entries().size());
  const Value& t = root.entries()[0].value;
  ASSERT_EQ(Kind::InlineTable, t.kind());
  ASSERT_EQ(41u, t.entries().size());
  EXPECT_EQ("k39", t.entries()[0].key);
  EXPECT_EQ("k0", t.entries()[39].key);
  EXPECT_EQ("z", t.entries()[40].key);
  EXPECT_EQ("k39", root.entries()[1].key);
  EXPECT_EQ("k0", root.entries()[40].key);
}

TEST(TomlTables, KeepsTheKindOfEachTable) {
  // Header tables, dotted-key tables and implicit tables are tables; `{ ... }` is an inline
  // table, and the tables its dotted keys make are tables inside it.
  auto document = parse("t = { a.b = 1 }\n[h.i]\nd.e = 1\n[[l]]");
  ASSERT_TRUE(document) << document.error();
  const Value& root = document.value();
  ASSERT_EQ(Kind::Table, root.kind());
  ASSERT_EQ(3u, root.entries().size());
  const Value& t = root.entries()[0].value;
  ASSERT_EQ(Kind::InlineTable, t.kind());
  ASSERT_EQ(1u, t.entries().size());
  EXPECT_EQ(Kind::Table, t.entries()[0].value.kind());
  const Value& h = root.entries()[1].value;
  ASSERT_EQ(Kind::Table, h.kind());
  ASSERT_EQ(1u, h.entries().size());
  const Value& i = h.entries()[0].value;
  ASSERT_EQ(Kind::Table, i.kind());
  ASSERT_EQ(1u, i.entries().size());
  EXPECT_EQ(Kind::Table, i.entries()[0].value.kind());
  const Value& l = root.entries()[2].value;
  ASSERT_EQ(Kind::ArrayOfTables, l.kind());
  ASSERT_EQ(1u, l.elements().size());
  EXPECT_EQ(Kind::Table, l.elements()[0].kind());
}

TEST(TomlTables, ReadsCommentsAndLineEnds) {
  // "A hash symbol marks the rest of the line as a comment ... Control characters other than tab
  // (U+0000 to U+0008, U+000A to U+001F, U+007F) are not permitted in comments."
  expect_documents({
      {"# tab\there\na = 1 # \xc3\xa9", "{a: 1}"},
      {"# a\x01", "invalid comment\ncontrol character U+0001 is not allowed"},
      {"a = 1 # \x7f", "invalid comment\ncontrol character U+007F is not allowed"},
      {"# bare\r", "invalid comment\ncontrol character U+000D is not allowed"},
  });
  // "Newline means LF (0x0A) or CRLF (0x0D 0x0A)." A lone CR is no line end.
  expect_documents({
      {"a = 1\r\nb = 2\r\n", "{a: 1, b: 2}"},
      {"a = 1\rb = 2", "invalid line ending\nexpected newline\ncarriage return without line feed"},
      {"\r", "invalid line ending\nexpected newline\ncarriage return without line feed"},
  });
  // The reader takes the text as it is: a byte-order mark is the caller's to skip.
  expect_documents({
      {"\xef\xbb\xbf"
       "a = 1",
       kNoKey},
  });
}

}  // namespace
}  // namespace zarn::manifest::toml
