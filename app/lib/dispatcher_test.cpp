// The dispatcher through its public interface: name matching, the argument
// kinds and their exact messages, the order of reading, and the project check.
#include "app/lib/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/common/executor.h"
#include "app/common/json_text.h"
#include "app/common/json_write.h"

namespace qm {
namespace {

// Owns a real dispatcher with its own queue and pool, so the tests go through the same threads and
// lookups as any caller. The two helpers turn the asynchronous reply into a plain return value.
class DispatcherTest : public ::testing::Test {
 protected:
  // Runs one invocation with arguments given as JSON text; nullopt when the
  // name is not recognised.
  std::optional<Result<Json>> call(const std::string& name, const std::string& args_text) {
    auto args = read_json_text(args_text);
    EXPECT_TRUE(args.ok()) << args_text;
    // Shared with the reply, because the worker may still be inside set_value when the waiting
    // thread wakes and leaves this function.
    auto promise = std::make_shared<std::promise<Result<Json>>>();
    auto future = promise->get_future();
    int replies = 0;
    bool handled = dispatcher_.invoke(name, *args, [promise, &replies](Result<Json> answer) {
      // Counted before the promise is set, so the count is visible to the test thread once
      // future.get() returns.
      ++replies;
      promise->set_value(std::move(answer));
    });
    // Must come before the wait: an unrecognised name never calls the reply, and future.get()
    // would block for good.
    if (!handled) return std::nullopt;
    auto answer = future.get();
    EXPECT_EQ(replies, 1);
    return answer;
  }

  // Folds the three outcomes into one string, so a test can compare exact text. The angle brackets
  // mark the two outcomes that are not errors, and a success shows its JSON, which makes an
  // unexpected one readable in the failure output.
  std::string error_of(const std::string& name, const std::string& args_text) {
    auto answer = call(name, args_text);
    if (!answer) return "<not found>";
    if (answer->ok()) return "<ok: " + answer->value().dump() + ">";
    return answer->error().message;
  }

  // The state, the queue and the pool are declared before dispatcher_, since members are built in
  // declaration order and its constructor binds references to all three.
  AppState state_;
  SerialQueue in_place_{"test-serial"};
  TaskPool tasks_{"test-task"};
  // The sink drops every event: these tests look at replies only.
  Dispatcher dispatcher_{state_, [](const std::string&, const Json&) {}, in_place_, tasks_};
};

// Pins the whole table in order, not just its contents, so a new, moved or removed row has to be
// changed here too. The run kind is pinned with it because it decides which thread a command runs
// on and whether its order is kept.
TEST_F(DispatcherTest, TableHoldsEveryCommandAndWhereItRuns) {
  const std::vector<std::pair<std::string, CommandRun>> expected = {
      {"get_app_config", CommandRun::in_place},        {"save_app_config", CommandRun::in_place},
      {"add_recent_project", CommandRun::in_place},    {"frontend_log", CommandRun::in_place},
      {"open_log_dir", CommandRun::in_place},          {"get_debug_bundle", CommandRun::in_place},
      {"search_parts", CommandRun::query},          {"get_part", CommandRun::query},
      {"get_categories", CommandRun::query},        {"get_packages", CommandRun::query},
      {"get_manufacturers", CommandRun::query},     {"get_category_facets", CommandRun::query},
      {"get_spec_value_facets", CommandRun::query}, {"get_library_status", CommandRun::in_place},
      {"get_available_libraries", CommandRun::task},   {"download_library", CommandRun::task},
      {"delete_library", CommandRun::task},            {"detect_kicad", CommandRun::in_place},
      {"validate_kicad_project", CommandRun::in_place}, {"list_kicad_projects", CommandRun::in_place},
      {"import_part", CommandRun::task},               {"get_part_detail", CommandRun::task},
      {"get_part_step", CommandRun::task},             {"auth_sign_in", CommandRun::task},
      {"auth_session", CommandRun::task},              {"auth_sign_out", CommandRun::task},
      {"auth_token", CommandRun::task},
  };
  auto table = command_table();
  // Fatal, because the loop below indexes the table by the length of the expected list.
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table[i].name, expected[i].first);
    EXPECT_EQ(table[i].run, expected[i].second) << expected[i].first;
  }
}

