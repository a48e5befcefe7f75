#pragma once

// Result<T>: a command's value or its one message, and Status for work that
// has no value. Failures are built where they are understood (fail) and
// passed up unchanged by returning the failure itself:
//   if (!opened) return opened.error();
// which works alike for every Result<T>, Result<std::string> included.

#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace qm {

// A failure as the page sees it: one human-readable message.
// It converts to no text, so a failure cannot be taken for a string value;
// code that needs the words reads `message`.
struct Error {
  std::string message;

  bool operator==(const Error&) const = default;
  // Compares the message with an expected text.
  friend bool operator==(const Error& error, std::string_view text) { return error.message == text; }
};

// Writes the message (test failures, tools' diagnostics).
std::ostream& operator<<(std::ostream& out, const Error& error);

inline Error fail(std::string message) { return Error{std::move(message)}; }

// Either a value or one failure message. Commands, requests and file
// operations report expected failures this way; they never throw them.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The failure, to pass on as it is (`return r.error();`) or to read its
  // message. Only on a failed result.
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// For operations that give back nothing but may fail.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace qm
