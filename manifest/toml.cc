#include "manifest/toml.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/text.h"
#include "manifest/toml_datetime.h"

namespace zarn::manifest::toml {

// A document holds hundreds of thousands of entries: their size is most of what a parse touches.
static_assert(sizeof(Text) == 16);
static_assert(sizeof(Value) <= 40);

Text::Text() noexcept : bytes_{} { bytes_[kInline] = static_cast<char>(kInline); }

Text::Text(std::string_view text) : bytes_{} {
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

Text::Text(Text&& other) noexcept {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  std::memset(other.bytes_, 0, sizeof other.bytes_);
  other.bytes_[kInline] = static_cast<char>(kInline);
}

Text& Text::operator=(const Text& other) {
  if (this != &other) *this = Text(other);
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this == &other) return *this;
  release();
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  std::memset(other.bytes_, 0, sizeof other.bytes_);
  other.bytes_[kInline] = static_cast<char>(kInline);
  return *this;
}

Text::~Text() { release(); }

std::string_view Text::view() const {
  if (on_heap()) return {heap_data(), heap_size()};
  return {bytes_, kInline - static_cast<unsigned char>(bytes_[kInline])};
}

char* Text::heap_data() const {
  char* data = nullptr;
  std::memcpy(&data, bytes_, sizeof data);
  return data;
}

std::size_t Text::heap_size() const {
  std::uint64_t size = 0;
  for (std::size_t i = 7; i-- > 0;) {
    size = (size << 8) | static_cast<unsigned char>(bytes_[8 + i]);
  }
  return static_cast<std::size_t>(size);
}

void Text::release() noexcept {
  if (on_heap()) delete[] heap_data();
}

namespace {

// Which member of the second union a kind uses.
enum class Storage : std::uint8_t { None, Text, Elements, Entries };

Storage storage_of(Kind kind) {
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

}  // namespace

Value::Value(Kind kind) noexcept : kind_(kind) {
  switch (storage_of(kind_)) {
    case Storage::Text:
      new (&text) Text();
      break;
    case Storage::Elements:
      new (&elements) std::vector<Value>();
      break;
    case Storage::Entries:
      new (&entries) std::vector<Entry>();
      break;
    case Storage::None:
      break;
  }
}

Value::Value(const Value& other)
    : kind_(other.kind_), datetime_kind(other.datetime_kind), boolean(other.boolean) {
  if (kind_ == Kind::Float) floating = other.floating;
  if (kind_ == Kind::Integer) integer = other.integer;
  switch (storage_of(kind_)) {
    case Storage::Text:
      new (&text) Text(other.text);
      break;
    case Storage::Elements:
      new (&elements) std::vector<Value>(other.elements);
      break;
    case Storage::Entries:
      new (&entries) std::vector<Entry>(other.entries);
      break;
    case Storage::None:
      break;
  }
}

Value::Value(Value&& other) noexcept
    : kind_(other.kind_), datetime_kind(other.datetime_kind), boolean(other.boolean) {
  if (kind_ == Kind::Float) floating = other.floating;
  if (kind_ == Kind::Integer) integer = other.integer;
  switch (storage_of(kind_)) {
    case Storage::Text:
      new (&text) Text(std::move(other.text));
      break;
    case Storage::Elements:
      new (&elements) std::vector<Value>(std::move(other.elements));
      break;
    case Storage::Entries:
      new (&entries) std::vector<Entry>(std::move(other.entries));
      break;
    case Storage::None:
      break;
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) *this = Value(other);
  return *this;
}

// `other` may lie inside this value, so it moves out before this value's members are destroyed.
Value& Value::operator=(Value&& other) noexcept {
  if (this == &other) return *this;
  Value moved(std::move(other));
  destroy();
  new (this) Value(std::move(moved));
  return *this;
}

Value::~Value() { destroy(); }

void Value::destroy() noexcept {
  switch (storage_of(kind_)) {
    case Storage::Text:
      text.~Text();
      break;
    case Storage::Elements:
      elements.~vector();
      break;
    case Storage::Entries:
      entries.~vector();
      break;
    case Storage::None:
      break;
  }
}
namespace {

// Which message refuses a key or a table defined twice:
//  - a key repeated in the root table: "duplicate key `k` in document root";
//  - in any other table made by a header, by dotted keys or implicitly (elements of an array of
//    tables included): "duplicate key `k` in table `a.b`", the table's keys from the root
//    joined by "." (an array element adds nothing to the path);
//  - inside an inline table, at any depth and for its dotted keys too: "duplicate key `k`". An
//    inline table is read as a value before it has a place, and inside an array it has no key
//    path at all.
// The same messages refuse a header naming a table defined before, or naming something of
// another kind ([a] over an array of tables, [[a]] over a table, either over a value). A dotted
// key, or a header, that has to pass through a value (an inline table and an inline array count
// as values) gives "dotted key `a.b` attempted to extend non-table type (integer)", with the key
// as written, its parts joined by ".".

// Deepest nesting of tables and arrays below the root. Deeper documents are refused, so that
// reading and destroying a tree never recurse far.
constexpr int kMaxDepth = 128;

// How a table came to be; it decides what may still add to it. Tables defined by a header (and
// the elements of arrays of tables) are the rule and are not recorded; inline tables are told by
// their kind.
enum class Origin : std::uint8_t {
  Implicit,  // the parent of a deeper [header]: a later [header] or dotted keys may define it
  Dotted,    // made by dotted keys: more dotted keys and deeper headers may add to it
};

// Storage for texts that differ from the document's bytes (escapes, CRLF line ends), in blocks
// that grow from small to kBlock.
class TextArena {
 public:
  std::string_view store(std::string_view text) {
    if (text.size() > left_) {
      block_ = std::min(kBlock, block_ * 2);
      const std::size_t size = std::max(text.size(), block_);
      blocks_.emplace_back(new char[size]);
      next_ = blocks_.back().get();
      left_ = size;
    }
    if (!text.empty()) std::memcpy(next_, text.data(), text.size());
    std::string_view stored(next_, text.size());
    next_ += text.size();
    left_ -= text.size();
    return stored;
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  std::size_t block_ = 512;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

// The positions of a large table's entries by key (small tables are searched in order).
class KeyIndex {
 public:
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

  std::size_t find(const std::vector<Entry>& entries, std::string_view key) const {
    if (slots_.empty()) return kNotFound;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      const std::uint32_t slot = slots_[i];
      if (slot == 0) return kNotFound;
      if (entries[slot - 1].key == key) return slot - 1;
    }
  }

  void insert(const std::vector<Entry>& entries, std::size_t position) {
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
    slots_[i] = static_cast<std::uint32_t>(position + 1);
  }

  void grow(const std::vector<Entry>& entries) {
    slots_.assign(std::max<std::size_t>(64, slots_.size() * 2), 0);
    for (std::size_t i = 0; i < used_; ++i)
      place(entries[i].key, i);
  }

  std::vector<std::uint32_t> slots_;  // position + 1; 0 is free
  std::size_t used_ = 0;
};

// Counts how deeply arrays and inline tables are nested while they are read.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool exceeded() const { return depth_ > kMaxDepth; }

