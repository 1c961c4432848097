// The lexical level of the TOML reader: a cursor over the document with the scanners of blanks,
// comments and line ends, strings, numbers and date-times, and the shape of the syntax messages.
// The reader of keys and tables (toml.cc) is built on it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/text.h"
#include "manifest/toml_value.h"

namespace zarn::manifest::toml {

inline constexpr std::string_view kValueAlternatives =
    "string, number, boolean, datetime, array, inline table";

/// A syntax error: "invalid {construct}", then "expected {expected}" and the cause, each on a
/// line of its own and only when not empty.
Failure<> syntax(std::string_view construct, std::string_view expected,
                 std::string_view cause = {});

/// "control character U+XXXX is not allowed"
std::string control_cause(unsigned char c);

/// The readers' ASCII digit test, under the name the TOML scanners use.
inline constexpr bool (&is_digit)(char) = base::is_ascii_digit<char>;
inline bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
/// The value of a hexadecimal (or lower) digit.
inline int digit_value(char c) {
  if (c >= 'a') return c - 'a' + 10;
  if (c >= 'A') return c - 'A' + 10;
  return c - '0';
}

/// Storage for texts that differ from the document's bytes (escapes, CRLF line ends), in blocks
/// that grow from small to kBlock.
class TextArena {
 public:
  std::string_view store(std::string_view text);

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  std::size_t block_ = 512;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

/// A cursor over a document's bytes. Each scanner starts at the first byte of its construct and
/// leaves the cursor right after it; on a failure the message is the whole outcome of the parse.
/// Texts are handed out as views of the document or of storage that lives as long as the
/// scanner.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  /// Blanks: spaces and tabs.
  void skip_blanks() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t'))
      ++p_;
  }

  /// ws [ comment ] ( newline / end of text ); `construct` names the line for the message.
  Status line_end(std::string_view construct);

  /// comment = "#" *non-eol, stopping before the line end
  Status comment();

  /// Blanks, comments and line ends between the values of an array.
  Status array_space();

  /// basic-string = quotation-mark *basic-char quotation-mark
  Result<std::string_view> basic_string();

  /// literal-string = apostrophe *literal-char apostrophe
  Result<std::string_view> literal_string();

  /// Any of the four string forms, told by its opening quotes.
  Result<std::string_view> string();

  /// integer, float or date-time, told by its first bytes
  Status number_or_datetime(Value& v);

 protected:
  const char* p_;
  const char* end_;

 private:
  // Keeps a text that differs from the document's bytes.
  std::string_view keep(const std::string& text) { return texts_.store(text); }

  // strings
  Status escape(std::string& out);
  Result<std::string_view> ml_basic_string();
  Result<std::string_view> ml_literal_string();
  void skip_first_newline();
  bool line_ending_backslash();

  // numbers and date-times
  Status datetime(Value& v, std::string_view rest);

  TextArena texts_;
  std::string scratch_;  // a string being unescaped, a float being converted
};

}  // namespace zarn::manifest::toml
