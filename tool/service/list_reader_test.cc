/*
 * Checks DriverList::read alone, showing each entry's fields joined by "|" so that a case fits on
 * one line. Driver cases read the element under test before a second driver whose name is escaped.
 * Binding cases read an empty drivers array, which shows that bindings are kept whether or not a
 * driver exists. Failure cases compare the JSON reader's message for the first text that is not
 * one array.
 */
#include "tool/service/list_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zarn::service {
namespace {

// The fields joined by "|", so that a case is one line.
std::string joined(std::initializer_list<std::string_view> fields) {
  // Bars go only between fields, so empty fields still keep their places. A driver with only the
  // name "b" shows as "b|||".
  std::string text;
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) text += '|';
    first = false;
    text.append(field);
  }
  return text;
}

std::string show(const DriverEntry& d) {
  // A driver that is not disabled shows an empty last field, not a word.
  return joined({d.name, d.version, d.class_name, d.disabled ? "disabled" : ""});
}

std::string show(const BindingEntry& b) {
  return joined({b.driver, b.devnode, b.state, b.restarts, b.unit});
}

// A JSON array of the element under test and a second element behind it, whose texts must not
// overwrite the first's.
std::string array_of(std::string_view element, std::string_view second) {
  std::string text = "[";
  text.append(element);
  text += ',';
  text.append(second);
  text += ']';
  return text;
}

struct Case {
  std::string_view element;
  std::string_view entry;  // empty: the element gives no entry
};

TEST(DriverList, ReadsTheLastValueOfEachDriverField) {
  const Case cases[] = {
      {R"({"name":"a","version":"1","class":"c","enabled":false})", "a|1|c|disabled"},
      {R"({"name":"a","name":"b"})", "b|||"},
      {R"({"name":"a","name":1,"enabled":false,"enabled":true})", "?|||"},
      {R"({"enabled":true,"enabled":false})", "?|||disabled"},
      {R"({"n\u0061me":"\u00e9\"","version":"v\/1"})", "\u00e9\"|v/1||"},
      {R"({"x":{"name":"inner"},"y":[{"name":"inner"}],"class":null})", "?|||"},
      {R"(["name","a"])", "?|||"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    auto list = DriverList::read(array_of(c.element, R"({"name":"\u0078"})"), "[]");
    ASSERT_TRUE(list) << list.error();
    // A hard assert, so that indexing entries 0 and 1 below cannot run past the array.
    ASSERT_EQ(2u, list->drivers().size());
    EXPECT_EQ(c.entry, show(list->drivers()[0]));
    EXPECT_EQ("x|||", show(list->drivers()[1]));
  }
}

TEST(DriverList, ReadsTheLastValueOfEachBindingField) {
  const Case cases[] = {
      {R"({"driver":"a","device":{"devnode":"/d"},"state":"s","restarts":2,"unit":"u"})",
       "a|/d|s|2|u"},
      {R"({"driver":"a"})", "a|(virtual)|?|null|?"},
      {R"({"driver":"a","driver":5})", ""},
      {R"({"driver":5,"driver":"a"})", "a|(virtual)|?|null|?"},
      {R"({"state":"s"})", ""},
      {"7", ""},
      // device: the last `device`, and of it the last `devnode`
      {R"({"driver":"a","device":{"devnode":"/d"},"device":5})", "a|(virtual)|?|null|?"},
      {R"({"driver":"a","device":{"devnode":"/d","devnode":null}})", "a|(virtual)|?|null|?"},
      {R"({"driver":"a","device":{"devnode":"/d\u0031","x":{"devnode":"no"}}})", "a|/d1|?|null|?"},
      // restarts: written back as compact JSON text
      {R"({"driver":"a","restarts":-3})", "a|(virtual)|?|-3|?"},
      {R"({"driver":"a","restarts":18446744073709551615})", "a|(virtual)|?|18446744073709551615|?"},
      {R"({"driver":"a","restarts":1.50})", "a|(virtual)|?|1.5|?"},
      {R"({"driver":"a","restarts":-0})", "a|(virtual)|?|-0.0|?"},
      {R"({"driver":"a","restarts":1E2})", "a|(virtual)|?|100.0|?"},
      {R"({"driver":"a","restarts":"x\ny\u0001"})", R"(a|(virtual)|?|"x\ny\u0001"|?)"},
      {R"({"driver":"a","restarts":{ "b" : [1e2, true], "a":null, "b":{} }})",
       R"(a|(virtual)|?|{"a":null,"b":{}}|?)"},
      {R"({"driver":"a","restarts":1,"restarts":false})", "a|(virtual)|?|false|?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    // The drivers array is empty, yet every binding whose last `driver` is a string is still in
    // bindings().
    auto list = DriverList::read("[]", array_of(c.element, R"({"driver":"\u0078"})"));
    ASSERT_TRUE(list) << list.error();
    std::vector<std::string> shown;
    for (const BindingEntry& b : list->bindings())
      shown.push_back(show(b));
    std::vector<std::string> expected;
    if (!c.entry.empty()) expected.emplace_back(c.entry);
    // The escaped driver name of the second element decodes to "x", and all its other fields keep
    // their fallbacks.
    expected.emplace_back("x|(virtual)|?|null|?");
    EXPECT_EQ(expected, shown);
  }
}

TEST(DriverList, FailsWithTheMessageOfTheFirstTextThatIsNoArray) {
  struct Texts {
    std::string_view drivers, bindings, error;
  };
  // Each case pairs the drivers and bindings texts with the message expected for the first text
  // that is not one JSON array.
  const Texts cases[] = {
      {"[1,]", "{}", "trailing comma at line 1 column 4"},
      {"[]", "{}", "invalid type: map, expected a sequence at line 1 column 0"},
      {R"([{"name":"a"}])", R"([{"restarts":[1,}])", "expected value at line 1 column 17"},
      {R"([{"name":{"devnode":"a"}}])", R"([{"device":{"devnode":"a" "x"}}])",
       "expected `,` or `}` at line 1 column 27"},
  };
  for (const Texts& c : cases) {
    SCOPED_TRACE(c.drivers);
    auto list = DriverList::read(std::string(c.drivers), std::string(c.bindings));
    ASSERT_FALSE(list);
    EXPECT_EQ(c.error, list.error());
  }
}

}  // namespace
}  // namespace zarn::service
