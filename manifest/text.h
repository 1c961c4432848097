// Text helpers shared by the library and the tool: UTF-8 checks and lossy decoding,
// the quoted form used in messages, and the Unicode White_Space property.
#pragma once

#include <string>
#include <string_view>

namespace zarn::manifest {

/// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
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

}  // namespace zarn::manifest
