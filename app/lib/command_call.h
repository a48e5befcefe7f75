#pragma once

// What a command's body gets: the state, the event sink and the arguments
// its row read (command_rows.h), through keys that are checked against that
// row while compiling. A body is written as
//
//   template <>
//   Result<Json> run_command(const Call<"get_part">& c) {
//     return get_part(c.state, c.integer("lcsc"), c.optional_text("library"));
//   }
//
// and a command name that no row has, a key its row does not list, or a key
// asked for as another kind than its row's, does not compile, whatever the
// build type. The checks are thin typed fronts over CommandArgs
// (arg_reader.h), which holds the values in the row's reading order.
//
// A query row (CommandRun::query) has a reader instead of a body: it reads
// the arguments into the request its command runs on and names the
// command's function for that request,
//
//   template <>
//   ReadCall read_query(const Call<"get_categories">& c) {
//     return c.query(get_categories, c.optional_text("library"), c.part_query());
//   }
//
// so the call is keyed by what it asks, as read (two calls that read alike
// share one computation, query_flights.h), and the function runs on those
// values without reading the arguments again.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "app/commands/event_sink.h"
#include "app/db/search_request.h"
#include "app/lib/arg_reader.h"
#include "app/lib/command_rows.h"
#include "app/state/app_state.h"

namespace qm {

// A command's name as a template argument.
struct CommandName {
  static constexpr std::size_t kCapacity = 40;
  char text[kCapacity]{};
  std::size_t size = 0;

  template <std::size_t N>
  consteval CommandName(const char (&name)[N]) : CommandName(std::string_view(name, N - 1)) {}  // NOLINT
  constexpr explicit CommandName(std::string_view name) : size(name.size()) {
    if (name.size() > kCapacity) throw "a command name is longer than CommandName holds";
    for (std::size_t i = 0; i < name.size(); ++i) text[i] = name[i];
  }
  constexpr std::string_view view() const { return {text, size}; }
};

// A call whose arguments are read: its body, to run once, and for a query
// the key of the request it runs on (the command's name and the request as
// RequestKey writes it), empty for the other rows.
struct ReadCall {
  std::string key;
  std::function<Result<Json>()> body;
};

namespace command_call_detail {

inline constexpr std::size_t kNotListed = FilterArgs::kNotListed;

// The lookups take the rows they search (the command rows, or the window's
// plugin rows), so that every table of rows is checked the same way. The
// throws below are never run: in a constant evaluation they stop the build
// with the text in the compiler's message.
template <typename Row, std::size_t N>
consteval std::size_t row_index(const Row (&rows)[N], std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (rows[i].name == name) return i;
  }
  throw "no row has this name";
}

template <typename Row, std::size_t N>
consteval std::size_t key_index(const Row (&rows)[N], std::size_t row, std::string_view key) {
  const auto specs = rows[row].args.specs();
  for (std::size_t i = 0; i < specs.size(); ++i) {
    if (specs[i].key == key) return i;
  }
  return kNotListed;
}

template <typename Row, std::size_t N>
consteval std::size_t arg_index(const Row (&rows)[N], std::size_t row, std::string_view key, ArgKind kind) {
  const std::size_t index = key_index(rows, row, key);
  if (index == kNotListed) throw "the row lists no argument of this key";
  if (rows[row].args.specs()[index].kind != kind) throw "the row lists this key as another kind";
  return index;
}

// The key's place when the command's row lists it as `kind`, else kNotListed.
consteval std::size_t filter_index(std::size_t row, std::string_view key, ArgKind kind) {
  const std::size_t index = key_index(command_rows::kRows, row, key);
  if (index == kNotListed || command_rows::kRows[row].args.specs()[index].kind != kind) return kNotListed;
  return index;
}

// Words on every word kind and on no other kind, and a refusal only with
// words.
template <typename Row, std::size_t N>
consteval bool words_match_kinds(const Row (&rows)[N]) {
  for (const Row& row : rows) {
    for (const ArgSpec& spec : row.args.specs()) {
      const bool word = spec.kind == ArgKind::word || spec.kind == ArgKind::optional_word;
      if (word == spec.words.empty()) return false;
      if (!word && !spec.refusal.empty()) return false;
    }
  }
  return true;
}

static_assert(words_match_kinds(command_rows::kRows), "a word argument lists no words, or another kind lists some");

// Every name once, and every key once within its row.
template <typename Row, std::size_t N>
consteval bool rows_are_distinct(const Row (&rows)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (rows[i].name == rows[j].name) return false;
    }
    const auto specs = rows[i].args.specs();
    for (std::size_t a = 0; a < specs.size(); ++a) {
      for (std::size_t b = 0; b < a; ++b) {
        if (specs[a].key == specs[b].key) return false;
      }
    }
  }
  return true;
}

