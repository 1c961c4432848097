/*
 * Handles UTF-8 through one strict step, decode_utf8, which every scanning function calls at each
 * position and then advances by the returned length. Validation, lossy decoding, quoting and
 * trimming all differ only in what they do with each step's result. The quoted form also sorts
 * characters by utf8proc's category and grapheme-boundary tables. Invalid sequences show as U+FFFD
 * in text, and count as non-white where white space is trimmed.
 */
#include "base/text.h"

#include <utf8proc.h>

#include <cstdint>

namespace zarn::base {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Characters the quoted form writes as \u{...}: controls, format characters, separators other
// than the blank, private-use, surrogate and unassigned code points, and combining marks
// (characters that extend the grapheme before them).
bool needs_unicode_escape(char32_t c) {
  const auto* props = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
  switch (props->category) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CN:
      return true;
    case UTF8PROC_CATEGORY_ZS:
      // Of the space separators, only the blank is shown as itself; U+00A0 and U+3000 are escaped.
      return c != U' ';
    default:
      break;
  }
  // Emoji modifiers extend a grapheme too but are ordinary visible symbols.
  const bool emoji_modifier = c >= 0x1F3FB && c <= 0x1F3FF;
  // Characters of the Extend boundary class attach to the grapheme before them, as U+0301 does to
  // "e".
  return props->boundclass == UTF8PROC_BOUNDCLASS_EXTEND && !emoji_modifier;
}

void append_hex_escape(std::string& out, char32_t c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kDigits[c & 0xF];
    c >>= 4;
  } while (c != 0);
  out += "\\u{";
  while (n > 0)
    out += digits[--n];
  out += '}';
}

}  // namespace

Utf8Char decode_utf8(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  // A byte below 0x80 is a whole character.
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need;
  // The lead byte narrows the second byte's range. E0 needs A0..BF and F0 needs 90..BF, which
  // rules out overlongs. ED needs 80..9F, and F4 needs 80..8F.
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  char32_t cp;
  // C0 and C1 could only start overlong forms, so they fall to the invalid branch with other stray
  // bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return {kReplacement, 1, false};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // A sequence cut off by the end takes the k bytes seen so far, so "\xe2\x82" at the end is one
    // invalid character of length 2.
    if (i + k >= s.size()) return {kReplacement, k, false};
    const unsigned char b = byte(i + k);
    const unsigned char lo = k == 1 ? low : 0x80;
    const unsigned char hi = k == 1 ? high : 0xBF;
    // The bytes accepted before the bad one form the invalid prefix; the bad byte is left to start
    // the next character.
    if (b < lo || b > hi) return {kReplacement, k, false};
    // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, need + 1, true};
}

void append_utf8(std::string& out, char32_t c) {
  // The range picks the byte count: below 0x80 one byte, below 0x800 two, below 0x10000 three,
  // otherwise four.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // ASCII runs are the common case; skip them eight bytes at a time.
    while (i + 8 <= bytes.size()) {
      std::uint64_t word;
      // A word with no high bit set holds eight ASCII bytes; the copy reads it without needing
      // alignment.
      __builtin_memcpy(&word, bytes.data() + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    // The fast loop may have consumed all of the input.
    if (i >= bytes.size()) break;
    const Utf8Char d = decode_utf8(bytes, i);
    if (!d.valid) return false;
    i += d.length;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Utf8Char d = decode_utf8(bytes, i);
    if (d.valid) {
      // A valid sequence is copied as its original bytes, not re-encoded.
      out.append(bytes.data() + i, d.length);
    } else {
      // There is one U+FFFD per invalid prefix, so "\xc0\x80" gives two: C0 is rejected alone,
      // then 80 is rejected on its own.
      append_utf8(out, kReplacement);
    }
    i += d.length;
  }
  return out;
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Char d = decode_utf8(text, i);
    const char32_t c = d.code_point;
    // An invalid sequence decodes to U+FFFD, which matches no case and reaches the last branch of
    // the default.
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        // Printable ASCII goes out as its byte; 0x7F and the controls below 0x20 fall through to
        // the escape test.
        if (d.valid && c < 0x80 && c >= 0x20 && c != 0x7F) {
          out += static_cast<char>(c);
        } else if (d.valid && needs_unicode_escape(c)) {
          append_hex_escape(out, c);
        } else if (d.valid) {
          out.append(text.data() + i, d.length);
        } else {
          append_utf8(out, kReplacement);
        }
    }
    i += d.length;
  }
  out += '"';
  return out;
}

// Lists the White_Space code points directly: tab to carriage return, the space, U+0085, U+00A0,
// U+1680, U+2000 to U+200A, the line and paragraph separators, U+202F, U+205F and U+3000.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Char d = decode_utf8(text, begin);
    // An invalid sequence counts as non-white, so trimming stops at it.
    if (!d.valid || !is_white_space(d.code_point)) break;
    begin += d.length;
  }
  // Walk forward to find where the trailing run of white space starts.
  std::size_t end = begin;
  std::size_t i = begin;
  while (i < text.size()) {
    const Utf8Char d = decode_utf8(text, i);
    i += d.length;
    // end moves past each non-white character, so after the loop it marks where the last one
    // finishes. For "a b" followed by U+00A0, it stops after "b".
    if (!d.valid || !is_white_space(d.code_point)) end = i;
  }
  return text.substr(begin, end - begin);
}

bool has_non_white_space(std::string_view text) { return !trim_white_space(text).empty(); }

}  // namespace zarn::base
