/*
 * Scans TOML's four string forms for the Scanner. string() picks the form from the opening quote
 * and whether it is tripled. Each scanner starts at the opening quote and leaves the cursor after
 * the closing one. Texts identical to the document's bytes come back as views of it. Texts changed
 * by escapes, line-ending backslashes or CRLF folding are built in scratch_ and copied into the
 * arena by keep(), since the next string reuses scratch_.
 */
#include <cstdint>

#include "base/text.h"
#include "manifest/toml_scan.h"

namespace zarn::manifest::toml {
namespace {

constexpr std::string_view kEscapes = "`\"`, `\\`, `b`, `f`, `n`, `r`, `t`, `u`, `U`";

// A character that ends a plain run in a basic string: the quote, a backslash, or a control
// character other than tab.
bool ends_basic_run(unsigned char c) {
  return c == '"' || c == '\\' || (c < 0x20 && c != '\t') || c == 0x7f;
}

bool ends_literal_run(unsigned char c) { return c == '\'' || (c < 0x20 && c != '\t') || c == 0x7f; }

}  // namespace

// The string forms: one of four, told by the opening quote and whether it is tripled.
Result<std::string_view> Scanner::string() {
  // Anything that does not open with `"` is treated as a literal string, so this must be called
  // only on a quote. `"" = 1` is an empty basic string because its third byte is a blank.
  const bool multi_line = end_ - p_ >= 3 && p_[1] == *p_ && p_[2] == *p_;
  if (*p_ == '"') return multi_line ? ml_basic_string() : basic_string();
  return multi_line ? ml_literal_string() : literal_string();
}

// basic-string = quotation-mark *basic-char quotation-mark
Result<std::string_view> Scanner::basic_string() {
  ++p_;
  const char* start = p_;
  while (p_ < end_ && !ends_basic_run(static_cast<unsigned char>(*p_)))
    ++p_;
  // The fast path: a string with no backslash or control character ends at a quote and needs no
  // copy.
  if (p_ < end_ && *p_ == '"') {  // no escapes: a view of the document
    ++p_;
    return std::string_view(start, p_ - 1 - start);
  }
  // Otherwise the plain bytes read so far are copied, and each turn of the loop below takes one
  // escape, stop or plain run.
  scratch_.assign(start, p_);
  while (true) {
    if (p_ == end_) return syntax("basic string", "`\"`", "the string is not closed");
    const unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') break;
    if (c == '\\') {
      if (auto done = escape(scratch_); !done) return fail(std::move(done.error()));
      continue;
    }
    if ((c < 0x20 && c != '\t') || c == 0x7f) {
      if (c == '\n' || c == '\r') {
        return syntax("basic string", "`\"`", "the string is not closed on its line");
      }
      return syntax("basic string", "", control_cause(c));
    }
    const char* run = p_;
    while (p_ < end_ && !ends_basic_run(static_cast<unsigned char>(*p_)))
      ++p_;
    scratch_.append(run, p_);
  }
  ++p_;
  return keep(scratch_);
}

// escaped = escape ( `"` / `\` / b / f / n / r / t / uXXXX / UXXXXXXXX ), appended to `out`
Status Scanner::escape(std::string& out) {
  ++p_;
  if (p_ == end_) return syntax("escape sequence", kEscapes);
  const char c = *p_++;
  switch (c) {
    case '"':
      out += '"';
      return {};
    case '\\':
      out += '\\';
      return {};
    case 'b':
      out += '\b';
      return {};
    case 'f':
      out += '\f';
      return {};
    case 'n':
      out += '\n';
      return {};
    case 'r':
      out += '\r';
      return {};
    case 't':
      out += '\t';
      return {};
    case 'u':
    case 'U': {
      const int count = c == 'u' ? 4 : 8;
      std::uint32_t code = 0;
      for (int i = 0; i < count; ++i) {
        if (p_ == end_ || !is_hex_digit(*p_)) {
          return syntax("unicode escape",
                        count == 4 ? "4 hexadecimal digits" : "8 hexadecimal digits");
        }
        code = code * 16 + digit_value(*p_++);
      }
      // Eight hexadecimal digits fit exactly in 32 bits, so code holds the full value. Values
      // above U+10FFFF, such as `\U00110000`, and the surrogates U+D800 to U+DFFF are refused.
      if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
        return syntax("unicode escape", "", "not a Unicode scalar value");
      }
      base::append_utf8(out, code);
      return {};
    }
    default:
      return syntax("escape sequence", kEscapes);
  }
}

