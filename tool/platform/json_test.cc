/*
 * Tests the JSON readers built on JsonScanner. read_json_array hands each element's first event to
 * a callback, read_json_compact writes that element in compact form, and write_json_float writes a
 * double. The cases pin the exact error messages for non-array documents, syntax errors and too
 * deep nesting, and the compact output of numbers, strings and objects.
 */
#include "tool/platform/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace zarn::platform {
namespace {

// The elements of the array in `text`, each as read_json_compact writes it, joined by "|"; or
// the reader's failure.
Result<std::string> compact_elements(std::string_view text) {
  // Every case reads with the shared depth limit kJsonMaxDepth, which the nesting test depends on.
  JsonScanner scanner(kJsonMaxDepth);
  std::string joined;
  bool first_element = true;
  Status read = read_json_array(scanner, text, [&](JsonEvent first) {
    // A "|" goes before every element but the first, so an empty array yields an empty string.
    if (!first_element) joined += '|';
    first_element = false;
    return read_json_compact(scanner, first, joined);
  });
  // On failure the reader's message is passed on unchanged, and that message is what the cases
  // compare.
  if (!read) return fail(std::move(read.error()));
  return joined;
}

struct Case {
  std::string_view text;
  std::string_view error;
};

void expect_errors(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(std::string(c->text));
    auto read = compact_elements(c->text);
    // ASSERT_FALSE stops the test at the first case that reads successfully, since there would be
    // no error to compare.
    ASSERT_FALSE(read);
    EXPECT_EQ(c->error, read.error());
  }
}

TEST(ReadJsonArray, NamesTheKindOfANonArrayDocument) {
  // For a document that is not an array, the message names what was found. The column is just past
  // a scalar ("1.5" gives 3) but at the opening brace of an object (column 2 for the "{" at index
  // 2). "nux" fails on the "x" at index 2 and "nul" fails at the end; both report column 3.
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

TEST(ReadJsonArray, ReportsSyntaxErrorsWhereReadingStopped) {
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

TEST(ReadJsonArray, RefusesNestingPastTheLimit) {
  // 127 levels pass. The output has 126 pairs because the outermost array only delimits the
  // elements.
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  auto read = compact_elements(ok);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(std::string(126, '[') + std::string(126, ']'), read.value());
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  auto refused = compact_elements(deep);
  ASSERT_FALSE(refused);
  // The 128th bracket, at index 127, is refused, and 128 bytes are counted before the reported
  // position.
  EXPECT_EQ("recursion limit exceeded at line 1 column 128", refused.error());
  // A hundred thousand levels stop at the same place, without deep recursion.
  auto very_deep = compact_elements(std::string(100000, '[') + std::string(100000, ']'));
  ASSERT_FALSE(very_deep);
  EXPECT_EQ("recursion limit exceeded at line 1 column 128", very_deep.error());
  // The second "{" is refused as a key before any depth limit is reached.
  auto objects = compact_elements("[" + std::string(200, '{'));
  ASSERT_FALSE(objects);
  EXPECT_EQ("key must be a string at line 1 column 3", objects.error());
  std::string nested_objects = "[";
  // 126 objects inside the outer array make 127 levels, which the limit still allows.
  for (int k = 0; k < 126; ++k)
    nested_objects += "{\"k\":";
  nested_objects += "1" + std::string(126, '}') + "]";
  auto objects_ok = compact_elements(nested_objects);
  ASSERT_TRUE(objects_ok) << objects_ok.error();
  EXPECT_EQ(nested_objects.substr(1, nested_objects.size() - 2), objects_ok.value());
}

TEST(ReadJsonCompact, WritesValuesCompactly) {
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
      {"[0.0, -0.0, 1e-5, 1.5e-5, 9.999e-6, 1.7976931348623157e308, 5e-324, 1e0, 12e15]",
       "0.0|-0.0|0.00001|0.000015|9.999e-6|1.7976931348623157e308|5e-324|1.0|1.2e16"},
      {R"(["\u0000\u001f\u007f\"\\\/\b\f\n\r\t", "\u00e9\ud83d\ude00"])",
       "\"\\u0000\\u001f\x7f\\\"\\\\/\\b\\f\\n\\r\\t\"|\"\xc3\xa9\xf0\x9f\x98\x80\""},
      {R"([{"b":1,"a":2,"a":[true,false,null]}, {}])", R"({"a":[true,false,null],"b":1}|{})"},
      // nested values, each object in key order and the arrays as they came
      {R"([[{"y":{"b":[],"a":{}},"x":[{"d":1,"c":2},3]}, []], {"a":[[{"c":0,"b":0}]]}])",
       R"([{"x":[{"c":2,"d":1},3],"y":{"a":{},"b":[]}},[]]|{"a":[[{"b":0,"c":0}]]})"},
      // keys are ordered by their decoded bytes, not by their escaped form; bytes from 0x80 on
      // come after ASCII
      {R"([{"#":1,"\"":2,"\u00e9":3,"z":4,"\\":5,"\u0001":6,"":7}])",
       R"({"":7,"\u0001":6,"\"":2,"#":1,"\\":5,"z":4,"é":3})"},
      // of a repeated key the last value counts, in small objects and in large ones
      {R"([{"k9":9,"k1":1,"k5":5,"k3":3,"k1":"again","k7":7,"k0":0,"k8":8,"k2":2,"k6":6,"k4":4}])",
       R"({"k0":0,"k1":"again","k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9})"},
      {R"([{"k":1,"a":{"k":1,"k":2},"k":{"x":0},"k":[3]}])", R"({"a":{"k":2},"k":[3]})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text));
    auto read = compact_elements(row.text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(row.compact, read.value());
  }
}

