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
#include "app/kicad/kicad_project_check.h"
#include "app/lib/arg_reader.h"
#include "app/lib/executor.h"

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

// The same, into a field of a command's argument struct.
#define QM_READ_INTO(field, expr)         \
  do {                                    \
    auto read = (expr);                   \
    if (!read) return fail(read.error()); \
    (field) = std::move(read).value();    \
  } while (false)

constexpr CommandRun kInPlace = CommandRun::in_place;
constexpr CommandRun kTask = CommandRun::task;

// Reads the narrowing arguments the search and facet commands share, in
// this order, into those of them `Args` has: a facet command has no field for
// the facet it counts. Stops at the first that cannot be read.
template <class Args>
Status read_narrowing(const ArgReader& args, Args& a) {
  if constexpr (requires { a.manufacturer; }) QM_READ_INTO(a.manufacturer, args.optional_text("manufacturer"));
  if constexpr (requires { a.category; }) QM_READ_INTO(a.category, args.optional_text("category"));
  if constexpr (requires { a.subcategory; }) QM_READ_INTO(a.subcategory, args.optional_text("subcategory"));
  if constexpr (requires { a.package; }) QM_READ_INTO(a.package, args.optional_text("package"));
  QM_READ_INTO(a.spec_filters, args.filters("specFilters"));
  return ok_status();
}

Result<Json> run_search_parts(const Call& c) {
  SearchPartsArgs a;
  QM_READ_INTO(a.query, c.args.text("query"));
  QM_READ_INTO(a.library, c.args.optional_text("library"));
  QM_READ_INTO(a.min_stock, c.args.optional_integer("minStock"));
  QM_READ_INTO(a.limit, c.args.optional_integer("limit"));
  QM_READ_INTO(a.offset, c.args.optional_integer("offset"));
  QM_READ_INTO(a.sort, c.args.optional_text("sort"));
  if (Status read = read_narrowing(c.args, a); !read) return fail(read.error());
  return search_parts(c.state, a);
}

Result<Json> run_get_categories(const Call& c) {
  CategoriesArgs a;
  QM_READ_INTO(a.library, c.args.optional_text("library"));
  QM_READ_INTO(a.query, c.args.optional_text("query"));
  if (Status read = read_narrowing(c.args, a); !read) return fail(read.error());
  return get_categories(c.state, a);
}

Result<Json> run_get_packages(const Call& c) {
  PackagesArgs a;
  QM_READ_INTO(a.library, c.args.optional_text("library"));
  QM_READ_INTO(a.query, c.args.optional_text("query"));
  if (Status read = read_narrowing(c.args, a); !read) return fail(read.error());
  return get_packages(c.state, a);
}

Result<Json> run_get_manufacturers(const Call& c) {
  ManufacturersArgs a;
  QM_READ_INTO(a.library, c.args.optional_text("library"));
  QM_READ_INTO(a.query, c.args.optional_text("query"));
  if (Status read = read_narrowing(c.args, a); !read) return fail(read.error());
  return get_manufacturers(c.state, a);
}

Result<Json> run_get_category_facets(const Call& c) {
  CategoryFacetsArgs a;
  QM_READ_INTO(a.library, c.args.optional_text("library"));
  QM_READ_INTO(a.category, c.args.text("category"));
  QM_READ_INTO(a.subcategory, c.args.optional_text("subcategory"));
  return get_category_facets(c.state, a);
}

Result<Json> run_get_spec_value_facets(const Call& c) {
  SpecValueFacetsArgs a;
  QM_READ_INTO(a.library, c.args.optional_text("library"));
  QM_READ_INTO(a.key, c.args.text("key"));
  QM_READ_INTO(a.query, c.args.optional_text("query"));
  if (Status read = read_narrowing(c.args, a); !read) return fail(read.error());
  return get_spec_value_facets(c.state, a);
}

Result<Json> run_import_part(const Call& c) {
  ImportPartArgs a;
  QM_READ_INTO(a.lcsc_id, c.args.text("lcscId"));
  QM_READ_INTO(a.scope, c.args.text("scope"));
  QM_READ_INTO(a.project_dir, c.args.optional_text("projectDir"));
  QM_READ_INTO(a.symbol_text, c.args.text("symbolText"));
  QM_READ_INTO(a.symbol_name, c.args.text("symbolName"));
  QM_READ_INTO(a.footprint_text, c.args.text("footprintText"));
  QM_READ_INTO(a.footprint_name, c.args.text("footprintName"));
  QM_READ_INTO(a.has_model, c.args.boolean("hasModel"));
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
#undef QM_READ_INTO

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
