#include "manifest/toml.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "manifest/text.h"
#include "manifest/toml_datetime.h"

namespace zarn::manifest::toml {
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
// reading, converting and destroying a tree never recurse far.
constexpr int kMaxDepth = 128;
constexpr std::uint32_t kNone = 0xffffffffu;

// How a table came to be; it decides what may still add to it.
enum class Origin : std::uint8_t {
  Value,     // not a table
  Implicit,  // the parent of a deeper [header]: a later [header] or dotted keys may define it
  Dotted,    // made by dotted keys: more dotted keys and deeper headers may add to it
  Header,    // defined by a [header], or an array-of-tables element: closed to dotted keys
  Inline,    // { ... }: complete once read
};

// The tree while it is read: nodes in an arena, children as linked lists in document order.
// Texts are views into the document or into the TextArena.
struct Node {
  Kind kind;
  Origin origin;
  DateTimeKind datetime_kind;
  bool boolean;
  bool indexed;  // its children are in the KeyIndex
  std::uint16_t depth;
  std::uint32_t key_size;
  const char* key;
  const char* text;
  std::uint32_t text_size;
  std::int64_t integer;
  double floating;
  std::uint32_t parent, first, last, next, prev, count;

  std::string_view key_view() const { return {key, key_size}; }
  std::string_view text_view() const { return {text, text_size}; }
};

// Nodes in fixed chunks, so that a Node& stays valid while more are added.
class NodeArena {
 public:
  std::uint32_t add() {
    if ((size_ & kMask) == 0) chunks_.emplace_back(new Node[kChunk]);
    return size_++;
  }
  Node& operator[](std::uint32_t id) { return chunks_[id >> kShift][id & kMask]; }
  const Node& operator[](std::uint32_t id) const { return chunks_[id >> kShift][id & kMask]; }

