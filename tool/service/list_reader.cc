#include "tool/service/list_reader.h"

#include <cstring>
#include <string>

#include "tool/platform/json.h"

namespace zarn::service {

using platform::JsonEvent;
using platform::JsonNumber;

// Reads the elements of both replies into the list's two arrays. Each read_ function is given
// the element's (or member's) first event and reads it to its end; false means a syntax error,
// which the scanner describes.
class DriverList::Reader {
 public:
  explicit Reader(DriverList& list) : list_(list) {}

  Status read_drivers(std::string_view text) {
    text_ = text;
    return platform::read_json_array(scanner_, text, [this](JsonEvent first) {
      list_.drivers_.emplace_back();
      return read_driver(first, list_.drivers_.back());
    });
  }

  Status read_bindings(std::string_view text) {
    text_ = text;
    return platform::read_json_array(scanner_, text, [this](JsonEvent first) {
      BindingEntry binding;
      bool has_driver = false;
      if (!read_binding(first, binding, has_driver)) return false;
      if (has_driver) list_.bindings_.push_back(binding);
      return true;
    });
  }

 private:
  bool read_driver(JsonEvent first, DriverEntry& driver) {
    // an element that is no object keeps every fallback
    if (first != JsonEvent::StartObject) return scanner_.skip(first);
    for (;;) {
      const JsonEvent key = scanner_.next();
      if (key == JsonEvent::EndObject) return true;
      if (key != JsonEvent::Key) return false;
      const std::string_view name = scanner_.text();
      if (name == "name") {
        if (!read_string(scanner_.next(), "?", driver.name)) return false;
      } else if (name == "version") {
        if (!read_string(scanner_.next(), "", driver.version)) return false;
      } else if (name == "class") {
        if (!read_string(scanner_.next(), "", driver.class_name)) return false;
      } else if (name == "enabled") {
        // only the boolean false marks a driver disabled
        const JsonEvent value = scanner_.next();
        driver.disabled = value == JsonEvent::False;
        if (!scanner_.skip(value)) return false;
      } else if (!scanner_.skip(scanner_.next())) {
        return false;
      }
    }
  }

  bool read_binding(JsonEvent first, BindingEntry& binding, bool& has_driver) {
    if (first != JsonEvent::StartObject) return scanner_.skip(first);
    for (;;) {
      const JsonEvent key = scanner_.next();
      if (key == JsonEvent::EndObject) return true;
      if (key != JsonEvent::Key) return false;
      const std::string_view name = scanner_.text();
      if (name == "driver") {
        const JsonEvent value = scanner_.next();
        has_driver = value == JsonEvent::String;
        if (!read_string(value, "", binding.driver)) return false;
      } else if (name == "device") {
        if (!read_device(scanner_.next(), binding.devnode)) return false;
      } else if (name == "state") {
        if (!read_string(scanner_.next(), "?", binding.state)) return false;
      } else if (name == "restarts") {
        if (!read_compact(scanner_.next(), binding.restarts)) return false;
      } else if (name == "unit") {
        if (!read_string(scanner_.next(), "?", binding.unit)) return false;
      } else if (!scanner_.skip(scanner_.next())) {
        return false;
      }
    }
  }

  // `device`: an object whose `devnode` is a string names the device node.
  bool read_device(JsonEvent first, std::string_view& devnode) {
    devnode = "(virtual)";
    if (first != JsonEvent::StartObject) return scanner_.skip(first);
    for (;;) {
      const JsonEvent key = scanner_.next();
      if (key == JsonEvent::EndObject) return true;
      if (key != JsonEvent::Key) return false;
      if (scanner_.text() == "devnode") {
        if (!read_string(scanner_.next(), "(virtual)", devnode)) return false;
      } else if (!scanner_.skip(scanner_.next())) {
        return false;
      }
    }
  }

  // A member that shows as text: a string's text, or `fallback` for any other value.
  bool read_string(JsonEvent first, std::string_view fallback, std::string_view& out) {
    if (first != JsonEvent::String) {
      out = fallback;
      return scanner_.skip(first);
    }
    out = scanner_.text_decoded() ? keep(scanner_.text()) : scanner_.text();
    return true;
  }

  // A member that shows as compact JSON text. An integer is written back as it was read (JSON
  // allows it no other spelling), so it is not copied.
  bool read_compact(JsonEvent first, std::string_view& out) {
    if (first == JsonEvent::Number && scanner_.number().kind != JsonNumber::Kind::Float) {
      out = text_.substr(scanner_.token_start(), scanner_.position() - scanner_.token_start());
      return true;
    }
    compact_.clear();
    if (!platform::read_json_compact(scanner_, first, compact_)) return false;
    out = keep(compact_);
    return true;
  }

  // A copy of `text` in the list's own storage.
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    char* copy = static_cast<char*>(list_.texts_->kept.allocate(text.size(), 1));
    std::memcpy(copy, text.data(), text.size());
    return {copy, text.size()};
  }

  DriverList& list_;
  platform::JsonScanner scanner_{platform::kJsonMaxDepth};
  std::string_view text_;  // the reply being read
  std::string compact_;
};

Result<DriverList> DriverList::read(std::string drivers, std::string bindings) {
  DriverList list;
  list.texts_->drivers = std::move(drivers);
  list.texts_->bindings = std::move(bindings);
  Reader reader(list);
  if (Status read = reader.read_drivers(list.texts_->drivers); !read) {
    return fail(std::move(read.error()));
  }
  if (Status read = reader.read_bindings(list.texts_->bindings); !read) {
    return fail(std::move(read.error()));
  }
  return list;
}

}  // namespace zarn::service
