#pragma once

// Members that a record reader does not know, for the tables that check a
// strict reader skips such a member whole. Each holds the names the record
// does know, given twice, nested, or with values the record would refuse;
// one is itself given three times, so that the values read first are
// replaced while the document is read. A fixture marks with "@" where the
// members go in an object; with_members() puts them there.

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qm::testing_support {

struct SkippedMembers {
  std::string name;  // for the test's name
  std::string text;  // one or more members, comma-separated
};

inline void PrintTo(const SkippedMembers& members, std::ostream* out) { *out << members.name; }

// The members, built around `known`: names the record reads at the place
// of "@" or below it (at least one).
inline std::vector<SkippedMembers> skipped_members(std::initializer_list<std::string_view> known) {
  auto quoted = [](std::string_view name) { return "\"" + std::string(name) + "\""; };
  // Every known name with `a`, then every known name again with `b`.
  auto object_of = [&](std::string_view a, std::string_view b) {
    std::string out = "{";
    for (std::string_view value : {a, b}) {
      for (std::string_view name : known) {
        if (out.size() > 1) out += ",";
        out += quoted(name) + ":" + std::string(value);
      }
    }
    return out + "}";
  };
  std::string names = "[";
  for (std::string_view name : known) names += (names.size() > 1 ? "," : "") + quoted(name);
  names += "]";
  return {
      {"KnownNamesNullThenWrong", "\"skip_object\":" + object_of("null", "5")},
      {"KnownNamesInArray", "\"skip_array\":[" + object_of("1.5", "\"x\"") + "," + object_of("[]", "{}") + "]"},
      {"KnownNamesDeep", R"("skip_deep":{"a":[{"b":)" + object_of(object_of("null", "true"), "[[null]]") + "}]}"},
      {"ReplacedByItsRepeat", "\"skip_twice\":" + object_of("1", "2") + ",\"skip_twice\":[" +
                                  object_of("{}", "0") + "],\"skip_twice\":0"},
      {"KnownNamesAsTexts", "\"skip_names\":" + names + ",\"skip_text\":" + quoted(*known.begin())},
      {"Numbers", R"("skip_big":18446744073709551616,"skip_negative":-9223372036854775809,"skip_tiny":-1e-400,"skip_zero":-0)"},
      {"Empty", R"("skip_empty_object":{},"skip_empty_array":[],"skip_empty_text":"","skip_null":null)"},
  };
}

// `fixture` with its "@" replaced by `members`.
inline std::string with_members(std::string_view fixture, std::string_view members) {
  std::string out(fixture);
  const auto at = out.find('@');
  if (at != std::string::npos) out.replace(at, 1, members);
  return out;
}

// `fixture` as it reads without the skipped members (one plain unknown
// member in their place, so the text stays valid).
inline std::string without_members(std::string_view fixture) { return with_members(fixture, R"("skip":null)"); }

// Reads `fixture` by `decode` (text to Result) without and with `members`:
// both give the same record (compared through `view`), or, when `error` is
// set, both fail with exactly that text.
template <class Decode, class View>
void expect_members_skipped(Decode decode, std::string_view fixture, const std::optional<std::string>& error,
                            std::string_view members, View view) {
  auto without = decode(without_members(fixture));
  auto with = decode(with_members(fixture, members));
  if (!error) {
    ASSERT_TRUE(without.ok()) << without.error();
    ASSERT_TRUE(with.ok()) << with.error();
    EXPECT_EQ(view(*with), view(*without));
  } else {
    ASSERT_FALSE(without.ok());
    EXPECT_EQ(without.error(), *error);
    ASSERT_FALSE(with.ok());
    EXPECT_EQ(with.error(), *error);
  }
}

template <class Decode>
void expect_members_skipped(Decode decode, std::string_view fixture, const std::optional<std::string>& error,
                            std::string_view members) {
  expect_members_skipped(decode, fixture, error, members, [](const auto& record) { return record; });
}

}  // namespace qm::testing_support
