// The TOML value types on their own: texts, the kinds' accessors, and a table's entries with
// its key index.
#include "manifest/toml_value.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace zarn::manifest::toml {
namespace {

TEST(TomlText, KeepsEveryLengthThroughCopiesAndMoves) {
  // Texts of up to 15 bytes are kept inline, longer ones on the heap: both sides of the border,
  // a NUL inside, and the empty text.
  const std::string long_text(1000, 'x');
  const std::string_view cases[] = {"",
                                    std::string_view("a\0b", 3),
                                    "fifteen bytes!!",
                                    "sixteen bytes!!!",
                                    "1979-05-27T07:32:00.999999-07:00",
                                    long_text};
  for (std::string_view c : cases) {
    SCOPED_TRACE(c.size());
    const Text text(c);
    EXPECT_EQ(c, text.view());
    Text copy(text);
    EXPECT_EQ(c, copy.view());
    Text moved(std::move(copy));
    EXPECT_EQ(c, moved.view());
    EXPECT_EQ("", copy.view());
    Text assigned(std::string_view("before, longer than fifteen bytes"));
    assigned = moved;
    EXPECT_EQ(c, assigned.view());
    assigned = Text(std::string_view("after"));
    EXPECT_EQ("after", assigned.view());
    assigned = std::move(moved);
    EXPECT_EQ(c, assigned.view());
  }
}

TEST(TomlValue, KeepsWhatEachKindIsMadeWith) {
  EXPECT_EQ(-7, Value::from_integer(-7).integer());
  EXPECT_EQ(0.5, Value::from_float(0.5).floating());
  EXPECT_TRUE(Value::from_boolean(true).boolean());
  EXPECT_FALSE(Value::from_boolean(false).boolean());
  EXPECT_EQ("a string", Value::from_string(Text(std::string_view("a string"))).text());
  const Value date =
      Value::from_datetime(DateTimeKind::LocalDate, Text(std::string_view("1979-05-27")));
  EXPECT_EQ(DateTimeKind::LocalDate, date.datetime_kind());
  EXPECT_EQ("1979-05-27", date.text());
  EXPECT_EQ(0, Value(Kind::Integer).integer());
  EXPECT_TRUE(Value(Kind::Array).elements().empty());
  EXPECT_EQ(TableOrigin::Defined, Value(Kind::Table).origin());
}

TEST(TomlValueDeathTest, RefusesTheMembersOfAnotherKind) {
  // Reading a value as another kind is a broken contract, never a silent reinterpretation.
  const Value integer = Value::from_integer(5);
  const Value text = Value::from_string(Text(std::string_view("5")));
  const Value table(Kind::Table);
  EXPECT_DEATH((void)integer.text(), "");
  EXPECT_DEATH((void)integer.floating(), "");
  EXPECT_DEATH((void)text.integer(), "");
  EXPECT_DEATH((void)text.datetime_kind(), "");
  EXPECT_DEATH((void)table.elements(), "");
  EXPECT_DEATH((void)Value(Kind::Array).entries(), "");
  EXPECT_DEATH((void)Value(Kind::InlineTable).boolean(), "");
}

std::string key_of(int i) {
  std::string key = "k";
  key += std::to_string(i);
  return key;
}

TEST(TomlValue, FindsKeysOfSmallAndLargeTablesThroughCopiesAndMoves) {
  // Tables of more than a dozen keys find them through an index, which must follow the table
  // wherever it is copied or moved, and go when the entries are taken out.
  for (const int size : {3, 12, 13, 200}) {
    SCOPED_TRACE(size);
    Value table(Kind::Table);
    for (int i = 0; i < size; ++i)
      table.add(key_of(i)).value = Value::from_integer(i);
    Value copy(table);
    Value moved(std::move(table));
    for (const Value* t : {&copy, &moved}) {
      ASSERT_EQ(static_cast<std::size_t>(size), t->entries().size());
      for (int i = 0; i < size; ++i) {
        const Entry* found = t->find(key_of(i));
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(i, found->value.integer());
      }
      EXPECT_EQ(nullptr, t->find(key_of(size)));
    }
    std::vector<Entry> taken = copy.take_entries();
    EXPECT_EQ(static_cast<std::size_t>(size), taken.size());
    EXPECT_TRUE(copy.entries().empty());
    EXPECT_EQ(nullptr, copy.find("k0"));
    copy.add(std::move(taken.back()));
    EXPECT_EQ(&copy.entries().front(), copy.find(key_of(size - 1)));
  }
}

}  // namespace
}  // namespace zarn::manifest::toml
