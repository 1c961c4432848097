// The values of a TOML document: a compact owned text, one value of any TOML kind, and a table's
// entries in document order together with what the reader records about the table (how it came
// to be, the index of its keys).
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

/// How a table came to be; it decides what a later header or dotted key may still add to it.
enum class TableOrigin : std::uint8_t {
  Defined,   ///< by a header, as an element of an array of tables, as the root, or inline
  Implicit,  ///< as the parent of a deeper [header]: a later [header] or dotted keys define it
  Dotted,    ///< by dotted keys: more dotted keys and deeper headers may add to it
};

struct Entry;
class KeyIndex;

/// An owned UTF-8 text in 16 bytes: up to 15 bytes are kept inline, longer texts in one
/// allocation of their exact size. Keys and strings are mostly short, and a document has many.
class Text {
 public:
  Text() noexcept : bytes_{} { bytes_[kInline] = static_cast<char>(kInline); }
  explicit Text(std::string_view text);
  Text(const Text& other) : Text(other.view()) {}
  Text(Text&& other) noexcept;
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  ~Text() { release(); }

  std::string_view view() const;
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return size() == 0; }

  friend bool operator==(const Text& a, std::string_view b) { return same(a.view(), b); }
  friend bool operator==(const Text& a, const Text& b) { return same(a.view(), b.view()); }

 private:
  static constexpr std::size_t kInline = 15;
  static constexpr unsigned char kOnHeap = 0xff;
  // Equality written out, so that it is inlined wherever a key is compared.
  static bool same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
  }
  bool on_heap() const { return static_cast<unsigned char>(bytes_[kInline]) == kOnHeap; }
  char* heap_data() const;
  std::size_t heap_size() const;
  void release() noexcept {
    if (on_heap()) delete[] heap_data();
  }
  void take(Text& other) noexcept;

  // Inline: the bytes, then in the last byte 15 - size. On the heap: the pointer, the size in
  // seven bytes, then kOnHeap.
  char bytes_[16];
};

/// One TOML value: 40 bytes, as a document holds hundreds of thousands of them. Its kind is
/// fixed when it is made, and only the accessors of that kind may be used: asking an integer
/// for its text (or any other kind's member) aborts the process, as a broken contract.
class Value {
 public:
  Value() noexcept : Value(Kind::Table) {}
  /// The empty value of `kind`: "", 0, 0.0, false, an empty array or table.
  explicit Value(Kind kind) noexcept;
  static Value from_string(Text text);
  static Value from_integer(std::int64_t integer);
  static Value from_float(double floating);
  static Value from_boolean(bool boolean);
  static Value from_datetime(DateTimeKind kind, Text text);  ///< `text` as written
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value() { destroy(); }

  Kind kind() const { return kind_; }

  std::int64_t integer() const;        ///< Integer
  double floating() const;             ///< Float
  bool boolean() const;                ///< Boolean
  DateTimeKind datetime_kind() const;  ///< DateTime
  /// String: the content after unescaping; DateTime: the text as written.
  const Text& text() const;
  const std::vector<Value>& elements() const;  ///< Array and ArrayOfTables
  std::vector<Value>& elements();              ///< Array and ArrayOfTables

  // Table and InlineTable:
  /// The entries in document order.
  const std::vector<Entry>& entries() const;
  /// The entries, for changing their values in place; which keys the table holds stays fixed.
  std::span<Entry> entries();
  /// Moves the entries out and leaves the table empty.
  std::vector<Entry> take_entries();
  /// The entry under `key`, or nullptr.
  const Entry* find(std::string_view key) const;
  Entry* find(std::string_view key);
  /// Appends an entry under `key`, which the table does not hold yet, with an empty table.
  Entry& add(std::string_view key);
  /// Appends `entry`, whose key the table does not hold yet.
  Entry& add(Entry&& entry);
  /// Makes room for `count` entries in all.
  void reserve(std::size_t count);
  /// How the table came to be; a new table counts as Defined.
  TableOrigin origin() const;
  void set_origin(TableOrigin origin);

 private:
  // Which member of the second union a kind uses.
  enum class Storage : std::uint8_t { None, Text, Elements, Entries };
  static constexpr Storage storage_of(Kind kind);
  // Tables of more entries than this find their keys through a KeyIndex.
  static constexpr std::size_t kIndexFrom = 12;

  void expect(bool right_kind) const {
    if (!right_kind) [[unlikely]]
      wrong_kind();
  }
  [[noreturn]] void wrong_kind() const;
  bool is_table() const { return kind_ == Kind::Table || kind_ == Kind::InlineTable; }
  bool has_text() const { return kind_ == Kind::String || kind_ == Kind::DateTime; }
  bool is_array() const { return kind_ == Kind::Array || kind_ == Kind::ArrayOfTables; }
  const Entry* find_indexed(std::string_view key) const;
  void index_last();
  void copy_index(const Value& other);
  void drop_index() noexcept;
  void destroy() noexcept;

  Kind kind_;
  // Boolean: the value; DateTime: its DateTimeKind; Table and InlineTable: its TableOrigin.
  std::uint8_t small_ = 0;
  union Scalar {
    std::int64_t integer;  // Integer
    double floating;       // Float
    KeyIndex* index;       // Table and InlineTable, from kIndexFrom + 1 entries; else null
  };
  Scalar scalar_ = {0};
  union {
    Text text_;                    // String and DateTime
    std::vector<Value> elements_;  // Array and ArrayOfTables
    std::vector<Entry> entries_;   // Table and InlineTable
  };
};

