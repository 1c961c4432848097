// Reads a few members out of one JSON text without building a tree of it: for scanning long
// streams of JSON lines where only a handful of members matter.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tool/platform/json_scanner.h"

namespace zarn::platform {

/// What stands at a member path of a JSON value.
enum class JsonKind { Absent, Null, Boolean, Number, String, Array, Object };

struct JsonField {
  JsonKind kind = JsonKind::Absent;
  std::string text;  ///< the decoded string when kind is String; empty otherwise
};

/// A member path: keys from the top-level object inward, e.g. {"target", "name"}.
using JsonPath = std::vector<std::string>;

/// How a read ended.
enum class JsonRead {
  Complete,  ///< the text is exactly one JSON value; every field is final
  Refused,   ///< the text is not one JSON value (or repeats a key of a path); fields unspecified
  Stopped,   ///< the caller's rule ended the read early; the text was not read to its end
};

/// Extracts the values at fixed member paths from JSON texts, one text at a time, by the
/// grammar of JsonScanner (without its depth limit). A path only goes through objects. An
/// object that holds a key of a path twice is refused: which of the two values counts would be
/// a guess. Reuse one reader for many texts: it keeps its buffers.
class JsonFieldReader {
 public:
  /// Told each field as soon as its value is known; returns true to end the read there.
  using StopRule = std::function<bool(std::size_t index, const JsonField& field)>;

  explicit JsonFieldReader(std::vector<JsonPath> paths);

  /// Reads `text` as exactly one JSON value, white space (space, tab, CR, LF) allowed before
  /// and after it; anything else (a syntax error, nothing at all, a second value) is Refused.
  /// With a rule, the read stops at the first field the rule rejects: a text whose outcome
  /// is already settled need not be read to its end.
  JsonRead read(std::string_view text, const StopRule& stop = nullptr);

  /// The field for paths[index] as the last read left it.
  const JsonField& field(std::size_t index) const { return fields_[index]; }

 private:
  class Walk;
  struct Node {       // one key of the paths; the nodes form a trie, the root first
    std::string key;  // empty for the root (the top-level value)
    std::vector<int> children;
    int field = -1;  // index into fields_ when a path ends here
  };
  std::vector<Node> nodes_;
  std::vector<JsonField> fields_;
  std::vector<int> open_;      // the trie nodes of the open objects that paths go through
  std::size_t untracked_ = 0;  // open objects and arrays below those, which no path enters
  std::vector<char> seen_;     // per node: a value for it was met in this text
  JsonScanner scanner_;
};

}  // namespace zarn::platform
