#pragma once

// Reading one command's named arguments out of the JSON value the page sent,
// walking the command's row (command_table.h) in order, with the texts the
// page shows when one cannot be read:
//   "invalid args `{key}` for command `{command}`: {reason}"
// where the reason is
//   "command {command} missing required key {key}"       (absent, or no object)
//   "invalid type: {found}, expected {wanted}"           (wrong JSON type)
//   "invalid value: integer `{n}`, expected i64"         (beyond 64 bits)
// or the record decoder's own reason for filter lists and the configuration.
// A word outside its row's list fails with the row's own refusal and the
// word as sent ("Invalid scope: Global"), not wrapped in the texts above,
// when the row names one (command_table.h).
// The first argument that cannot be read fails the whole reading, so later
// ones are never looked at. Keys a command does not list are ignored.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/common/json.h"
#include "app/common/result.h"
#include "app/db/query_filters.h"
#include "app/db/spec_filter.h"
#include "app/lib/command_table.h"
#include "app/state/app_config.h"

namespace qm {

// The message templates (exported with the table for the page's tests).
inline constexpr std::string_view kInvalidArgsTemplate = "invalid args `{key}` for command `{command}`: {reason}";
inline constexpr std::string_view kMissingKeyTemplate = "command {command} missing required key {key}";
inline constexpr std::string_view kInvalidTypeTemplate = "invalid type: {found}, expected {expected}";

// `pattern` with each "{name}" replaced by its text; other braces stay.
std::string fill(std::string_view pattern,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// What the reason names as wanted for a value of the wrong type: "a string",
// "i64", "a boolean", "a sequence", "struct AppConfig".
std::string_view arg_kind_expected(ArgKind kind);

// Where a row lists the arguments that narrow a search or a count (an
// index into its reading order, or kNotListed).
struct FilterArgs {
  static constexpr std::size_t kNotListed = static_cast<std::size_t>(-1);
  std::size_t manufacturer = kNotListed;
  std::size_t category = kNotListed;
  std::size_t subcategory = kNotListed;
  std::size_t package = kNotListed;
  std::size_t spec_filters = kNotListed;
};

// One command's arguments as read, in its row's reading order: each listed
// key's value, none for an optional one that was absent or null. Bodies read
// them through Call (command_call.h), which turns each key into its place
// while compiling; asking for a place as another kind than the row's is a
// bug that Call rules out.
class CommandArgs {
 public:
  // A word of a list that refuses the others: its place in the list, and
  // its text (which text() and optional_text() give, for a span's fields).
  struct WordIndex {
    std::size_t index;
    std::string text;
  };
  using Value =
      std::variant<std::monostate, std::string, std::int64_t, bool, std::vector<SpecFilter>, AppConfig, WordIndex>;

  // A text, or a word as its text (a span shows a word as sent).
  const std::string& text(std::size_t index) const;
  std::optional<std::string> optional_text(std::size_t index) const;
  std::int64_t integer(std::size_t index) const;
  std::optional<std::int64_t> optional_integer(std::size_t index) const;
  bool boolean(std::size_t index) const;
  const AppConfig& config(std::size_t index) const;
  // A word's place in its row's list; none for an optional word not sent.
  std::size_t word_index(std::size_t index) const;
  std::optional<std::size_t> optional_word_index(std::size_t index) const;

  // The filter set from the places `where` names; the others are none.
  FilterSet filter_set(const FilterArgs& where) const;

  void add(Value value) { values_.push_back(std::move(value)); }

 private:
  std::vector<Value> values_;
};

// Reads `args` (the invocation's whole argument value, any JSON value; only
// an object carries arguments) by `command`'s row.
Result<CommandArgs> read_command_args(const CommandInfo& command, const Json& args);

// The same for any row's argument list: `name` is the command or plugin the
// messages name.
Result<CommandArgs> read_row_args(std::string_view name, const ArgList& specs, const Json& args);

}  // namespace qm
