// Each command answers what its row says it answers: the answers the
// dispatcher gives for the commands that need no server, on a generated
// library, and for those that ask the parts API, of a scripted one, each held
// to its row's page type (the type the page's generated CommandAnswers gives
// it). A body that writes a member its record's table
// does not have, leaves one out or writes another kind of value fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/lib/answer_types.h"
#include "app/lib/command_table.h"
#include "tests/support/dispatch.h"
#include "tests/support/part_test_server.h"
#include "tests/support/scratch_data_home.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_library.h"

namespace qm {
namespace {

using namespace testing_support;
using testing_support::Reply;

// Runs commands through the dispatcher and holds each answer to the answer type of the command's
// row. Offline cases share one state, built once for the suite with an open generated library and
// an entry for an unreadable one; their arguments come from functions because they need a part and
// a folder known only at run time. Served cases have fixed arguments, and each starts a scripted
// server and a fresh state. Both look up the row, dispatch, and pass the answer to check_answer.
struct AnswerCase {
  const char* name;
  const char* command;
  // The arguments, given a part of the library and a folder holding a project.
  Json (*args)(const Json& part, const std::string& project_dir);
  // A list answer has rows to check.
  bool rows = false;
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// AnswerCase. Some commands appear twice so that both outcomes are held to the same row, such as a
// part that is found and one that is not.
const AnswerCase kCases[] = {
    {"Config", "get_app_config", [](const Json&, const std::string&) { return Json::object(); }},
    {"DebugBundle", "get_debug_bundle", [](const Json&, const std::string&) { return Json::object(); }},
    {"FrontendLog", "frontend_log",
     [](const Json&, const std::string&) { return Json{{"level", "info"}, {"message", "checked"}}; }},
    {"Search", "search_parts",
     [](const Json&, const std::string&) { return Json{{"query", "resistor"}, {"limit", 50}}; }, true},
    {"PartFound", "get_part", [](const Json& part, const std::string&) { return Json{{"lcsc", part["lcsc"]}}; }},
    {"PartMissing", "get_part",
     [](const Json&, const std::string&) { return Json{{"lcsc", -1}, {"library", "main"}}; }},
    {"Categories", "get_categories", [](const Json&, const std::string&) { return Json::object(); }, true},
    {"Packages", "get_packages", [](const Json&, const std::string&) { return Json::object(); }, true},
    {"Manufacturers", "get_manufacturers", [](const Json&, const std::string&) { return Json::object(); }, true},
    {"CategoryFacets", "get_category_facets",
     [](const Json& part, const std::string&) { return Json{{"category", part["category"]}}; }, true},
    {"ValueFacets", "get_spec_value_facets",
     [](const Json&, const std::string&) { return Json{{"key", "Resistance"}}; }, true},
    {"StatusOfAnOpenLibrary", "get_library_status",
     [](const Json&, const std::string&) { return Json{{"key", "main"}}; }},
    {"StatusOfADamagedLibrary", "get_library_status",
     [](const Json&, const std::string&) { return Json{{"key", "broken"}}; }},
    {"Project", "validate_kicad_project",
     [](const Json&, const std::string& dir) { return Json{{"dir", dir}}; }},
    {"NoProject", "validate_kicad_project",
     [](const Json&, const std::string& dir) { return Json{{"dir", dir + "/none"}}; }},
    {"ProjectList", "list_kicad_projects", [](const Json&, const std::string& dir) { return Json{{"dir", dir}}; }},
    {"Kicad", "detect_kicad", [](const Json&, const std::string&) { return Json::object(); }},
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

// Holds what the offline cases share. It is built once for the suite, not for each case, so a case
// that changed the state would affect those after it.
class CommandAnswers : public testing::TestWithParam<AnswerCase> {
 protected:
  static void SetUpTestSuite() {
    // The scratch data home is created before the state and deleted after it, so it is in place
    // for the state's whole life.
    data_home_ = new ScratchDataHome();
    project_ = new TempDir();
    // The temporary stream closes at the end of this statement, so the project file is complete on
    // disk before any command looks for it.
    std::ofstream(project_->path() / "board.kicad_pro") << "{}";
    state_ = new AppState();
    state_->libraries["main"] = open_generated();
    // This entry gives "StatusOfADamagedLibrary" its subject; no damaged file is needed.
    state_->unreadable_libraries["broken"] = "file is not a database";
    // The sample part comes from a real search, so its lcsc and category exist in the generated
    // library whatever that holds.
    auto search = dispatch(*state_, "search_parts", Json{{"query", "resistor"}, {"limit", 1}});
    ASSERT_TRUE(search.ok()) << search.error();
    const Json rows = answered(*search);
    ASSERT_EQ(rows.size(), 1u);
    // Copied to the heap, since the rows end with this function while the cases still need the
    // part.
    part_ = new Json(rows[0]);
  }
  static void TearDownTestSuite() {
    // Deletion runs in the reverse order of creation. Deleting a null pointer does nothing, so
    // this also works when the set-up stopped early.
    delete part_;
    delete state_;
    delete project_;
    delete data_home_;
  }

  static ScratchDataHome* data_home_;
  static TempDir* project_;
  static AppState* state_;
  static Json* part_;
};

// Static members that are not inline need a definition outside the class. As pointers they build
// nothing before SetUpTestSuite runs.
ScratchDataHome* CommandAnswers::data_home_ = nullptr;
TempDir* CommandAnswers::project_ = nullptr;
AppState* CommandAnswers::state_ = nullptr;
Json* CommandAnswers::part_ = nullptr;

TEST_P(CommandAnswers, FitTheirRowsAnswerType) {
  const AnswerCase& c = GetParam();
  const CommandInfo* row = find_command_info(c.command);
  // Must be an ASSERT, because the row is dereferenced below.
  ASSERT_NE(row, nullptr) << c.command;
  auto answer = dispatch(*state_, c.command, c.args(*part_, project_->path().string()));
  ASSERT_TRUE(answer.ok()) << answer.error();
  const Json value = answered(*answer);
  // An empty list has no row whose members could be wrong, so it would prove nothing about the
  // row's type.
  if (c.rows) {
    EXPECT_FALSE(value.empty()) << "nothing to check";
  }
  EXPECT_TRUE(check_answer(value, *row->answer).ok())
      << check_answer(value, *row->answer).error() << "\n" << value.dump().substr(0, 400);
}

// The names become part of the test names, as in
// "Offline/CommandAnswers.FitTheirRowsAnswerType/Search", so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Offline, CommandAnswers, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A parts API with a catalog of two libraries (one with a version and a
// count, one without), a detail for every part but 404, and no models.
Reply scripted_api(const SeenRequest& request) {
  // The two entries differ on purpose: "broken" has no version and no parts_total, and its size_mb
  // is a whole number, so optional members are checked both present and absent.
  if (request.target == "/metadata.json") {
    return http_reply(200, "OK",
                      R"({"databases":[)"
                      R"({"key":"main","version":"1.0","filename":"m.sqlite3","size_bytes":100,"size_mb":1.5,)"
                      R"("updated_at":"2026-02-01","download_url":"/m","parts_total":5,"parts_with_cad":3},)"
                      R"({"key":"broken","filename":"b.sqlite3","size_bytes":100,"size_mb":2,)"
                      R"("updated_at":"2026-02-01","download_url":"/b","parts_with_cad":1}],"min_client_version":null})");
  }
  // Part 404 and every model request get a 404 reply, yet the test still expects the command to
  // succeed, with an answer that fits its row.
  if (request.target.ends_with("/404") || request.target.starts_with("/step/")) return http_reply(404, "Not Found", "");
  // The two price steps name their quantity differently, "qty" and "qFrom", and the offer has a
  // null url, so the answer is checked with each of these forms in its source.
  return http_reply(200, "OK",
                    R"({"price":[{"qty":1,"price":0.5},{"qFrom":10,"price":0.4}],"attributes":{"Pins":"8"},)"
                    R"("symbol_ndjson":"{}","has_model":true,"offers":[{"source":"mouser","pn":"x","url":null}]})");
}

// The arguments are JSON text here, since they depend on nothing made at run time.
struct ServedCase {
  const char* name;
  const char* command;
  const char* args;
};

const ServedCase kServedCases[] = {
    {"Catalog", "get_available_libraries", "{}"},
    {"Detail", "get_part_detail", R"({"lcsc": 5})"},
    {"UnknownDetail", "get_part_detail", R"({"lcsc": 404})"},
    {"NoModel", "get_part_step", R"({"lcsc": 5})"},
};

void PrintTo(const ServedCase& c, std::ostream* os) { *os << c.name; }

class ServedAnswers : public testing::TestWithParam<ServedCase> {};

TEST_P(ServedAnswers, FitTheirRowsAnswerType) {
  const ServedCase& c = GetParam();
  // The server comes before the state because its address is needed to build it; being declared
  // first, it is also destroyed last.
  TestServer server(scripted_api);
  AppState state(Endpoints{.api_base = server.base_url()});
  // The key matches the catalog's second library, so the catalog case includes one that is present
  // but unreadable.
  state.unreadable_libraries["broken"] = "file is not a database";
  const CommandInfo* row = find_command_info(c.command);
  ASSERT_NE(row, nullptr) << c.command;
  auto answer = dispatch(state, c.command, Json::parse(c.args));
  ASSERT_TRUE(answer.ok()) << answer.error();
  const Json value = answered(*answer);
  EXPECT_TRUE(check_answer(value, *row->answer).ok())
      << check_answer(value, *row->answer).error() << "\n" << value.dump().substr(0, 400);
}

INSTANTIATE_TEST_SUITE_P(Served, ServedAnswers, testing::ValuesIn(kServedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm
