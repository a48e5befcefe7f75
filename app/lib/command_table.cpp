// The table's lookups, the names of the argument kinds and the table's JSON
// form (see command_table.h). The command rows are in command_rows.h, their
// bodies in dispatcher.cpp; the plugin rows in plugin_rows.h, their bodies in
// shell/plugins.cpp.
#include "app/lib/command_table.h"

#include "app/lib/arg_reader.h"
#include "app/lib/command_rows.h"
#include "app/lib/event_rows.h"
#include "app/lib/plugin_rows.h"
#include "app/state/config_keys.h"

namespace qm {
namespace {

// Serves the constant row arrays of commands, plugins and events, both to callers that look rows
// up and as one JSON export. The lookups return views of, or pointers into, those arrays, so
// nothing here holds changing state. Commands and plugins share one argument writer, which keeps
// their exported shape the same. The two templates below are used twice: filled with a name for a
// rejection, and unfilled in the export, so both sides work from one text.
constexpr std::string_view kCommandNotFoundTemplate = "Command {command} not found";
constexpr std::string_view kPluginNotAllowedTemplate = "plugin {name} is not allowed";

Json args_json(const ArgList& args) {
  Json out = Json::array();
  for (const ArgSpec& spec : args.specs()) {
    Json arg = Json::object();
    arg["key"] = spec.key;
    arg["kind"] = arg_kind_name(spec.kind);
    arg["optional"] = arg_kind_optional(spec.kind);
    arg["expected"] = arg_kind_expected(spec.kind);
    // A kind without words gets no "words" key at all, rather than an empty array: "sort" of
    // search_parts carries one, "limit" does not. The refusal text is not exported.
    if (!spec.words.empty()) {
      Json words = Json::array();
      for (std::string_view word : spec.words) words.push_back(word);
      arg["words"] = std::move(words);
    }
    out.push_back(std::move(arg));
  }
  return out;
}

}  // namespace

std::span<const CommandInfo> command_table() { return command_rows::kRows; }

const CommandInfo* find_command_info(std::string_view name) {
  // A linear scan; the pointer refers to a constant row, so it stays valid for the whole run and
  // the caller must not free it.
  for (const CommandInfo& row : command_rows::kRows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

std::span<const PluginInfo> plugin_table() { return plugin_rows::kRows; }

std::span<const EventInfo> event_table() { return event_rows::kRows; }

std::string command_not_found_message(std::string_view name) {
  return fill(kCommandNotFoundTemplate, {{"command", name}});
}

std::string plugin_not_allowed_message(std::string_view name) { return fill(kPluginNotAllowedTemplate, {{"name", name}}); }

// These names are part of the exported JSON, so changing one changes what its readers must match.
std::string_view arg_kind_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::text: return "text";
    case ArgKind::optional_text: return "optional text";
    case ArgKind::integer: return "integer";
    case ArgKind::optional_integer: return "optional integer";
    case ArgKind::boolean: return "boolean";
    case ArgKind::word: return "word";
    case ArgKind::optional_word: return "optional word";
    case ArgKind::filter_list: return "filter list";
    case ArgKind::configuration: return "configuration";
  }
  return "unknown";
}

// A filter list counts as optional though its name does not say so. A new optional kind has to be
// added to this condition, or it is exported as required.
bool arg_kind_optional(ArgKind kind) {
  return kind == ArgKind::optional_text || kind == ArgKind::optional_integer || kind == ArgKind::optional_word ||
         kind == ArgKind::filter_list;
}

Json command_table_json() {
  Json commands = Json::array();
  for (const CommandInfo& command : command_table()) {
    Json row = Json::object();
    row["name"] = command.name;
    // Any value other than task or query falls through to "in_place", so a new CommandRun value
    // needs its own branch here.
    row["run"] = command.run == CommandRun::task ? "task" : command.run == CommandRun::query ? "query" : "in_place";
    row["args"] = args_json(command.args);
    commands.push_back(std::move(row));
  }
  Json plugins = Json::array();
  for (const PluginInfo& plugin : plugin_table()) {
    Json row = Json::object();
    row["name"] = plugin.name;
    row["args"] = args_json(plugin.args);
    plugins.push_back(std::move(row));
  }
  Json events = Json::array();
  for (const EventInfo& event : event_table()) events.push_back(Json{{"name", event.name}});
  Json config_keys = Json::array();
  // Taken from the record's own field table, so a field added there is exported without a change
  // here.
  for (const auto& field : JsonRecord<AppConfig>::fields()) config_keys.push_back(field.key);

  Json messages = Json::object();
  messages["invalid_args"] = kInvalidArgsTemplate;
  messages["missing_key"] = kMissingKeyTemplate;
  messages["invalid_type"] = kInvalidTypeTemplate;
  messages["command_not_found"] = kCommandNotFoundTemplate;
  messages["plugin_not_allowed"] = kPluginNotAllowedTemplate;

  Json out = Json::object();
  out["commands"] = std::move(commands);
  out["plugins"] = std::move(plugins);
  out["events"] = std::move(events);
  out["config_keys"] = std::move(config_keys);
  out["messages"] = std::move(messages);
  return out;
}

}  // namespace qm
