// The command bodies and the dispatch of one invocation (see dispatcher.h).
// Each body reads its arguments through its row's keys (command_call.h); a
// body per row, found by the row's place in the table while compiling. A
// query row has a reader in place of its body: its call is keyed by the
// request it read and shares the computation of a call that read alike
// (query_flights.h).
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

// Each specialisation is picked by the command name in the Call type, which read_row builds from
// the row's own name. A row that is not a query needs one of run_command; a query row needs one of
// read_query.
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

// Reads the arguments now and answers a ReadCall without running the search: search_parts is
// handed over as a function beside the request it will get. invoke later runs the body through
// flights_, under the key the ReadCall carries.
template <>
ReadCall read_query(const Call<"search_parts">& c) {
  return c.query(search_parts, read_search_request({
                                     .query = c.text("query"),
                                     .library = c.optional_text("library"),
                                     .min_stock = c.optional_integer("minStock"),
                                     .limit = c.optional_integer("limit"),
                                     .offset = c.optional_integer("offset"),
                                     .sort = c.optional_word<SortKey>("sort"),
                                     .filters = c.filter_set(),
                                 }));
}

template <>
ReadCall read_query(const Call<"get_part">& c) {
  return c.query(get_part, c.integer("lcsc"), c.optional_text("library"));
}

// The filters come through part_query, as they do for packages, manufacturers and spec values, so
// these counts read the page's filters in one way.
template <>
ReadCall read_query(const Call<"get_categories">& c) {
  return c.query(get_categories, c.optional_text("library"), c.part_query());
}

template <>
ReadCall read_query(const Call<"get_packages">& c) {
  return c.query(get_packages, c.optional_text("library"), c.part_query());
}

template <>
ReadCall read_query(const Call<"get_manufacturers">& c) {
  return c.query(get_manufacturers, c.optional_text("library"), c.part_query());
}

template <>
ReadCall read_query(const Call<"get_category_facets">& c) {
  return c.query(get_category_facets, c.optional_text("library"), c.text("category"), c.optional_text("subcategory"));
}

template <>
ReadCall read_query(const Call<"get_spec_value_facets">& c) {
  return c.query(get_spec_value_facets, c.optional_text("library"), c.text("key"), c.part_query());
}

template <>
Result<Json> run_command(const Call<"get_library_status">& c) {
  return get_library_status(c.state, c.text("key"));
}

template <>
Result<Json> run_command(const Call<"get_available_libraries">& c) {
  return get_available_libraries(c.state, c.state.endpoints.api_base);
}

// The one body here that is handed the event sink, so it can report while the download is still
// running; its answer still comes once, at the end.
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

// A directory that holds no project is an answer and not a failure: the check's result is turned
// into JSON, with "valid" false for a path that does not exist.
template <>
Result<Json> run_command(const Call<"validate_kicad_project">& c) {
  return kicad_project_info_to_json(check_kicad_project(c.text("dir")));
}

template <>
Result<Json> run_command(const Call<"list_kicad_projects">& c) {
  return list_kicad_projects(c.text("dir"));
}

// The scope reaches import_part as an enum value, while projectDir stays optional whatever the
// scope is: nothing at this point ties the two together.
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

// The source is declared as a word in the row but passed on as text, unlike the sort and the
// scope, which are handed over as enum values.
template <>
Result<Json> run_command(const Call<"get_part_detail">& c) {
  return get_part_detail(c.state, c.state.endpoints.api_base, c.integer("lcsc"),
                         c.optional_word_text("source"), c.optional_text("sourcePn"));
}

template <>
Result<Json> run_command(const Call<"get_part_step">& c) {
  return get_part_step(c.state.endpoints.api_base, c.integer("lcsc"), c.optional_word_text("source"));
}

// The four auth commands talk to site_base, while the library, detail and import commands use
// api_base; both come from the endpoints held in the state.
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

using Reader = ReadCall (*)(AppState&, const CommandArgs&, const EventSink&);