/// The name of a kind's TOML type, as messages give it: "string", "array of tables", ...
std::string_view type_name(Kind kind);

/// A key after unquoting and unescaping, with its value.
struct Entry {
  Text key;
  Value value;
};

// ---- the members that every step of reading uses, defined here to be inlined ----------------

inline Text::Text(std::string_view text) : bytes_{} {
  if (text.size() <= kInline) {
    if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
    bytes_[kInline] = static_cast<char>(kInline - text.size());
    return;
  }
  char* data = new char[text.size()];
  std::memcpy(data, text.data(), text.size());
  std::memcpy(bytes_, &data, sizeof data);
  std::uint64_t size = text.size();
  for (std::size_t i = 0; i < 7; ++i) {
    bytes_[8 + i] = static_cast<char>(size & 0xff);
    size >>= 8;
  }
  bytes_[kInline] = static_cast<char>(kOnHeap);
}

// Takes over the bytes of `other` and leaves it empty.
inline void Text::take(Text& other) noexcept {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  std::memset(other.bytes_, 0, sizeof other.bytes_);
  other.bytes_[kInline] = static_cast<char>(kInline);
}

inline Text::Text(Text&& other) noexcept { take(other); }

inline Text& Text::operator=(const Text& other) {
  if (this != &other) *this = Text(other);
  return *this;
}

inline Text& Text::operator=(Text&& other) noexcept {
  if (this == &other) return *this;
  release();
  take(other);
  return *this;
}

inline std::string_view Text::view() const {
  if (on_heap()) return {heap_data(), heap_size()};
  return {bytes_, kInline - static_cast<unsigned char>(bytes_[kInline])};
}

inline char* Text::heap_data() const {
  char* data = nullptr;
  std::memcpy(&data, bytes_, sizeof data);
  return data;
}

inline std::size_t Text::heap_size() const {
  std::uint64_t size = 0;
  for (std::size_t i = 7; i-- > 0;) {
    size = (size << 8) | static_cast<unsigned char>(bytes_[8 + i]);
  }
  return static_cast<std::size_t>(size);
}

constexpr Value::Storage Value::storage_of(Kind kind) {
  switch (kind) {
    case Kind::String:
    case Kind::DateTime:
      return Storage::Text;
    case Kind::Array:
    case Kind::ArrayOfTables:
      return Storage::Elements;
    case Kind::Table:
    case Kind::InlineTable:
      return Storage::Entries;
    case Kind::Integer:
    case Kind::Float:
    case Kind::Boolean:
      break;
  }
  return Storage::None;
}

inline Value::Value(Kind kind) noexcept : kind_(kind) {
  switch (storage_of(kind_)) {
    case Storage::Text:
      new (&text_) Text();
      break;
    case Storage::Elements:
      new (&elements_) std::vector<Value>();
      break;
    case Storage::Entries:
      scalar_.index = nullptr;
      new (&entries_) std::vector<Entry>();
      break;
    case Storage::None:
      break;
  }
}

inline Value::Value(Value&& other) noexcept
    : kind_(other.kind_), small_(other.small_), scalar_(other.scalar_) {
  switch (storage_of(kind_)) {
    case Storage::Text:
      new (&text_) Text(std::move(other.text_));
      break;
    case Storage::Elements:
      new (&elements_) std::vector<Value>(std::move(other.elements_));
      break;
    case Storage::Entries:
      new (&entries_) std::vector<Entry>(std::move(other.entries_));
      other.scalar_.index = nullptr;
      break;
    case Storage::None:
      break;
  }
}

// `other` may lie inside this value, so it moves out before this value's members are destroyed.
inline Value& Value::operator=(Value&& other) noexcept {
  if (this == &other) return *this;
  Value moved(std::move(other));
  destroy();
  new (this) Value(std::move(moved));
  return *this;
}

inline void Value::destroy() noexcept {
  switch (storage_of(kind_)) {
    case Storage::Text:
      text_.~Text();
      break;
    case Storage::Elements:
      elements_.~vector();
      break;
    case Storage::Entries:
      if (scalar_.index != nullptr) drop_index();
      entries_.~vector();
      break;
    case Storage::None:
      break;
  }
}

inline std::vector<Value>& Value::elements() {
  expect(is_array());
  return elements_;
}

inline const std::vector<Entry>& Value::entries() const {
  expect(is_table());
  return entries_;
}

inline std::span<Entry> Value::entries() {
  expect(is_table());
  return entries_;
}

inline const Entry* Value::find(std::string_view key) const {
  expect(is_table());
  if (entries_.size() > kIndexFrom) return find_indexed(key);
  for (const Entry& e : entries_) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

inline Entry* Value::find(std::string_view key) {
  return const_cast<Entry*>(std::as_const(*this).find(key));
}

inline Entry& Value::add(Entry&& entry) {
  expect(is_table());
  entries_.push_back(std::move(entry));
  if (entries_.size() > kIndexFrom) index_last();
  return entries_.back();
}

inline void Value::reserve(std::size_t count) {
  expect(is_table());
  entries_.reserve(count);
}

inline TableOrigin Value::origin() const {
  expect(is_table());
  return static_cast<TableOrigin>(small_);
}

inline void Value::set_origin(TableOrigin origin) {
  expect(is_table());
  small_ = static_cast<std::uint8_t>(origin);
}

inline Entry& Value::add(std::string_view key) {
  expect(is_table());
  Entry& added = entries_.emplace_back();
  added.key = Text(key);
  if (entries_.size() > kIndexFrom) index_last();
  return entries_.back();
}

}  // namespace zarn::manifest::toml
