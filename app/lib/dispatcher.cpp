// The command table and the dispatch of one invocation (see dispatcher.h).
#include "app/lib/dispatcher.h"

#include <array>
#include <iterator>

#include "app/commands/auth_commands.h"
#include "app/commands/config_commands.h"
#include "app/commands/detail_commands.h"
#include "app/commands/diagnostic_commands.h"
#include "app/commands/kicad_commands.h"
#include "app/commands/library_commands.h"
#include "app/commands/search_commands.h"
#include "app/kicad/kicad_project_check.h"
#include "app/lib/arg_reader.h"
#include "app/lib/executor.h"

namespace qm {
namespace {

// What a command's body gets: the state, the arguments read by its row and
// the event sink.
struct Call {
  AppState& state;
  const CommandArgs& args;
  const EventSink& emit;
};

using Body = Result<Json> (*)(const Call&);

struct Command {
  CommandInfo info;
  Body body;
};

constexpr CommandRun kInPlace = CommandRun::in_place;
constexpr CommandRun kTask = CommandRun::task;
constexpr CommandRun kQuery = CommandRun::query;

constexpr ArgKind kText = ArgKind::text;
constexpr ArgKind kOptText = ArgKind::optional_text;
constexpr ArgKind kInteger = ArgKind::integer;
constexpr ArgKind kOptInteger = ArgKind::optional_integer;
constexpr ArgKind kBoolean = ArgKind::boolean;
constexpr ArgKind kFilters = ArgKind::filter_list;
constexpr ArgKind kConfig = ArgKind::configuration;

// The rows, in the page's order. A command is one row: its name, where it
// runs, its arguments in reading order, and its body.
constexpr Command kCommands[] = {
    {{"get_app_config", kInPlace, {}}, [](const Call& c) { return get_app_config(c.state); }},
    {{"save_app_config", kInPlace, {{"config", kConfig}}},
     [](const Call& c) { return save_app_config(c.state, c.args.config("config")); }},
    {{"add_recent_project", kInPlace, {{"dir", kText}}},
     [](const Call& c) { return add_recent_project(c.state, c.args.text("dir")); }},
    {{"frontend_log", kInPlace, {{"level", kText}, {"message", kText}}},
     [](const Call& c) { return frontend_log(c.args.text("level"), c.args.text("message")); }},
    {{"open_log_dir", kInPlace, {}}, [](const Call&) { return open_log_dir(); }},
    {{"get_debug_bundle", kInPlace, {}}, [](const Call& c) { return get_debug_bundle(c.state); }},
    {{"search_parts", kQuery,
      {{"query", kText}, {"library", kOptText}, {"minStock", kOptInteger}, {"limit", kOptInteger},
       {"offset", kOptInteger}, {"sort", kOptText}, {"manufacturer", kOptText}, {"category", kOptText},
       {"subcategory", kOptText}, {"package", kOptText}, {"specFilters", kFilters}}},
     [](const Call& c) {
       return search_parts(c.state, {c.args.text("query"), c.args.optional_text("library"),
                                     c.args.optional_integer("minStock"), c.args.optional_integer("limit"),
                                     c.args.optional_integer("offset"), c.args.optional_text("sort"),
                                     c.args.filter_set()});
     }},
    {{"get_part", kQuery, {{"lcsc", kInteger}, {"library", kOptText}}},
     [](const Call& c) { return get_part(c.state, c.args.integer("lcsc"), c.args.optional_text("library")); }},
    // A count has no argument for the facet it counts.
    {{"get_categories", kQuery,
      {{"library", kOptText}, {"query", kOptText}, {"manufacturer", kOptText}, {"package", kOptText},
       {"specFilters", kFilters}}},
     [](const Call& c) {
       return get_categories(c.state, c.args.optional_text("library"), c.args.optional_text("query"),
                             c.args.filter_set());
     }},
    {{"get_packages", kQuery,
      {{"library", kOptText}, {"query", kOptText}, {"manufacturer", kOptText}, {"category", kOptText},
       {"subcategory", kOptText}, {"specFilters", kFilters}}},
     [](const Call& c) {
       return get_packages(c.state, c.args.optional_text("library"), c.args.optional_text("query"),
                           c.args.filter_set());
     }},
    {{"get_manufacturers", kQuery,
      {{"library", kOptText}, {"query", kOptText}, {"category", kOptText}, {"subcategory", kOptText},
       {"package", kOptText}, {"specFilters", kFilters}}},
     [](const Call& c) {
       return get_manufacturers(c.state, c.args.optional_text("library"), c.args.optional_text("query"),
                                c.args.filter_set());
     }},
    {{"get_category_facets", kQuery, {{"library", kOptText}, {"category", kText}, {"subcategory", kOptText}}},
     [](const Call& c) {
       return get_category_facets(c.state, c.args.optional_text("library"), c.args.text("category"),
                                  c.args.optional_text("subcategory"));
     }},
    {{"get_spec_value_facets", kQuery,
      {{"library", kOptText}, {"key", kText}, {"query", kOptText}, {"manufacturer", kOptText},
       {"category", kOptText}, {"subcategory", kOptText}, {"package", kOptText}, {"specFilters", kFilters}}},
     [](const Call& c) {
       return get_spec_value_facets(c.state, c.args.optional_text("library"), c.args.text("key"),
                                    c.args.optional_text("query"), c.args.filter_set());
     }},
    {{"get_library_status", kInPlace, {{"key", kText}}},
     [](const Call& c) { return get_library_status(c.state, c.args.text("key")); }},
    {{"get_available_libraries", kTask, {}}, [](const Call& c) { return get_available_libraries(c.state); }},
    {{"download_library", kTask, {{"key", kText}}},
     [](const Call& c) { return download_library(c.state, c.args.text("key"), c.emit); }},
    {{"delete_library", kTask, {{"key", kText}}},
     [](const Call& c) { return delete_library(c.state, c.args.text("key")); }},
    {{"detect_kicad", kInPlace, {}}, [](const Call&) { return detect_kicad(); }},
    {{"validate_kicad_project", kInPlace, {{"dir", kText}}},
     [](const Call& c) -> Result<Json> { return kicad_project_info_to_json(check_kicad_project(c.args.text("dir"))); }},
    {{"list_kicad_projects", kInPlace, {{"dir", kText}}},
     [](const Call& c) { return list_kicad_projects(c.args.text("dir")); }},
    {{"import_part", kTask,
      {{"lcscId", kText}, {"scope", kText}, {"projectDir", kOptText}, {"symbolText", kText}, {"symbolName", kText},
       {"footprintText", kText}, {"footprintName", kText}, {"hasModel", kBoolean}}},
     [](const Call& c) {
       return import_part(c.state, {c.args.text("lcscId"), c.args.text("scope"), c.args.optional_text("projectDir"),
                                    c.args.text("symbolText"), c.args.text("symbolName"),
                                    c.args.text("footprintText"), c.args.text("footprintName"),
                                    c.args.boolean("hasModel")});
     }},
    {{"get_part_detail", kTask, {{"lcsc", kInteger}, {"source", kOptText}, {"sourcePn", kOptText}}},
     [](const Call& c) {
       return get_part_detail(c.state, c.args.integer("lcsc"), c.args.optional_text("source"),
                              c.args.optional_text("sourcePn"));
     }},
    {{"get_part_step", kTask, {{"lcsc", kInteger}, {"source", kOptText}}},
     [](const Call& c) { return get_part_step(c.args.integer("lcsc"), c.args.optional_text("source")); }},
    {{"auth_sign_in", kTask, {}}, [](const Call& c) { return auth_sign_in(c.state); }},
    {{"auth_session", kTask, {}}, [](const Call& c) { return auth_session(c.state); }},
    {{"auth_sign_out", kTask, {}}, [](const Call& c) { return auth_sign_out(c.state); }},
    {{"auth_token", kTask, {}}, [](const Call& c) { return auth_token(c.state); }},
};

constexpr auto kCommandInfo = [] {
  std::array<CommandInfo, std::size(kCommands)> infos{};
  for (std::size_t i = 0; i < infos.size(); ++i) infos[i] = kCommands[i].info;
  return infos;
}();

const Command* find_command(std::string_view name) {
  for (const auto& command : kCommands) {
    if (command.info.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

std::span<const CommandInfo> command_table() { return kCommandInfo; }

const CommandInfo* find_command_info(std::string_view name) {
  const Command* found = find_command(name);
  return found ? &kCommandInfo[static_cast<std::size_t>(found - kCommands)] : nullptr;
}

Dispatcher::Dispatcher(AppState& state, EventSink emit, SerialQueue& in_place, TaskPool& tasks)
    : state_(state), emit_(std::move(emit)), in_place_(in_place), tasks_(tasks) {}

bool Dispatcher::invoke(std::string_view command, Json args, Reply reply) {
  const Command* found = find_command(command);
  if (!found) return false;
  auto job = [this, found, args = std::move(args), reply = std::move(reply)] {
    auto read = read_command_args(found->info, args);
    if (!read) return reply(fail(read.error()));
    reply(found->body(Call{state_, *read, emit_}));
  };
  if (found->info.run != CommandRun::in_place) {
    tasks_.spawn(std::move(job));
  } else {
    in_place_.post(std::move(job));
  }
  return true;
}

}  // namespace qm
