// UTF-8 for the library and the tool: checking, decoding and encoding, lossy decoding, the quoted
// form used in messages, and the Unicode White_Space property; and the ASCII digit test of the
// TOML and JSON readers.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace zarn::base {

/// True for the bytes '0' to '9'. Each reader passes what it holds, a char or an int (-1 for "no
/// byte here" is no digit either), and gets the test for that type, inline: the readers call it
/// for every byte of a number.
constexpr bool is_ascii_digit(std::integral auto c) { return c >= '0' && c <= '9'; }

/// One step of a strict UTF-8 decoder.
struct Utf8Char {
  char32_t code_point;  ///< the character, or U+FFFD when the sequence is invalid
  std::size_t length;   ///< bytes taken: the sequence, or the maximal invalid prefix (at least 1)
  bool valid;
};

/// Decodes the character starting at byte `at` (< bytes.size()). Overlongs, surrogates and code
/// points past U+10FFFF are invalid; each maximal invalid sequence counts as one character.
Utf8Char decode_utf8(std::string_view bytes, std::size_t at);

/// Appends the UTF-8 encoding of a code point up to U+10FFFF.
void append_utf8(std::string& out, char32_t code_point);

/// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or code points past
/// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

/// The bytes decoded as UTF-8, each maximal invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

/// The text between double quotes, with `"` `\` \t \r \n \0 escaped and other control characters,
/// non-printable characters and combining marks written as \u{hex}. Expects valid UTF-8; invalid
/// bytes are shown as if decoded lossily.
std::string quoted(std::string_view text);

/// True for the code points with the Unicode White_Space property.
bool is_white_space(char32_t c);

/// The text without leading and trailing White_Space characters (valid UTF-8 expected).
std::string_view trim_white_space(std::string_view text);

/// True when the text holds a character that is not White_Space (valid UTF-8 expected).
bool has_non_white_space(std::string_view text);

}  // namespace zarn::base
