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

// What kind of failure an Error is, for the code that reacts to one kind
// (a search stopped for its time is not retried another way, an update
// package cut short is reported as such). Set where the failure is
// understood; a failure rebuilt with other words is `other` again. Like
// SQLite's result codes, a small closed set: most failures are `other`, and
// a kind is added only when some code branches on it.
enum class ErrorKind {
  other,
  budget_stop,  // a library query stopped because it ran past its time budget
  cancelled,    // work stopped on request before it finished
  too_large,    // a value, an answer or a file larger than the limit it must fit
  cut_short,    // an answer or a file that ended before all of it arrived
  damaged,      // a library file that is not a usable library
};

// A failure as the page sees it: one human-readable message, and its kind
// for the code above. It converts to no text, so a failure cannot be taken
// for a string value; code that needs the words reads `message`, code that
// reacts to the failure reads `kind`, never the words.
struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::other;

  // Two failures are the same failure when both their message and their
  // kind are: code that reacts to the kind must not take one for the other.
  friend bool operator==(const Error& a, const Error& b) = default;
  // Compares the message with an expected text (what the page sees).
  friend bool operator==(const Error& error, std::string_view text) { return error.message == text; }
};

// Writes the message (test failures, tools' diagnostics).
std::ostream& operator<<(std::ostream& out, const Error& error);

inline Error fail(std::string message, ErrorKind kind = ErrorKind::other) { return Error{std::move(message), kind}; }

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
