#include "tool/service/list_format.h"

#include <cstring>
#include <unordered_map>
#include <utility>

#include "tool/platform/json.h"

namespace zarn::service {

using platform::JsonEvent;
using platform::JsonNumber;

std::string driver_line(const DriverEntry& driver) {
  std::string line;
  line.reserve(64);
  line += driver.name;
  line += ' ';
  line += driver.version;
  line += " (";
  line += driver.class_name;
  line += ')';
  if (driver.disabled) line += " [disabled]";
  return line;
}

std::string binding_line(const BindingEntry& binding) {
  std::string line;
  line.reserve(128);
  line += "    ";
  line += binding.devnode;
  line += ": ";
  line += binding.state;
  line += " (restarts ";
  line += binding.restarts;
  line += ", unit ";
  line += binding.unit;
  line += ')';
  return line;
}

// Reads the elements of both replies into the list. Each read_ function is given the first
// event of an element or member and reads it to its end; false means a syntax error, which the
// scanner describes.
class DriverList::Reader {
 public:
  explicit Reader(DriverList& list) : list_(list) {}

  Status read_drivers(std::string_view text) {
    text_ = text;
    Status read = platform::read_json_array(scanner_, text, [this](JsonEvent first) {
      list_.drivers_.emplace_back();
      return read_driver(first, list_.drivers_.back());
    });
    if (!read) return read;
    // Drivers of one printed name share the chain of that name's bindings.
    names_.reserve(list_.drivers_.size());
    list_.name_of_.reserve(list_.drivers_.size());
    for (const DriverEntry& driver : list_.drivers_) {
      auto [name, added] = names_.try_emplace(driver.name, names_.size());
      list_.name_of_.push_back(name->second);
    }
    list_.first_.assign(names_.size(), kNone);
    last_.assign(names_.size(), kNone);
    return {};
  }

  // Each binding whose driver is listed is laid out as its line at once, while its text is at
  // hand, and appended to the chain of its driver's name.
  Status read_bindings(std::string_view text) {
    text_ = text;
    return platform::read_json_array(scanner_, text, [this](JsonEvent first) {
      BindingEntry binding;
      std::string_view driver;
      bool has_driver = false;
      if (!read_binding(first, binding, driver, has_driver)) return false;
      if (!has_driver) return true;
      const auto name = names_.find(driver);
      if (name == names_.end()) return true;
      const std::size_t k = list_.lines_.size();
      list_.lines_.push_back({keep(binding_line(binding))});
      std::size_t& last = last_[name->second];
      (last == kNone ? list_.first_[name->second] : list_.lines_[last].next) = k;
      last = k;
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

  bool read_binding(JsonEvent first, BindingEntry& binding, std::string_view& driver,
                    bool& has_driver) {
    if (first != JsonEvent::StartObject) return scanner_.skip(first);
    for (;;) {
      const JsonEvent key = scanner_.next();
      if (key == JsonEvent::EndObject) return true;
      if (key != JsonEvent::Key) return false;
      const std::string_view name = scanner_.text();
      if (name == "driver") {
        // a binding whose driver is no string belongs to no driver
        const JsonEvent value = scanner_.next();
        has_driver = value == JsonEvent::String;
        if (!read_string(value, "", driver)) return false;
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
  std::unordered_map<std::string_view, std::size_t> names_;  // printed name: its index
  std::vector<std::size_t> last_;  // per name: its last binding line so far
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

Status DriverList::write_binding_lines(std::size_t index, const LineSink& sink) const {
  for (std::size_t k = first_[name_of_[index]]; k != kNone; k = lines_[k].next) {
    if (Status s = sink(lines_[k].line); !s) return s;
  }
  return {};
}

Status write_driver_list(const DriverList& list, const LineSink& sink) {
  const std::vector<DriverEntry>& drivers = list.drivers();
  if (drivers.empty()) return sink("no drivers installed");
  for (std::size_t i = 0; i < drivers.size(); ++i) {
    if (Status s = sink(driver_line(drivers[i])); !s) return s;
    if (Status s = list.write_binding_lines(i, sink); !s) return s;
  }
  return {};
}

}  // namespace zarn::service
