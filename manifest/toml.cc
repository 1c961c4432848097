#include "manifest/toml.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "manifest/toml_scan.h"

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
// reading and destroying a tree never recurse far.
constexpr int kMaxDepth = 128;

constexpr std::string_view kRecursion = "recursion limit exceeded";
constexpr std::string_view kKeyAlternatives = "letter, digit, `_`, `-`, `\"`, `'`";

// Counts the levels below the root while a table, key or value is read. Each level entered
// through the guard is left again when the guard ends, unless it is kept.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) {}
  ~DepthGuard() { depth_ -= levels_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

  // One level deeper; false when that is deeper than kMaxDepth.
  [[nodiscard]] bool descend() {
    ++depth_;
    ++levels_;
    return depth_ <= kMaxDepth;
  }

  // The levels entered stay when the guard ends.
  void keep() { levels_ = 0; }

 private:
  int& depth_;
  int levels_ = 0;
};

Failure<> recursion() { return fail(std::string(kRecursion)); }

bool is_bare_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-';
}

class Reader : private Scanner {
 public:
  explicit Reader(std::string_view text) : Scanner(text) {}

  Result<Value> run() {
    if (auto done = document(); !done) return fail(std::move(done.error()));
    return std::move(root_);
  }

 private:
  // ---- the tree ------------------------------------------------------------------------------
  //
  // The document is built in place; each table keeps its own origin and key index, so tables
  // and their entries may move freely. Pointers into the tree are kept only where nothing above
  // them can grow meanwhile: during a section only the section's own table and what is below it
  // change.

  // The entries a key/value line adds to: a table's own, or, for an inline table being read,
  // this nesting level's stack, where they gather until the closing brace so that the table
  // gets its entries at their final number. A large inline table moves to its own entries (and
  // gets its key index) once it has kStackedEntries of them.
  struct Target {
    Value* table;
    std::vector<Entry>* stack = nullptr;
    std::size_t base = 0;
  };

  Entry* find(Target& target, std::string_view key) {
    if (target.stack == nullptr) return target.table->find(key);
    for (std::size_t i = target.base; i < target.stack->size(); ++i) {
      if ((*target.stack)[i].key == key) return &(*target.stack)[i];
    }
    return nullptr;
  }

  Entry& entry(Target& target, std::string_view key) {
    if (target.stack != nullptr && target.stack->size() - target.base == kStackedEntries) {
      settle(target, 2 * kStackedEntries);
    }
    if (target.stack == nullptr) return target.table->add(key);
    Entry& added = target.stack->emplace_back();
    added.key = Text(key);
    return added;
  }

  // Moves the entries gathered on the stack into the table, with room for `room` of them.
  void settle(Target& target, std::size_t room = 0) {
    if (target.stack == nullptr) return;
    std::vector<Entry>& stack = *target.stack;
    target.table->reserve(std::max(room, stack.size() - target.base));
    for (std::size_t i = target.base; i < stack.size(); ++i) {
      target.table->add(std::move(stack[i]));
    }
    stack.resize(target.base);
    target.stack = nullptr;
  }

