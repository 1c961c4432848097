// The build step's scan of cargo's output on arbitrary bytes, checked against the generic value
// tree of tests/support/json_tree.h: the field reader must agree with the value that the
// scanner's grammar builds of each line, and the scan with its early stops must find what
// reading every line whole finds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "tests/support/json_tree.h"
#include "tool/platform/json.h"
#include "tool/platform/json_fields.h"
#include "tool/project/build_step.h"

namespace {

using zarn::platform::JsonEvent;
using zarn::platform::JsonField;
using zarn::platform::JsonKind;
using zarn::testing::JsonValue;

enum Field : std::size_t { kReason, kTargetName, kExecutable };

// What the value holds at the path, in the field reader's terms.
JsonField from_tree(const JsonValue& value, std::initializer_list<const char*> path) {
  const JsonValue* at = &value;
  for (const char* key : path) {
    at = zarn::testing::json_member(*at, key);
    if (at == nullptr) return {};
  }
  switch (at->type()) {
    case JsonValue::value_t::null:
      return {JsonKind::Null, ""};
    case JsonValue::value_t::boolean:
      return {JsonKind::Boolean, ""};
    case JsonValue::value_t::string:
      return {JsonKind::String, at->get<std::string>()};
    case JsonValue::value_t::array:
      return {JsonKind::Array, ""};
    case JsonValue::value_t::object:
      return {JsonKind::Object, ""};
    default:
      return {JsonKind::Number, ""};
  }
}

// The line as one value by the scanner's grammar (with the list reader's depth limit, which
// bounds the builder's recursion); nullopt when it is none or nests deeper.
std::optional<JsonValue> value_of(zarn::platform::JsonScanner& scanner, std::string_view line,
                                  bool& too_deep) {
  scanner.reset(line);
  JsonValue value;
  too_deep = false;
  if (zarn::testing::read_json_value(scanner, scanner.next(), value) &&
      scanner.next() == JsonEvent::End) {
    return value;
  }
  too_deep = scanner.error().rfind("recursion limit exceeded", 0) == 0;
  return std::nullopt;
}

bool is_string(const JsonField& field, std::string_view text) {
  return field.kind == JsonKind::String && field.text == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = zarn::base::lossy_utf8(bytes);
  zarn::platform::JsonFieldReader reader({{"reason"}, {"target", "name"}, {"executable"}});
  zarn::platform::JsonScanner scanner(zarn::platform::kJsonMaxDepth);
  std::optional<std::string> whole_read;
  for (const std::string_view line : zarn::project::split_lines(text)) {
    const auto read = reader.read(line);
    if (read == zarn::platform::JsonRead::Stopped) std::abort();  // no rule was given
    bool too_deep = false;
    const std::optional<JsonValue> tree = value_of(scanner, line, too_deep);
    if (read == zarn::platform::JsonRead::Refused) {
      // a syntax error, or a key of a path given twice, which the value would accept
      continue;
    }
    if (!tree) {
      if (too_deep) continue;  // the field reader has no depth limit
      std::abort();            // the field reader accepted what the grammar refuses
    }
    const JsonField expected[] = {from_tree(*tree, {"reason"}),
                                  from_tree(*tree, {"target", "name"}),
                                  from_tree(*tree, {"executable"})};
    for (std::size_t i = 0; i < 3; ++i) {
      if (expected[i].kind != reader.field(i).kind || expected[i].text != reader.field(i).text) {
        std::abort();
      }
    }
    if (is_string(reader.field(kReason), "compiler-artifact") &&
        is_string(reader.field(kTargetName), "foo") &&
        reader.field(kExecutable).kind == JsonKind::String) {
      whole_read = reader.field(kExecutable).text;
    }
  }
  // The scan stops reading a line once it is ruled out; that must not change what it finds.
  if (zarn::project::executable_in_output(bytes, "foo") != whole_read) std::abort();
  return 0;
}
