/*
 * Table-driven tests for the text helpers, where each case pairs an input with the exact output
 * expected from quoted, lossy_utf8 or the White_Space functions. The lossy decoding test also
 * checks is_valid_utf8 against the same cases.
 */
#include "manifest/text.h"

#include <gtest/gtest.h>

namespace zarn::manifest {
namespace {

// Raw string literals keep the backslashes of the expected escapes literal, so each expected form
// reads exactly as quoted must produce it.
TEST(Quoted, EscapesWhatMessagesMustNotShowRaw) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"abc", R"("abc")"},
      {"", R"("")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"it's", R"("it's")"},
      {"\t\r\n", R"("\t\r\n")"},
      {std::string_view("\0", 1), R"("\0")"},
      {"\x1f\x7f", R"("\u{1f}\u{7f}")"},
      {"My Driver", R"("My Driver")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},              // printable non-ASCII stays
      {"e\xcc\x81", R"("e\u{301}")"},                  // combining acute accent
      {"a\xc2\xa0" "b", R"("a\u{a0}b")"},              // no-break space is a separator
      {"\xe2\x80\x8b", R"("\u{200b}")"},               // zero width space: format character
      {"\xe2\x80\xa8", R"("\u{2028}")"},               // line separator
      {"\xee\x80\x80", R"("\u{e000}")"},               // private use
      {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", "\"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\""},  // emoji + tone
  };
  for (const Case& c : cases) {
    // Puts the input into any failure message, so the failing case among many can be identified.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.shown, quoted(c.text));
  }
}

TEST(LossyUtf8, ReplacesEachInvalidSequenceOnce) {
  struct Case {
    std::string_view bytes;
    std::string_view text;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a\xff" "b", "a\xef\xbf\xbd" "b"},
      {"\xe2\x82", "\xef\xbf\xbd"},                      // truncated sequence: one replacement
      {"\xe2\x82" "a", "\xef\xbf\xbd" "a"},
      {"\xc0\x80", "\xef\xbf\xbd\xef\xbf\xbd"},          // overlong: each byte
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, lossy_utf8(c.bytes));
    // Validity is derived from whether the expected text equals the input, since valid UTF-8 must
    // pass through unchanged: only the "plain" case and the last four-byte case count as valid.
    EXPECT_EQ(c.bytes == c.text, is_valid_utf8(c.bytes));
  }
}

TEST(WhiteSpace, TrimsTheUnicodeWhiteSpaceProperty) {
  EXPECT_EQ("arm64", trim_white_space("  arm64\n"));
  // Only the ends are trimmed, so the inner ASCII space stays while multi-byte white space on both
  // sides goes.
  EXPECT_EQ("a b", trim_white_space("\xe3\x80\x80" "a b\xc2\xa0\xc2\x85"));
  // Vertical tab and form feed are White_Space too, so this all-blank input trims to empty.
  EXPECT_EQ("", trim_white_space(" \t\r\n\v\f"));
  EXPECT_FALSE(has_non_white_space("\xe2\x80\x80\xe2\x80\x8a\xe2\x80\xaf\xe2\x81\x9f"));
  EXPECT_TRUE(has_non_white_space("\x1f"));  // information separators are not white space
  EXPECT_TRUE(has_non_white_space("\xe2\x80\x8b"));  // nor is the zero width space
}

}  // namespace
}  // namespace zarn::manifest
