/*
 * Checks the tree against the tool: elements parsed into JsonValue and written by json_compact
 * must match what read_json_compact writes for the same text, failures must carry the same
 * messages, and member lookup must find only members of objects, keeping the last value of a
 * repeated key.
 */
#include "tests/support/json_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tool/platform/json.h"

namespace zarn::testing {
namespace {

// The elements of the array in `text` as the tool's compact writer writes them.
std::vector<std::string> tool_compact_elements(std::string_view text) {
  platform::JsonScanner scanner(platform::kJsonMaxDepth);
  std::vector<std::string> elements;
  // Each element is written straight from the scanner's events into its own string, without
  // building a tree.
  Status read = platform::read_json_array(scanner, text, [&](platform::JsonEvent first) {
    elements.emplace_back();
    return platform::read_json_compact(scanner, first, elements.back());
  });
  EXPECT_TRUE(read) << read.error();
  return elements;
}

TEST(JsonTree, WritesWhatTheToolsCompactWriterWrites) {
  // The cases cover number kinds, escapes and non-ASCII strings, repeated and nested keys, keys
  // whose bytes sort around letters, and an object of 20 members, more than the 16 that
  // make_object sorts by insertion.
  const std::string_view texts[] = {
      "[1, -5, 18446744073709551616, -0, 1.5e-7, 1e16, 123456789.5e-3, true, false, null]",
      R"(["\u0000\u001f\u007f\"\\\/\b\f\n\r\t", "\u00e9\ud83d\ude00"])",
      R"([{"b":1,"a":2,"a":[true,false,null]}, {}, [[], [{}]]])",
      R"([{"#":1,"\"":2,"\u00e9":3,"z":{"y":[{"b":0,"a":1,"b":2}],"x":null},"\\":5}])",
      R"([{"k9":9,"k1":1,"k5":5,"k3":3,"k1":"again","k7":7,"k0":0,"k8":8,"k2":2,"k6":6,"k4":4,
          "k19":9,"k11":1,"k15":5,"k13":3,"k11":"again","k17":7,"k10":0,"k18":8,"k12":2}])",
  };
  for (const std::string_view text : texts) {
    SCOPED_TRACE(std::string(text));
    auto parsed = parse_json_array(text);
    ASSERT_TRUE(parsed) << parsed.error();
    std::vector<std::string> from_tree;
    for (const JsonValue& element : parsed.value())
      from_tree.push_back(json_compact(element));
    EXPECT_EQ(tool_compact_elements(text), from_tree);
  }
}

TEST(JsonTree, FailsWithTheToolsMessages) {
  // Not an array, a trailing comma and a missing colon; the tool side only skips each element, so
  // its message comes from the scanner alone.
  for (const std::string_view text : {"{}", "[1,]", "[{\"a\" 1}]"}) {
    SCOPED_TRACE(std::string(text));
    platform::JsonScanner scanner(platform::kJsonMaxDepth);
    Status tool = platform::read_json_array(
        scanner, text, [&](platform::JsonEvent first) { return scanner.skip(first); });
    auto parsed = parse_json_array(text);
    ASSERT_FALSE(tool);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(tool.error(), parsed.error());
  }
}

TEST(JsonMember, FindsMembersOfObjectsOnly) {
  // Keys match bytewise, so "Name" is a separate member, here a number, which json_string_member
  // rejects.
  auto parsed = parse_json_array(R"([{"name":"foo","Name":1}, "name", [1]])");
  ASSERT_TRUE(parsed);
  const JsonValue& array = parsed.value();
  ASSERT_EQ(3u, array.size());
  ASSERT_NE(nullptr, json_string_member(array[0], "name"));
  EXPECT_EQ("foo", *json_string_member(array[0], "name"));
  EXPECT_EQ(nullptr, json_string_member(array[0], "Name"));  // not a string
  EXPECT_NE(nullptr, json_member(array[0], "Name"));
  EXPECT_EQ(nullptr, json_member(array[0], "missing"));
  EXPECT_EQ(nullptr, json_member(array[1], "name"));
  EXPECT_EQ(nullptr, json_member(array[2], "name"));
}

TEST(JsonMember, LargeObjectsKeepTheLastValueOfARepeatedKey) {
  // Eleven members are more than the 8 that json_member scans, so lookups take the binary search;
  // "k1" appears twice.
  auto parsed = parse_json_array(
      R"([{"k9":9,"k1":1,"k5":5,"k3":3,"k1":"again","k7":7,"k0":0,"k8":8,"k2":2,"k6":6,"k4":4}])");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(1u, parsed.value().size());
  const JsonValue& object = parsed.value()[0];
  for (const char* key : {"k0", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9"}) {
    SCOPED_TRACE(key);
    const JsonValue* member = json_member(object, key);
    ASSERT_NE(nullptr, member);
    EXPECT_EQ(std::string(key).substr(1), json_compact(*member));
  }
  ASSERT_NE(nullptr, json_string_member(object, "k1"));
  EXPECT_EQ("again", *json_string_member(object, "k1"));
  // "k" sorts before every key and "k10" between "k1" and "k2", so both searches land on a key
  // that differs.
  EXPECT_EQ(nullptr, json_member(object, "k"));
  EXPECT_EQ(nullptr, json_member(object, "k10"));
  EXPECT_EQ(R"({"k0":0,"k1":"again","k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9})",
            json_compact(object));
}

}  // namespace
}  // namespace zarn::testing
