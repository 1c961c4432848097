#include "base/text.h"

#include <gtest/gtest.h>

namespace zarn::base {
namespace {

TEST(IsAsciiDigit, TakesOnlyTheTenDigits) {
  struct Case {
    int c;
    bool digit;
  };
  const Case cases[] = {
      {'0', true},  {'5', true},   {'9', true}, {'/', false},  {':', false},
      {'O', false}, {'\0', false}, {-1, false}, {0xB0, false}, {0x39 + 0x100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    EXPECT_EQ(c.digit, is_ascii_digit(c.c));
  }
  // A byte from 0x80 on, read as a signed char, is negative: no digit either.
  EXPECT_FALSE(is_ascii_digit(static_cast<char>(0xB9)));
  static_assert(is_ascii_digit('7'));  // usable where a constant is needed
}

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
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // printable non-ASCII stays
      {"e\xcc\x81", R"("e\u{301}")"},      // combining acute accent
      {"a\xc2\xa0"
       "b",
       R"("a\u{a0}b")"},                  // no-break space is a separator
      {"\xe2\x80\x8b", R"("\u{200b}")"},  // zero width space: format character
      {"\xe2\x80\xa8", R"("\u{2028}")"},  // line separator
      {"\xee\x80\x80", R"("\u{e000}")"},  // private use
      {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", "\"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\""},  // emoji + tone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.shown, quoted(c.text));
  }
}

TEST(Utf8, EncodesAndDecodesEachLengthAtItsBounds) {
  struct Case {
    char32_t code_point;
    std::string_view bytes;
  };
  const Case cases[] = {
      {0x00, std::string_view("\0", 1)},
      {0x7F, "\x7f"},
      {0x80, "\xc2\x80"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0xFFFD, "\xef\xbf\xbd"},
      {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.code_point));
    std::string out = "a";  // appended to, never replaced
    append_utf8(out, c.code_point);
    std::string expected = "a";
    expected.append(c.bytes);
    EXPECT_EQ(expected, out);
    const Utf8Char d = decode_utf8(out, 1);
    EXPECT_TRUE(d.valid);
    EXPECT_EQ(c.code_point, d.code_point);
    EXPECT_EQ(c.bytes.size(), d.length);
  }
}

TEST(Utf8, DecodesAnInvalidSequenceAsItsMaximalPrefix) {
  struct Case {
    std::string_view bytes;
    std::size_t length;
  };
  const Case cases[] = {
      {"\xff", 1},
      {"\x80", 1},
      {"\xc0\x80", 1},  // overlong lead byte
      {"\xe2\x82", 2},  // truncated at the end
      {"\xe2\x82"
       "a",
       2},
      {"\xed\xa0\x80", 1},      // surrogate: the second byte is out of range
      {"\xf4\x90\x80\x80", 1},  // past U+10FFFF
      {"\xf0\x9f\x98", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Utf8Char d = decode_utf8(c.bytes, 0);
    EXPECT_FALSE(d.valid);
    EXPECT_EQ(U'\uFFFD', d.code_point);
    EXPECT_EQ(c.length, d.length);
  }
}

TEST(LossyUtf8, ReplacesEachInvalidSequenceOnce) {
  struct Case {
    std::string_view bytes;
    std::string_view text;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},
      {"\xe2\x82", "\xef\xbf\xbd"},  // truncated sequence: one replacement
      {"\xe2\x82"
       "a",
       "\xef\xbf\xbd"
       "a"},
      {"\xc0\x80", "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong: each byte
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, lossy_utf8(c.bytes));
    EXPECT_EQ(c.bytes == c.text, is_valid_utf8(c.bytes));
  }
}

TEST(WhiteSpace, TrimsTheUnicodeWhiteSpaceProperty) {
  EXPECT_EQ("arm64", trim_white_space("  arm64\n"));
  EXPECT_EQ("a b", trim_white_space("\xe3\x80\x80"
                                    "a b\xc2\xa0\xc2\x85"));
  EXPECT_EQ("", trim_white_space(" \t\r\n\v\f"));
  EXPECT_FALSE(has_non_white_space("\xe2\x80\x80\xe2\x80\x8a\xe2\x80\xaf\xe2\x81\x9f"));
  EXPECT_TRUE(has_non_white_space("\x1f"));          // information separators are not white space
  EXPECT_TRUE(has_non_white_space("\xe2\x80\x8b"));  // nor is the zero width space
}

}  // namespace
}  // namespace zarn::base
