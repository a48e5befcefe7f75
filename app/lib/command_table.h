#pragma once

// The command contract, once: every command the page may invoke as one row
// (its name, where its body runs, its arguments in reading order with their
// kinds; the rows are in command_rows.h), and every plugin call the page may
// make as one row too. The dispatcher finds a row by name, reads its
// arguments by the row and runs the row's body (dispatcher.cpp). The build
// writes this table out as JSON (`command_table_json`, the qm-command-table
// tool); the page's generated command module and its tests are made from
// that JSON and read the commands, the argument kinds, the configuration
// keys and the argument-error texts from it instead of keeping copies.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "app/common/closed_words.h"
#include "app/common/json.h"
#include "app/common/page_type.h"

namespace qm {

// Where a command's body runs: in invocation order on the one serial thread
// (answers from memory, the open libraries or local files), or as a task on
// the growing pool (may wait on the network, the credential store or a child
// process).
enum class CommandRun {
  in_place,  // in order, on the serial thread
  query,     // a read-only library query: at once, beside any others
  task,      // may wait on the outside: at once, on the pool
};

// How an argument is read (arg_reader.h has the texts of each failure).
enum class ArgKind {
  text,              // a string; absent or null fails
  optional_text,     // a string; absent or null is none
  integer,           // a whole number in the signed 64-bit range
  optional_integer,  // the same; absent or null is none
  boolean,           // true or false
  word,              // a string that names one of the row's closed words; absent or null fails
  optional_word,     // the same; absent or null is none
  filter_list,       // an array of spec filters; absent or null is none
  configuration,     // the whole configuration record
};

// A word argument is read into its enum's value where its row names the
// refusal of a word outside the list: such a word fails the reading with the
// refusal followed by the word as sent ("Invalid scope: Global"). Without a
// refusal every text passes, as sent, and what a word outside the list
// means is its body's rule. The list goes to the page, whose type for the
// argument is the union of its words.
struct ArgSpec {
  std::string_view key;
  ArgKind kind;
  WordList words = {};          // the closed words of a word kind; empty for the others
  std::string_view refusal = {};  // for a word kind: the text a word outside `words` fails with
};

// Up to Capacity specs held in the row itself, in order.
template <class Spec, std::size_t Capacity>
class RowList {
 public:
  static constexpr std::size_t kCapacity = Capacity;

  constexpr RowList() = default;
  // More than kCapacity specs does not compile in a constant row.
  constexpr RowList(std::initializer_list<Spec> specs) {
    for (const Spec& spec : specs) items_[size_++] = spec;
  }
  constexpr std::span<const Spec> specs() const { return {items_.data(), size_}; }

 private:
  std::array<Spec, Capacity> items_{};
  std::size_t size_ = 0;
};

// A command's arguments in reading order.
using ArgList = RowList<ArgSpec, 12>;

// How a command's span shows one of its arguments.
enum class SpanForm {
  text,      // a text, quoted with escapes
  json,      // a text as a JSON string
  optional,  // an optional text: Some("...") or None
  number,    // a whole number, in decimal
};

// One field of a command's span: the row's argument `key`, shown as `name`.
struct SpanField {
  std::string_view key;
  std::string_view name;
  SpanForm form;
};

// How the dispatcher logs a command (command_log.h): with a target, the body
// runs inside a span named after the command with these fields, and its
// failure is logged there once as an ERROR event of the target; without
// one, the command logs nothing of its own.
struct CommandLog {
  std::string_view target;
  RowList<SpanField, 8> fields;
};

// What a successful call answers, as the page types it (page_type.h). It
// has no default, so a row that leaves it out does not compile
// (&kPageNull for a command that answers nothing).
struct CommandAnswer {
  constexpr CommandAnswer(const PageType* type) : type(type) {}  // NOLINT: rows name the type itself
  const PageType& operator*() const { return *type; }
  const PageType* type;
};

struct CommandInfo {
  std::string_view name;
  CommandRun run;
  ArgList args;
  CommandAnswer answer;
  CommandLog log{};
};

// A plugin call the page may make (the rows are in plugin_rows.h); its body
// in the window (app/lib/shell/plugins.cpp) reads its arguments by its row,
// as a command's body does.
struct PluginInfo {
  std::string_view name;
  ArgList args;
  CommandAnswer answer;
};

// An event the back end sends the page (the rows are in event_rows.h): its
// name and its payload's page type, whose record's field table writes it.
struct EventInfo {
  std::string_view name;
  const PageType* payload;
};

// Every command, in table order.
std::span<const CommandInfo> command_table();

// The row named exactly `name` (byte for byte), or null.
const CommandInfo* find_command_info(std::string_view name);

// Every plugin call the page may make, in table order.
std::span<const PluginInfo> plugin_table();

// Every event the page may receive, in table order.
std::span<const EventInfo> event_table();

// The rejection for a command name that is in no row.
std::string command_not_found_message(std::string_view name);

// The rejection for a plugin call the page may not make.
std::string plugin_not_allowed_message(std::string_view name);

// The kind's name in the exported table ("text", "optional text", "word", ...).
std::string_view arg_kind_name(ArgKind kind);

// Whether an absent or null value is accepted.
bool arg_kind_optional(ArgKind kind);

// The whole contract as one JSON object:
//   {"commands": [{"name", "run": "in_place"|"query"|"task", "args": [{"key", "kind",
//                  "optional", "expected", and for a word kind "words"}]}],
//    "plugins": [{"name", "args": [...]}],
//    "events": [{"name"}],
//    "config_keys": ["kicad_path", ...],
//    "messages": {"invalid_args", "missing_key", "invalid_type",
//                 "command_not_found", "plugin_not_allowed"}}
// where each message is a template with {command}, {key}, {reason},
// {found}, {expected} or {name} in it.
Json command_table_json();

}  // namespace qm