  // A new table made by a deeper header or by dotted keys.
  Entry& made_table(Target& parent, std::string_view key, TableOrigin origin) {
    Entry& made = entry(parent, key);
    made.value.set_origin(origin);
    return made;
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
                std::string(type_name(found.kind())) + ")");
  }

  // The section of the last header ends: a table or array of tables it opened takes its place
  // in its parent now.
  void end_section() {
    if (pending_parent_ == nullptr) return;
    pending_parent_->add(pending_key_).value = std::move(pending_);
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
          Target target{current_};
          if (auto done = key_value(target, false); !done) return done;
      }
      if (auto done = line_end(construct); !done) return done;
    }
    end_section();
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
    // Messages name tables by the header's own parts from here on, and the header's table lies
    // as deep as its parts (and the arrays of tables passed) lead from the root.
    section_path_.clear();
    section_is_root_ = true;
    depth_ = 0;
    DepthGuard levels(depth_);
    // Every part but the last names a table to pass through, made implicitly when missing.
    Target table{&root_};
    for (std::size_t i = 0; i + 1 < keys_.size(); ++i) {
      Entry* child = find(table, keys_[i]);
      if (!levels.descend()) return recursion();
      if (child == nullptr) {
        child = &made_table(table, keys_[i], TableOrigin::Implicit);
      } else if (child->value.kind() == Kind::ArrayOfTables) {
        if (!levels.descend()) return recursion();
        table.table = &child->value.elements().back();
        continue;
      } else if (child->value.kind() != Kind::Table) {
        return extend_error(0, child->value);
      }
      table.table = &child->value;
    }
    if (!levels.descend()) return recursion();
    const std::string_view name = keys_.back();
    Entry* found = find(table, name);
    if (found != nullptr && !(array ? found->value.kind() == Kind::ArrayOfTables
                                    : found->value.kind() == Kind::Table &&
                                          found->value.origin() == TableOrigin::Implicit)) {
      return duplicate(name, 0, keys_.size() - 1, false);
    }
    section_path_.assign(keys_.begin(), keys_.end());
    section_is_root_ = false;
    if (array && !levels.descend()) return recursion();  // the new element
    levels.keep();
    if (array) {
      open_array_element(*table.table, name, found);
    } else {
      open_table(*table.table, name, found);
    }
    return {};
  }

  void open_table(Value& parent, std::string_view name, Entry* found) {
    if (found != nullptr) {
      // A table made implicitly by a deeper header is defined now, where it was first named.
      found->value.set_origin(TableOrigin::Defined);
      current_ = &found->value;
      return;
    }
    pending_ = Value(Kind::Table);
    pending_parent_ = &parent;
    pending_key_ = name;
    current_ = &pending_;
  }

  void open_array_element(Value& parent, std::string_view name, Entry* found) {
    Value* array = found != nullptr ? &found->value : &pending_;
    if (found == nullptr) {
      pending_ = Value(Kind::ArrayOfTables);
      pending_parent_ = &parent;
      pending_key_ = name;
    }
    current_ = &array->elements().emplace_back();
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
      if (keys_.size() - first == kMaxDepth) return recursion();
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

  // keyval = key keyval-sep val, added to `parent`, one level below which the key starts
  Status key_value(Target& parent, bool in_inline) {
    const std::size_t first = keys_.size();
    if (auto done = key(); !done) return done;
    if (p_ == end_ || *p_ != '=') return syntax("key/value pair", "`.`, `=`");
    ++p_;
    skip_blanks();
    DepthGuard levels(depth_);
    // Every part but the last names a table to pass through, made by these dotted keys when
    // missing.
    // `parent` itself, not a copy: adding to an inline table may move its gathered entries.
    Target* table = &parent;
    Target below{nullptr};
    for (std::size_t i = first; i + 1 < keys_.size(); ++i) {
      if (!levels.descend()) return recursion();
      Entry* child = find(*table, keys_[i]);
      if (child == nullptr) {
        child = &made_table(*table, keys_[i], TableOrigin::Dotted);
      } else {
        if (child->value.kind() != Kind::Table) return extend_error(first, child->value);
        if (child->value.origin() == TableOrigin::Defined) {
          return duplicate(keys_[i], first, i - first, in_inline);
        }
        child->value.set_origin(TableOrigin::Dotted);
      }
      below = Target{&child->value};
      table = &below;
    }
    if (!levels.descend()) return recursion();
    const std::string_view name = keys_.back();
    if (find(*table, name) != nullptr) {
      return duplicate(name, first, keys_.size() - 1 - first, in_inline);
    }
    Value& added = entry(*table, name).value;
    keys_.resize(first);
    return value(added);
  }

  // ---- values --------------------------------------------------------------------------------

  // val = string / boolean / array / inline-table / date-time / float / integer; the value lies
  // depth_ levels below the root
  Status value(Value& v) {
    if (p_ == end_) return syntax("value", kValueAlternatives);
    switch (*p_) {
      case '"':     // basic or multi-line basic string
      case '\'': {  // literal or multi-line literal string
        Result<std::string_view> text = string();
        if (!text) return fail(std::move(text.error()));
        v = Value::from_string(Text(text.value()));
        return {};
      }
      case 't':  // true
        return boolean(v, "true");
      case 'f':  // false
        return boolean(v, "false");
      case '[':  // array
        return array(v);
      case '{':  // inline table
        return inline_table(v);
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
    v = Value::from_boolean(word == "true");
    return {};
  }

  // array = "[" ws/comments/newlines [ val *( sep val ) [ sep ] ] ws/comments/newlines "]"
  Status array(Value& v) {
    v = Value(Kind::Array);
    // The elements gather on this nesting level's stack, and move into an array of the exact
    // size at the closing bracket.
    std::vector<Value>& stack = element_stacks_[depth_];
    const std::size_t base = stack.size();
    DepthGuard levels(depth_);
    const bool too_deep = !levels.descend();  // the elements' level, refused at the first one
    ++p_;
    while (true) {
      if (auto done = array_space(); !done) return done;
      if (p_ == end_) return syntax("array", "value, `]`");
      if (*p_ == ']') break;
      if (too_deep) return recursion();
      if (auto done = value(stack.emplace_back()); !done) return done;
      if (auto done = array_space(); !done) return done;
      if (p_ == end_ || (*p_ != ',' && *p_ != ']')) return syntax("array", "`,`, `]`");
      if (*p_ == ']') break;
      ++p_;
    }
    ++p_;
    std::vector<Value>& elements = v.elements();
    elements.reserve(stack.size() - base);
    for (std::size_t i = base; i < stack.size(); ++i)
      elements.push_back(std::move(stack[i]));
    stack.resize(base);
    return {};
  }

  // inline-table = "{" ws [ keyval *( ws "," ws keyval ) ] ws "}", all on one line
  Status inline_table(Value& v) {
    v = Value(Kind::InlineTable);
    Target target{&v, &entry_stacks_[depth_], entry_stacks_[depth_].size()};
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
      if (auto done = key_value(target, true); !done) return done;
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

  // An inline table gathers up to this many entries on its stack before it moves them into
  // itself; from then on they are found through its key index.
  static constexpr std::size_t kStackedEntries = 12;

  Value root_;
  Value* current_ = nullptr;  // the table that key/value lines go to
  // Levels below the root: of the current section's table between lines, of the table, key or
  // value being read within one.
  int depth_ = 0;
  // A table or array of tables that a header made; it is placed in its parent when its
  // section ends.
  Value pending_;
  Value* pending_parent_ = nullptr;
  std::string_view pending_key_;
  std::vector<std::string_view> section_path_;  // the current section's header keys
  bool section_is_root_ = true;
  // One stack per level below the root, made at once: a level's stack must not move while a
  // deeper level grows the list of stacks. Values are read no deeper than kMaxDepth.
  std::vector<std::vector<Value>> element_stacks_ =
      std::vector<std::vector<Value>>(kMaxDepth + 1);  // arrays
  std::vector<std::vector<Entry>> entry_stacks_ =
      std::vector<std::vector<Entry>>(kMaxDepth + 1);  // inline tables
  std::vector<std::string_view> keys_;                 // the parts of the keys being read
};

}  // namespace

Result<Value> parse(std::string_view text) { return Reader(text).run(); }

}  // namespace zarn::manifest::toml
