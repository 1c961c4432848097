// The build step's scan of cargo's output on arbitrary bytes, and the field reader checked
// against a parsed tree of each line: whatever the reader says of a line must agree with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/text.h"
#include "tool/platform/json_fields.h"
#include "tool/project/build_step.h"

namespace {

using zarn::platform::JsonField;
using zarn::platform::JsonKind;

// What a parsed tree holds at the path, in the reader's terms.
JsonField from_tree(const nlohmann::json& value, std::initializer_list<const char*> path) {
  const nlohmann::json* at = &value;
  for (const char* key : path) {
    if (!at->is_object()) return {};
    const auto found = at->find(key);
    if (found == at->end()) return {};
    at = &*found;
  }
  switch (at->type()) {
    case nlohmann::json::value_t::null:
      return {JsonKind::Null, ""};
    case nlohmann::json::value_t::boolean:
      return {JsonKind::Boolean, ""};
    case nlohmann::json::value_t::string:
      return {JsonKind::String, at->get<std::string>()};
    case nlohmann::json::value_t::array:
      return {JsonKind::Array, ""};
    case nlohmann::json::value_t::object:
      return {JsonKind::Object, ""};
    default:
      return {JsonKind::Number, ""};
  }
}

void check_line(zarn::platform::JsonFieldReader& reader, std::string_view line) {
  const auto read = reader.read(line);
  const nlohmann::json tree = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (read == zarn::platform::JsonRead::Stopped) std::abort();  // no rule was given
  if (read == zarn::platform::JsonRead::Refused) {
    return;  // a syntax error, or a key of a path given twice, which the tree would accept
  }
  if (tree.is_discarded()) std::abort();  // the reader accepted what is no JSON value
  const JsonField expected[] = {from_tree(tree, {"reason"}), from_tree(tree, {"target", "name"}),
                                from_tree(tree, {"executable"})};
  for (std::size_t i = 0; i < 3; ++i) {
    if (expected[i].kind != reader.field(i).kind || expected[i].text != reader.field(i).text) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)zarn::project::executable_in_output(bytes, "foo");
  const std::string text = zarn::base::lossy_utf8(bytes);
  zarn::platform::JsonFieldReader reader({{"reason"}, {"target", "name"}, {"executable"}});
  for (const std::string_view line : zarn::project::split_lines(text))
    check_line(reader, line);
  return 0;
}