 private:
  static constexpr std::uint32_t kShift = 8;
  static constexpr std::uint32_t kChunk = 1u << kShift;
  static constexpr std::uint32_t kMask = kChunk - 1;
  std::vector<std::unique_ptr<Node[]>> chunks_;
  std::uint32_t size_ = 0;
};

// Storage for texts that differ from the document's bytes (escapes, CRLF line ends).
class TextArena {
 public:
  std::string_view store(std::string_view text) {
    if (text.size() > left_) {
      const std::size_t size = std::max(text.size(), kBlock);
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
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

// Finds a child by key in tables with many keys (small tables are searched along their list).
class KeyIndex {
 public:
  std::uint32_t find(const NodeArena& nodes, std::uint32_t parent, std::string_view key) const {
    if (slots_.empty()) return kNone;
    const std::uint32_t h = hash(parent, key);
    for (std::size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[i];
      if (slot.id == kNone) return kNone;
      if (slot.hash == h) {
        const Node& n = nodes[slot.id];
        if (n.parent == parent && n.key_view() == key) return slot.id;
      }
    }
  }

  void insert(const NodeArena& nodes, std::uint32_t id) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    const Node& n = nodes[id];
    place(hash(n.parent, n.key_view()), id);
    ++used_;
  }

 private:
  struct Slot {
    std::uint32_t hash;
    std::uint32_t id;
  };

  static std::uint32_t hash(std::uint32_t parent, std::string_view key) {
    const std::uint64_t h = std::hash<std::string_view>{}(key) ^ (parent * 0x9e3779b97f4a7c15ull);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }

  void place(std::uint32_t h, std::uint32_t id) {
    std::size_t i = h & (slots_.size() - 1);
    while (slots_[i].id != kNone)
      i = (i + 1) & (slots_.size() - 1);
    slots_[i] = {h, id};
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{0, kNone});
    for (const Slot& slot : old) {
      if (slot.id != kNone) place(slot.hash, slot.id);
    }
  }

  std::vector<Slot> slots_;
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

std::string_view type_name(const Node& n) {
  switch (n.kind) {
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

void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// Digits with single underscores between them: 1_000, not _1, 1_ or 1__0.
bool is_digit_run(std::string_view text, bool (*digit)(char)) {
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
    Value root;
    fill(root_, root);
    return root;
  }

 private:
  // ---- the tree ------------------------------------------------------------------------------

  // A new node below `parent` (not yet in its list of children), or kNone when too deep.
  std::uint32_t new_node(std::uint32_t parent, std::string_view key, Kind kind, Origin origin) {
    const int depth = parent == kNone ? 0 : nodes_[parent].depth + 1;
    if (depth > kMaxDepth) return kNone;
    const std::uint32_t id = nodes_.add();
    Node& n = nodes_[id];
    n.kind = kind;
    n.origin = origin;
    n.datetime_kind = DateTimeKind::OffsetDateTime;
    n.boolean = false;
    n.indexed = false;
    n.depth = static_cast<std::uint16_t>(depth);
    n.key = key.data();
    n.key_size = static_cast<std::uint32_t>(key.size());
    n.text = nullptr;
    n.text_size = 0;
    n.integer = 0;
    n.floating = 0;
    n.parent = parent;
    n.first = n.last = n.next = n.prev = kNone;
    n.count = 0;
    return id;
  }

  void append_child(std::uint32_t parent, std::uint32_t id) {
    Node& p = nodes_[parent];
    Node& n = nodes_[id];
    n.prev = p.last;
    n.next = kNone;
    if (p.last == kNone) {
      p.first = id;
    } else {
      nodes_[p.last].next = id;
    }
    p.last = id;
  }

  // Puts a new node at the end of its parent's entries and makes it findable by key.
  void link(std::uint32_t id) {
    const std::uint32_t parent = nodes_[id].parent;
    append_child(parent, id);
    Node& p = nodes_[parent];
    ++p.count;
    if (p.kind == Kind::Array || p.kind == Kind::ArrayOfTables) return;
    if (p.indexed) {
      index_.insert(nodes_, id);
    } else if (p.count > kIndexFrom) {
      p.indexed = true;
      for (std::uint32_t c = p.first; c != kNone; c = nodes_[c].next)
        index_.insert(nodes_, c);
    }
  }

  // Moves a node already in its parent's list to the end of it.
  void move_to_end(std::uint32_t id) {
    Node& n = nodes_[id];
    Node& p = nodes_[n.parent];
    if (p.last == id) return;
    if (n.prev == kNone) {
      p.first = n.next;
    } else {
      nodes_[n.prev].next = n.next;
    }
    nodes_[n.next].prev = n.prev;
    append_child(n.parent, id);
  }

  std::uint32_t find(std::uint32_t parent, std::string_view key) const {
    const Node& p = nodes_[parent];
    if (p.indexed) return index_.find(nodes_, parent, key);
    for (std::uint32_t c = p.first; c != kNone; c = nodes_[c].next) {
      const Node& n = nodes_[c];
      if (n.key_size == key.size() && std::memcmp(n.key, key.data(), key.size()) == 0) return c;
    }
    return kNone;
  }

  // The keys from the root to a table, joined by "."; array elements add nothing.
  std::string table_path(std::uint32_t id) const {
    std::vector<std::string_view> keys;
    for (std::uint32_t n = id; n != root_ && n != kNone; n = nodes_[n].parent) {
      const std::uint32_t parent = nodes_[n].parent;
      if (parent != kNone && nodes_[parent].kind == Kind::ArrayOfTables) continue;
      keys.push_back(nodes_[n].key_view());
    }
    std::string path;
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
      if (!path.empty() || k != keys.rbegin()) path += '.';
      path += *k;
    }
    return path;
  }

  Failure<> duplicate(std::uint32_t table, std::string_view key, bool in_inline) const {
    std::string message = "duplicate key `";
    message += key;
    message += '`';
    if (in_inline) return fail(std::move(message));
    if (table == root_) return fail(message + " in document root");
    return fail(message + " in table `" + table_path(table) + "`");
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

  Failure<> extend_error(std::size_t first, const Node& found) const {
    return fail("dotted key `" + dotted_key(first) + "` attempted to extend non-table type (" +
                std::string(type_name(found)) + ")");
  }

  // The section of the last header ends: its table takes its place in its parent now.
  void end_section() {
    if (pending_ == kNone) return;
    if (pending_is_move_) {
      move_to_end(pending_);
    } else {
      link(pending_);
    }
    pending_ = kNone;
  }

  // ---- document ------------------------------------------------------------------------------

  // toml = expression *( newline expression )
  Status document() {
    if (!is_valid_utf8(std::string_view(p_, end_ - p_))) return syntax("encoding", "UTF-8");
    root_ = new_node(kNone, {}, Kind::Table, Origin::Header);
    current_ = root_;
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
          if (auto done = key_value(current_, false); !done) return done;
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
    // Every part but the last names a table to pass through, made implicitly when missing.
    std::uint32_t table = root_;
    for (std::size_t i = 0; i + 1 < keys_.size(); ++i) {
      std::uint32_t child = find(table, keys_[i]);
      if (child == kNone) {
        child = new_node(table, keys_[i], Kind::Table, Origin::Implicit);
        if (child == kNone) return fail(std::string(kRecursion));
        link(child);
      } else if (nodes_[child].kind == Kind::ArrayOfTables) {
        child = nodes_[child].last;
      } else if (nodes_[child].kind != Kind::Table) {
        return extend_error(0, nodes_[child]);
      }
      table = child;
    }
    const std::string_view name = keys_.back();
    const std::uint32_t found = find(table, name);
    return array ? open_array_element(table, name, found) : open_table(table, name, found);
  }

  Status open_table(std::uint32_t parent, std::string_view name, std::uint32_t found) {
    if (found == kNone) {
      current_ = new_node(parent, name, Kind::Table, Origin::Header);
      if (current_ == kNone) return fail(std::string(kRecursion));
      pending_ = current_;
      pending_is_move_ = false;
      return {};
    }
    Node& n = nodes_[found];
    if (n.kind != Kind::Table || n.origin != Origin::Implicit)
      return duplicate(parent, name, false);
    // A table made implicitly by a deeper header is defined now, and moves to where this
    // section ends.
    n.origin = Origin::Header;
    current_ = found;
    pending_ = found;
    pending_is_move_ = true;
    return {};
  }

  Status open_array_element(std::uint32_t parent, std::string_view name, std::uint32_t found) {
    std::uint32_t array = found;
    if (found == kNone) {
      array = new_node(parent, name, Kind::ArrayOfTables, Origin::Value);
      if (array == kNone) return fail(std::string(kRecursion));
      pending_ = array;
      pending_is_move_ = false;
    } else if (nodes_[found].kind != Kind::ArrayOfTables) {
      return duplicate(parent, name, false);
    }
    current_ = new_node(array, {}, Kind::Table, Origin::Header);
    if (current_ == kNone) return fail(std::string(kRecursion));
    link(current_);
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

  // keyval = key keyval-sep val, added to `table`
  Status key_value(std::uint32_t table, bool in_inline) {
    const std::size_t first = keys_.size();
    if (auto done = key(); !done) return done;
    if (p_ == end_ || *p_ != '=') return syntax("key/value pair", "`.`, `=`");
    ++p_;
    skip_blanks();
    // Every part but the last names a table to pass through, made by these dotted keys when
    // missing.
    for (std::size_t i = first; i + 1 < keys_.size(); ++i) {
      std::uint32_t child = find(table, keys_[i]);
      if (child == kNone) {
        child = new_node(table, keys_[i], Kind::Table, Origin::Dotted);
        if (child == kNone) return fail(std::string(kRecursion));
        link(child);
      } else {
        Node& n = nodes_[child];
        if (n.kind != Kind::Table) return extend_error(first, n);
        if (n.origin == Origin::Header) return duplicate(table, keys_[i], in_inline);
        n.origin = Origin::Dotted;
      }
      table = child;
    }
    const std::string_view name = keys_.back();
    if (find(table, name) != kNone) return duplicate(table, name, in_inline);
    const std::uint32_t id = new_node(table, name, Kind::String, Origin::Value);
    if (id == kNone) return fail(std::string(kRecursion));
    link(id);
    keys_.resize(first);
    return value(id);
  }

  // ---- values --------------------------------------------------------------------------------

  // val = string / boolean / array / inline-table / date-time / float / integer
  Status value(std::uint32_t id) {
    if (p_ == end_) return syntax("value", kValueAlternatives);
    switch (*p_) {
      case '"':     // basic or multi-line basic string
      case '\'': {  // literal or multi-line literal string
        const bool multi_line = end_ - p_ >= 3 && p_[1] == *p_ && p_[2] == *p_;
        Result<std::string_view> text = *p_ == '"'
                                            ? (multi_line ? ml_basic_string() : basic_string())
                                            : (multi_line ? ml_literal_string() : literal_string());
        if (!text) return fail(std::move(text.error()));
        Node& n = nodes_[id];
        n.kind = Kind::String;
        n.text = text.value().data();
        n.text_size = static_cast<std::uint32_t>(text.value().size());
        return {};
      }
      case 't':  // true
        return boolean(id, "true");
      case 'f':  // false
        return boolean(id, "false");
      case '[':  // array
        return array(id);
      case '{':  // inline table
        return inline_table(id);
      default:
        if (is_digit(*p_) || *p_ == '+' || *p_ == '-' || *p_ == 'i' || *p_ == 'n') {
          return number_or_datetime(id);  // integer, float, date-time
        }
        return syntax("value", kValueAlternatives);
    }
  }

  Status boolean(std::uint32_t id, std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(p_, word.size()) != word) {
      return syntax("boolean", word == "true" ? "`true`" : "`false`");
    }
    p_ += word.size();
    Node& n = nodes_[id];
    n.kind = Kind::Boolean;
    n.boolean = word == "true";
    return {};
  }

  // array = "[" ws/comments/newlines [ val *( sep val ) [ sep ] ] ws/comments/newlines "]"
  Status array(std::uint32_t id) {
    DepthGuard guard(nesting_);
    if (guard.exceeded()) return fail(std::string(kRecursion));
    nodes_[id].kind = Kind::Array;
    ++p_;
    while (true) {
      if (auto done = array_space(); !done) return done;
      if (p_ == end_) return syntax("array", "value, `]`");
      if (*p_ == ']') break;
      const std::uint32_t element = new_node(id, {}, Kind::String, Origin::Value);
      if (element == kNone) return fail(std::string(kRecursion));
      link(element);
      if (auto done = value(element); !done) return done;
      if (auto done = array_space(); !done) return done;
      if (p_ == end_ || (*p_ != ',' && *p_ != ']')) return syntax("array", "`,`, `]`");
      if (*p_ == ']') break;
      ++p_;
    }
    ++p_;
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
  Status inline_table(std::uint32_t id) {
    DepthGuard guard(nesting_);
    if (guard.exceeded()) return fail(std::string(kRecursion));
    Node& table = nodes_[id];
    table.kind = Kind::InlineTable;
    table.origin = Origin::Inline;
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
      if (auto done = key_value(id, true); !done) return done;
      skip_blanks();
      if (p_ < end_ && *p_ == ',') {
        ++p_;
        skip_blanks();
        continue;
      }
      if (p_ < end_ && *p_ == '}') {
        ++p_;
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
        append_utf8(out, code);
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

  Status number_or_datetime(std::uint32_t id) {
    const std::string_view rest(p_, end_ - p_);
    if (looks_like_datetime(rest)) return datetime(id, rest);
    const char* start = p_;
    while (p_ < end_ && is_number_char(*p_))
      ++p_;
    return number(id, std::string_view(start, p_ - start));
  }

  Status datetime(std::uint32_t id, std::string_view rest) {
    const DateTimeScan scan = scan_datetime(rest);
    if (!scan.ok) return syntax(scan.part, scan.expected);
    Node& n = nodes_[id];
    n.kind = Kind::DateTime;
    n.datetime_kind = scan.kind;
    n.text = p_;
    n.text_size = static_cast<std::uint32_t>(scan.length);
    p_ += scan.length;
    return {};
  }

  // integer = dec-int / hex-int / oct-int / bin-int; float = float-int-part ( exp / frac [exp] )
  // / special-float
  Status number(std::uint32_t id, std::string_view token) {
    Node& n = nodes_[id];
    std::string_view digits = token;
    const bool negative = !digits.empty() && digits.front() == '-';
    const bool sign = !digits.empty() && (digits.front() == '+' || negative);
    if (sign) digits.remove_prefix(1);
    // special-float = [ minus / plus ] ( inf / nan )
    if (digits == "inf" || digits == "nan") {
      n.kind = Kind::Float;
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
    if (digits.find_first_of(".eE") != std::string_view::npos) return floating(n, token, digits);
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
    n.kind = Kind::Integer;
    n.integer = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
    return {};
  }

  // hex-int = "0x" HEXDIG *( HEXDIG / "_" HEXDIG ), and likewise "0o" and "0b"
  Status prefixed_integer(Node& n, std::string_view digits) {
    const char prefix = digits[1];
    digits.remove_prefix(2);
    bool (*digit)(char) = prefix == 'x'   ? is_hex_digit
                          : prefix == 'o' ? is_octal_digit
                                          : is_binary_digit;
    const unsigned base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : 2;
    if (!is_digit_run(digits, digit)) {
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
    n.kind = Kind::Integer;
    n.integer = static_cast<std::int64_t>(value);
    return {};
  }

  // float-int-part = dec-int; frac = "." zero-prefixable-int; exp = "e" [ minus / plus ]
  // zero-prefixable-int
  Status floating(Node& n, std::string_view token, std::string_view digits) {
    const std::size_t mark = digits.find_first_of(".eE");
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
    n.kind = Kind::Float;
    n.floating = value;
    return {};
  }

  // ---- the result ----------------------------------------------------------------------------

  void fill(std::uint32_t id, Value& out) const {
    const Node& n = nodes_[id];
    out.kind = n.kind;
    switch (n.kind) {
      case Kind::String:
        out.text.assign(n.text, n.text_size);
        break;
      case Kind::Integer:
        out.integer = n.integer;
        break;
      case Kind::Float:
        out.floating = n.floating;
        break;
      case Kind::Boolean:
        out.boolean = n.boolean;
        break;
      case Kind::DateTime:
        out.datetime_kind = n.datetime_kind;
        out.text.assign(n.text, n.text_size);
        break;
      case Kind::Array:
      case Kind::ArrayOfTables:
        out.elements.reserve(n.count);
        for (std::uint32_t c = n.first; c != kNone; c = nodes_[c].next) {
          fill(c, out.elements.emplace_back());
        }
        break;
      case Kind::Table:
      case Kind::InlineTable:
        out.entries.reserve(n.count);
        for (std::uint32_t c = n.first; c != kNone; c = nodes_[c].next) {
          Entry& entry = out.entries.emplace_back();
          entry.key.assign(nodes_[c].key, nodes_[c].key_size);
          fill(c, entry.value);
        }
        break;
    }
  }

  // Tables with more keys than this are searched through the KeyIndex.
  static constexpr std::uint32_t kIndexFrom = 12;

  const char* p_;
  const char* end_;
  NodeArena nodes_;
  TextArena texts_;
  KeyIndex index_;
  std::vector<std::string_view> keys_;  // the parts of the keys being read
  std::string scratch_;                 // a string being unescaped, a float being converted
  std::uint32_t root_ = kNone;
  std::uint32_t current_ = kNone;  // the table that key/value lines go to
  std::uint32_t pending_ = kNone;  // placed in its parent when the current section ends
  bool pending_is_move_ = false;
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
  Value value;
  value.kind = Kind::DateTime;
  value.datetime_kind = scan.kind;
  value.text = std::string(text);
  return value;
}

}  // namespace zarn::manifest::toml
