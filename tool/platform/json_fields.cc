#include "tool/platform/json_fields.h"

#include <algorithm>
#include <utility>

namespace zarn::platform {

// One read: follows the scanner's events along the reader's trie and records the values at
// the paths' ends. Any step that returns false ends the read.
class JsonFieldReader::Walk {
 public:
  Walk(JsonFieldReader& reader, const StopRule& stop) : r_(reader), stop_(stop) {}

  JsonRead run() {
    for (;;) {
      const JsonEvent e = r_.scanner_.next();
      switch (e) {
        case JsonEvent::End:
          return JsonRead::Complete;
        case JsonEvent::Error:
          return JsonRead::Refused;
        default:
          if (!event(e)) return stopped_ ? JsonRead::Stopped : JsonRead::Refused;
      }
    }
  }

 private:
  bool event(JsonEvent e) {
    switch (e) {
      case JsonEvent::Null:
        return scalar(JsonKind::Null);
      case JsonEvent::True:
      case JsonEvent::False:
        return scalar(JsonKind::Boolean);
      case JsonEvent::Number:
        return scalar(JsonKind::Number);
      case JsonEvent::String:
        return string();
      case JsonEvent::StartObject:
        return start_object();
      case JsonEvent::Key:
        return key();
      case JsonEvent::StartArray:
        return start_array();
      case JsonEvent::EndObject:
        if (r_.untracked_ > 0) {
          --r_.untracked_;
        } else {
          r_.open_.pop_back();
        }
        return true;
      case JsonEvent::EndArray:
        --r_.untracked_;
        return true;
      default:
        return true;
    }
  }

  bool string() {
    const int node = slot();
    if (node < 0) return true;
    if (!first_value(node)) return false;
    const int f = r_.nodes_[node].field;
    if (f < 0) return true;
    r_.fields_[f].kind = JsonKind::String;
    r_.fields_[f].text.assign(r_.scanner_.text());
    return known(f);
  }
  bool start_object() {
    const int node = slot();
    pending_ = -1;
    if (node < 0) {
      ++r_.untracked_;  // only counted: a deep value costs no memory per level
      return true;
    }
    r_.open_.push_back(node);
    return mark(node, JsonKind::Object);
  }
  bool key() {
    pending_ = -1;
    if (r_.untracked_ > 0) return true;
    const std::string_view key = r_.scanner_.text();
    for (const int child : r_.nodes_[r_.open_.back()].children) {
      if (r_.nodes_[child].key == key) {
        pending_ = child;
        break;
      }
    }
    return true;
  }
  bool start_array() {
    const int node = slot();
    ++r_.untracked_;  // no path goes into an array
    return node < 0 || mark(node, JsonKind::Array);
  }

  // The trie node of the value that starts now, or -1 when no path leads to it.
  int slot() const {
    if (r_.untracked_ > 0) return -1;
    if (r_.open_.empty()) return 0;  // the top-level value
    return pending_;
  }
  // False for a key of a path that this object already had.
  bool first_value(int node) {
    if (r_.seen_[node]) return false;
    r_.seen_[node] = 1;
    return true;
  }
  bool mark(int node, JsonKind kind) {
    if (!first_value(node)) return false;
    const int f = r_.nodes_[node].field;
    if (f < 0) return true;
    r_.fields_[f].kind = kind;
    return known(f);
  }
  bool scalar(JsonKind kind) {
    const int node = slot();
    return node < 0 || mark(node, kind);
  }
  // A field got its value: ask the caller's rule whether reading on is of any use.
  bool known(int f) {
    if (stop_ && stop_(static_cast<std::size_t>(f), r_.fields_[f])) {
      stopped_ = true;
      return false;
    }
    return true;
  }

  JsonFieldReader& r_;
  const StopRule& stop_;
  int pending_ = -1;  // the trie node of the key just read, or -1
  bool stopped_ = false;
};

JsonFieldReader::JsonFieldReader(std::vector<JsonPath> paths) : fields_(paths.size()) {
  nodes_.push_back({});
  for (std::size_t i = 0; i < paths.size(); ++i) {
    int node = 0;
    for (const std::string& key : paths[i]) {
      int next = -1;
      for (const int child : nodes_[node].children) {
        if (nodes_[child].key == key) next = child;
      }
      if (next < 0) {
        next = static_cast<int>(nodes_.size());
        nodes_.push_back({key, {}, -1});
        nodes_[node].children.push_back(next);
      }
      node = next;
    }
    if (node != 0) nodes_[node].field = static_cast<int>(i);
  }
  seen_.assign(nodes_.size(), 0);
}

JsonRead JsonFieldReader::read(std::string_view text, const StopRule& stop) {
  for (JsonField& f : fields_) {
    f.kind = JsonKind::Absent;
    f.text.clear();
  }
  open_.clear();
  untracked_ = 0;
  std::fill(seen_.begin(), seen_.end(), 0);
  scanner_.reset(text);
  return Walk(*this, stop).run();
}

}  // namespace zarn::platform
