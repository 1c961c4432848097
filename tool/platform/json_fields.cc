#include "tool/platform/json_fields.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

namespace zarn::platform {
namespace {

// The paths as a tree before it is laid out in pre-order.
struct DraftNode {
  std::string key;
  std::vector<std::unique_ptr<DraftNode>> children;
  int field = -1;
};

DraftNode* child_named(DraftNode& parent, const std::string& key) {
  for (auto& child : parent.children) {
    if (child->key == key) return child.get();
  }
  parent.children.push_back(std::make_unique<DraftNode>());
  parent.children.back()->key = key;
  return parent.children.back().get();
}

}  // namespace

// The SAX callbacks of nlohmann::json: they follow the reader's trie and record the values at
// the paths' ends. Returning false from any callback stops the parse.
class JsonFieldHandler {
 public:
  using json = nlohmann::json;
  explicit JsonFieldHandler(JsonFieldReader& reader) : r_(reader) {}

  bool null() { return scalar(JsonKind::Null); }
  bool boolean(bool) { return scalar(JsonKind::Boolean); }
  bool number_integer(json::number_integer_t) { return scalar(JsonKind::Number); }
  bool number_unsigned(json::number_unsigned_t) { return scalar(JsonKind::Number); }
  bool number_float(json::number_float_t, const json::string_t&) {
    return scalar(JsonKind::Number);
  }
  bool string(json::string_t& value) {
    const int node = slot();
    if (node < 0) return true;
    begin_value(node);
    if (const int f = r_.nodes_[node].field; f >= 0) {
      r_.fields_[f].kind = JsonKind::String;
      r_.fields_[f].text.swap(value);
    }
    return true;
  }
  bool binary(json::binary_t&) { return true; }  // not part of JSON text
  bool start_object(std::size_t) {
    const int node = slot();
    if (node >= 0) mark(node, JsonKind::Object);
    r_.stack_.push_back({node, true});
    pending_ = -1;
    return true;
  }
  bool key(json::string_t& key) {
    pending_ = -1;
    const int parent = r_.stack_.back().node;
    if (parent < 0) return true;
    for (const int child : r_.nodes_[parent].children) {
      if (r_.nodes_[child].key == key) {
        pending_ = child;
        break;
      }
    }
    return true;
  }
  bool end_object() {
    r_.stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    const int node = slot();
    if (node >= 0) mark(node, JsonKind::Array);
    r_.stack_.push_back({-1, false});  // no path goes into an array
    return true;
  }
  bool end_array() {
    r_.stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  // The trie node of the value that starts now, or -1 when no path leads to it.
  int slot() const {
    if (r_.stack_.empty()) return 0;  // the top-level value
    return r_.stack_.back().object ? pending_ : -1;
  }
  // A value for this node replaces everything an earlier value under the same key set.
  void begin_value(int node) {
    for (int n = node; n < r_.nodes_[node].subtree_end; ++n) {
      if (const int f = r_.nodes_[n].field; f >= 0) {
        r_.fields_[f].kind = JsonKind::Absent;
        r_.fields_[f].text.clear();
      }
    }
  }
  void mark(int node, JsonKind kind) {
    begin_value(node);
    if (const int f = r_.nodes_[node].field; f >= 0) r_.fields_[f].kind = kind;
  }
  bool scalar(JsonKind kind) {
    if (const int node = slot(); node >= 0) mark(node, kind);
    return true;
  }

  JsonFieldReader& r_;
  int pending_ = -1;  // the trie node of the key just read, or -1
};

JsonFieldReader::JsonFieldReader(std::vector<JsonPath> paths) : fields_(paths.size()) {
  DraftNode root;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    DraftNode* node = &root;
    for (const std::string& key : paths[i])
      node = child_named(*node, key);
    if (node != &root) node->field = static_cast<int>(i);
  }
  // Lay the trie out in pre-order, so that a node's subtree is one range of indexes.
  const auto lay_out = [this](const auto& self, DraftNode& draft) -> int {
    const int index = static_cast<int>(nodes_.size());
    nodes_.push_back({std::move(draft.key), {}, draft.field, 0});
    std::vector<int> children;
    for (auto& child : draft.children)
      children.push_back(self(self, *child));
    nodes_[index].children = std::move(children);
    nodes_[index].subtree_end = static_cast<int>(nodes_.size());
    return index;
  };
  lay_out(lay_out, root);
}

bool JsonFieldReader::read(std::string_view text) {
  for (JsonField& f : fields_) {
    f.kind = JsonKind::Absent;
    f.text.clear();
  }
  stack_.clear();
  JsonFieldHandler handler(*this);
  return nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &handler,
                                   nlohmann::json::input_format_t::json, /*strict=*/true,
                                   /*ignore_comments=*/false);
}

}  // namespace zarn::platform
