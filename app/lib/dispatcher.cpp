// The command bodies and the dispatch of one invocation (see dispatcher.h).
// Each body reads its arguments through its row's keys (command_call.h); a
// body per row, found by the row's place in the table while compiling.
#include "app/lib/dispatcher.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/commands/auth_commands.h"
#include "app/commands/config_commands.h"
#include "app/commands/detail_commands.h"
#include "app/commands/diagnostic_commands.h"
#include "app/commands/kicad_commands.h"
#include "app/commands/library_commands.h"
#include "app/commands/search_commands.h"
#include "app/common/executor.h"
#include "app/kicad/kicad_project_check.h"
#include "app/lib/arg_reader.h"
#include "app/lib/command_call.h"
#include "app/lib/command_log.h"
#include "app/lib/command_rows.h"

namespace qm {

template <>
Result<Json> run_command(const Call<"get_app_config">& c) {
  return get_app_config(c.state);
}

template <>
Result<Json> run_command(const Call<"save_app_config">& c) {
  return save_app_config(c.state, c.config("config"));
}

template <>
Result<Json> run_command(const Call<"add_recent_project">& c) {
  return add_recent_project(c.state, c.text("dir"));
}

template <>
Result<Json> run_command(const Call<"frontend_log">& c) {
  return frontend_log(c.text("level"), c.text("message"));
}

template <>
Result<Json> run_command(const Call<"open_log_dir">&) {
  return open_log_dir();
}

template <>
Result<Json> run_command(const Call<"get_debug_bundle">& c) {
  return get_debug_bundle(c.state);
}

template <>
Result<Json> run_command(const Call<"search_parts">& c) {
  return search_parts(c.state, {
                                   .query = c.text("query"),
                                   .library = c.optional_text("library"),
                                   .min_stock = c.optional_integer("minStock"),
                                   .limit = c.optional_integer("limit"),
                                   .offset = c.optional_integer("offset"),
                                   .sort = c.optional_word<SortKey>("sort"),
                                   .filters = c.filter_set(),
                               });
}

template <>
Result<Json> run_command(const Call<"get_part">& c) {
  return get_part(c.state, c.integer("lcsc"), c.optional_text("library"));
}

template <>
Result<Json> run_command(const Call<"get_categories">& c) {
  return get_categories(c.state, c.optional_text("library"), c.optional_text("query"), c.filter_set());
}

template <>
Result<Json> run_command(const Call<"get_packages">& c) {
  return get_packages(c.state, c.optional_text("library"), c.optional_text("query"), c.filter_set());
}

template <>
Result<Json> run_command(const Call<"get_manufacturers">& c) {
  return get_manufacturers(c.state, c.optional_text("library"), c.optional_text("query"), c.filter_set());
}

template <>
Result<Json> run_command(const Call<"get_category_facets">& c) {
  return get_category_facets(c.state, c.optional_text("library"), c.text("category"),
                             c.optional_text("subcategory"));
}

template <>
Result<Json> run_command(const Call<"get_spec_value_facets">& c) {
  return get_spec_value_facets(c.state, c.optional_text("library"), c.text("key"), c.optional_text("query"),
                               c.filter_set());
}

template <>
Result<Json> run_command(const Call<"get_library_status">& c) {
  return get_library_status(c.state, c.text("key"));
}

template <>
Result<Json> run_command(const Call<"get_available_libraries">& c) {
  return get_available_libraries(c.state, c.state.endpoints.api_base);
}

template <>
Result<Json> run_command(const Call<"download_library">& c) {
  return download_library(c.state, c.state.endpoints.api_base, c.text("key"), c.emit);
}

template <>
Result<Json> run_command(const Call<"delete_library">& c) {
  return delete_library(c.state, c.text("key"));
}

template <>
Result<Json> run_command(const Call<"detect_kicad">&) {
  return detect_kicad();
}

template <>
Result<Json> run_command(const Call<"validate_kicad_project">& c) {
  return kicad_project_info_to_json(check_kicad_project(c.text("dir")));
}

template <>
Result<Json> run_command(const Call<"list_kicad_projects">& c) {
  return list_kicad_projects(c.text("dir"));
}

template <>
Result<Json> run_command(const Call<"import_part">& c) {
  return import_part(c.state.endpoints.api_base, {
                                                     .lcsc_id = c.text("lcscId"),
                                                     .scope = c.word<ImportScope>("scope"),
                                                     .project_dir = c.optional_text("projectDir"),
                                                     .symbol_text = c.text("symbolText"),
                                                     .symbol_name = c.text("symbolName"),
                                                     .footprint_text = c.text("footprintText"),
                                                     .footprint_name = c.text("footprintName"),
                                                     .has_model = c.boolean("hasModel"),
                                                 });
}

template <>
Result<Json> run_command(const Call<"get_part_detail">& c) {
  return get_part_detail(c.state, c.state.endpoints.api_base, c.integer("lcsc"),
                         c.optional_word_text("source"), c.optional_text("sourcePn"));
}

template <>
Result<Json> run_command(const Call<"get_part_step">& c) {
  return get_part_step(c.state.endpoints.api_base, c.integer("lcsc"), c.optional_word_text("source"));
}

template <>
Result<Json> run_command(const Call<"auth_sign_in">& c) {
  return auth_sign_in(c.state, c.state.endpoints.site_base);
}

template <>
Result<Json> run_command(const Call<"auth_session">& c) {
  return auth_session(c.state, c.state.endpoints.site_base);
}

template <>
Result<Json> run_command(const Call<"auth_sign_out">& c) {
  return auth_sign_out(c.state, c.state.endpoints.site_base);
}

template <>
Result<Json> run_command(const Call<"auth_token">& c) {
  return auth_token(c.state, c.state.endpoints.site_base);
}

namespace {

using Body = Result<Json> (*)(AppState&, const CommandArgs&, const EventSink&);

template <std::size_t Row>
Result<Json> run_row(AppState& state, const CommandArgs& args, const EventSink& emit) {
  return run_command(Call<CommandName(command_rows::kRows[Row].name)>(state, args, emit));
}

template <std::size_t... Rows>
constexpr std::array<Body, sizeof...(Rows)> bodies_of(std::index_sequence<Rows...>) {
  return {&run_row<Rows>...};
}

// The body of each row, in the rows' order.
constexpr auto kBodies = bodies_of(std::make_index_sequence<std::size(command_rows::kRows)>());

constexpr std::string_view kGenerationKey = "generation";

// The page's search generation of a query, when its row lists one and it
// was sent.
std::optional<std::int64_t> search_generation(const CommandInfo& command, const CommandArgs& read) {
  const auto specs = command.args.specs();
  for (std::size_t i = 0; i < specs.size(); ++i) {
    if (specs[i].key == kGenerationKey) return read.optional_integer(i);
  }
  return std::nullopt;
}

// What makes two queries identical: the command and its arguments as sent,
// but for the generation.
std::string flight_key(const CommandInfo& command, Json args) {
  if (args.is_object()) args.erase(std::string(kGenerationKey));
  return std::string(command.name) + '\0' + args.dump();
}

}  // namespace

Dispatcher::Dispatcher(AppState& state, EventSink emit, SerialQueue& in_place, TaskPool& tasks)
    : state_(state), emit_(std::move(emit)), in_place_(in_place), tasks_(tasks) {}

bool Dispatcher::invoke(std::string_view command, Json args, Reply reply) {
  const CommandInfo* found = find_command_info(command);
  if (!found) return false;
  const Body body = kBodies[static_cast<std::size_t>(found - command_table().data())];
  auto job = [this, found, body, args = std::move(args), reply = std::move(reply)] {
    auto read = read_command_args(*found, args);
    if (!read) return reply(read.error());
    auto logged_body = [&] { return run_logged(*found, *read, [&] { return body(state_, *read, emit_); }); };
    if (found->run != CommandRun::query) return reply(logged_body());
    reply(flights_.run(flight_key(*found, args), search_generation(*found, *read), logged_body));
  };
  if (found->run != CommandRun::in_place) {
    tasks_.spawn(std::move(job));
  } else {
    in_place_.post(std::move(job));
  }
  return true;
}

}  // namespace qm
