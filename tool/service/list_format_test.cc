/*
 * Checks DriverList::read and write_driver_list together by comparing the listing's lines. Driver
 * cases put the element under test first in a two-element drivers array, with an empty bindings
 * array. Binding cases give one driver "a" and put a second binding for it behind the element
 * under test. The last two tests cover a sink that fails partway and an empty driver array.
 */
#include "tool/service/list_format.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zarn::service {
namespace {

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

// Every line of the listing.
std::vector<std::string> lines_of(const DriverList& list) {
  std::vector<std::string> lines;
  // Collects every line; the empty Status it returns is success, so the listing goes on to the
  // end.
  Status status = write_driver_list(list, [&](std::string_view line) -> Status {
    lines.emplace_back(line);
    return {};
  });
  EXPECT_TRUE(status);
  return lines;
}

struct Case {
  std::string_view element;
  // An empty `line` means the element gives no line of its own: the listing then shows only the
  // second element's line.
  std::string_view line;  // empty: the element shows nowhere
};

// Worked example: {"name":"a","name":"b"} keeps the last name "b" and the empty version and class,
// so "{name} {version} ({class})" gives "b" + " " + "" + " (" + "" + ")" = "b  ()". A non-string
// name such as 1 gives the fallback "?".
TEST(DriverList, ReadsTheLastValueOfEachDriverField) {
  const Case cases[] = {
      {R"({"name":"a","version":"1","class":"c","enabled":false})", "a 1 (c) [disabled]"},
      {R"({"name":"a","name":"b"})", "b  ()"},
      {R"({"name":"a","name":1,"enabled":false,"enabled":true})", "?  ()"},
      {R"({"enabled":true,"enabled":false})", "?  () [disabled]"},
      {R"({"n\u0061me":"\u00e9\"","version":"v\/1"})", "\u00e9\" v/1 ()"},
      {R"({"x":{"name":"inner"},"y":[{"name":"inner"}],"class":null})", "?  ()"},
      {R"(["name","a"])", "?  ()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    auto list = DriverList::read(array_of(c.element, R"({"name":"\u0078"})"), "[]");
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ((std::vector<std::string>{std::string(c.line), "x  ()"}), lines_of(list.value()));
  }
}

TEST(DriverList, ReadsTheLastValueOfEachBindingField) {
  const Case cases[] = {
      {R"({"driver":"a","device":{"devnode":"/d"},"state":"s","restarts":2,"unit":"u"})",
       "    /d: s (restarts 2, unit u)"},
      {R"({"driver":"a"})", "    (virtual): ? (restarts null, unit ?)"},
      {R"({"driver":"a","driver":5})", ""},
      {R"({"driver":5,"driver":"a"})", "    (virtual): ? (restarts null, unit ?)"},
      {R"({"driver":"\u0061","state":"\u0073"})", "    (virtual): s (restarts null, unit ?)"},
      {R"({"state":"s"})", ""},
      {"7", ""},
      // device: the last `device`, and of it the last `devnode`
      {R"({"driver":"a","device":{"devnode":"/d"},"device":5})",
       "    (virtual): ? (restarts null, unit ?)"},
      {R"({"driver":"a","device":{"devnode":"/d","devnode":null}})",
       "    (virtual): ? (restarts null, unit ?)"},
      {R"({"driver":"a","device":{"devnode":"/d\u0031","x":{"devnode":"no"}}})",
       "    /d1: ? (restarts null, unit ?)"},
      // restarts: written back as compact JSON text
      {R"({"driver":"a","restarts":-3})", "    (virtual): ? (restarts -3, unit ?)"},
      {R"({"driver":"a","restarts":18446744073709551615})",
       "    (virtual): ? (restarts 18446744073709551615, unit ?)"},
      {R"({"driver":"a","restarts":1.50})", "    (virtual): ? (restarts 1.5, unit ?)"},
      {R"({"driver":"a","restarts":-0})", "    (virtual): ? (restarts -0.0, unit ?)"},
      {R"({"driver":"a","restarts":1E2})", "    (virtual): ? (restarts 100.0, unit ?)"},
      {R"({"driver":"a","restarts":"x\ny\u0001"})",
       R"(    (virtual): ? (restarts "x\ny\u0001", unit ?))"},
      {R"({"driver":"a","restarts":{ "b" : [1e2, true], "a":null, "b":{} }})",
       R"(    (virtual): ? (restarts {"a":null,"b":{}}, unit ?))"},
      {R"({"driver":"a","restarts":1,"restarts":false})",
       "    (virtual): ? (restarts false, unit ?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    // Only driver "a" exists, so a binding is listed only if its last `driver` value is the string
    // "a". In {"driver":"a","driver":5} the last value is 5, so the binding belongs to no driver
    // and gives no line.
    auto list = DriverList::read(R"([{"name":"a"}])",
                                 array_of(c.element, R"({"driver":"\u0061","unit":"x"})"));
    ASSERT_TRUE(list) << list.error();
    std::vector<std::string> expected = {"a  ()"};
    // Bindings come in reply order under their driver, so the element's line, if any, comes before
    // the second binding's.
    if (!c.line.empty()) expected.emplace_back(c.line);
    expected.emplace_back("    (virtual): ? (restarts null, unit x)");
    EXPECT_EQ(expected, lines_of(list.value()));
  }
}

// Only the first text that fails is reported. In the last case the drivers text is a valid array:
// a `name` that is an object just gives "?". So the message comes from the bindings text.
TEST(DriverList, FailsWithTheMessageOfTheFirstTextThatIsNoArray) {
  struct Texts {
    std::string_view drivers, bindings, error;
  };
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

TEST(WriteDriverList, StopsAtTheFirstLineThatCannotBeWritten) {
  // Two drivers with one binding each give four lines: "a  ()", a's binding, "b  ()", b's binding.
  const auto list =
      DriverList::read(R"([{"name":"a"},{"name":"b"}])", R"([{"driver":"a"},{"driver":"b"}])");
  ASSERT_TRUE(list) << list.error();
  struct Case {
    std::size_t failing_line;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {0, {}},
      {1, {"a  ()"}},
      {3, {"a  ()", "    (virtual): ? (restarts null, unit ?)", "b  ()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_line);
    std::vector<std::string> written;
    Status status = write_driver_list(list.value(), [&](std::string_view line) -> Status {
      // The sink fails on call number `failing_line` (counting from zero), after exactly that many
      // lines were written. For 3, that is b's binding line.
      if (written.size() == c.failing_line)
        return fail("standard output: Broken pipe (os error 32)");
      written.emplace_back(line);
      return {};
    });
    ASSERT_FALSE(status);
    EXPECT_EQ("standard output: Broken pipe (os error 32)", status.error());
    // No line after the failing one reaches the sink, and the sink's own error is returned
    // unchanged.
    EXPECT_EQ(c.written, written);
  }
}

TEST(WriteDriverList, EmptyDriverArrayIgnoresTheBindings) {
  // The binding's driver is "?", the same text as the fallback name, yet with no driver at all it
  // is never shown.
  const auto list = DriverList::read("[]", R"([{"driver":"?"}])");
  ASSERT_TRUE(list) << list.error();
  std::vector<std::string> written;
  Status status = write_driver_list(list.value(), [&](std::string_view line) -> Status {
    written.emplace_back(line);
    return {};
  });
  ASSERT_TRUE(status);
  EXPECT_EQ(std::vector<std::string>{"no drivers installed"}, written);
}

}  // namespace
}  // namespace zarn::service