// ml-basic-string = `"""` [ newline ] ml-basic-body `"""`
Result<std::string_view> Scanner::ml_basic_string() {
  p_ += 3;
  skip_first_newline();
  scratch_.clear();
  while (true) {
    if (p_ == end_)
      return syntax("multi-line basic string", "`\"\"\"`", "the string is not closed");
    const unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      // Up to two quotes may stand right before the closing three.
      std::size_t run = 0;
      while (p_ + run < end_ && p_[run] == '"')
        ++run;
      if (run >= 3) {
        // Up to two quotes before the closing three belong to the text, so a run of five gives two
        // quotes of content. With six, the sixth is left after the string for the caller to
        // refuse.
        const std::size_t inside = std::min<std::size_t>(run - 3, 2);
        scratch_.append(inside, '"');
        p_ += inside + 3;
        return keep(scratch_);
      }
      scratch_.append(run, '"');
      p_ += run;
    } else if (c == '\\') {
      // A backslash at a line end is tried first; escape() sees the backslash only when
      // line_ending_backslash read nothing.
      if (line_ending_backslash()) continue;
      if (auto done = escape(scratch_); !done) return fail(std::move(done.error()));
    } else if (c == '\n') {
      scratch_ += '\n';
      ++p_;
    } else if (c == '\r') {
      if (p_ + 1 == end_ || p_[1] != '\n') {
        return syntax("multi-line basic string", "", control_cause(c));
      }
      // CRLF is kept as LF, so the value does not depend on the file's line endings.
      scratch_ += '\n';
      p_ += 2;
    } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
      return syntax("multi-line basic string", "", control_cause(c));
    } else {
      const char* run = p_;
      // The plain run also stops at a line feed, because ends_basic_run treats every control byte
      // except tab as a stop.
      while (p_ < end_ && !ends_basic_run(static_cast<unsigned char>(*p_)))
        ++p_;
      scratch_.append(run, p_);
    }
  }
}

void Scanner::skip_first_newline() {
  if (p_ < end_ && *p_ == '\n') {
    ++p_;
  } else if (end_ - p_ >= 2 && p_[0] == '\r' && p_[1] == '\n') {
    p_ += 2;
  }
}

// mlb-escaped-nl = escape ws newline *( wschar / newline ): the backslash, the line end and
// all blanks and line ends after it vanish. False (and nothing read) for any other escape.
bool Scanner::line_ending_backslash() {
  // q walks ahead and p_ moves only on success. So a backslash followed by a blank and `x` leaves
  // the cursor on the backslash, and escape() refuses it.
  const char* q = p_ + 1;
  while (q < end_ && (*q == ' ' || *q == '\t'))
    ++q;
  if (q < end_ && *q == '\n') {
    ++q;
  } else if (end_ - q >= 2 && q[0] == '\r' && q[1] == '\n') {
    q += 2;
  } else {
    return false;
  }
  // A lone carriage return ends the skipping here and is then refused by the main loop as a
  // control character.
  while (q < end_) {
    if (*q == ' ' || *q == '\t' || *q == '\n') {
      ++q;
    } else if (end_ - q >= 2 && q[0] == '\r' && q[1] == '\n') {
      q += 2;
    } else {
      break;
    }
  }
  p_ = q;
  return true;
}

// literal-string = apostrophe *literal-char apostrophe
Result<std::string_view> Scanner::literal_string() {
  ++p_;
  const char* start = p_;
  while (p_ < end_ && !ends_literal_run(static_cast<unsigned char>(*p_)))
    ++p_;
  if (p_ == end_) return syntax("literal string", "`'`", "the string is not closed");
  const unsigned char c = static_cast<unsigned char>(*p_);
  if (c == '\n' || c == '\r') {
    return syntax("literal string", "`'`", "the string is not closed on its line");
  }
  if (c != '\'') return syntax("literal string", "", control_cause(c));
  ++p_;
  // Literal strings have no escapes, so the result is always a view of the document.
  return std::string_view(start, p_ - 1 - start);
}

// ml-literal-string = "'''" [ newline ] ml-literal-body "'''"; CRLF line ends become LF
Result<std::string_view> Scanner::ml_literal_string() {
  p_ += 3;
  skip_first_newline();
  const char* start = p_;
  bool crlf = false;
  while (true) {
    if (p_ == end_) {
      return syntax("multi-line literal string", "`'''`", "the string is not closed");
    }
    const unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '\'') {
      std::size_t run = 0;
      while (p_ + run < end_ && p_[run] == '\'')
        ++run;
      if (run >= 3) {
        // The closing delimiter is the last three quotes of the run. p_ stops before them, keeping
        // up to two quotes as content, and moves past them below.
        p_ += std::min<std::size_t>(run - 3, 2);
        break;
      }
      p_ += run;
    } else if (c == '\r') {
      if (p_ + 1 == end_ || p_[1] != '\n') {
        return syntax("multi-line literal string", "", control_cause(c));
      }
      crlf = true;
      p_ += 2;
    } else if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) {
      return syntax("multi-line literal string", "", control_cause(c));
    } else {
      ++p_;
    }
  }
  const std::string_view text(start, p_ - start);
  p_ += 3;
  if (!crlf) return text;
  scratch_.clear();
  // Dropping every `\r` removes only the CRs of CRLF pairs, since a lone CR was refused above.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') scratch_ += text[i];
  }
  return keep(scratch_);
}

}  // namespace zarn::manifest::toml
