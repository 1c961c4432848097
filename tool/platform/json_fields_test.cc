/*
 * Tests JsonFieldReader: which texts count as exactly one JSON value, which values land at which
 * member paths, refusal of a repeated path key, early stops by the caller's rule, and the reset
 * between reads. Each test reuses one reader for all its cases, so every case after the first also
 * exercises the reset that read() performs. show() turns a field into one short string, so that
 * each case fits on a line.
 */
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
  // Reached only for a value outside the enumerators, since every case above returns.
  return "?";
}

TEST(JsonFieldReader, TellsOneValueFromAnythingElse) {
  struct Case {
    std::string text;
    bool one_value;
  };
  // Only space, tab, CR and LF count as white space. The 100000-deep nestings pass because levels
  // that no path enters are only counted, and the last case is one bracket short and so is
  // refused.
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
      {"{\"a\":" + std::string(100000, '[') + "{}" + std::string(100000, ']') + "}", true},
      {"{\"a\":" + std::string(100000, '[') + std::string(99999, ']') + "}", false},
  };
  // The value at "a" does not matter here, only whether the read completes.
  JsonFieldReader reader({{"a"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(c.one_value, reader.read(c.text) == JsonRead::Complete);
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
      // Top-level values that are not objects have no members.
      {R"(["reason","r"])", "absent", "absent", "absent", "absent"},
      {R"("reason")", "absent", "absent", "absent", "absent"},
  };
  // "target" and "target.name" share a trie node, so one object can fill both fields; a "name"
  // nested deeper, or one inside an array, fills neither.
  JsonFieldReader reader({{"reason"}, {"target", "name"}, {"target"}, {"executable"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Every case is exactly one value, so the fields are final.
    ASSERT_EQ(JsonRead::Complete, reader.read(c.text));
    EXPECT_EQ(c.reason, show(reader.field(0)));
    EXPECT_EQ(c.name, show(reader.field(1)));
    EXPECT_EQ(c.target, show(reader.field(2)));
    EXPECT_EQ(c.executable, show(reader.field(3)));
  }
}

TEST(JsonFieldReader, RefusesAKeyOfAPathGivenTwice) {
  struct Case {
    std::string_view text;
    JsonRead result;
  };
  // Repeats are refused even when both values are equal, because which one should count is not
  // decided by comparing them.
  const Case cases[] = {
      {R"({"reason":"a","reason":"a"})", JsonRead::Refused},
      {R"({"target":{"name":"n"},"target":{"name":"n"}})", JsonRead::Refused},
      {R"({"target":{"name":"n","name":null}})", JsonRead::Refused},
      {R"({"target":3,"target":{}})", JsonRead::Refused},
      // Keys off the paths may repeat, and so may path keys in other objects.
      {R"({"x":1,"x":2,"target":{"kind":1,"kind":2}})", JsonRead::Complete},
      {R"({"x":{"reason":1,"reason":2},"target":{"x":{"name":1,"name":2}}})", JsonRead::Complete},
  };
  JsonFieldReader reader({{"reason"}, {"target", "name"}, {"target"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.result, reader.read(c.text));
  }
}

TEST(JsonFieldReader, StopsWhereTheCallersRuleSays) {
  JsonFieldReader reader({{"reason"}, {"target", "name"}});
  std::vector<std::string> told;
  // Returns true, which ends the read, for any field other than the string "a", and records every
  // call.
  const JsonFieldReader::StopRule stop_unless_a = [&](std::size_t index, const JsonField& f) {
    told.push_back(std::to_string(index) + " " + show(f));
    return !(f.kind == JsonKind::String && f.text == "a");
  };
  struct Case {
    std::string_view text;
    JsonRead result;
    std::vector<std::string> told;
  };
  // In the third case "name" comes first, so field 1 is reported and "reason" is never reached.
  // The fourth case never stops, so the trailing text is read and refused. The fifth is refused at
  // the syntax error after its reported field.
  const Case cases[] = {
      {R"({"reason":"a","target":{"name":"a"}})", JsonRead::Complete, {"0 string:a", "1 string:a"}},
      // Nothing after the rejected field is read, not even the syntax error.
      {R"({"reason":"b","target":{"name":"a"}} not json)", JsonRead::Stopped, {"0 string:b"}},
      {R"({"target":{"name":7},"reason":"a"})", JsonRead::Stopped, {"1 number"}},
      {R"({"reason":"a","target":{"name":"a"}} not json)",
       JsonRead::Refused,
       {"0 string:a", "1 string:a"}},
      {R"({"reason":"a" x)", JsonRead::Refused, {"0 string:a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    told.clear();
    EXPECT_EQ(c.result, reader.read(c.text, stop_unless_a));
    EXPECT_EQ(c.told, told);
  }
}

// The second text lacks "a", so a field left over from the first read would show up here.
TEST(JsonFieldReader, ForgetsTheFieldsOfTheTextBefore) {
  JsonFieldReader reader({{"a"}});
  ASSERT_EQ(JsonRead::Complete, reader.read(R"({"a":"x"})"));
  ASSERT_EQ(JsonRead::Complete, reader.read(R"({"b":"x"})"));
  EXPECT_EQ("absent", show(reader.field(0)));
}

}  // namespace
}  // namespace zarn::platform
