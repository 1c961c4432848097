// The tool's one JSON grammar: a scanner that reads a text as a stream of events (an array or
// object opens or closes, a key, a scalar), without recursion and without building anything.
// The value readers of json.h and the field reader of json_fields.h are written on top of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::platform {

/// What the scanner met next.
enum class JsonEvent : std::uint8_t {
  StartArray,
  EndArray,
  StartObject,
  EndObject,
  Key,     ///< a member's key; text() holds it decoded
  String,  ///< text() holds the string decoded
  Number,  ///< number() holds it
  True,
  False,
  Null,
  End,    ///< the one value has been read and only white space follows
  Error,  ///< error() says what and where; every later call returns Error again
};

/// A number as read: an integer that fits 64 bits stays an integer; fractions, exponents and
/// larger integers are floating point.
struct JsonNumber {
  enum class Kind : std::uint8_t { Unsigned, Signed, Float } kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

/// Reads one JSON value (white space around it allowed) event by event. Errors read
/// "{problem} at line {L} column {C}", the position being where reading stopped (lines from 1;
/// the column counts the bytes read on that line, 0 before its first). Reuse one scanner for
/// many texts: it keeps its buffers.
class JsonScanner {
 public:
  /// Refuses more than `max_depth` arrays and objects open at once ("recursion limit
  /// exceeded"); 0 for no limit: open levels then cost a byte each and no stack.
  explicit JsonScanner(std::size_t max_depth = 0) : max_depth_(max_depth) {}

  /// Starts reading `text`, which must outlive the reading.
  void reset(std::string_view text);

  /// The next event. The first is that of the value; after the value, End or Error.
  JsonEvent next();

  /// Reads the rest of the value whose first event `first` was just returned; false on Error.
  bool skip(JsonEvent first);

  /// The text of the last Key or String, valid until the next call.
  std::string_view text() const { return text_; }
  /// True when escapes made text() differ from the bytes of the source (it then lives in the
  /// scanner and changes with the next call); otherwise text() points into the source.
  bool text_decoded() const { return decoded_; }
  /// The last Number.
  const JsonNumber& number() const { return number_; }
  /// Where the last event's token began, and the index just past it.
  std::size_t token_start() const { return token_start_; }
  std::size_t position() const { return i_; }
  /// The arrays and objects open now.
  std::size_t depth() const { return open_.size(); }

  /// After Error: the message.
  const std::string& error() const { return error_; }
  /// "{problem} at line {L} column {C}" for the byte at `index` of the text.
  std::string message_at(std::string_view problem, std::size_t index) const;

 private:
  enum class State : std::uint8_t { Value, Inside, AfterKey, Done, Failed };

  JsonEvent value();
  JsonEvent array_step();
  JsonEvent object_step();
  JsonEvent close(JsonEvent event);
  JsonEvent open(JsonEvent event, char kind);
  JsonEvent scalar(JsonEvent event);
  JsonEvent failed(std::string message);
  bool refuse(std::string message);

  bool read_literal(std::string_view rest);
  bool read_string();
  bool read_escape();
  bool read_hex4(std::uint32_t& value);
  bool read_unicode_escape();
  bool read_number();
  void skip_white_space();

  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
  bool at_end() const { return i_ >= s_.size(); }
  std::string error_here(std::string_view problem) const { return message_at(problem, i_); }
  std::string error_next(std::string_view problem) const;

  std::string_view s_;
  std::size_t i_ = 0;
  std::size_t token_start_ = 0;
  std::size_t max_depth_;
  State state_ = State::Value;
  bool first_ = false;  // the innermost open array or object has no element yet
  bool decoded_ = false;
  std::vector<char> open_;  // per open level: '[' or '{'
  std::string_view text_;
  std::string buffer_;  // a string with escapes, decoded
  JsonNumber number_;
  std::string error_;
};

}  // namespace zarn::platform
