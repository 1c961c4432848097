#include "tool/service/list_format.h"

#include <cstring>
#include <functional>
#include <memory>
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

// The distinct printed names of the drivers, each with its index: an open-addressing table
// whose slots hold the hash and a view of one contiguous copy of the names. A lookup touches one
// slot, which can be fetched ahead (prefetch), and a name in a small block; a node-based map's
// nodes and keys, scattered over the drivers reply, fell out of the caches while a large
// bindings reply streamed past.
class NameIndex {
 public:
  static constexpr std::size_t kNone = SIZE_MAX;

  // Room for the names of `drivers`: nothing moves later.
  explicit NameIndex(const std::vector<DriverEntry>& drivers) {
    std::size_t bytes = 0;
    for (const DriverEntry& driver : drivers)
      bytes += driver.name.size();
    text_.reserve(bytes);
    std::size_t capacity = 16;
    while (capacity / 4 * 3 < drivers.size())
      capacity *= 2;
    slots_.resize(capacity);
  }

  std::size_t size() const { return size_; }

  static std::size_t hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

  // Asks for the slot of a name with this hash to be fetched into the caches.
  void prefetch(std::size_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

  // The index of `name`, added when it is new.
  std::size_t add(std::string_view name) {
    const std::size_t h = hash(name);
    Slot& slot = slot_of(name, h);
    if (slot.index == kNone) {
      const std::size_t at = text_.size();
      text_.append(name);  // never moves: the room was reserved
      slot = {h, std::string_view(text_).substr(at), size_++};
    }
    return slot.index;
  }

  // The index of `name` (whose hash is `h`), or kNone.
  std::size_t find(std::string_view name, std::size_t h) { return slot_of(name, h).index; }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::string_view name;
    std::size_t index = kNone;  // kNone: empty
  };

  // The slot that holds `name`, or the empty slot where it would go.
  Slot& slot_of(std::string_view name, std::size_t h) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = h & mask;; k = (k + 1) & mask) {
      Slot& slot = slots_[k];
      if (slot.index == kNone || (slot.hash == h && slot.name == name)) return slot;
    }
  }

  std::vector<Slot> slots_;  // at most three quarters full, so a probe always ends
  std::string text_;
  std::size_t size_ = 0;
};

// Reads the elements of both replies into the list. Each read_ function is given the first
// event of an element or member and reads it to its end; false means a syntax error, which the
// scanner describes.
class DriverList::Reader {
 public:
  explicit Reader(DriverList& list) : list_(list) {}

  Status read_drivers(std::string_view text) {
    text_ = text;
    list_.drivers_.reserve(estimated_elements(text));
    Status read = platform::read_json_array(scanner_, text, [this](JsonEvent first) {
      list_.drivers_.emplace_back();
      return read_driver(first, list_.drivers_.back());
    });
    if (!read) return read;
    // Drivers of one printed name share the chain of that name's bindings.
    names_ = std::make_unique<NameIndex>(list_.drivers_);
    list_.name_of_.reserve(list_.drivers_.size());
    for (const DriverEntry& driver : list_.drivers_)
      list_.name_of_.push_back(names_->add(driver.name));
    return {};
  }

  // Each binding whose driver is listed is laid out as its line at once, while its text is at
  // hand. The lines are then grouped by name, keeping reply order within each name (a counting
  // sort), so that writing them walks one array in turn instead of jumping about the lines.
  Status read_bindings(std::string_view text) {
    text_ = text;
    std::vector<NamedLine> lines;
    lines.reserve(estimated_elements(text));
    Status read = platform::read_json_array(scanner_, text, [&](JsonEvent first) {
      BindingEntry binding;
      std::string_view driver;
      std::size_t driver_hash = 0;
      bool has_driver = false;
      if (!read_binding(first, binding, driver, driver_hash, has_driver)) return false;
      if (!has_driver) return true;
      const std::size_t name = names_->find(driver, driver_hash);
      if (name != NameIndex::kNone) lines.push_back({keep(binding_line(binding)), name});
      return true;
    });
    if (!read) return read;
    std::vector<std::size_t>& begin = list_.lines_begin_;
    begin.assign(names_->size() + 1, 0);
    for (const NamedLine& line : lines)
      ++begin[line.name + 1];
    for (std::size_t n = 1; n < begin.size(); ++n)
      begin[n] += begin[n - 1];
    std::vector<std::size_t> next(begin.begin(), begin.end() - 1);
    list_.lines_.resize(lines.size());
    for (const NamedLine& line : lines)
      list_.lines_[next[line.name]++] = line.text;
    return {};
  }

