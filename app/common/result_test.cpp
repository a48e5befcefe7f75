// Passing a failure on: it stays a failure with its message for every value
// type, and a failure is never taken for a text value.
#include "app/common/result.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>

namespace qm {
namespace {

using FailureOf = decltype(std::declval<const Result<std::string>&>().error());
static_assert(!std::is_convertible_v<FailureOf, std::string>, "a failure must not pass as a text value");
static_assert(!std::is_convertible_v<FailureOf, std::string_view>, "a failure must not pass as a text value");
static_assert(!std::is_constructible_v<std::string, FailureOf>, "a failure must not pass as a text value");

template <class T>
Result<T> failing(std::string message) {
  return fail(std::move(message));
}

// Each function passes on what `failing` gave, as callers do on an early exit.
Result<std::string> passed_on_as_text(std::string message) {
  Result<std::string> inner = failing<std::string>(std::move(message));
  if (!inner) return inner.error();
  return std::string("the inner failure was lost");
}

Result<int> passed_on_as_number(std::string message) {
  Result<std::string> inner = failing<std::string>(std::move(message));
  if (!inner) return inner.error();
  return 0;
}

Status passed_on_as_status(std::string message) {
  Status inner = failing<Unit>(std::move(message));
  if (!inner) return inner.error();
  return ok_status();
}

template <class T>
std::string outcome(const Result<T>& r) {
  return r ? "succeeded" : "failed: " + r.error().message;
}

TEST(ResultPassesOn, AFailureStaysAFailureWithItsMessage) {
  for (std::string message : {"Invalid library key: x", "", "answer larger than the 4 MiB limit"}) {
    EXPECT_EQ(outcome(passed_on_as_text(message)), "failed: " + message);
    EXPECT_EQ(outcome(passed_on_as_number(message)), "failed: " + message);
    EXPECT_EQ(outcome(passed_on_as_status(message)), "failed: " + message);
  }
}

template <class T>
Result<T> passed_on(const Error& failure) {
  Result<std::string> inner = failure;
  if (!inner) return inner.error();
  return T{};
}

TEST(ResultPassesOn, AFailureKeepsItsKind) {
  for (ErrorKind kind : {ErrorKind::other, ErrorKind::budget_stop, ErrorKind::cancelled, ErrorKind::too_large,
                         ErrorKind::cut_short, ErrorKind::damaged}) {
    const Error failure = fail("the message", kind);
    EXPECT_EQ(passed_on<std::string>(failure).error().kind, kind);
    EXPECT_EQ(passed_on<int>(failure).error().kind, kind);
    EXPECT_EQ(passed_on<Unit>(failure).error().kind, kind);
    EXPECT_EQ(passed_on<int>(failure).error(), "the message");
  }
  EXPECT_EQ(fail("no kind given").kind, ErrorKind::other);
}

TEST(ResultPassesOn, ATextValueStaysAValue) {
  Result<std::string> r = std::string("Invalid library key: x");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "Invalid library key: x");
}

TEST(ErrorText, ComparesAndPrintsAsItsMessage) {
  const Error e = fail("Database 'x' not found in metadata");
  EXPECT_TRUE(e == "Database 'x' not found in metadata");
  EXPECT_TRUE(std::string("Database 'x' not found in metadata") == e);
  EXPECT_FALSE(e == "Database 'x' not found");
  EXPECT_TRUE(e == fail("Database 'x' not found in metadata"));
  EXPECT_FALSE(e == fail("other"));
  // Two failures compare by their message and their kind: code that
  // reacts to the kind must not take one for the other. A text compares
  // with the message alone, as the page sees it.
  EXPECT_FALSE(e == fail("Database 'x' not found in metadata", ErrorKind::damaged));
  EXPECT_TRUE(fail("m", ErrorKind::damaged) == fail("m", ErrorKind::damaged));
  EXPECT_TRUE(fail("m", ErrorKind::damaged) == "m");
  EXPECT_EQ(testing::PrintToString(e), "Database 'x' not found in metadata");
}

}  // namespace
}  // namespace qm
