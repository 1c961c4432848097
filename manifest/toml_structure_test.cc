// The TOML reader's structure errors: keys and tables defined twice, values extended as tables,
// numbers out of range, nesting too deep.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "manifest/toml.h"
#include "tests/support/toml_test_support.h"

namespace zarn::manifest::toml {
namespace {

using testing::expect_documents;

TEST(TomlStructure, RefusesKeysDefinedTwice) {
  // "Defining a key multiple times is invalid." The message names the table by its key path,
  // the root as the document root; inside an inline table no table is named.
  expect_documents({
      {"a = 1\na = 2", "duplicate key `a` in document root"},
      {"\"\" = 1\n'' = 2", "duplicate key `` in document root"},
      {"[t]\na = 1\na = 2", "duplicate key `a` in table `t`"},
      {"[t.u]\na = 1\na = 2", "duplicate key `a` in table `t.u`"},
      {"['a.b']\nc = 1\nc = 2", "duplicate key `c` in table `a.b`"},
      {"x.y = 1\nx.y = 2", "duplicate key `y` in table `x`"},
      {"[[p]]\na = 1\na = 2", "duplicate key `a` in table `p`"},
      {"[[p]]\n[p.q]\na = 1\na = 2", "duplicate key `a` in table `p.q`"},
      {"t = { a = 1, a = 2 }", "duplicate key `a`"},
      {"t = { a.b = 1, a.b = 2 }", "duplicate key `b`"},
      {"t = [ { a = 1, a = 2 } ]", "duplicate key `a`"},
      {"[product]\ntype.name = 'Nail'\ntype = { edible = false }",
       "duplicate key `type` in table `product`"},
  });
}

TEST(TomlStructure, RefusesTablesDefinedTwice) {
  // "Like keys, you cannot define a table more than once. Doing so is invalid."
  expect_documents({
      {"[a]\n[a]", "duplicate key `a` in document root"},
      {"[a.b]\n[a.b]", "duplicate key `b` in table `a`"},
      {"[a.b]\n[a]\n[a]", "duplicate key `a` in document root"},
      {"a = 1\n[a]", "duplicate key `a` in document root"},
      {"[t]\nb = 1\n[t.b]", "duplicate key `b` in table `t`"},
      {"a = {}\n[a]", "duplicate key `a` in document root"},
  });
  // "Since tables cannot be defined more than once, redefining such tables using a [table]
  // header is not allowed. Likewise, using dotted keys to redefine tables already defined in
  // [table] form is not allowed."
  expect_documents({
      {"[fruit]\napple.color = 'red'\n[fruit.apple]", "duplicate key `apple` in table `fruit`"},
      {"[fruit]\napple.taste.sweet = true\n[fruit.apple.taste]",
       "duplicate key `taste` in table `fruit.apple`"},
      {"a.b = 1\n[a]", "duplicate key `a` in document root"},
      {"[a.b.c]\nz = 9\n[a]\nb.c.t = 1", "duplicate key `c` in table `a.b`"},
      {"[a.b]\n[a]\nb.x = 1", "duplicate key `b` in table `a`"},
  });
  // An array of tables and a table are different things: neither header opens the other.
  // "Attempting to append to a statically defined array, even if that array is empty, must
  // produce an error at parse time."
  expect_documents({
      {"[a]\n[[a]]", "duplicate key `a` in document root"},
      {"[[a]]\n[a]", "duplicate key `a` in document root"},
      {"[[albums.songs]]\n[[albums]]", "duplicate key `albums` in document root"},
      {"[[t.a]]\n[t]\na = 2", "duplicate key `a` in table `t`"},
      {"a = true\n[[a]]", "duplicate key `a` in document root"},
      {"a = []\n[[a]]", "duplicate key `a` in document root"},
  });
}

TEST(TomlStructure, RefusesExtendingValues) {
  // A dotted key or a header cannot pass through a value: "Inline tables are fully self-contained
  // and define all keys and sub-tables within them. Keys and sub-tables cannot be added outside
  // the braces."
  expect_documents({
      {"a = 1\na.b = 2", "dotted key `a.b` attempted to extend non-table type (integer)"},
      {"a = 'x'\na.b.c = 2", "dotted key `a.b.c` attempted to extend non-table type (string)"},
      {"a = 1.5\na.b = 2", "dotted key `a.b` attempted to extend non-table type (float)"},
      {"a = true\na.b = 2", "dotted key `a.b` attempted to extend non-table type (boolean)"},
      {"a = 1979-05-27\na.b = 2", "dotted key `a.b` attempted to extend non-table type (datetime)"},
      {"a = [1]\na.b = 2", "dotted key `a.b` attempted to extend non-table type (array)"},
      {"[[t.a]]\n[t]\na.b = 1",
       "dotted key `a.b` attempted to extend non-table type (array of tables)"},
      {"[product]\ntype = { name = 'Nail' }\ntype.edible = false",
       "dotted key `type.edible` attempted to extend non-table type (inline table)"},
      {"a = {k1 = 1, k1.name = 'joe'}",
       "dotted key `k1.name` attempted to extend non-table type (integer)"},
      {"a = 1\n[a.b.c.d]", "dotted key `a.b.c.d` attempted to extend non-table type (integer)"},
      {"a = { b = 1 }\n[a.c]",
       "dotted key `a.c` attempted to extend non-table type (inline table)"},
      {"a = []\n[[a.b]]", "dotted key `a.b` attempted to extend non-table type (array)"},
  });
}

TEST(TomlStructure, RefusesNumbersOutOfRange) {
  // "If an integer cannot be represented losslessly, an error must be thrown."
  expect_documents({
      {"a = 9223372036854775808", "value is out of range"},
      {"a = [1, -9223372036854775809]", "value is out of range"},
      {"a = 1e999", "value is out of range"},
  });
}

// The parts one after the other, each repeated as often as given.
std::string text(std::initializer_list<std::pair<std::string_view, std::size_t>> parts) {
  std::string out;
  std::size_t size = 0;
  for (const auto& [unit, times] : parts)
    size += unit.size() * times;
  out.reserve(size);
  for (const auto& [unit, times] : parts) {
    for (std::size_t i = 0; i < times; ++i)
      out.append(unit);
  }
  return out;
}

TEST(TomlStructure, RefusesNestingDeeperThanTheLimit) {
  // 128 levels of tables and arrays below the root are read; one more is refused.
  const std::string deepest = text({{"[", 128}, {"]", 128}});
  EXPECT_EQ(text({{"{a: ", 1}, {deepest, 1}, {"}", 1}}),
            testing::outcome(text({{"a = ", 1}, {deepest, 1}})));
  struct Case {
    std::string name;
    std::string document;
  };
  const std::size_t mb = 1 << 20;
  const Case cases[] = {
      {"129 arrays", text({{"a = ", 1}, {"[", 129}, {"]", 129}})},
      {"1 MB of arrays", text({{"a = ", 1}, {"[", mb}})},
      {"1 MB of inline tables", text({{"a = ", 1}, {"{b=", mb / 3}})},
      {"1 MB of arrays and inline tables", text({{"a = ", 1}, {"[{b=", mb / 4}})},
      {"1 MB header", text({{"[", 1}, {"a.", mb / 2}, {"a]", 1}})},
      {"1 MB dotted key", text({{"a.", mb / 2}, {"a = 1", 1}})},
      {"1 MB of arrays of tables", text({{"[[", 1}, {"a.", mb / 2}, {"a]]", 1}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = parse(c.document);
    ASSERT_FALSE(document);
    EXPECT_EQ("recursion limit exceeded", document.error());
  }
}

}  // namespace
}  // namespace zarn::manifest::toml