 private:
  // Room for the elements of a reply, reserved at once: a vector grown step by step copies
  // itself and faults in fresh pages at every step. Elements take more than 32 bytes in any
  // reply worth the trouble; the room a smaller one leaves unused is never touched, so it costs
  // address space only.
  static std::size_t estimated_elements(std::string_view text) { return text.size() / 32; }

  // An object member by member: `member` is given each key (valid until the value is read)
  // and reads the value. A value that is no object is skipped whole: it has no members.
  template <typename OnMember>
  bool read_members(JsonEvent first, const OnMember& member) {
    if (first != JsonEvent::StartObject) return scanner_.skip(first);
    for (;;) {
      const JsonEvent key = scanner_.next();
      if (key == JsonEvent::EndObject) return true;
      if (key != JsonEvent::Key || !member(scanner_.text())) return false;
    }
  }

  bool read_driver(JsonEvent first, DriverEntry& driver) {
    return read_members(first, [&](std::string_view key) {
      if (key == "name") return read_string(scanner_.next(), "?", driver.name);
      if (key == "version") return read_string(scanner_.next(), "", driver.version);
      if (key == "class") return read_string(scanner_.next(), "", driver.class_name);
      if (key == "enabled") {
        // only the boolean false marks a driver disabled
        const JsonEvent value = scanner_.next();
        driver.disabled = value == JsonEvent::False;
        return scanner_.skip(value);
      }
      return scanner_.skip(scanner_.next());
    });
  }

  bool read_binding(JsonEvent first, BindingEntry& binding, std::string_view& driver,
                    std::size_t& driver_hash, bool& has_driver) {
    return read_members(first, [&](std::string_view key) {
      if (key == "driver") {
        // a binding whose driver is no string belongs to no driver
        const JsonEvent value = scanner_.next();
        has_driver = value == JsonEvent::String;
        if (!read_string(value, "", driver)) return false;
        // The name's slot is wanted once the binding is read: ask for it now.
        driver_hash = NameIndex::hash(driver);
        names_->prefetch(driver_hash);
        return true;
      }
      if (key == "device") {
        // an object whose `devnode` is a string names the device node
        binding.devnode = "(virtual)";
        return read_members(scanner_.next(), [&](std::string_view device_key) {
          if (device_key == "devnode") {
            return read_string(scanner_.next(), "(virtual)", binding.devnode);
          }
          return scanner_.skip(scanner_.next());
        });
      }
      if (key == "state") return read_string(scanner_.next(), "?", binding.state);
      if (key == "restarts") return read_compact(scanner_.next(), binding.restarts);
      if (key == "unit") return read_string(scanner_.next(), "?", binding.unit);
      return scanner_.skip(scanner_.next());
    });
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
  std::unique_ptr<NameIndex> names_;  // made once the drivers are read

  struct NamedLine {
    std::string_view text;
    std::size_t name;
  };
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
  // The lines lie about a large block in reply order: the one a few steps ahead is fetched
  // while this one is written. It is usually the next driver's when this driver has few.
  constexpr std::size_t kAhead = 4;
  const std::size_t name = name_of_[index];
  for (std::size_t k = lines_begin_[name]; k < lines_begin_[name + 1]; ++k) {
    if (k + kAhead < lines_.size()) {
      const std::string_view ahead = lines_[k + kAhead];
      __builtin_prefetch(ahead.data());
      __builtin_prefetch(ahead.data() + ahead.size() - 1);
    }
    if (Status s = sink(lines_[k]); !s) return s;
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