// Varies one real name by case, by surrounding white space and by a missing last letter, and adds
// the empty and an unknown name. With "{}" the exact name would run, so any loosened comparison
// shows up as an answer other than "<not found>".
TEST_F(DispatcherTest, NamesMatchExactly) {
  for (const char* name : {"Get_App_Config", "GET_APP_CONFIG", "get_app_config ", " get_app_config", "get_app_confi",
                           "", "get_app_config\n", "unknown"}) {
    EXPECT_EQ(error_of(name, "{}"), "<not found>") << '"' << name << '"';
  }
  // The two spaces before "not" are intended: one belongs to the name as sent, the other to the
  // message, which shows the name unchanged.
  EXPECT_EQ(command_not_found_message("get_app_config "), "Command get_app_config  not found");
}

TEST_F(DispatcherTest, EveryCommandWithArgumentsReadsThemBeforeItsBody) {
  // An empty object names the first required key of each row; the body
  // never runs.
  std::size_t checked = 0;
  for (const CommandInfo& row : command_table()) {
    const auto specs = row.args.specs();
    // Optional arguments are passed over, since leaving them out is no error. For
    // get_category_facets the library comes first but is optional, so the key expected in the
    // message is category.
    const auto first = std::find_if(specs.begin(), specs.end(), [](const ArgSpec& spec) { return !arg_kind_optional(spec.kind); });
    // Rows without a required argument are skipped: an empty object is valid for them, and their
    // bodies would run.
    if (first == specs.end()) continue;
    const std::string name(row.name), key(first->key);
    EXPECT_EQ(error_of(name, "{}"),
              "invalid args `" + key + "` for command `" + name + "`: command " + name + " missing required key " + key);
    ++checked;
  }
  // Guards against passing without having checked anything, should the loop skip every row.
  EXPECT_GT(checked, 0u);
}

// One rejected invocation. The label becomes part of the test's name, so it must be unique and
// made of letters, digits and underscores; args is JSON text, and error is the whole message,
// compared exactly.
struct ArgCase {
  const char* label;
  const char* command;
  const char* args;
  const char* error;
};

// Takes the helpers from the fixture and the case from the parameter interface, so each case gets
// a fresh dispatcher, queue and pool.
class ArgErrors : public DispatcherTest, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(ArgErrors, Rejects) {
  const ArgCase& c = GetParam();
  EXPECT_EQ(error_of(c.command, c.args), c.error);
}

