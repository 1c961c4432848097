#include "tool/platform/json_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace zarn::platform {
namespace {

// The kind and text of one field as a short string, so that a case is one line.
std::string show(const JsonField& f) {
  switch (f.kind) {
    case JsonKind::Absent:
      return "absent";
    case JsonKind::Null:
      return "null";
    case JsonKind::Boolean:
      return "boolean";
    case JsonKind::Number:
      return "number";
    case JsonKind::String:
      return "string:" + f.text;
    case JsonKind::Array:
      return "array";
    case JsonKind::Object:
      return "object";
  }
  return "?";
}

TEST(JsonFieldReader, TellsOneValueFromAnythingElse) {
  struct Case {
    std::string text;
    bool one_value;
  };
  const Case cases[] = {
      {R"({"a":1})", true},
      {" \t{\"a\":1}\r\n \t", true},
      {"[1,2]", true},
      {"\"text\"", true},
      {"17", true},
      {"null", true},
      {"", false},
      {" \t\r\n", false},
      {R"({"a":1} x)", false},
      {R"({"a":1}{"a":1})", false},
      {R"({"a":1)", false},
      {R"({"a":1,})", false},
      {"{\"a\":1}\v", false},        // vertical tab is no JSON white space
      {"\xc2\xa0{\"a\":1}", false},  // nor is U+00A0
      {R"({"a":"\x"})", false},
      {"{\"a\":\"\xff\"}", false},   // a string that is not UTF-8
      {"{\"a\":1} // note", false},  // no comments
      {"Compiling foo v0.1.0", false},
      {std::string(100000, '[') + std::string(100000, ']'), true},  // deep, without recursion
  };
  JsonFieldReader reader({{"a"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(c.one_value, reader.read(c.text));
  }
}

TEST(JsonFieldReader, FindsTheValuesAtThePaths) {
  struct Case {
    std::string_view text;
    std::string reason, name, target, executable;
  };
  const Case cases[] = {
      {R"({"reason":"r","target":{"name":"n"},"executable":"/x"})", "string:r", "string:n",
       "object", "string:/x"},
      {R"({"executable":null,"target":{"kind":["bin"],"name":"n","x":{"name":"no"}}})", "absent",
       "string:n", "object", "null"},
      {R"({"reason":1,"target":[{"name":"n"}],"executable":true})", "number", "absent", "array",
       "boolean"},
      {R"({"reason":"a\"b\\c\u00e9\ud83d\ude00","target":"n","executable":{}})",
       "string:a\"b\\c\u00e9\U0001F600", "absent", "string:n", "object"},
      // Members nested elsewhere do not count, at any depth.
      {R"({"x":{"reason":"r","target":{"name":"n"}},"y":[{"reason":"r"}]})", "absent", "absent",
       "absent", "absent"},
      // A repeated key counts with its last value; a later object replaces the whole earlier one.
      {R"({"reason":"a","reason":"b","target":{"name":"n"},"target":{"kind":[]}})", "string:b",
       "absent", "object", "absent"},
      {R"({"target":{"name":"n"},"target":{"name":"m"},"target":{"name":"k","name":null}})",
       "absent", "null", "object", "absent"},
      {R"({"target":3,"target":{"name":"m"}})", "absent", "string:m", "object", "absent"},
      // Top-level values that are not objects have no members.
      {R"(["reason","r"])", "absent", "absent", "absent", "absent"},
      {R"("reason")", "absent", "absent", "absent", "absent"},
  };
  JsonFieldReader reader({{"reason"}, {"target", "name"}, {"target"}, {"executable"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(reader.read(c.text));
    EXPECT_EQ(c.reason, show(reader.field(0)));
    EXPECT_EQ(c.name, show(reader.field(1)));
    EXPECT_EQ(c.target, show(reader.field(2)));
    EXPECT_EQ(c.executable, show(reader.field(3)));
  }
}

TEST(JsonFieldReader, ForgetsTheFieldsOfTheTextBefore) {
  JsonFieldReader reader({{"a"}});
  ASSERT_TRUE(reader.read(R"({"a":"x"})"));
  ASSERT_TRUE(reader.read(R"({"b":"x"})"));
  EXPECT_EQ("absent", show(reader.field(0)));
}

}  // namespace
}  // namespace zarn::platform
