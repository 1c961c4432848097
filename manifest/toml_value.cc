/*
 * Builds and reads TOML values, and indexes large tables by key. Factory functions set the kind
 * and fill the one storage slot it uses; accessors check the kind through expect. A table's
 * KeyIndex lives behind a pointer in the scalar slot: index_last creates and extends it, the copy
 * constructor duplicates it, and take_entries drops it before moving the entries out. KeyIndex
 * keeps entry positions plus one in an open-addressed, power-of-two array with linear probing.
 */
#include "manifest/toml_value.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace zarn::manifest::toml {

// A document holds hundreds of thousands of entries: their size is most of what a parse touches.
static_assert(sizeof(Text) == 16);
static_assert(sizeof(Value) <= 40);

// The positions of a large table's entries by key (small tables are searched in order).
class KeyIndex {
 public:
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

  std::size_t find(const std::vector<Entry>& entries, std::string_view key) const {
    // An empty slot array means nothing has been inserted yet.
    if (slots_.empty()) return kNotFound;
    const std::size_t mask = slots_.size() - 1;
    // Probing starts at the hash masked to the power-of-two size and steps by one with wraparound;
    // insert keeps at least half the slots free, so a miss always reaches a zero slot.
    for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      const std::uint32_t slot = slots_[i];
      if (slot == 0) return kNotFound;
      if (entries[slot - 1].key == key) return slot - 1;
    }
  }

  void insert(const std::vector<Entry>& entries, std::size_t position) {
    // Grows before the array would be more than half full: the first insert allocates 64 slots,
    // and the 33rd doubles them to 128.
    if ((used_ + 1) * 2 > slots_.size()) grow(entries);
    place(entries[position].key, position);
    ++used_;
  }

 private:
  static std::size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  void place(std::string_view key, std::size_t position) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash(key) & mask;
    while (slots_[i] != 0)
      i = (i + 1) & mask;
    // Stores position plus one so that zero can mark a free slot; positions must fit in 32 bits.
    slots_[i] = static_cast<std::uint32_t>(position + 1);
  }

  void grow(const std::vector<Entry>& entries) {
    // Re-places positions 0 to used_ - 1 from the entries themselves, which holds because
    // index_last inserts the entries in order, leaving the indexed ones the first used_.
    slots_.assign(std::max<std::size_t>(64, slots_.size() * 2), 0);
    for (std::size_t i = 0; i < used_; ++i)
      place(entries[i].key, i);
  }

  std::vector<std::uint32_t> slots_;  // position + 1; 0 is free
  std::size_t used_ = 0;
};

std::string_view type_name(Kind kind) {
  switch (kind) {
    case Kind::String:
      return "string";
    case Kind::Integer:
      return "integer";
    case Kind::Float:
      return "float";
    case Kind::Boolean:
      return "boolean";
    case Kind::DateTime:
      return "datetime";
    case Kind::Array:
      return "array";
    case Kind::ArrayOfTables:
      return "array of tables";
    case Kind::Table:
      return "table";
    case Kind::InlineTable:
      return "inline table";
  }
  return "value";
}

Value Value::from_string(Text text) {
  Value value(Kind::String);
  value.text_ = std::move(text);
  return value;
}

Value Value::from_integer(std::int64_t integer) {
  Value value(Kind::Integer);
  value.scalar_.integer = integer;
  return value;
}

Value Value::from_float(double floating) {
  Value value(Kind::Float);
  value.scalar_.floating = floating;
  return value;
}

Value Value::from_boolean(bool boolean) {
  Value value(Kind::Boolean);
  value.small_ = boolean ? 1 : 0;
  return value;
}

Value Value::from_datetime(DateTimeKind kind, Text text) {
  Value value(Kind::DateTime);
  value.small_ = static_cast<std::uint8_t>(kind);
  value.text_ = std::move(text);
  return value;
}

// Copies only the member that the kind's storage uses; for tables the index pointer is cleared
// first, so a source without an index leaves none here.
Value::Value(const Value& other) : kind_(other.kind_), small_(other.small_) {
  switch (storage_of(kind_)) {
    case Storage::Text:
      new (&text_) Text(other.text_);
      break;
    case Storage::Elements:
      new (&elements_) std::vector<Value>(other.elements_);
      break;
    case Storage::Entries:
      scalar_.index = nullptr;
      new (&entries_) std::vector<Entry>(other.entries_);
      copy_index(other);
      break;
    case Storage::None:
      scalar_ = other.scalar_;
      break;
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) *this = Value(other);
  return *this;
}

void Value::wrong_kind() const { std::abort(); }

std::int64_t Value::integer() const {
  expect(kind_ == Kind::Integer);
  return scalar_.integer;
}

double Value::floating() const {
  expect(kind_ == Kind::Float);
  return scalar_.floating;
}

bool Value::boolean() const {
  expect(kind_ == Kind::Boolean);
  return small_ != 0;
}

DateTimeKind Value::datetime_kind() const {
  expect(kind_ == Kind::DateTime);
  return static_cast<DateTimeKind>(small_);
}

const Text& Value::text() const {
  expect(has_text());
  return text_;
}

const std::vector<Value>& Value::elements() const {
  expect(is_array());
  return elements_;
}

std::vector<Entry> Value::take_entries() {
  expect(is_table());
  // The index refers to entries_ by position, so it is freed before the entries are moved out.
  if (scalar_.index != nullptr) drop_index();
  return std::move(entries_);
}

const Entry* Value::find_indexed(std::string_view key) const {
  // scalar_.index is dereferenced unchecked, so this needs an index to exist.
  const std::size_t at = scalar_.index->find(entries_, key);
  return at == KeyIndex::kNotFound ? nullptr : &entries_[at];
}

// The table has just grown past kIndexFrom entries, or grows on from there.
void Value::index_last() {
  // When the table is first indexed, all earlier entries go in first and in order, so index
  // positions match entries_.
  if (scalar_.index == nullptr) {
    scalar_.index = new KeyIndex();
    for (std::size_t i = 0; i + 1 < entries_.size(); ++i)
      scalar_.index->insert(entries_, i);
  }
  scalar_.index->insert(entries_, entries_.size() - 1);
}

// The copied entries stand at the positions of `other`'s, so its index serves them as it is.
void Value::copy_index(const Value& other) {
  if (other.scalar_.index != nullptr) scalar_.index = new KeyIndex(*other.scalar_.index);
}

void Value::drop_index() noexcept {
  delete scalar_.index;
  scalar_.index = nullptr;
}

}  // namespace zarn::manifest::toml