// The messages separate a wrong type from a value out of range. 9223372036854775808 is one more
// than the largest i64, so it is an "invalid value", while 2.0 and 1e3 are an "invalid type",
// because a fraction or an exponent makes a number floating point even when it is whole. Arguments
// that are not an object, such as null or an array, count as holding no keys, so the first
// required key is missing. A key that is present but null is a type error for a required argument.
// Where two arguments are bad, the one earlier in the row is named.
const ArgCase kArgCases[] = {
    {"MissingText", "validate_kicad_project", R"({})",
     "invalid args `dir` for command `validate_kicad_project`: command validate_kicad_project missing required key dir"},
    {"ArgsNotAnObject", "validate_kicad_project", R"(["/tmp"])",
     "invalid args `dir` for command `validate_kicad_project`: command validate_kicad_project missing required key dir"},
    {"ArgsNull", "add_recent_project", R"(null)",
     "invalid args `dir` for command `add_recent_project`: command add_recent_project missing required key dir"},
    {"NullText", "validate_kicad_project", R"({"dir": null})",
     "invalid args `dir` for command `validate_kicad_project`: invalid type: null, expected a string"},
    {"NumberForText", "validate_kicad_project", R"({"dir": 5})",
     "invalid args `dir` for command `validate_kicad_project`: invalid type: integer `5`, expected a string"},
    {"BoolForText", "list_kicad_projects", R"({"dir": true})",
     "invalid args `dir` for command `list_kicad_projects`: invalid type: boolean `true`, expected a string"},
    {"ArrayForText", "validate_kicad_project", R"({"dir": ["a"]})",
     "invalid args `dir` for command `validate_kicad_project`: invalid type: sequence, expected a string"},
    {"ObjectForText", "validate_kicad_project", R"({"dir": {}})",
     "invalid args `dir` for command `validate_kicad_project`: invalid type: map, expected a string"},
    {"FloatForInteger", "get_part", R"({"lcsc": 1.5})",
     "invalid args `lcsc` for command `get_part`: invalid type: floating point `1.5`, expected i64"},
    {"WholeFloatForInteger", "get_part", R"({"lcsc": 2.0})",
     "invalid args `lcsc` for command `get_part`: invalid type: floating point `2.0`, expected i64"},
    {"ExponentForInteger", "get_part", R"({"lcsc": 1e3})",
     "invalid args `lcsc` for command `get_part`: invalid type: floating point `1000.0`, expected i64"},
    {"TwoToThe63", "get_part", R"({"lcsc": 9223372036854775808})",
     "invalid args `lcsc` for command `get_part`: invalid value: integer `9223372036854775808`, expected i64"},
    {"BeyondU64", "get_part_step", R"({"lcsc": 123456789012345678901234567890})",
     "invalid args `lcsc` for command `get_part_step`: invalid value: integer `123456789012345678901234567890`, "
     "expected i64"},
    {"BelowI64", "get_part_detail", R"({"lcsc": -9223372036854775809})",
     "invalid args `lcsc` for command `get_part_detail`: invalid value: integer `-9223372036854775809`, expected i64"},
    {"StringForInteger", "get_part", R"({"lcsc": "5"})",
     "invalid args `lcsc` for command `get_part`: invalid type: string \"5\", expected i64"},
    {"QuotedStringShown", "get_part", R"({"lcsc": "a\"b\\c\nd"})",
     "invalid args `lcsc` for command `get_part`: invalid type: string \"a\\\"b\\\\c\\nd\", expected i64"},
    {"NullInteger", "get_part", R"({"lcsc": null})",
     "invalid args `lcsc` for command `get_part`: invalid type: null, expected i64"},
    {"OptionalIntegerFloat", "search_parts", R"({"query": "x", "minStock": 0.5})",
     "invalid args `minStock` for command `search_parts`: invalid type: floating point `0.5`, expected i64"},
    {"OptionalTextNumber", "get_part", R"({"lcsc": 1, "library": 7})",
     "invalid args `library` for command `get_part`: invalid type: integer `7`, expected a string"},
    {"NullQuery", "search_parts", R"({"query": null})",
     "invalid args `query` for command `search_parts`: invalid type: null, expected a string"},
    {"StringForBoolean", "import_part",
     R"({"lcscId": "C1", "scope": "global", "projectDir": null, "symbolText": "s", "symbolName": "n",
         "footprintText": "f", "footprintName": "n", "hasModel": "true"})",
     "invalid args `hasModel` for command `import_part`: invalid type: string \"true\", expected a boolean"},
    {"MissingBoolean", "import_part",
     R"({"lcscId": "C1", "scope": "global", "symbolText": "s", "symbolName": "n", "footprintText": "f",
         "footprintName": "n"})",
     "invalid args `hasModel` for command `import_part`: command import_part missing required key hasModel"},
    {"FilterListNotArray", "get_categories", R"({"specFilters": {}})",
     "invalid args `specFilters` for command `get_categories`: invalid type: map, expected a sequence"},
    {"FilterListString", "search_parts", R"({"query": "", "specFilters": "x"})",
     "invalid args `specFilters` for command `search_parts`: invalid type: string \"x\", expected a sequence"},
    {"ConfigNull", "save_app_config", R"({"config": null})",
     "invalid args `config` for command `save_app_config`: invalid type: null, expected struct AppConfig"},
    {"ConfigString", "save_app_config", R"({"config": "x"})",
     "invalid args `config` for command `save_app_config`: invalid type: string \"x\", expected struct AppConfig"},
    {"FirstOfTwoBadIsNamed", "get_part_detail", R"({"lcsc": "x", "source": 5})",
     "invalid args `lcsc` for command `get_part_detail`: invalid type: string \"x\", expected i64"},
    {"FirstInTableOrderNotKeyOrder", "get_part_detail", R"({"sourcePn": 1, "source": 2, "lcsc": 3})",
     "invalid args `source` for command `get_part_detail`: invalid type: integer `2`, expected a string"},
    {"SecondTextAfterFirst", "frontend_log", R"({"level": "info", "message": false})",
     "invalid args `message` for command `frontend_log`: invalid type: boolean `false`, expected a string"},
    {"RequiredCategoryAfterOptionalLibrary", "get_category_facets", R"({"library": null})",
     "invalid args `category` for command `get_category_facets`: command get_category_facets missing required key "
     "category"},
    // A word outside a list that refuses the others fails with its row's own
    // text, compared exactly (case and all, no trimming), before the body runs.
    {"SortNamingNone", "search_parts", R"({"query": "dual", "sort": "nope"})", "Invalid sort: nope"},
    {"SortEmpty", "search_parts", R"({"query": "dual", "sort": ""})", "Invalid sort: "},
    {"SortInCapitals", "search_parts", R"({"query": "dual", "sort": "STOCK_DESC"})", "Invalid sort: STOCK_DESC"},
    {"SortNotText", "search_parts", R"({"query": "dual", "sort": 1})",
     "invalid args `sort` for command `search_parts`: invalid type: integer `1`, expected a string"},
    {"ScopeInCapitals", "import_part",
     R"({"lcscId": "C1", "scope": "Global", "projectDir": null, "symbolText": "s", "symbolName": "n",
         "footprintText": "f", "footprintName": "n", "hasModel": false})",
     "Invalid scope: Global"},
    {"ScopeTrimmedNever", "import_part",
     R"({"lcscId": "C1", "scope": " project", "projectDir": null, "symbolText": "s", "symbolName": "n",
         "footprintText": "f", "footprintName": "n", "hasModel": false})",
     "Invalid scope:  project"},
};

