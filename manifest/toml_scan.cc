/*
 * Builds the reader's syntax messages, keeps texts that cannot be views of the document, and skips
 * what lies between tokens: comments, line ends and array spacing. The skippers accept LF or CRLF
 * and refuse a lone carriage return.
 */
#include "manifest/toml_scan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace zarn::manifest::toml {

Failure<> syntax(std::string_view construct, std::string_view expected, std::string_view cause) {
  std::string message = "invalid ";
  message += construct;
  if (!expected.empty()) {
    message += "\nexpected ";
    message += expected;
  }
  if (!cause.empty()) {
    message += '\n';
    message += cause;
  }
  return fail(std::move(message));
}

std::string control_cause(unsigned char c) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "control character U+%04X is not allowed", c);
  return buffer;
}

std::string_view TextArena::store(std::string_view text) {
  if (text.size() > left_) {
    // A text that does not fit opens a new block. Block sizes double from 1024 up to kBlock, a
    // longer text gets a block of its own, and the rest of the old block stays unused. Blocks are
    // never freed, so earlier views stay valid.
    block_ = std::min(kBlock, block_ * 2);
    const std::size_t size = std::max(text.size(), block_);
    blocks_.emplace_back(new char[size]);
    next_ = blocks_.back().get();
    left_ = size;
  }
  // The guard keeps memcpy away from a null next_ when an empty text is stored before any block
  // exists.
  if (!text.empty()) std::memcpy(next_, text.data(), text.size());
  std::string_view stored(next_, text.size());
  next_ += text.size();
  left_ -= text.size();
  return stored;
}

Status Scanner::line_end(std::string_view construct) {
  skip_blanks();
  if (p_ < end_ && *p_ == '#') {
    if (auto done = comment(); !done) return done;
  }
  if (p_ == end_) return {};
  if (*p_ == '\n') {
    ++p_;
    return {};
  }
  if (*p_ == '\r') {
    if (p_ + 1 < end_ && p_[1] == '\n') {
      p_ += 2;
      return {};
    }
    return syntax("line ending", "newline", "carriage return without line feed");
  }
  // Anything else on the line, as in `a = 1 b = 2`, is refused under the caller's construct name.
  return syntax(construct, "newline, `#`");
}

Status Scanner::comment() {
  ++p_;
  while (p_ < end_) {
    const unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '\n') break;
    if (c == '\r' && p_ + 1 < end_ && p_[1] == '\n') break;
    if ((c < 0x20 && c != '\t') || c == 0x7f) return syntax("comment", "", control_cause(c));
    ++p_;
  }
  return {};
}

Status Scanner::array_space() {
  while (p_ < end_) {
    const char c = *p_;
    if (c == ' ' || c == '\t' || c == '\n') {
      ++p_;
    } else if (c == '\r') {
      if (p_ + 1 == end_ || p_[1] != '\n') {
        return syntax("line ending", "newline", "carriage return without line feed");
      }
      p_ += 2;
    } else if (c == '#') {
      if (auto done = comment(); !done) return done;
    } else {
      break;
    }
  }
  return {};
}

}  // namespace zarn::manifest::toml