static_assert(rows_are_distinct(command_rows::kRows), "two command rows share a name, or a row lists a key twice");

// A key that row `Row` of `Rows` lists as `Kind`: a text that is not one
// does not compile.
template <const auto& Rows, std::size_t Row, ArgKind Kind>
struct RowKey {
  std::size_t index;
  consteval RowKey(const char* key) : index(arg_index(Rows, Row, key, Kind)) {}  // NOLINT
};

// A word key of row `Row` of `Rows`: an argument of `Kind` whose list
// refuses the other words (`closed`: it reads as its enum) or lets them pass
// (it reads as its text).
template <const auto& Rows, std::size_t Row, ArgKind Kind, bool Closed>
struct WordKey {
  std::size_t index;
  consteval WordKey(const char* key) : index(arg_index(Rows, Row, key, Kind)) {  // NOLINT
    if (Rows[Row].args.specs()[index].refusal.empty() == Closed) {
      throw Closed ? "this word's row lets every text pass: read it as its text"
                   : "this word's row refuses the other words: read it as its enum";
    }
  }
};

// The kind of argument each span form shows.
consteval ArgKind shown_kind(SpanForm form) {
  switch (form) {
    case SpanForm::text:
    case SpanForm::json: return ArgKind::text;
    case SpanForm::optional: return ArgKind::optional_text;
    case SpanForm::number: return ArgKind::integer;
  }
  throw "a span form without an argument kind";
}

// Whether an argument of `kind` reads as the form shows it (a word reads as
// its text).
consteval bool shows_as(ArgKind kind, SpanForm form) {
  const ArgKind shown = shown_kind(form);
  if (kind == shown) return true;
  return (kind == ArgKind::word && shown == ArgKind::text) ||
         (kind == ArgKind::optional_word && shown == ArgKind::optional_text);
}

// Every span field names an argument of its row, of a kind its form shows;
// a row has span fields only when it has a log target.
consteval bool span_fields_fit_rows() {
  const auto& rows = command_rows::kRows;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto fields = rows[i].log.fields.specs();
    if (rows[i].log.target.empty() && !fields.empty()) return false;
    for (const SpanField& field : fields) {
      const std::size_t index = key_index(rows, i, field.key);
      if (index == kNotListed || !shows_as(rows[i].args.specs()[index].kind, field.form)) return false;
    }
  }
  return true;
}

static_assert(span_fields_fit_rows(), "a span field names no argument of its row, or one of another kind");

// How a command's function takes a value of its request: a number as
// itself, anything else by reference.
template <class T>
using TakenAs = std::conditional_t<std::is_arithmetic_v<T>, T, const T&>;

}  // namespace command_call_detail

template <CommandName Name>
class Call {
 public:
  static constexpr std::size_t kRow = command_call_detail::row_index(command_rows::kRows, Name.view());