 private:
  int& depth_;
};

constexpr std::string_view kRecursion = "recursion limit exceeded";
constexpr std::string_view kOutOfRange = "value is out of range";
constexpr std::string_view kValueAlternatives =
    "string, number, boolean, datetime, array, inline table";
constexpr std::string_view kKeyAlternatives = "letter, digit, `_`, `-`, `\"`, `'`";
constexpr std::string_view kLineEnd = "newline, `#`";

Failure<> syntax(std::string_view construct, std::string_view expected,
                 std::string_view cause = {}) {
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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_bare_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-';
}

// The characters that can belong to a number's token (signs, prefixes, exponents, `inf`).
bool is_number_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '+' ||
         c == '-' || c == '.';
}

// A character that ends a plain run in a basic string: the quote, a backslash, or a control
// character other than tab.
bool ends_basic_run(unsigned char c) {
  return c == '"' || c == '\\' || (c < 0x20 && c != '\t') || c == 0x7f;
}

bool ends_literal_run(unsigned char c) { return c == '\'' || (c < 0x20 && c != '\t') || c == 0x7f; }

std::string_view type_name(const Value& v) {
  switch (v.kind()) {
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

// Digits with single underscores between them: 1_000, not _1, 1_ or 1__0.
template <typename IsDigit>
bool is_digit_run(std::string_view text, IsDigit digit) {
  if (text.empty() || !digit(text.front()) || !digit(text.back())) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      if (!digit(text[i + 1]) || !digit(text[i - 1])) return false;
    } else if (!digit(text[i])) {
      return false;
    }
  }
  return true;
}

// Where the fraction or the exponent of a decimal number starts, or npos.
std::size_t float_mark(std::string_view digits) {
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (digits[i] == '.' || digits[i] == 'e' || digits[i] == 'E') return i;
  }
  return std::string_view::npos;
}

bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }
bool is_binary_digit(char c) { return c == '0' || c == '1'; }

int digit_value(char c) {
  if (c >= 'a') return c - 'a' + 10;
  if (c >= 'A') return c - 'A' + 10;
  return c - '0';
}

