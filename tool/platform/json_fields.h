// Reads a few members out of one JSON text without building a tree of it: for scanning long
// streams of JSON lines where only a handful of members matter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::platform {

/// What stands at a member path of a JSON value.
enum class JsonKind { Absent, Null, Boolean, Number, String, Array, Object };

struct JsonField {
  JsonKind kind = JsonKind::Absent;
  std::string text;  ///< the decoded string when kind is String; empty otherwise
};

/// A member path: keys from the top-level object inward, e.g. {"target", "name"}.
using JsonPath = std::vector<std::string>;

/// Extracts the values at fixed member paths from JSON texts, one text at a time. A path only
/// goes through objects; a repeated key counts with its last value, as a parsed tree would have
/// it. Reuse one reader for many texts: it keeps its buffers.
class JsonFieldReader {
 public:
  explicit JsonFieldReader(std::vector<JsonPath> paths);

  /// Reads `text` as exactly one JSON value, white space (space, tab, CR, LF) allowed before
  /// and after it. False when the text is anything else (a syntax error, nothing at all, a
  /// second value); the fields are then unspecified.
  bool read(std::string_view text);

  /// The field for paths[index] of the last successful read.
  const JsonField& field(std::size_t index) const { return fields_[index]; }

 private:
  friend class JsonFieldHandler;
  struct Node {       // one key of the paths; the nodes form a trie in pre-order, root first
    std::string key;  // empty for the root (the top-level value)
    std::vector<int> children;
    int field = -1;       // index into fields_ when a path ends here
    int subtree_end = 0;  // nodes [this one, subtree_end) are this node and everything below
  };
  struct Frame {  // one open object or array while reading
    int node;     // the trie node of this value, or -1 when no path goes through it
    bool object;
  };
  std::vector<Node> nodes_;
  std::vector<JsonField> fields_;
  std::vector<Frame> stack_;
};

}  // namespace zarn::platform
