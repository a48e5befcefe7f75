// The command table and the dispatch of one invocation (see dispatcher.h).
#include "app/lib/dispatcher.h"

#include <array>

#include "app/commands/auth_commands.h"
#include "app/commands/config_commands.h"
#include "app/commands/detail_commands.h"
#include "app/commands/diagnostic_commands.h"
#include "app/commands/kicad_commands.h"
#include "app/commands/library_commands.h"
#include "app/commands/search_commands.h"
#include "app/lib/arg_reader.h"
#include "app/lib/executor.h"
#include "app/lib/kicad_project_check.h"

namespace qm {
namespace {

// What a command's adapter gets: the state, the arguments and the event sink.
struct Call {
  AppState& state;
  const ArgReader& args;
  const EventSink& emit;
};

using Adapter = Result<Json> (*)(const Call&);

struct Command {
  CommandInfo info;
  Adapter adapter;
};

// Reads one argument into `var`; the first one that cannot be read answers
// the call and stops, so later arguments are never read.
#define QM_READ(var, expr)                              \
  auto var##_read = (expr);                             \
  if (!var##_read) return fail(var##_read.error());     \
  auto var = std::move(var##_read).value()

constexpr CommandRun kInPlace = CommandRun::in_place;
constexpr CommandRun kTask = CommandRun::task;

Result<Json> run_search_parts(const Call& c) {
  SearchPartsArgs a;
  QM_READ(query, c.args.text("query"));
  QM_READ(library, c.args.optional_text("library"));
  QM_READ(min_stock, c.args.optional_integer("minStock"));
  QM_READ(limit, c.args.optional_integer("limit"));
  QM_READ(offset, c.args.optional_integer("offset"));
  QM_READ(sort, c.args.optional_text("sort"));
  QM_READ(manufacturer, c.args.optional_text("manufacturer"));
  QM_READ(category, c.args.optional_text("category"));
  QM_READ(subcategory, c.args.optional_text("subcategory"));
  QM_READ(package, c.args.optional_text("package"));
  QM_READ(spec_filters, c.args.filters("specFilters"));
  a.query = std::move(query);
  a.library = std::move(library);
  a.min_stock = min_stock;
  a.limit = limit;
  a.offset = offset;
  a.sort = std::move(sort);
  a.manufacturer = std::move(manufacturer);
  a.category = std::move(category);
  a.subcategory = std::move(subcategory);
  a.package = std::move(package);
  a.spec_filters = std::move(spec_filters);
  return search_parts(c.state, a);
}

Result<Json> run_get_categories(const Call& c) {
  CategoriesArgs a;
  QM_READ(library, c.args.optional_text("library"));
  QM_READ(query, c.args.optional_text("query"));
  QM_READ(manufacturer, c.args.optional_text("manufacturer"));
  QM_READ(package, c.args.optional_text("package"));
  QM_READ(spec_filters, c.args.filters("specFilters"));
  a.library = std::move(library);
  a.query = std::move(query);
  a.manufacturer = std::move(manufacturer);
  a.package = std::move(package);
  a.spec_filters = std::move(spec_filters);
  return get_categories(c.state, a);
}

Result<Json> run_get_packages(const Call& c) {
  PackagesArgs a;
  QM_READ(library, c.args.optional_text("library"));
  QM_READ(query, c.args.optional_text("query"));
  QM_READ(manufacturer, c.args.optional_text("manufacturer"));
  QM_READ(category, c.args.optional_text("category"));
  QM_READ(subcategory, c.args.optional_text("subcategory"));
  QM_READ(spec_filters, c.args.filters("specFilters"));
  a.library = std::move(library);
  a.query = std::move(query);
  a.manufacturer = std::move(manufacturer);
  a.category = std::move(category);
  a.subcategory = std::move(subcategory);
  a.spec_filters = std::move(spec_filters);
  return get_packages(c.state, a);
}

Result<Json> run_get_manufacturers(const Call& c) {
  ManufacturersArgs a;
  QM_READ(library, c.args.optional_text("library"));
  QM_READ(query, c.args.optional_text("query"));
  QM_READ(category, c.args.optional_text("category"));
  QM_READ(subcategory, c.args.optional_text("subcategory"));
  QM_READ(package, c.args.optional_text("package"));
  QM_READ(spec_filters, c.args.filters("specFilters"));
  a.library = std::move(library);
  a.query = std::move(query);
  a.category = std::move(category);
  a.subcategory = std::move(subcategory);
  a.package = std::move(package);
  a.spec_filters = std::move(spec_filters);
  return get_manufacturers(c.state, a);
}

Result<Json> run_get_category_facets(const Call& c) {
  CategoryFacetsArgs a;
  QM_READ(library, c.args.optional_text("library"));
  QM_READ(category, c.args.text("category"));
  QM_READ(subcategory, c.args.optional_text("subcategory"));
  a.library = std::move(library);
  a.category = std::move(category);
  a.subcategory = std::move(subcategory);
  return get_category_facets(c.state, a);
}

Result<Json> run_get_spec_value_facets(const Call& c) {
  SpecValueFacetsArgs a;
  QM_READ(library, c.args.optional_text("library"));
  QM_READ(key, c.args.text("key"));
  QM_READ(query, c.args.optional_text("query"));
  QM_READ(manufacturer, c.args.optional_text("manufacturer"));
  QM_READ(category, c.args.optional_text("category"));
  QM_READ(subcategory, c.args.optional_text("subcategory"));
  QM_READ(package, c.args.optional_text("package"));
  QM_READ(spec_filters, c.args.filters("specFilters"));
  a.library = std::move(library);
  a.key = std::move(key);
  a.query = std::move(query);
  a.manufacturer = std::move(manufacturer);
  a.category = std::move(category);
  a.subcategory = std::move(subcategory);
  a.package = std::move(package);
  a.spec_filters = std::move(spec_filters);
  return get_spec_value_facets(c.state, a);
}

Result<Json> run_import_part(const Call& c) {
  ImportPartArgs a;
  QM_READ(lcsc_id, c.args.text("lcscId"));
  QM_READ(scope, c.args.text("scope"));
  QM_READ(project_dir, c.args.optional_text("projectDir"));
  QM_READ(symbol_text, c.args.text("symbolText"));
  QM_READ(symbol_name, c.args.text("symbolName"));
  QM_READ(footprint_text, c.args.text("footprintText"));
  QM_READ(footprint_name, c.args.text("footprintName"));
  QM_READ(has_model, c.args.boolean("hasModel"));
  a.lcsc_id = std::move(lcsc_id);
  a.scope = std::move(scope);
  a.project_dir = std::move(project_dir);
  a.symbol_text = std::move(symbol_text);
  a.symbol_name = std::move(symbol_name);
  a.footprint_text = std::move(footprint_text);
  a.footprint_name = std::move(footprint_name);
  a.has_model = has_model;
  return import_part(c.state, a);
}

const std::array<Command, 27> kCommands = {{
    {{"get_app_config", kInPlace}, [](const Call& c) { return get_app_config(c.state); }},
    {{"save_app_config", kInPlace},
     [](const Call& c) -> Result<Json> {
       QM_READ(config, c.args.config("config"));
       return save_app_config(c.state, std::move(config));
     }},
    {{"add_recent_project", kInPlace},
     [](const Call& c) -> Result<Json> {
       QM_READ(dir, c.args.text("dir"));
       return add_recent_project(c.state, dir);
     }},
    {{"frontend_log", kInPlace},
     [](const Call& c) -> Result<Json> {
       QM_READ(level, c.args.text("level"));
       QM_READ(message, c.args.text("message"));
       return frontend_log(level, message);
     }},
    {{"open_log_dir", kInPlace}, [](const Call&) { return open_log_dir(); }},
    {{"get_debug_bundle", kInPlace}, [](const Call& c) { return get_debug_bundle(c.state); }},
    {{"search_parts", kInPlace}, run_search_parts},
    {{"get_part", kInPlace},
     [](const Call& c) -> Result<Json> {
       QM_READ(lcsc, c.args.integer("lcsc"));
       QM_READ(library, c.args.optional_text("library"));
       return get_part(c.state, lcsc, library);
     }},
    {{"get_categories", kInPlace}, run_get_categories},
    {{"get_packages", kInPlace}, run_get_packages},
    {{"get_manufacturers", kInPlace}, run_get_manufacturers},
    {{"get_category_facets", kInPlace}, run_get_category_facets},
    {{"get_spec_value_facets", kInPlace}, run_get_spec_value_facets},
    {{"get_library_status", kInPlace},
     [](const Call& c) -> Result<Json> {
       QM_READ(key, c.args.text("key"));
       return get_library_status(c.state, key);
     }},
    {{"get_available_libraries", kTask}, [](const Call& c) { return get_available_libraries(c.state); }},
    {{"download_library", kTask},
     [](const Call& c) -> Result<Json> {
       QM_READ(key, c.args.text("key"));
       return download_library(c.state, key, c.emit);
     }},
    {{"delete_library", kTask},
     [](const Call& c) -> Result<Json> {
       QM_READ(key, c.args.text("key"));
       return delete_library(c.state, key);
     }},
    {{"detect_kicad", kInPlace}, [](const Call&) { return detect_kicad(); }},
    {{"validate_kicad_project", kInPlace},
     [](const Call& c) -> Result<Json> {
       QM_READ(dir, c.args.text("dir"));
       return kicad_project_info_to_json(check_kicad_project(dir));
     }},
    {{"list_kicad_projects", kInPlace},
     [](const Call& c) -> Result<Json> {
       QM_READ(dir, c.args.text("dir"));
       return list_kicad_projects(dir);
     }},
    {{"import_part", kTask}, run_import_part},
    {{"get_part_detail", kTask},
     [](const Call& c) -> Result<Json> {
       QM_READ(lcsc, c.args.integer("lcsc"));
       QM_READ(source, c.args.optional_text("source"));
       QM_READ(source_pn, c.args.optional_text("sourcePn"));
       return get_part_detail(c.state, lcsc, source, source_pn);
     }},
    {{"get_part_step", kTask},
     [](const Call& c) -> Result<Json> {
       QM_READ(lcsc, c.args.integer("lcsc"));
       QM_READ(source, c.args.optional_text("source"));
       return get_part_step(lcsc, source);
     }},
    {{"auth_sign_in", kTask}, [](const Call& c) { return auth_sign_in(c.state); }},
    {{"auth_session", kTask}, [](const Call& c) { return auth_session(c.state); }},
    {{"auth_sign_out", kTask}, [](const Call& c) { return auth_sign_out(c.state); }},
    {{"auth_token", kTask}, [](const Call& c) { return auth_token(c.state); }},
}};

#undef QM_READ

const std::array<CommandInfo, 27> kCommandInfo = [] {
  std::array<CommandInfo, 27> infos{};
  for (std::size_t i = 0; i < kCommands.size(); ++i) infos[i] = kCommands[i].info;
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

std::string command_not_found_message(std::string_view name) { return "Command " + std::string(name) + " not found"; }

Dispatcher::Dispatcher(AppState& state, EventSink emit, SerialQueue& in_place, TaskPool& tasks)
    : state_(state), emit_(std::move(emit)), in_place_(in_place), tasks_(tasks) {}

bool Dispatcher::invoke(std::string_view command, Json args, Reply reply) {
  const Command* found = find_command(command);
  if (!found) return false;
  auto job = [this, found, args = std::move(args), reply = std::move(reply)] {
    ArgReader reader(found->info.name, args);
    reply(found->adapter(Call{state_, reader, emit_}));
  };
  if (found->info.run == CommandRun::task) {
    tasks_.spawn(std::move(job));
  } else {
    in_place_.post(std::move(job));
  }
  return true;
}

}  // namespace qm