class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  Result<Value> run() {
    if (auto done = document(); !done) return fail(std::move(done.error()));
    return std::move(root_);
  }

 private:
  // ---- the tree ------------------------------------------------------------------------------
  //
  // The document is built in place. A table is known to the side structures (origins_,
  // indexes_) by the address of its entries, which stays put while the table is moved and
  // changes only when the table itself grows; entry() follows that change. Pointers into the
  // tree are kept only where nothing above them can grow meanwhile: during a section only the
  // section's own table and what is below it change.

  // A new entry at the end of a table's entries.
  Entry& entry(Value& table, std::string_view key) {
    const Entry* before = table.entries.data();
    Entry& added = table.entries.emplace_back();
    added.key = Text(key);
    const std::size_t size = table.entries.size();
    const Entry* after = table.entries.data();
    if (before != after && before != nullptr) moved(before, after, size);
    if (size == kIndexFrom + 1) {
      KeyIndex& index = indexes_[after];
      for (std::size_t i = 0; i < size; ++i)
        index.insert(table.entries, i);
    } else if (size > kIndexFrom + 1) {
      indexes_[after].insert(table.entries, size - 1);
    }
    return added;
  }

  // A table's entries moved from `before` to `after`: its records follow.
  void moved(const Entry* before, const Entry* after, std::size_t size) {
    if (!origins_.empty()) {
      if (auto node = origins_.extract(before)) {
        node.key() = after;
        origins_.insert(std::move(node));
      }
    }
    if (size > kIndexFrom + 1) {
      auto node = indexes_.extract(before);
      node.key() = after;
      indexes_.insert(std::move(node));
    }
  }

  // The entries a key/value line adds to: a table's own, or, for an inline table being read,
  // this nesting level's stack, where they gather until the closing brace so that the table
  // gets its entries at their final number. A large inline table moves to its own entries (and
  // gets its KeyIndex) once it has kIndexFrom of them.
  struct Target {
    Value* table;
    std::vector<Entry>* stack = nullptr;
    std::size_t base = 0;
  };

  Entry* find(Target& target, std::string_view key) {
    if (target.stack == nullptr) return find(*target.table, key);
    for (std::size_t i = target.base; i < target.stack->size(); ++i) {
      if ((*target.stack)[i].key == key) return &(*target.stack)[i];
    }
    return nullptr;
  }

  Entry& entry(Target& target, std::string_view key) {
    if (target.stack != nullptr && target.stack->size() - target.base == kIndexFrom) {
      settle(target, 2 * kIndexFrom);
    }
    if (target.stack == nullptr) return entry(*target.table, key);
    Entry& added = target.stack->emplace_back();
    added.key = Text(key);
    return added;
  }

  // Moves the entries gathered on the stack into the table, with room for `room` of them.
  void settle(Target& target, std::size_t room = 0) {
    if (target.stack == nullptr) return;
    std::vector<Entry>& stack = *target.stack;
    target.table->entries.reserve(std::max(room, stack.size() - target.base));
    for (std::size_t i = target.base; i < stack.size(); ++i) {
      target.table->entries.push_back(std::move(stack[i]));
    }
    stack.resize(target.base);
    target.stack = nullptr;
  }

  // A new table made by a deeper header or by dotted keys; it gets room for one entry at once,
  // so that it has an address to be known by.
  template <typename Parent>
  Entry& made_table(Parent& parent, std::string_view key, Origin origin) {
    Entry& made = entry(parent, key);
    made.value.entries.reserve(1);
    origins_.emplace(made.value.entries.data(), origin);
    return made;
  }

  // nullptr for a table defined by a header.
  Origin* origin(const Value& table) {
    if (origins_.empty() || table.entries.data() == nullptr) return nullptr;
    auto found = origins_.find(table.entries.data());
    return found == origins_.end() ? nullptr : &found->second;
  }

  Entry* find(Value& table, std::string_view key) {
    std::vector<Entry>& entries = table.entries;
    if (entries.size() <= kIndexFrom) {
      for (Entry& e : entries) {
        if (e.key == key) return &e;
      }
      return nullptr;
    }
    const std::size_t at = indexes_.find(entries.data())->second.find(entries, key);
    return at == KeyIndex::kNotFound ? nullptr : &entries[at];
  }

  // The keys of a table from the root: the section's header, then the first `dotted` parts of
  // the key being read.
  std::string table_path(std::size_t first, std::size_t dotted) const {
    std::string path;
    bool any = false;
    for (const std::string_view part : section_path_) {
      if (any) path += '.';
      path += part;
      any = true;
    }
    for (std::size_t i = first; i < first + dotted; ++i) {
      if (any) path += '.';
      path += keys_[i];
      any = true;
    }
    return path;
  }

  // `key` is already in the table named by the section and the first `dotted` parts of the
  // key at keys_[first..].
  Failure<> duplicate(std::string_view key, std::size_t first, std::size_t dotted,
                      bool in_inline) const {
    std::string message = "duplicate key `";
    message += key;
    message += '`';
    if (in_inline) return fail(std::move(message));
    if (section_is_root_ && dotted == 0) return fail(message + " in document root");
    return fail(message + " in table `" + table_path(first, dotted) + "`");
  }

  // The key parts keys_[first..] as written, joined by ".".
  std::string dotted_key(std::size_t first) const {
    std::string joined;
    for (std::size_t i = first; i < keys_.size(); ++i) {
      if (i > first) joined += '.';
      joined += keys_[i];
    }
    return joined;
  }

  Failure<> extend_error(std::size_t first, const Value& found) const {
    return fail("dotted key `" + dotted_key(first) + "` attempted to extend non-table type (" +
                std::string(type_name(found)) + ")");
  }

  // The section of the last header ends: a table or array of tables it opened takes its place
  // in its parent now.
  void end_section() {
    if (pending_parent_ == nullptr) return;
    entry(*pending_parent_, pending_key_).value = std::move(pending_);
    pending_ = Value();
    pending_parent_ = nullptr;
  }

  // ---- document ------------------------------------------------------------------------------

  // toml = expression *( newline expression )
  Status document() {
    if (!base::is_valid_utf8(std::string_view(p_, end_ - p_))) return syntax("encoding", "UTF-8");
    current_ = &root_;
    while (true) {
      skip_blanks();
      if (p_ == end_) break;
      std::string_view construct = "line";
      switch (*p_) {
        case '\n':
        case '\r':
        case '#':  // a blank line or a comment alone
          break;
        case '[':  // a table header or an array-of-tables header
          construct = p_ + 1 < end_ && p_[1] == '[' ? "array of tables header" : "table header";
          if (auto done = header(); !done) return done;
          break;
        default:  // a key/value pair
          construct = "key/value pair";
          keys_.clear();
          if (auto done = key_value(*current_, current_depth_, false); !done) return done;
      }
      if (auto done = line_end(construct); !done) return done;
    }
    end_section();
    return {};
  }

  void skip_blanks() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t'))
      ++p_;
  }

  // ws [ comment ] ( newline / end of text )
  Status line_end(std::string_view construct) {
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
    return syntax(construct, kLineEnd);
  }

  // comment = "#" *non-eol, stopping before the line end
  Status comment() {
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

  // std-table = "[" ws key ws "]"; array-table = "[[" ws key ws "]]"
  Status header() {
    end_section();
    const bool array = p_ + 1 < end_ && p_[1] == '[';
    const std::string_view construct = array ? "array of tables header" : "table header";
    p_ += array ? 2 : 1;
    skip_blanks();
    keys_.clear();
    if (auto done = key(); !done) return done;
    if (array) {
      if (end_ - p_ < 2 || p_[0] != ']' || p_[1] != ']') return syntax(construct, "`.`, `]]`");
      p_ += 2;
    } else {
      if (p_ == end_ || *p_ != ']') return syntax(construct, "`.`, `]`");
      ++p_;
    }
    // Messages name tables by the header's own parts from here on.
    section_path_.clear();
    section_is_root_ = true;
    // Every part but the last names a table to pass through, made implicitly when missing.
    Value* table = &root_;
    int depth = 0;
    for (std::size_t i = 0; i + 1 < keys_.size(); ++i) {
      Entry* child = find(*table, keys_[i]);
      if (++depth > kMaxDepth) return fail(std::string(kRecursion));
      if (child == nullptr) {
        child = &made_table(*table, keys_[i], Origin::Implicit);
      } else if (child->value.kind() == Kind::ArrayOfTables) {
        if (++depth > kMaxDepth) return fail(std::string(kRecursion));
        table = &child->value.elements.back();
        continue;
      } else if (child->value.kind() != Kind::Table) {
        return extend_error(0, child->value);
      }
      table = &child->value;
    }
    if (++depth > kMaxDepth) return fail(std::string(kRecursion));
    const std::string_view name = keys_.back();
    Entry* found = find(*table, name);
    if (found != nullptr &&
        !(array ? found->value.kind() == Kind::ArrayOfTables
                : found->value.kind() == Kind::Table && origin(found->value) != nullptr &&
                      *origin(found->value) == Origin::Implicit)) {
      return duplicate(name, 0, keys_.size() - 1, false);
    }
    section_path_.assign(keys_.begin(), keys_.end());
    section_is_root_ = false;
    return array ? open_array_element(*table, name, found, depth)
                 : open_table(*table, name, found, depth);
  }

  Status open_table(Value& parent, std::string_view name, Entry* found, int depth) {
    current_depth_ = depth;
    if (found != nullptr) {
      // A table made implicitly by a deeper header is defined now, where it was first named.
      origins_.erase(found->value.entries.data());
      current_ = &found->value;
      return {};
    }
    pending_ = Value(Kind::Table);
    pending_parent_ = &parent;
    pending_key_ = name;
    current_ = &pending_;
    return {};
  }

  Status open_array_element(Value& parent, std::string_view name, Entry* found, int depth) {
    if (++depth > kMaxDepth) return fail(std::string(kRecursion));
    current_depth_ = depth;
    Value* array = found != nullptr ? &found->value : &pending_;
    if (found == nullptr) {
      pending_ = Value(Kind::ArrayOfTables);
      pending_parent_ = &parent;
      pending_key_ = name;
    }
    current_ = &array->elements.emplace_back();
    return {};
  }

  // ---- keys ----------------------------------------------------------------------------------

  // key = simple-key *( ws "." ws simple-key ); the parts are appended to keys_, and the blanks
  // after the key are skipped.
  Status key() {
    const std::size_t first = keys_.size();
    while (true) {
      auto part = simple_key();
      if (!part) return fail(std::move(part.error()));
      // Each part is one level of tables, so a longer key can never be placed.
      if (keys_.size() - first == kMaxDepth) return fail(std::string(kRecursion));
      keys_.push_back(part.value());
      skip_blanks();
      if (p_ == end_ || *p_ != '.') return {};
      ++p_;
      skip_blanks();
    }
  }

  // simple-key = quoted-key / unquoted-key
  Result<std::string_view> simple_key() {
    if (p_ < end_ && *p_ == '"') return basic_string();     // basic string key
    if (p_ < end_ && *p_ == '\'') return literal_string();  // literal string key
    const char* start = p_;                                 // bare key
    while (p_ < end_ && is_bare_key_char(*p_))
      ++p_;
    if (p_ == start) return syntax("key", kKeyAlternatives);
    return std::string_view(start, p_ - start);
  }

  // keyval = key keyval-sep val, added to `parent`, which lies `depth` levels below the root
  Status key_value(Value& parent, int depth, bool in_inline) {
    Target target{&parent};
    return key_value(target, depth, in_inline);
  }

  Status key_value(Target& parent, int depth, bool in_inline) {
    const std::size_t first = keys_.size();
    if (auto done = key(); !done) return done;
    if (p_ == end_ || *p_ != '=') return syntax("key/value pair", "`.`, `=`");
    ++p_;
    skip_blanks();
    // Every part but the last names a table to pass through, made by these dotted keys when
    // missing.
    Value* table = nullptr;  // below the first part
    for (std::size_t i = first; i + 1 < keys_.size(); ++i) {
      if (++depth > kMaxDepth) return fail(std::string(kRecursion));
      Entry* child = table != nullptr ? find(*table, keys_[i]) : find(parent, keys_[i]);
      if (child == nullptr) {
        child = table != nullptr ? &made_table(*table, keys_[i], Origin::Dotted)
                                 : &made_table(parent, keys_[i], Origin::Dotted);
      } else {
        if (child->value.kind() != Kind::Table) return extend_error(first, child->value);
        Origin* made = origin(child->value);
        if (made == nullptr) return duplicate(keys_[i], first, i - first, in_inline);
        *made = Origin::Dotted;
      }
      table = &child->value;
    }
    if (++depth > kMaxDepth) return fail(std::string(kRecursion));
    const std::string_view name = keys_.back();
    if ((table != nullptr ? find(*table, name) : find(parent, name)) != nullptr) {
      return duplicate(name, first, keys_.size() - 1 - first, in_inline);
    }
    Value& added = table != nullptr ? entry(*table, name).value : entry(parent, name).value;
    keys_.resize(first);
    return value(added, depth);
  }

  // ---- values --------------------------------------------------------------------------------

  // val = string / boolean / array / inline-table / date-time / float / integer; the value lies
  // `depth` levels below the root
  Status value(Value& v, int depth) {
    if (p_ == end_) return syntax("value", kValueAlternatives);
    switch (*p_) {
      case '"':     // basic or multi-line basic string
      case '\'': {  // literal or multi-line literal string
        const bool multi_line = end_ - p_ >= 3 && p_[1] == *p_ && p_[2] == *p_;
        Result<std::string_view> text = *p_ == '"'
                                            ? (multi_line ? ml_basic_string() : basic_string())
                                            : (multi_line ? ml_literal_string() : literal_string());
        if (!text) return fail(std::move(text.error()));
        v = Value(Kind::String);
        v.text = Text(text.value());
        return {};
      }
      case 't':  // true
        return boolean(v, "true");
      case 'f':  // false
        return boolean(v, "false");
      case '[':  // array
        return array(v, depth);
      case '{':  // inline table
        return inline_table(v, depth);
      default:
        if (is_digit(*p_) || *p_ == '+' || *p_ == '-' || *p_ == 'i' || *p_ == 'n') {
          return number_or_datetime(v);  // integer, float, date-time
        }
        return syntax("value", kValueAlternatives);
    }
  }

  Status boolean(Value& v, std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(p_, word.size()) != word) {
      return syntax("boolean", word == "true" ? "`true`" : "`false`");
    }
    p_ += word.size();
    v = Value(Kind::Boolean);
    v.boolean = word == "true";
    return {};
  }

  // array = "[" ws/comments/newlines [ val *( sep val ) [ sep ] ] ws/comments/newlines "]"
  Status array(Value& v, int depth) {
    DepthGuard guard(nesting_);
    if (guard.exceeded()) return fail(std::string(kRecursion));
    v = Value(Kind::Array);
    // The elements gather on this nesting level's stack, and move into an array of the exact
    // size at the closing bracket.
    std::vector<Value>& stack = element_stacks_[nesting_ - 1];
    const std::size_t base = stack.size();
    ++p_;
    while (true) {
      if (auto done = array_space(); !done) return done;
      if (p_ == end_) return syntax("array", "value, `]`");
      if (*p_ == ']') break;
      if (depth + 1 > kMaxDepth) return fail(std::string(kRecursion));
      if (auto done = value(stack.emplace_back(), depth + 1); !done) return done;
      if (auto done = array_space(); !done) return done;
      if (p_ == end_ || (*p_ != ',' && *p_ != ']')) return syntax("array", "`,`, `]`");
      if (*p_ == ']') break;
      ++p_;
    }
    ++p_;
    v.elements.reserve(stack.size() - base);
    for (std::size_t i = base; i < stack.size(); ++i)
      v.elements.push_back(std::move(stack[i]));
    stack.resize(base);
    return {};
  }

  // Blanks, comments and line ends between the values of an array.
  Status array_space() {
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

  // inline-table = "{" ws [ keyval *( ws "," ws keyval ) ] ws "}", all on one line
  Status inline_table(Value& v, int depth) {
    DepthGuard guard(nesting_);
    if (guard.exceeded()) return fail(std::string(kRecursion));
    v = Value(Kind::InlineTable);
    Target target{&v, &entry_stacks_[nesting_ - 1], entry_stacks_[nesting_ - 1].size()};
    ++p_;
    skip_blanks();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return {};
    }
    while (true) {
      if (p_ < end_ && (*p_ == '\n' || *p_ == '\r')) {
        return syntax("inline table", "key", "newlines are not allowed in inline tables");
      }
      if (p_ < end_ && *p_ == '}') {
        return syntax("inline table", "key", "a trailing comma is not allowed");
      }
      if (auto done = key_value(target, depth, true); !done) return done;
      skip_blanks();
      if (p_ < end_ && *p_ == ',') {
        ++p_;
        skip_blanks();
        continue;
      }
      if (p_ < end_ && *p_ == '}') {
        ++p_;
        settle(target);
        return {};
      }
      if (p_ < end_ && (*p_ == '\n' || *p_ == '\r')) {
        return syntax("inline table", "`,`, `}`", "newlines are not allowed in inline tables");
      }
      return syntax("inline table", "`,`, `}`");
    }
  }

  // ---- strings -------------------------------------------------------------------------------

  // Keeps a text that differs from the document's bytes.
  std::string_view keep(const std::string& text) { return texts_.store(text); }

  // basic-string = quotation-mark *basic-char quotation-mark
  Result<std::string_view> basic_string() {
    ++p_;
    const char* start = p_;
    while (p_ < end_ && !ends_basic_run(static_cast<unsigned char>(*p_)))
      ++p_;
    if (p_ < end_ && *p_ == '"') {  // no escapes: a view of the document
      ++p_;
      return std::string_view(start, p_ - 1 - start);
    }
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
  Status escape(std::string& out) {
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
  static constexpr std::string_view kEscapes = "`\"`, `\\`, `b`, `f`, `n`, `r`, `t`, `u`, `U`";

  // ml-basic-string = `"""` [ newline ] ml-basic-body `"""`
  Result<std::string_view> ml_basic_string() {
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
          const std::size_t inside = std::min<std::size_t>(run - 3, 2);
          scratch_.append(inside, '"');
          p_ += inside + 3;
          return keep(scratch_);
        }
        scratch_.append(run, '"');
        p_ += run;
      } else if (c == '\\') {
        if (line_ending_backslash()) continue;
        if (auto done = escape(scratch_); !done) return fail(std::move(done.error()));
      } else if (c == '\n') {
        scratch_ += '\n';
        ++p_;
      } else if (c == '\r') {
        if (p_ + 1 == end_ || p_[1] != '\n') {
          return syntax("multi-line basic string", "", control_cause(c));
        }
        scratch_ += '\n';
        p_ += 2;
      } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
        return syntax("multi-line basic string", "", control_cause(c));
      } else {
        const char* run = p_;
        while (p_ < end_ && !ends_basic_run(static_cast<unsigned char>(*p_)))
          ++p_;
        scratch_.append(run, p_);
      }
    }
  }

  void skip_first_newline() {
    if (p_ < end_ && *p_ == '\n') {
      ++p_;
    } else if (end_ - p_ >= 2 && p_[0] == '\r' && p_[1] == '\n') {
      p_ += 2;
    }
  }

  // mlb-escaped-nl = escape ws newline *( wschar / newline ): the backslash, the line end and
  // all blanks and line ends after it vanish. False (and nothing read) for any other escape.
  bool line_ending_backslash() {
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
  Result<std::string_view> literal_string() {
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
    return std::string_view(start, p_ - 1 - start);
  }

  // ml-literal-string = "'''" [ newline ] ml-literal-body "'''"; CRLF line ends become LF
  Result<std::string_view> ml_literal_string() {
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
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\r') scratch_ += text[i];
    }
    return keep(scratch_);
  }

  // ---- numbers and date-times ----------------------------------------------------------------

  Status number_or_datetime(Value& v) {
    const std::string_view rest(p_, end_ - p_);
    if (looks_like_datetime(rest)) return datetime(v, rest);
    const char* start = p_;
    while (p_ < end_ && is_number_char(*p_))
      ++p_;
    return number(v, std::string_view(start, p_ - start));
  }

  Status datetime(Value& v, std::string_view rest) {
    const DateTimeScan scan = scan_datetime(rest);
    if (!scan.ok) return syntax(scan.part, scan.expected);
    v = Value(Kind::DateTime);
    v.datetime_kind = scan.kind;
    v.text = Text(std::string_view(p_, scan.length));
    p_ += scan.length;
    return {};
  }

  // integer = dec-int / hex-int / oct-int / bin-int; float = float-int-part ( exp / frac [exp] )
  // / special-float
  Status number(Value& n, std::string_view token) {
    std::string_view digits = token;
    const bool negative = !digits.empty() && digits.front() == '-';
    const bool sign = !digits.empty() && (digits.front() == '+' || negative);
    if (sign) digits.remove_prefix(1);
    // special-float = [ minus / plus ] ( inf / nan )
    if (digits == "inf" || digits == "nan") {
      n = Value(Kind::Float);
      n.floating = digits == "inf" ? std::numeric_limits<double>::infinity()
                                   : std::numeric_limits<double>::quiet_NaN();
      if (negative) n.floating = -n.floating;
      return {};
    }
    if (digits.empty() || !is_digit(digits.front())) return syntax("value", kValueAlternatives);
    if (digits.size() >= 2 && digits[0] == '0' &&
        (digits[1] == 'x' || digits[1] == 'o' || digits[1] == 'b')) {
      if (sign) return syntax("integer", "", "a sign is not allowed with a base prefix");
      return prefixed_integer(n, digits);
    }
    if (float_mark(digits) != std::string_view::npos) return floating(n, token, digits);
    // dec-int = [ minus / plus ] unsigned-dec-int
    if (!is_digit_run(digits, is_digit)) return syntax("integer", "digit");
    if (digits.size() > 1 && digits[0] == '0') {
      return syntax("integer", "", "leading zeros are not allowed");
    }
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    std::uint64_t value = 0;
    for (const char c : digits) {
      if (c == '_') continue;
      const std::uint64_t digit = c - '0';
      if (value > (limit - digit) / 10) return fail(std::string(kOutOfRange));
      value = value * 10 + digit;
    }
    n = Value(Kind::Integer);
    n.integer = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
    return {};
  }

  // hex-int = "0x" HEXDIG *( HEXDIG / "_" HEXDIG ), and likewise "0o" and "0b"
  Status prefixed_integer(Value& n, std::string_view digits) {
    const char prefix = digits[1];
    digits.remove_prefix(2);
    const unsigned base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : 2;
    const bool run = base == 16  ? is_digit_run(digits, is_hex_digit)
                     : base == 8 ? is_digit_run(digits, is_octal_digit)
                                 : is_digit_run(digits, is_binary_digit);
    if (!run) {
      return syntax("integer", prefix == 'x'   ? "hexadecimal digit"
                               : prefix == 'o' ? "octal digit"
                                               : "binary digit");
    }
    const std::uint64_t limit = (std::uint64_t{1} << 63) - 1;
    std::uint64_t value = 0;
    for (const char c : digits) {
      if (c == '_') continue;
      const std::uint64_t d = digit_value(c);
      if (value > (limit - d) / base) return fail(std::string(kOutOfRange));
      value = value * base + d;
    }
    n = Value(Kind::Integer);
    n.integer = static_cast<std::int64_t>(value);
    return {};
  }

  // float-int-part = dec-int; frac = "." zero-prefixable-int; exp = "e" [ minus / plus ]
  // zero-prefixable-int
  Status floating(Value& n, std::string_view token, std::string_view digits) {
    const std::size_t mark = float_mark(digits);
    const std::string_view int_part = digits.substr(0, mark);
    if (!is_digit_run(int_part, is_digit)) return syntax("float", "digit");
    if (int_part.size() > 1 && int_part[0] == '0') {
      return syntax("float", "", "leading zeros are not allowed");
    }
    std::string_view rest = digits.substr(mark);
    if (rest.front() == '.') {
      const std::size_t exp = rest.find_first_of("eE");
      if (!is_digit_run(rest.substr(1, exp == std::string_view::npos ? exp : exp - 1), is_digit)) {
        return syntax("float", "digit");
      }
      rest = exp == std::string_view::npos ? std::string_view() : rest.substr(exp);
    }
    if (!rest.empty()) {
      rest.remove_prefix(1);  // e or E
      if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
      if (!is_digit_run(rest, is_digit)) return syntax("float", "digit");
    }
    // from_chars takes no '+' and no underscores.
    scratch_.clear();
    for (const char c : token) {
      if (c != '_' && !(c == '+' && scratch_.empty())) scratch_ += c;
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(scratch_.data(), scratch_.data() + scratch_.size(), value);
    if (error == std::errc::result_out_of_range) return fail(std::string(kOutOfRange));
    if (error != std::errc() || end != scratch_.data() + scratch_.size()) {
      return syntax("float", "digit");
    }
    n = Value(Kind::Float);
    n.floating = value;
    return {};
  }

  // Tables with more keys than this are searched through the KeyIndex.
  static constexpr std::uint32_t kIndexFrom = 12;

  const char* p_;
  const char* end_;
  Value root_;
  Value* current_ = nullptr;  // the table that key/value lines go to
  int current_depth_ = 0;     // its levels below the root
  // A table or array of tables that a header made; it is placed in its parent when its
  // section ends.
  Value pending_;
  Value* pending_parent_ = nullptr;
  std::string_view pending_key_;
  std::vector<std::string_view> section_path_;  // the current section's header keys
  bool section_is_root_ = true;
  std::unordered_map<const Entry*, Origin> origins_;    // implicit and dotted tables
  std::unordered_map<const Entry*, KeyIndex> indexes_;  // tables of more than kIndexFrom keys
  TextArena texts_;
  // One stack per nesting level, made at once: a level's stack must not move while a deeper
  // level grows the list of stacks.
  std::vector<std::vector<Value>> element_stacks_ =
      std::vector<std::vector<Value>>(kMaxDepth + 1);  // arrays
  std::vector<std::vector<Entry>> entry_stacks_ =
      std::vector<std::vector<Entry>>(kMaxDepth + 1);  // inline tables
  std::vector<std::string_view> keys_;                 // the parts of the keys being read
  std::string scratch_;  // a string being unescaped, a float being converted
  int nesting_ = 0;
};

}  // namespace

Result<Value> parse(std::string_view text) { return Reader(text).run(); }

Result<Value> parse_datetime(std::string_view text) {
  const DateTimeScan scan = scan_datetime(text);
  if (!scan.ok || scan.length != text.size()) {
    if (!scan.ok && !scan.expected.empty()) {
      return fail("invalid " + std::string(scan.part) + ", expected " + std::string(scan.expected));
    }
    return fail("invalid datetime");
  }
  Value value(Kind::DateTime);
  value.datetime_kind = scan.kind;
  value.text = Text(text);
  return value;
}

}  // namespace zarn::manifest::toml