// A row's call on its arguments as read: a query's reader, or the body.
template <std::size_t Row>
ReadCall read_row(AppState& state, const CommandArgs& args, const EventSink& emit) {
  // The row's name becomes part of the Call type, which is what selects the specialisation below.
  // A row without a matching one therefore fails while building, not when it is invoked.
  const Call<CommandName(command_rows::kRows[Row].name)> call(state, args, emit);
  // Only the branch that fits the row is instantiated, so a query row needs no run_command and the
  // other rows need no read_query.
  if constexpr (command_rows::kRows[Row].run == CommandRun::query) {
    return read_query(call);
  } else {
    // The key stays empty because invoke answers such a row directly and never looks at it. The
    // call is captured by copy, as the local one is gone by the time the body runs.
    return {{}, [call] { return run_command(call); }};
  }
}

// Expands to one function pointer per row: for indexes 0, 1, 2 the array is read_row<0>,
// read_row<1>, read_row<2>. Position in the array is thus the row's index in kRows.
template <std::size_t... Rows>
constexpr std::array<Reader, sizeof...(Rows)> readers_of(std::index_sequence<Rows...>) {
  return {&read_row<Rows>...};
}

// The reader of each row, in the rows' order.
constexpr auto kReaders = readers_of(std::make_index_sequence<std::size(command_rows::kRows)>());

constexpr std::string_view kGenerationKey = "generation";

// The page's search generation of a query, when its row lists one and it
// was sent.
std::optional<std::int64_t> search_generation(const CommandInfo& command, const CommandArgs& read) {
  const auto specs = command.args.specs();
  for (std::size_t i = 0; i < specs.size(); ++i) {
    // Arguments are read by their position among the row's specs, so the index found here is the
    // one to ask for. A listed generation that was not sent gives an empty value, the same as a
    // row that lists none.
    if (specs[i].key == kGenerationKey) return read.optional_integer(i);
  }
  return std::nullopt;
}

}  // namespace

// Only the sink is taken over; the state, the queue and the pool are kept as references.
Dispatcher::Dispatcher(AppState& state, EventSink emit, SerialQueue& in_place, TaskPool& tasks)
    : state_(state), emit_(std::move(emit)), in_place_(in_place), tasks_(tasks) {}

// Looks the name up on the caller's thread, then packs everything else, the reading of arguments
// included, into a job for the queue or the pool. A bad argument is therefore reported through the
// reply and not by the return value.
bool Dispatcher::invoke(std::string_view command, Json args, Reply reply) {
  const CommandInfo* found = find_command_info(command);
  if (!found) return false;
  // The distance from the start of the table is the row's index: the third row gives 2 and so
  // kReaders[2]. This holds only while command_table() and kRows list the same rows in the same
  // order.
  const Reader reader = kReaders[static_cast<std::size_t>(found - command_table().data())];
  // The job holds its own arguments and reply, since invoke returns before it may have run. It
  // also holds this, so the dispatcher must outlive every job it has started.
  auto job = [this, found, reader, args = std::move(args), reply = std::move(reply)] {
    auto read = read_command_args(*found, args);
    // Leaves before run_logged, which is why unreadable arguments are answered but not logged.
    if (!read) return reply(read.error());
    const ReadCall call = reader(state_, *read, emit_);
    // Captures by reference, so it must not be called after this job ends; the arguments, the call
    // and the row it uses are all held by the job.
    auto logged_body = [&] { return run_logged(*found, *read, call.body); };
    if (found->run != CommandRun::query) return reply(logged_body());
    // The body is handed over uncalled, so that flights_ can decide whether this call computes or
    // shares the result of another with the same key.
    reply(flights_.run(call.key, search_generation(*found, *read), logged_body));
  };
  // Tasks and queries may overlap on the pool; in-place commands are posted to the one serial
  // queue, which keeps them in the order they were posted.
  if (found->run != CommandRun::in_place) {
    tasks_.spawn(std::move(job));
  } else {
    in_place_.post(std::move(job));
  }
  // Says only that the command was recognised. The reply may come later or may already have run on
  // the other thread.
  return true;
}

}  // namespace qm
