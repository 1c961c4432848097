// The one result type of the project: a value, or the reason there is none.
// Spelled like std::expected so that moving to C++23 later is mechanical.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace zarn::base {

template <typename E = std::string>
struct Failure {
  E error;
};

/// A failure carrying one message text.
inline Failure<> fail(std::string message) { return {std::move(message)}; }

/// A failure carrying an error value of any type.
template <typename E>
Failure<E> fail_with(E error) {
  return {std::move(error)};
}

template <typename T, typename E = std::string>
class [[nodiscard]] Result {  // a T, or an E saying why not
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure<E> f) : v_(std::in_place_index<1>, std::move(f.error)) {}
  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  const E& error() const { return std::get<1>(v_); }
  E& error() { return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};

template <typename E>
class [[nodiscard]] Result<void, E> {  // success, or an E saying why not
 public:
  Result() = default;
  Result(Failure<E> f) : error_(std::move(f.error)), failed_(true) {}
  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  const E& error() const { return error_; }
  E& error() { return error_; }

 private:
  E error_{};
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace zarn::base

namespace zarn {

// Every folder of the project returns these, so they are named in the project's namespace too:
// `Result<Manifest>` reads the same in zarn::manifest, zarn::cli and the rest.
using base::fail;
using base::fail_with;
using base::Failure;
using base::Result;
using base::Status;

}  // namespace zarn