  // A key that this command's row lists as `Kind`.
  template <ArgKind Kind>
  using Key = command_call_detail::RowKey<command_rows::kRows, kRow, Kind>;
  template <ArgKind Kind>
  using ClosedWordKey = command_call_detail::WordKey<command_rows::kRows, kRow, Kind, true>;
  template <ArgKind Kind>
  using OpenWordKey = command_call_detail::WordKey<command_rows::kRows, kRow, Kind, false>;

  Call(AppState& state_in, const CommandArgs& args, const EventSink& emit_in)
      : state(state_in), emit(emit_in), args_(args) {}

  AppState& state;
  const EventSink& emit;

  const std::string& text(Key<ArgKind::text> key) const { return args_.text(key.index); }
  std::optional<std::string> optional_text(Key<ArgKind::optional_text> key) const {
    return args_.optional_text(key.index);
  }
  std::int64_t integer(Key<ArgKind::integer> key) const { return args_.integer(key.index); }
  std::optional<std::int64_t> optional_integer(Key<ArgKind::optional_integer> key) const {
    return args_.optional_integer(key.index);
  }
  bool boolean(Key<ArgKind::boolean> key) const { return args_.boolean(key.index); }
  // A word of a list that refuses the others, as its enum's value (word i
  // of the list naming value i).
  template <class Enum>
  Enum word(ClosedWordKey<ArgKind::word> key) const {
    return static_cast<Enum>(args_.word_index(key.index));
  }
  template <class Enum>
  std::optional<Enum> optional_word(ClosedWordKey<ArgKind::optional_word> key) const {
    const auto index = args_.optional_word_index(key.index);
    return index ? std::optional<Enum>(static_cast<Enum>(*index)) : std::nullopt;
  }
  // A word of a list that lets every text pass, as sent; the body's rule
  // reads it.
  std::optional<std::string> optional_word_text(OpenWordKey<ArgKind::optional_word> key) const {
    return args_.optional_text(key.index);
  }
  const AppConfig& config(Key<ArgKind::configuration> key) const { return args_.config(key.index); }

  // The narrowing this row lists: those of "manufacturer", "category",
  // "subcategory", "package" it has as optional texts and "specFilters"
  // (none is empty); the others are none.
  FilterSet filter_set() const { return args_.filter_set(kFilterArgs); }
  // The row's "query" and filter set read into the request a count or facet
  // narrows by.
  PartQuery part_query() const { return read_part_query(optional_text("query"), filter_set()); }

  // This query's call on the request `values`: `body` on them, keyed by the
  // command's name and the values as RequestKey writes them.
  template <class... Values>
  using Function = Result<Json> (*)(AppState&, command_call_detail::TakenAs<Values>...);
  template <class... Values>
  ReadCall query(std::type_identity_t<Function<Values...>> body, Values... values) const {
    std::string key = RequestKey().text(Name.view()).values(values...).take();
    return {std::move(key), [&state = state, body, request = std::tuple(std::move(values)...)] {
              return std::apply([&](const Values&... v) { return body(state, v...); }, request);
            }};
  }

 private:
  static constexpr FilterArgs kFilterArgs{
      .manufacturer = command_call_detail::filter_index(kRow, "manufacturer", ArgKind::optional_text),
      .category = command_call_detail::filter_index(kRow, "category", ArgKind::optional_text),
      .subcategory = command_call_detail::filter_index(kRow, "subcategory", ArgKind::optional_text),
      .package = command_call_detail::filter_index(kRow, "package", ArgKind::optional_text),
      .spec_filters = command_call_detail::filter_index(kRow, "specFilters", ArgKind::filter_list),
  };

  const CommandArgs& args_;
};

// The body of the command `Name`; each row but the queries has one
// (dispatcher.cpp), and a row without one does not compile.
template <CommandName Name>
Result<Json> run_command(const Call<Name>& call) = delete;

// The reader of the query `Name`, in place of its body; each query row has
// one (dispatcher.cpp).
template <CommandName Name>
ReadCall read_query(const Call<Name>& call) = delete;

}  // namespace qm
