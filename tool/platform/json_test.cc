#include "tool/platform/json.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zarn::platform {
namespace {

struct Case {
  std::string_view text;
  std::string_view error;
};

void expect_errors(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(std::string(c->text));
    auto parsed = parse_json_array(c->text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(c->error, parsed.error());
  }
}

TEST(ParseJsonArray, NamesTheKindOfANonArrayDocument) {
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"  {\"a\":1}", "invalid type: map, expected a sequence at line 1 column 2"},
      {"5", "invalid type: integer `5`, expected a sequence at line 1 column 1"},
      {"-5", "invalid type: integer `-5`, expected a sequence at line 1 column 2"},
      {"1.5", "invalid type: floating point `1.5`, expected a sequence at line 1 column 3"},
      {"1e2", "invalid type: floating point `100.0`, expected a sequence at line 1 column 3"},
      {"\"a\\\"b\\n\"", R"(invalid type: string "a\"b\n", expected a sequence at line 1 column 8)"},
      {"null", "invalid type: null, expected a sequence at line 1 column 4"},
      {"true", "invalid type: boolean `true`, expected a sequence at line 1 column 4"},
      {"false", "invalid type: boolean `false`, expected a sequence at line 1 column 5"},
      {"x", "expected value at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nux", "expected ident at line 1 column 3"},
  };
  expect_errors(std::begin(cases), std::end(cases));
}

TEST(ParseJsonArray, ReportsSyntaxErrorsWhereReadingStopped) {
  const Case cases[] = {
      // after the array
      {"[] []", "trailing characters at line 1 column 4"},
      {"[]\n\n  x", "trailing characters at line 3 column 3"},
      // lists
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1}", "expected `,` or `]` at line 1 column 3"},
      {"[,1]", "expected value at line 1 column 2"},
      {"[\n1,\n x]", "expected value at line 3 column 2"},
      // objects
      {"[{]", "key must be a string at line 1 column 3"},
      {"[{1:2}]", "key must be a string at line 1 column 3"},
      {"[{\"a\"}]", "expected `:` at line 1 column 6"},
      {"[{\"a\":}]", "expected value at line 1 column 7"},
      {"[{\"a\":1,}]", "trailing comma at line 1 column 9"},
      {"[{\"a\":1 \"b\":2}]", "expected `,` or `}` at line 1 column 9"},
      {"[{\"a\":1", "EOF while parsing an object at line 1 column 7"},
      {"[{\"a\"", "EOF while parsing an object at line 1 column 5"},
      // strings
      {"[\"abc", "EOF while parsing a string at line 1 column 5"},
      {"[\"a\\x\"]", "invalid escape at line 1 column 5"},
      {"[\"a\\u12\"]", "invalid escape at line 1 column 8"},
      {"[\"\\ud800x\"]", "unexpected end of hex escape at line 1 column 9"},
      {"[\"\\udc00\"]", "lone leading surrogate in hex escape at line 1 column 8"},
      {"[\"a\tb\"]",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
      // numbers
      {"[01]", "invalid number at line 1 column 3"},
      {"[-]", "invalid number at line 1 column 3"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"[1.", "EOF while parsing a value at line 1 column 3"},
      {"[1e+]", "invalid number at line 1 column 5"},
      {"[1e400]", "number out of range at line 1 column 6"},
      {"[-1e400]", "number out of range at line 1 column 7"},
  };
  expect_errors(std::begin(cases), std::end(cases));
}

TEST(ParseJsonArray, RefusesNestingPastTheLimit) {
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse_json_array(ok));
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  auto parsed = parse_json_array(deep);
  ASSERT_FALSE(parsed);
  EXPECT_EQ("recursion limit exceeded at line 1 column 128", parsed.error());
  // A hundred thousand levels stop at the same place, without deep recursion.
  auto very_deep = parse_json_array(std::string(100000, '[') + std::string(100000, ']'));
  ASSERT_FALSE(very_deep);
  EXPECT_EQ("recursion limit exceeded at line 1 column 128", very_deep.error());
  auto objects = parse_json_array("[" + std::string(200, '{'));
  ASSERT_FALSE(objects);
  EXPECT_EQ("key must be a string at line 1 column 3", objects.error());
}