// Names each test after its label, so a failure reads as MissingText or SortEmpty instead of a
// bare index.
INSTANTIATE_TEST_SUITE_P(Table, ArgErrors, ::testing::ValuesIn(kArgCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The counterpart of the rejections: values at the edge of what is allowed must get past the
// reading of arguments. The integers include both ends of the i64 range, -9223372036854775808 and
// 9223372036854775807.
TEST_F(DispatcherTest, ValidKindsAreRead) {
  // Negative and large whole numbers are integers; the body then runs.
  for (const char* args : {R"({"lcsc": -5})", R"({"lcsc": 9223372036854775807})", R"({"lcsc": -9223372036854775808})",
                           R"({"lcsc": 0, "library": null})"}) {
    auto answer = error_of("get_part", args);
    // Checks only that the answer is not an argument error. What the body then makes of such a
    // part number is not the concern here, so both a result and another error pass.
    EXPECT_EQ(answer.find("invalid args"), std::string::npos) << args << " -> " << answer;
  }
  // Optional values left out, null, and an empty filter list.
  for (const char* args : {R"({})", R"({"library": null, "query": null, "specFilters": null})",
                           R"({"specFilters": []})"}) {
    // The same check for a row with no required argument: a key left out, a null and an empty list
    // must all be accepted.
    auto answer = error_of("get_categories", args);
    EXPECT_EQ(answer.find("invalid args"), std::string::npos) << args << " -> " << answer;
  }
}

// Unknown keys must not be an error even when their values would be wrong for a known one, and a
// near miss such as "dirs" must not be taken for "dir".
TEST_F(DispatcherTest, ExtraKeysAreIgnored) {
  auto answer = call("validate_kicad_project", R"({"dir": "/nonexistent/q", "other": 1.5, "dirs": null})");
  ASSERT_TRUE(answer && answer->ok());
  // Compares the whole text, so the names and the order of the fields are pinned too. A path that
  // does not exist answers with valid false and a null name, not with an error.
  EXPECT_EQ(answer->value().dump(),
            R"({"valid":false,"project_name":null,"has_sym_table":false,"has_fp_table":false})");
}

// Compares the threads on which the replies run, as the reply is called on the thread that did the
// work.
TEST_F(DispatcherTest, TasksAnswerFromAWorkerAndInPlaceCommandsFromTheSerialThread) {
  auto main_id = std::this_thread::get_id();
  std::promise<std::thread::id> task_thread, serial_thread;
  // An empty object lacks the key both commands require, so each is answered with an error before
  // its body runs and nothing is deleted. The error still travels through the job, which is enough
  // to see its thread.
  Json bad = Json::object();
  ASSERT_TRUE(dispatcher_.invoke("delete_library", bad, [&](Result<Json>) { task_thread.set_value(std::this_thread::get_id()); }));
  ASSERT_TRUE(dispatcher_.invoke("validate_kicad_project", bad,
                                 [&](Result<Json>) { serial_thread.set_value(std::this_thread::get_id()); }));
  // Waiting for both replies also keeps the promises alive until they are set, since the lambdas
  // hold them by reference.
  auto task_id = task_thread.get_future().get();
  auto serial_id = serial_thread.get_future().get();
  EXPECT_NE(task_id, main_id);
  EXPECT_NE(serial_id, main_id);
  EXPECT_NE(task_id, serial_id);
}

TEST_F(DispatcherTest, QueriesDoNotWaitForTheSerialThread) {
  // The serial thread is busy until the queries have answered.
  std::promise<void> release;
  // A shared future can be copied into the posted job, which a plain future cannot.
  std::shared_future<void> released = release.get_future().share();
  // Occupies the serial thread until release is set. Were a query posted there, it would sit
  // behind this job and never answer in time.
  in_place_.post([released] { released.wait(); });
  std::size_t queries = 0;
  for (const CommandInfo& row : command_table()) {
    if (row.run != CommandRun::query) continue;
    ++queries;
    const std::string name(row.name);
    std::promise<std::string> answered;
    // One object serves all the query rows: search_parts needs query, get_part needs lcsc,
    // get_category_facets needs category and get_spec_value_facets needs key. Each row ignores the
    // keys it does not list.
    const Json args = {{"query", ""}, {"lcsc", 1}, {"category", "C"}, {"key", "K"}};
    ASSERT_TRUE(dispatcher_.invoke(name, args, [&](Result<Json> r) { answered.set_value(r ? json_value_text(*r) : r.error().message); }));
    auto future = answered.get_future();
    // The time limit turns a query stuck behind the serial thread into a failure; a plain get()
    // would hang, since the serial thread is released only after the loop.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << name;
    // With the fixture's fresh state a single part is answered as null and each list as an empty
    // array, so these are successes and not error texts.
    EXPECT_EQ(future.get(), name == "get_part" ? "null" : "[]") << name;
  }
  // Lets the waiting job finish, so the serial thread is free again before the fixture is torn
  // down.
  release.set_value();
  EXPECT_GT(queries, 0u);
}

// Posts 200 commands from one thread and records the order of the replies. A queue that ran jobs
// side by side would be very likely to mix some of them up over that many.
TEST_F(DispatcherTest, InPlaceCommandsAnswerInTheOrderInvoked) {
  constexpr int kCount = 200;
  // Shared with the replies: the last one may still be unlocking the mutex
  // and leaving set_value when the test's wait returns.
  struct Replies {
    std::mutex mu;
    std::vector<int> order;
    std::promise<void> all;
  };
  auto replies = std::make_shared<Replies>();
  auto all = replies->all.get_future();
  for (int i = 0; i < kCount; ++i) {
    Json args = {{"dir", "/nonexistent/" + std::to_string(i)}};
    // Each reply holds its own share of the record and its own copy of i, so neither depends on
    // the loop still running.
    ASSERT_TRUE(dispatcher_.invoke("validate_kicad_project", args, [replies, i](Result<Json>) {
      std::lock_guard lock(replies->mu);
      replies->order.push_back(i);
      // Each reply adds one entry under the lock, so the size equals kCount for the last reply
      // alone and the promise is set once.
      if (replies->order.size() == kCount) replies->all.set_value();
    }));
  }
  all.wait();
  // The last reply sets the promise while it holds the mutex, so taking the lock here waits until
  // it has let go before the order is read.
  std::lock_guard lock(replies->mu);
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(replies->order[i], i);
}

}  // namespace
}  // namespace qm
