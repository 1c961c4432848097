// The TOML 1.0 reader: parses a document into a tree whose tables keep their entries in
// document order, and refuses every syntax or structure error with a bare message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zarn::manifest::toml {

enum class Kind : std::uint8_t {
  String,
  Integer,
  Float,
  Boolean,
  DateTime,
  Array,          ///< an inline array, `[ ... ]`
  ArrayOfTables,  ///< repeated `[[name]]` headers; every element is a Table
  Table,          ///< a `[name]` header, a table made by dotted keys, or an implicit table
  InlineTable,    ///< `{ ... }`
};

enum class DateTimeKind : std::uint8_t { OffsetDateTime, LocalDateTime, LocalDate, LocalTime };

struct Entry;

/// An owned UTF-8 text in 16 bytes: up to 15 bytes are kept inline, longer texts in one
/// allocation of their exact size. Keys and strings are mostly short, and a document has many.
class Text {
 public:
  Text() noexcept;
  explicit Text(std::string_view text);
  Text(const Text& other) : Text(other.view()) {}
  Text(Text&& other) noexcept;
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  ~Text();

  std::string_view view() const;
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return size() == 0; }

  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }

 private:
  static constexpr std::size_t kInline = 15;
  static constexpr unsigned char kOnHeap = 0xff;
  bool on_heap() const { return static_cast<unsigned char>(bytes_[kInline]) == kOnHeap; }
  char* heap_data() const;
  std::size_t heap_size() const;
  void release() noexcept;

  // Inline: the bytes, then in the last byte 15 - size. On the heap: the pointer, the size in
  // seven bytes, then kOnHeap.
  char bytes_[16];
};

/// One TOML value: 40 bytes, as a document holds hundreds of thousands of them. Its kind is
/// fixed when it is made; only the members that belong to that kind exist:
///   String: text (its content after unescaping); DateTime: datetime_kind and text (its TOML
///   text); Integer: integer; Float: floating; Boolean: boolean; Array and ArrayOfTables:
///   elements; Table and InlineTable: entries, in document order.
struct Value {
 private:
  Kind kind_;  // first, so that it shares its 8 bytes with the two members below

 public:
  Value() noexcept : Value(Kind::Table) {}
  explicit Value(Kind kind) noexcept;
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  Kind kind() const { return kind_; }

  DateTimeKind datetime_kind = DateTimeKind::OffsetDateTime;
  bool boolean = false;
  union {
    std::int64_t integer = 0;
    double floating;
  };
  union {
    Text text;                    ///< String and DateTime
    std::vector<Value> elements;  ///< Array and ArrayOfTables
    std::vector<Entry> entries;   ///< Table and InlineTable
  };

 private:
  void destroy() noexcept;
};

/// A key after unquoting and unescaping, with its value.
struct Entry {
  Text key;
  Value value;
};

/// Parses a whole document (valid UTF-8 is checked here). The root is a Value of kind Table.
/// A failure is the bare message: syntax errors as up to three lines ("invalid {construct}",
/// "expected {alternatives}", the cause); structure errors as their own one-line messages.
/// A byte-order mark is not skipped: that is the caller's choice.
Result<Value> parse(std::string_view text);

/// Reads a whole text as one TOML date-time (offset or local date-time, local date, local time).
/// The Value has kind DateTime, its datetime_kind, and the text unchanged as its text. A failure
/// is one line: "invalid datetime" when the text does not have the shape of a date-time or holds
/// more after it, else "invalid {part}, expected {what}" naming the faulty part (month, day, hour,
/// minute, second, fractional seconds, time offset, date, time).
Result<Value> parse_datetime(std::string_view text);

}  // namespace zarn::manifest::toml