TEST(ParseJsonArray, ReadsValuesAndWritesThemCompactly) {
  struct Row {
    std::string_view text;
    std::string_view compact;  // the elements, each written compactly, joined by "|"
  };
  const Row rows[] = {
      {" [ ] ", ""},
      {"\t[1, -5, 0, 18446744073709551615]\r\n", "1|-5|0|18446744073709551615"},
      {"[18446744073709551616, -9223372036854775808, -9223372036854775809, -0]",
       "1.8446744073709552e19|-9223372036854775808|-9.223372036854776e18|-0.0"},
      {"[1.5e-7, 0.0001, 1e16, 1e15, 1.25, 100.0, 1E2, 0.1e1, 123456789.5e-3]",
       "1.5e-7|0.0001|1e16|1000000000000000.0|1.25|100.0|100.0|1.0|123456.7895"},
      {R"(["\u0000\u001f\u007f\"\\\/\b\f\n\r\t", "\u00e9\ud83d\ude00"])",
       "\"\\u0000\\u001f\x7f\\\"\\\\/\\b\\f\\n\\r\\t\"|\"\xc3\xa9\xf0\x9f\x98\x80\""},
      {R"([{"b":1,"a":2,"a":[true,false,null]}, {}])", R"({"a":[true,false,null],"b":1}|{})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text));
    auto parsed = parse_json_array(row.text);
    ASSERT_TRUE(parsed) << parsed.error();
    std::string joined;
    for (const JsonValue& element : parsed.value()) {
      if (!joined.empty() || &element != &parsed.value().front()) joined += '|';
      joined += json_compact(element);
    }
    EXPECT_EQ(row.compact, joined);
  }
}

TEST(JsonMember, FindsMembersOfObjectsOnly) {
  auto parsed = parse_json_array(R"([{"name":"foo","Name":1}, "name", [1]])");
  ASSERT_TRUE(parsed);
  const JsonValue& array = parsed.value();
  ASSERT_NE(nullptr, json_string_member(array[0], "name"));
  EXPECT_EQ("foo", *json_string_member(array[0], "name"));
  EXPECT_EQ(nullptr, json_string_member(array[0], "Name"));  // not a string
  EXPECT_NE(nullptr, json_member(array[0], "Name"));
  EXPECT_EQ(nullptr, json_member(array[0], "missing"));
  EXPECT_EQ(nullptr, json_member(array[1], "name"));
  EXPECT_EQ(nullptr, json_member(array[2], "name"));
}

TEST(JsonMember, LargeObjectsKeepTheLastValueOfARepeatedKey) {
  auto parsed = parse_json_array(
      R"([{"k9":9,"k1":1,"k5":5,"k3":3,"k1":"again","k7":7,"k0":0,"k8":8,"k2":2,"k6":6,"k4":4}])");
  ASSERT_TRUE(parsed);
  const JsonValue& object = parsed.value()[0];
  for (const char* key : {"k0", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9"}) {
    SCOPED_TRACE(key);
    const JsonValue* member = json_member(object, key);
    ASSERT_NE(nullptr, member);
    EXPECT_EQ(std::string(key).substr(1), json_compact(*member));
  }
  ASSERT_NE(nullptr, json_string_member(object, "k1"));
  EXPECT_EQ("again", *json_string_member(object, "k1"));
  EXPECT_EQ(nullptr, json_member(object, "k"));
  EXPECT_EQ(nullptr, json_member(object, "k10"));
  EXPECT_EQ(R"({"k0":0,"k1":"again","k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9})",
            json_compact(object));
}

}  // namespace
}  // namespace zarn::platform
