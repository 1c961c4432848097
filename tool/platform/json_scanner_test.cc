/*
 * Checks JsonScanner from the outside. A helper turns every event of a text into one line of
 * tokens, so whole event sequences, including error messages with line and column, compare as
 * strings. Two more tests cover the depth limit and the positions of tokens.
 */
#include "tool/platform/json_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zarn::platform {
namespace {

// The events of a whole text as one line: "[", "]", "{", "}", "key:K", "s:TEXT" (with "*" when
// decoded from escapes), "n:KIND", literals, then "end" or "error:MESSAGE".
std::string events(JsonScanner& scanner, std::string_view text) {
  // reset clears the state of the previous text, so one scanner serves every case.
  scanner.reset(text);
  std::string shown;
  for (;;) {
    const JsonEvent e = scanner.next();
    if (!shown.empty()) shown += ' ';
    switch (e) {
      case JsonEvent::StartArray:
        shown += '[';
        break;
      case JsonEvent::EndArray:
        shown += ']';
        break;
      case JsonEvent::StartObject:
        shown += '{';
        break;
      case JsonEvent::EndObject:
        shown += '}';
        break;
      case JsonEvent::Key:
        shown += "key:" + std::string(scanner.text());
        break;
      case JsonEvent::String:
        shown += "s:" + std::string(scanner.text()) + (scanner.text_decoded() ? "*" : "");
        break;
      case JsonEvent::Number: {
        const JsonNumber& n = scanner.number();
        // std::to_string prints a double with six decimals, hence expectations such as
        // "f:2.500000".
        shown += n.kind == JsonNumber::Kind::Unsigned ? "u:" + std::to_string(n.u)
                 : n.kind == JsonNumber::Kind::Signed ? "i:" + std::to_string(n.i)
                                                      : "f:" + std::to_string(n.f);
        break;
      }
      case JsonEvent::True:
        shown += "true";
        break;
      case JsonEvent::False:
        shown += "false";
        break;
      case JsonEvent::Null:
        shown += "null";
        break;
      case JsonEvent::End:
        return shown + "end";
      case JsonEvent::Error:
        // After Error every later next() returns Error again and never End, so the loop has to
        // stop here.
        return shown + "error:" + scanner.error();
    }
  }
}

TEST(JsonScanner, ReadsOneValueAsEvents) {
  struct Case {
    std::string_view text;
    std::string_view events;
  };
  const Case cases[] = {
      {R"( {"a" : [1, -2, 2.5e0, true, false, null], "b\u0021":{}} )",
       "{ key:a [ u:1 i:-2 f:2.500000 true false null ] key:b! { } } end"},
      {R"("plain" )", "s:plain end"},
      {R"(["a\nb", "\ud83d\ude00"])", "[ s:a\nb* s:\xf0\x9f\x98\x80* ] end"},
      {"[[]] x", "[ [ ] ] error:trailing characters at line 1 column 6"},
      {"{\"a\":1,}", "{ key:a u:1 error:trailing comma at line 1 column 8"},
      {"[\n1\n2]", "[ u:1 error:expected `,` or `]` at line 3 column 1"},
      {"", "error:EOF while parsing a value at line 1 column 0"},
  };
  JsonScanner scanner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.events, events(scanner, c.text));
  }
}

TEST(JsonScanner, LimitsNestingOnlyWhenAsked) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  JsonScanner unlimited;
  unlimited.reset(deep);
  // skip records depth 0 as the outer level and reads events until the outermost array closes,
  // without recursion.
  EXPECT_TRUE(unlimited.skip(unlimited.next()));
  EXPECT_EQ(JsonEvent::End, unlimited.next());
  // With limit 3 the fourth "[", at index 3, is refused; the message counts one byte past it,
  // giving column 4.
  JsonScanner limited(3);
  limited.reset(deep);
  EXPECT_FALSE(limited.skip(limited.next()));
  EXPECT_EQ("recursion limit exceeded at line 1 column 4", limited.error());
  EXPECT_EQ(JsonEvent::Error, limited.next());  // and stays there
}

TEST(JsonScanner, TellsWhereEachTokenLies) {
  JsonScanner scanner;
  scanner.reset(R"( [ {"k": -12 } ])");
  EXPECT_EQ(JsonEvent::StartArray, scanner.next());
  EXPECT_EQ(JsonEvent::StartObject, scanner.next());
  EXPECT_EQ(3u, scanner.token_start());
  EXPECT_EQ(JsonEvent::Key, scanner.next());
  EXPECT_EQ(JsonEvent::Number, scanner.next());
  // The number "-12" starts at its minus sign, index 9, and position() is just past the "2", index
  // 12.
  EXPECT_EQ(9u, scanner.token_start());
  EXPECT_EQ(12u, scanner.position());
  EXPECT_EQ(2u, scanner.depth());
}

}  // namespace
}  // namespace zarn::platform