TEST(ReadJsonCompact, SortsLargeObjectsStably) {
  // Forty members in reverse order, each key twice: the second value of each counts.
  std::string text = "[{";
  std::string expected = "{";
  for (int k = 39; k >= 0; --k) {
    // Two-digit keys make byte order match numeric order, so the sorted output runs from m00 to
    // m39.
    const std::string key = "\"m" + std::to_string(k / 10) + std::to_string(k % 10) + "\"";
    // Each key appears twice, first with k and then with k+100.
    text += key + ":" + std::to_string(k) + "," + key + ":" + std::to_string(k + 100);
    text += k > 0 ? "," : "}]";
  }
  // Only the k+100 value of each key is expected, in ascending key order.
  for (int k = 0; k < 40; ++k) {
    if (k > 0) expected += ',';
    expected += "\"m" + std::to_string(k / 10) + std::to_string(k % 10) + "\":";
    expected += std::to_string(k + 100);
  }
  expected += '}';
  auto read = compact_elements(text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(expected, read.value());
}

TEST(ReadJsonCompact, RefusesAnEventThatStartsNoValue) {
  JsonScanner scanner(kJsonMaxDepth);
  scanner.reset(R"({"a":1})");
  // The scanner is left just after the key, so the calls below pass events that begin no value.
  ASSERT_EQ(JsonEvent::StartObject, scanner.next());
  ASSERT_EQ(JsonEvent::Key, scanner.next());
  std::string out;
  EXPECT_FALSE(read_json_compact(scanner, JsonEvent::Key, out));
  EXPECT_FALSE(read_json_compact(scanner, JsonEvent::EndObject, out));
  EXPECT_FALSE(read_json_compact(scanner, JsonEvent::EndArray, out));
  // The refused events write nothing to out.
  EXPECT_EQ("", out);
}

TEST(WriteJsonFloat, WritesNullForWhatJsonCannotHold) {
  std::string out;
  // Infinities and NaN have no JSON number form, so each is written as null.
  write_json_float(out, std::numeric_limits<double>::infinity());
  out += '|';
  write_json_float(out, -std::numeric_limits<double>::infinity());
  out += '|';
  write_json_float(out, std::nan(""));
  EXPECT_EQ("null|null|null", out);
}

}  // namespace
}  // namespace zarn::platform
