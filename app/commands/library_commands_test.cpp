// The library commands against the local parts API simulator and generated
// libraries: installation and its record, failures that must leave the
// installed library alone, the catalog checks, removal and status.
#include "app/commands/library_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/commands/search_commands.h"
#include "app/common/endpoints.h"
#include "app/common/json_write.h"
#include "app/db/kept_search.h"
#include "app/db/open_parts_db.h"
#include "app/platform/file_io.h"
#include "app/state/config_file.h"
#include "tests/support/library_download_test_sim.h"
#include "tests/support/page_requests.h"
#include "tests/support/scratch_data_home.h"
#include "tests/support/sql_file.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing_support::generate_library;
using testing_support::read_file;
using testing_support::run_sql;
using testing_support::ScratchDataHome;
using testing_support::SimServer;
using testing_support::TempDir;
using testing_support::write_file;

// One call of the progress sink as download() saw it. The payload is copied, so a test can go
// through the events after the command has returned.
struct Event {
  std::string name;
  Json payload;
};

// Generated libraries shared by the suite (read-only).
class Libraries {
 public:
  // The three folders hold a file of the same name, so a test can move from one library to another
  // under the same key just by serving another folder. A constructor cannot use ASSERT, so the
  // outcome of the generation is kept in ok_ for SetUp to check. The && skips the second file when
  // the first could not be made.
  Libraries() {
    fs::create_directories(good());
    fs::create_directories(newer());
    fs::create_directories(broken());
    ok_ = generate_library(good() / "qm-lib.sqlite3", 3000, 1) && generate_library(newer() / "qm-lib.sqlite3", 3000, 2);
    // Served with a success status, this page passes the transfer and is refused only when the
    // finished file is opened as a database.
    write_file(broken() / "qm-lib.sqlite3", "<!DOCTYPE html><html><body>Not a library</body></html>\n");
  }
  bool ok() const { return ok_; }
  fs::path good() const { return dir_.path() / "good"; }
  fs::path newer() const { return dir_.path() / "newer"; }
  fs::path broken() const { return dir_.path() / "broken"; }

 private:
  TempDir dir_;
  bool ok_ = false;
};

// Runs the real commands on a state and a data folder of the test's own, against a simulator
// started by serve(). GoogleTest builds a new fixture object for each test, so state_ and events_
// start empty, while the generated libraries are static and outlive the single tests. A test calls
// serve() before download(), because serve() is what points api_base_ at the simulator.
class LibraryCommands : public testing::Test {
 protected:
  static void SetUpTestSuite() { libraries_ = new Libraries(); }
  static void TearDownTestSuite() {
    delete libraries_;
    libraries_ = nullptr;
  }

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with libraries
    // that were not generated.
    ASSERT_TRUE(libraries_->ok()) << "gen-library failed";
    // A fresh application data folder for each test.
    home_ = std::make_unique<ScratchDataHome>();
    // Read after the new home is in place, since the folder follows $XDG_DATA_HOME. A test that
    // replaces home_ has to read it again, or dest() keeps naming the old folder.
    data_ = app_data_dir();
  }
  void TearDown() override {
    sim_.reset();
    home_.reset();
  }

  void serve(const fs::path& dir, const std::vector<std::string>& options = {}) {
    // The old simulator is destroyed before the next is built. With the assignment alone,
    // make_unique would start the new one while the old one still ran. A new simulator also starts
    // with an empty request count, which the catalog checks rely on.
    sim_.reset();
    sim_ = std::make_unique<SimServer>(dir, options);
    ASSERT_TRUE(sim_->running());
    api_base_ = sim_->base_url();
  }

  Result<Json> download(const std::string& key = "qm-lib") {
    return download_library(state_, api_base_, key, [this](const std::string& name, const Json& payload) {
      // The sink runs on the thread that downloads. SecondDownloadOfOneKeyFailsAtOnce polls
      // events_ from another thread meanwhile, hence the lock; the tests that read events_ after
      // download() has returned need none.
      std::lock_guard lock(events_mu_);
      events_.push_back({name, payload});
    });
  }

  fs::path dest() const { return data_ / "qm-lib.sqlite3"; }

  // What an installed library is made of, to compare after a failure.
  struct Installed {
    // The two files are compared by content and the open copy by identity. Holding the shared_ptr
    // keeps the old PartsDb alive, so a new one cannot come to lie at the same address and pass
    // for it.
    std::string file;
    std::string config_file;
    std::shared_ptr<PartsDb> db;
  };
  // The values are given in the order of the members of Installed. Call it with a library
  // installed, as the state to compare with later.
  Installed installed() { return {read_file(dest()), read_file(data_ / "config.json"), open_library()}; }

  // A download failed with a message beginning `error`, and the library
  // installed `before` is still there, recorded, open and searchable.
  void expect_refused_and_untouched(const Result<Json>& result, const std::string& error, const Installed& before) {
    ASSERT_FALSE(result.ok());
    // Only the beginning is compared, because some messages go on with details that a case does
    // not spell out. substr stops at the end of a message shorter than the prefix, so such a
    // message simply fails the comparison.
    EXPECT_EQ(result.error().message.substr(0, error.size()), error) << result.error();
    // A plain comparison inside EXPECT_TRUE, so that a failure does not print two whole database
    // files.
    EXPECT_TRUE(read_file(dest()) == before.file);
    expect_no_leftovers();
    // The same object as before, not a copy opened again: a refused download must not reach
    // install_library.
    EXPECT_EQ(open_library(), before.db);
    EXPECT_EQ(read_file(data_ / "config.json"), before.config_file);
    EXPECT_GT(search_rows("0402"), 0u);
  }

  // The data folder holds no temporary file and no companion of one.
  void expect_no_leftovers() const {
    for (const auto& entry : fs::directory_iterator(data_)) {
      const std::string name = entry.path().filename().string();
      // The second test catches names that carry something after ".tmp", such as the side files
      // SQLite puts beside a database it opens for the check.
      EXPECT_FALSE(platform::is_temporary_name(name) || name.find(".tmp") != std::string::npos) << name;
    }
  }

  // Returns a shared_ptr copied under the lock, so the library stays usable after the lock is
  // released and even after the state has replaced or removed it. Null means that the state has no
  // open library for the key.
  std::shared_ptr<PartsDb> open_library(const std::string& key = "qm-lib") {
    std::lock_guard lock(state_.libraries_lock);
    auto it = state_.libraries.find(key);
    return it == state_.libraries.end() ? nullptr : it->second;
  }

  // Gives 0 for a failed search as well as for one without hits, so it can show that a search
  // works but not why one does not.
  std::size_t search_rows(const std::string& query) {
    SearchPartsArgs args;
    args.query = query;
    auto rows = search_parts(state_, args);
    return rows.ok() ? Json::parse(json_value_text(*rows)).size() : 0;
  }

  static Libraries* libraries_;
  std::unique_ptr<ScratchDataHome> home_;
  fs::path data_;
  AppState state_;
  std::unique_ptr<SimServer> sim_;
  std::string api_base_ = Endpoints{}.api_base;  // the simulator's once one is served
  std::mutex events_mu_;
  std::vector<Event> events_;
};

Libraries* LibraryCommands::libraries_ = nullptr;

// Installs twice in one test, once with a declared length and once chunked, and expects the same
// events both times: the total comes from the catalog's size and not from the response. Each round
// therefore needs a new folder, an empty configuration and an empty event list.
TEST_F(LibraryCommands, InstallsOpensAndRecords) {
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "declared length");
    // The old folder goes, and gives $XDG_DATA_HOME back, before the next one names it.
    home_.reset();
    home_ = std::make_unique<ScratchDataHome>();
    data_ = app_data_dir();
    // The catalog marks a library as installed from this configuration, so the record of the first
    // round would otherwise make the second start as installed.
    state_.config = AppConfig{};
    events_.clear();
    serve(libraries_->good(), chunked ? std::vector<std::string>{"--chunked"} : std::vector<std::string>{});

    auto catalog = get_available_libraries(state_, api_base_);
    ASSERT_TRUE(catalog.ok()) << catalog.error();
    // A copy of the catalog entry from before the download; the record written by the installation
    // is compared with its updated_at below.
    const Json info = (*catalog)["libraries"][0];
    EXPECT_EQ(info["key"], "qm-lib");
    EXPECT_EQ(info["installed"], false);

    auto result = download();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->is_null());
    const std::string served = read_file(libraries_->good() / "qm-lib.sqlite3");
    EXPECT_TRUE(read_file(dest()) == served);
    expect_no_leftovers();
    EXPECT_NE(open_library(), nullptr);
    EXPECT_GT(search_rows("0402"), 0u);

    const AppConfig& config = state_.config;
    EXPECT_EQ(config.installed_libraries, std::vector<std::string>{"qm-lib"});
    EXPECT_EQ(config.library_versions.at("qm-lib"), info["updated_at"].get<std::string>());
    const InstalledDb& record = config.installed_db.at("qm-lib");
    EXPECT_EQ(record.version, "1.0.0");
    EXPECT_EQ(record.updated_at, info["updated_at"].get<std::string>());
    EXPECT_EQ(record.schema_version, "0003");
    EXPECT_EQ(record.min_client_version, std::nullopt);
    EXPECT_NE(read_file(data_ / "config.json").find("\"qm-lib\""), std::string::npos);

    // Progress: the download's events in order, total from the catalog, and
    // few; then the install's last phase, the search data prepared and kept,
    // counting up to its own total.
    ASSERT_FALSE(events_.empty());
    // The first "preparing" event divides the list in two. What comes before it belongs to the
    // transfer, and what follows must be "preparing" to the end, so the two phases cannot mix.
    const auto preparing = std::find_if(events_.begin(), events_.end(),
                                        [](const auto& e) { return e.payload["phase"] == "preparing"; });
    ASSERT_NE(preparing, events_.end());
    double prepared = 0;
    for (auto it = preparing; it != events_.end(); ++it) {
      EXPECT_EQ(it->payload["phase"], "preparing");
      // Done and total are compared as a share, so the check does not depend on the unit the
      // preparation counts in. A total of zero with nothing done would give NaN, which fails the
      // comparison below.
      const double share = it->payload["downloaded"].get<double>() / it->payload["total"].get<double>();
      EXPECT_GE(share, prepared);
      prepared = share;
    }
    // The last event must have done equal to total; a number divided by itself is exactly 1.0, so
    // no tolerance is needed.
    EXPECT_EQ(prepared, 1.0);
    EXPECT_TRUE(std::filesystem::exists(data_ / "qm-lib.search")) << "the search data is kept";
    const std::vector<Event> downloading(events_.begin(), preparing);
    EXPECT_LE(downloading.size(), 102u);
    std::uint64_t previous = 0;
    for (const auto& e : downloading) {
      EXPECT_EQ(e.name, "download-progress");
      // The 40 characters are the 16 of the key member with its brace and comma, the 22 of the
      // phase member with its comma, and the first 2 of "downloaded". They fix the order in which
      // the members are written, which a lookup by name would not notice.
      EXPECT_EQ(e.payload.dump().substr(0, 40), R"({"key":"qm-lib","phase":"downloading","d)");
      EXPECT_EQ(e.payload["total"].get<std::uint64_t>(), served.size());
      EXPECT_GE(e.payload["downloaded"].get<std::uint64_t>(), previous);
      previous = e.payload["downloaded"].get<std::uint64_t>();
    }
    // The throttle may leave out steps on the way, but the last event must report the whole file,
    // which is what progress.finish() is called for.
    EXPECT_EQ(previous, served.size());

    auto after = get_available_libraries(state_, api_base_);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ((*after)["libraries"][0]["installed"], true);
    EXPECT_EQ((*after)["libraries"][0]["update_available"], false);
  }
}

TEST_F(LibraryCommands, ReinstallReplacesTheOpenCopyAndKeepsOneEntry) {
  serve(libraries_->good());
  ASSERT_TRUE(download().ok());
  // Kept for the whole test, so that the old copy stays alive and the comparison of pointers below
  // cannot be misled by a reused address.
  auto first = open_library();
  serve(libraries_->newer());
  auto again = download();
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_NE(open_library(), first);
  EXPECT_TRUE(read_file(dest()) == read_file(libraries_->newer() / "qm-lib.sqlite3"));
  // Still one entry: record_installation adds the key to the list only when it is not there yet,
  // while the version and the record are overwritten.
  EXPECT_EQ(state_.config.installed_libraries, std::vector<std::string>{"qm-lib"});
  EXPECT_GT(search_rows("0402"), 0u);
}

// Answers kept before an update, a removal or a reinstallation are never
// given after it: each time the page's requests answer exactly what the
// installed file answers when asked first.
TEST_F(LibraryCommands, CachedAnswersNeverOutliveTheirLibrary) {
  using testing_support::page_requests;
  using testing_support::reply_of;
  std::vector<testing_support::PageRequest> requests = page_requests();
  for (auto& r : page_requests(std::string("qm-lib"))) requests.push_back(std::move(r));
  // What a file answers the first time, on a copy of it no cache has seen.
  const auto first_answers = [&](const fs::path& file) {
    AppState fresh;
    auto db = open_parts_db(file);
    // EXPECT and not ASSERT, because the lambda returns a value and ASSERT can only leave a
    // function that returns nothing.
    EXPECT_TRUE(db.ok());
    fresh.libraries["qm-lib"] = *db;
    std::vector<std::string> out;
    for (const auto& r : requests) {
      (*db)->answers().clear();
      out.push_back(reply_of(r, fresh));
    }
    return out;
  };
  const auto good = first_answers(libraries_->good() / "qm-lib.sqlite3");
  const auto newer = first_answers(libraries_->newer() / "qm-lib.sqlite3");
  std::size_t differ = 0;
  for (std::size_t i = 0; i < requests.size(); ++i) differ += good[i] != newer[i];
  // A stale answer can only be noticed where the two files answer differently, so more than half
  // of the requests must tell them apart. With 20 requests at least 11 have to differ.
  ASSERT_GT(differ, requests.size() / 2);

  const auto expect_answers = [&](const std::vector<std::string>& want, const char* when) {
    for (int round = 0; round < 2; ++round) {  // the second from the cache
      for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(reply_of(requests[i], state_), want[i]) << when << ", round " << round << ": " << requests[i].name;
      }
    }
  };
  serve(libraries_->good());
  ASSERT_TRUE(download().ok());
  expect_answers(good, "installed");
  serve(libraries_->newer());
  ASSERT_TRUE(download().ok());
  expect_answers(newer, "updated");
  EXPECT_TRUE(kept_search_matches(dest())) << "the search data is kept for the file that replaced the old";
  ASSERT_TRUE(delete_library(state_, "qm-lib").ok());
  EXPECT_FALSE(fs::exists(kept_search_path(dest()))) << "the kept search data goes with the library";
  for (const auto& r : requests) EXPECT_EQ(reply_of(r, state_), "[]") << "deleted: " << r.name;
  // Back to the first file after the removal. The answers must be those of that file again, and
  // not the empty ones given while nothing was installed.
  serve(libraries_->good());
  ASSERT_TRUE(download().ok());
  expect_answers(good, "installed again");
}

// Each failure after an installation must leave the installed file as it
// was, open and searchable.
TEST_F(LibraryCommands, FailedUpdateLeavesTheInstalledLibrary) {
  // One way for an update to fail: broken_file chooses the folder to serve and options are passed
  // to the simulator. The cases stop at different points: while the body arrives, at the HTTP
  // status, at the size limit and at the check of the finished file.
  struct Case {
    const char* name;
    bool broken_file;
    std::vector<std::string> options;
    std::string error_prefix;
  };
  const Case cases[] = {
      {"BreakMidBody", false, {"--break-after", "1000000"}, "error decoding response body"},
      {"BreakMidBodyChunked", false, {"--chunked", "--break-after", "1000000"}, "error decoding response body"},
      {"HtmlNotFound", false, {"--status", "404"}, "library download failed: HTTP 404 Not Found"},
      {"NotALibrary", true, {}, "the downloaded file is not a usable parts library: Failed to set db pragmas: file is not a database"},
      {"LongerThanTheCatalogSize", false, {"--chunked", "--extra-bytes", "100"}, "library download failed: received more than"},
  };
  serve(libraries_->good());
  ASSERT_TRUE(download().ok());
  // Taken once, before the first case, and compared after each one, so harm that built up over
  // several failures would show too.
  const Installed before = installed();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The newer file is served for the transfer failures because its content differs from the
    // installed one. If it did get into place, the comparison of the files would show it.
    serve(c.broken_file ? libraries_->broken() : libraries_->newer(), c.options);
    auto result = download();
    expect_refused_and_untouched(result, c.error_prefix, before);
  }
}

// Files that open as SQLite databases, or are served with a success status,
// but are no library a search can use: each fails before the rename, naming
// why, and the installed library, its record and the folder stay as they were.
TEST_F(LibraryCommands, UnusableDownloadsNeverReplaceTheInstalledLibrary) {
  struct Case {
    const char* name;
    // Writes the file to be served at a path that does not exist yet. copy_file refuses an
    // existing target, which is why each case gets a folder of its own.
    std::function<void(const fs::path& file)> make;
    std::string error;  // a prefix of the failure
  };
  // The lambdas in the table capture this path by reference, so it has to outlive the table.
  const fs::path good = libraries_->good() / "qm-lib.sqlite3";
  const Case cases[] = {
      {"OneUnrelatedTable", [](const fs::path& f) { run_sql(f, "CREATE TABLE notes (text TEXT)"); },
       "the downloaded file is not a usable parts library: it has no table parts"},
      {"NoPartsTable",
       [&](const fs::path& f) {
         // Starts from a usable library and takes away one thing, so the refusal can only come
         // from that change. The copy is made from the generated file, not from the installed one,
         // which is read-only.
         fs::copy_file(good, f);
         run_sql(f, "DROP TABLE parts");
       },
       "the downloaded file is not a usable parts library: it has no table parts"},
      {"MissingColumn",
       [&](const fs::path& f) {
         fs::copy_file(good, f);
         run_sql(f, "ALTER TABLE parts DROP COLUMN datasheet");
       },
       "the downloaded file is not a usable parts library: table parts has no column datasheet"},
      {"NoFullTextIndex",
       [&](const fs::path& f) {
         fs::copy_file(good, f);
         run_sql(f, "DROP TABLE parts_fts");
       },
       "the downloaded file is not a usable parts library: it has no table parts_fts"},
      {"CorruptedPages",
       [&](const fs::path& f) {
         std::string bytes = read_file(good);
         // Overwrites eight blocks of 4096 bytes, from offset 163840 up to 196608, and leaves the
         // start of the file with the SQLite header as it was. The file is therefore still
         // recognised as a database, and the check has to find the damage further in. The expected
         // error is only the common beginning, since the rest depends on what those pages held.
         for (std::size_t i = 40 * 4096; i < 48 * 4096 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
         write_file(f, bytes);
       },
       "the downloaded file is not a usable parts library: "},
      {"EmptyFile", [](const fs::path& f) { write_file(f, ""); },
       "the downloaded file is not a usable parts library: the file is empty"},
      // Views run their query in every search that reads them: an endless
      // one never answers, a join as slowly as its author made it.
      {"CategoriesAnEndlessView",
       [&](const fs::path& f) {
         fs::copy_file(good, f);
         // The recursion counts up from 1 without end and the filter keeps only negative numbers,
         // so reading the view would neither return a row nor finish. The refusal has to come from
         // the schema, before any query on categories.
         run_sql(f, "DROP TABLE categories; CREATE VIEW categories AS WITH RECURSIVE r(x) AS "
                    "(SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT x AS id, 'a' AS category, 'b' AS subcategory "
                    "FROM r WHERE x < 0");
       },
       "the downloaded file is not a usable parts library: categories is a view, not a table"},
      {"PartsAView",
       [&](const fs::path& f) {
         fs::copy_file(good, f);
         // The view gives the same columns and rows as the table did, so a check of the columns
         // alone would accept it.
         run_sql(f, "ALTER TABLE parts RENAME TO parts_data; CREATE VIEW parts AS SELECT * FROM parts_data");
       },
       "the downloaded file is not a usable parts library: parts is a view, not a table"},
      {"ManufacturersAView",
       [&](const fs::path& f) {
         fs::copy_file(good, f);
         run_sql(f, "ALTER TABLE manufacturers RENAME TO makers; CREATE VIEW manufacturers AS SELECT * FROM makers");
       },
       "the downloaded file is not a usable parts library: manufacturers is a view, not a table"},
      // A version stored as a number is refused as its text would be.
      {"SchemaVersionTheNumber9",
       [&](const fs::path& f) {
         fs::copy_file(good, f);
         // The value column is declared without a type, so SQLite keeps the 9 as an integer
         // instead of turning it into text.
         run_sql(f, "DROP TABLE meta; CREATE TABLE meta (key TEXT, value); INSERT INTO meta VALUES ('schema_version', 9)");
       },
       "the downloaded file is not a usable parts library: This parts library uses schema version 9, but this app "
       "supports 0003."},
  };
  serve(libraries_->good());
  ASSERT_TRUE(download().ok());
  const Installed before = installed();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives until the checks of its case are done, so the simulator has its folder for as long as
    // a request may come.
    TempDir served;
    c.make(served / "qm-lib.sqlite3");
    serve(served.path());
    auto result = download();
    expect_refused_and_untouched(result, c.error, before);
  }
}

TEST_F(LibraryCommands, DeleteRemovesTheCompanionFiles) {
  serve(libraries_->good());
  ASSERT_TRUE(download().ok());
  // Put there by hand after the installation, which clears such files itself. The one of another
  // library must survive, which shows that the removal goes by the full name and not by the
  // suffix.
  write_file(data_ / "qm-lib.sqlite3-wal", "");
  write_file(data_ / "qm-lib.sqlite3-shm", "");
  write_file(data_ / "other.sqlite3-wal", "");
  ASSERT_TRUE(delete_library(state_, "qm-lib").ok());
  for (const char* name : {"qm-lib.sqlite3", "qm-lib.sqlite3-wal", "qm-lib.sqlite3-shm"}) {
    EXPECT_FALSE(fs::exists(data_ / name)) << name;
  }
  EXPECT_TRUE(fs::exists(data_ / "other.sqlite3-wal"));
}

// Each case breaks one of the checks in acceptable_entry and expects its message. Nothing is
// installed beforehand, so a file under dest() could only come from a download that should not
// have started.
TEST_F(LibraryCommands, CatalogChecksFailBeforeAnyDownload) {
  struct Case {
    const char* name;
    // Pasted into the catalog as it stands, so a version needs its own quotes and a missing one is
    // the word null.
    std::string top_min;  // catalog-wide min_client_version, JSON
    std::string entry;    // the entry's varying keys
    std::string key;
    std::string error;
  };
  const std::string schema_message =
      "This parts library uses schema version 0002, but this app supports 0003. Please update QuillMar Parts, then "
      "re-download the library.";
  // CatalogMinimum gives the entry a minimum of 0.2, which 0.3.0 meets, and the catalog one of
  // 0.4, so it passes only if the higher of the two counts. EntryMinimum has no catalog minimum
  // and misses by the last number alone, 0.3.1 against 0.3.0.
  const Case cases[] = {
      {"NotListed", "null", R"("filename":"qm-lib.sqlite3")", "other", "Database 'other' not found in metadata"},
      {"CatalogMinimum", R"("0.4")", R"("filename":"qm-lib.sqlite3","min_client_version":"0.2")", "qm-lib",
       "This parts library requires QuillMar Parts 0.4 or newer, but you're running 0.3.0. Please update the app, then try again."},
      {"EntryMinimum", "null", R"("filename":"qm-lib.sqlite3","min_client_version":"0.3.1")", "qm-lib",
       "This parts library requires QuillMar Parts 0.3.1 or newer, but you're running 0.3.0. Please update the app, then try again."},
      {"Schema", "null", R"("filename":"qm-lib.sqlite3","schema_version":"0002")", "qm-lib", schema_message},
      {"SlashInFilename", "null", R"("filename":"a/qm-lib.sqlite3")", "qm-lib", "Invalid filename in metadata: a/qm-lib.sqlite3"},
      {"BackslashInFilename", "null", R"("filename":"a\\qm-lib.sqlite3")", "qm-lib", "Invalid filename in metadata: a\\qm-lib.sqlite3"},
      {"DotsInFilename", "null", R"("filename":"..qm-lib.sqlite3")", "qm-lib", "Invalid filename in metadata: ..qm-lib.sqlite3"},
      {"ColonInFilename", "null", R"("filename":"c:qm-lib.sqlite3")", "qm-lib", "Invalid filename in metadata: c:qm-lib.sqlite3"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path metadata = dir.path() / "metadata.json";
    write_file(metadata, R"({"min_client_version":)" + c.top_min + R"(,"databases":[{"key":"qm-lib",)" + c.entry +
                             R"(,"size_bytes":10,"size_mb":0.1,"updated_at":"u","download_url":"/files/qm-lib.sqlite3"}]})");
    serve(libraries_->good(), {"--metadata", metadata.string()});
    auto result = download(c.key);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    // The catalog itself is fetched, so only requests for files are counted. The count belongs to
    // this case alone, as serve() has just started a new simulator.
    EXPECT_EQ(sim_->count_requests("GET /files/"), 0u);
    EXPECT_FALSE(fs::exists(dest()));
  }
}

// Also: the file is named for the key, whatever file name the catalog gives.
TEST_F(LibraryCommands, MinimumAtTheAppVersionPasses) {
  TempDir dir;
  const fs::path metadata = dir.path() / "metadata.json";
  // The real size is needed here, unlike in the failing catalogs above: the entry is accepted, and
  // the transfer is held to the size that the catalog names.
  const auto size = fs::file_size(libraries_->good() / "qm-lib.sqlite3");
  write_file(metadata, R"({"min_client_version":"0.3","databases":[{"key":"qm-lib","filename":"catalog-name.sqlite3",)"
                       R"("size_bytes":)" + std::to_string(size) +
                           R"(,"size_mb":1,"updated_at":"u","download_url":"{{base}}/files/qm-lib.sqlite3"}]})");
  serve(libraries_->good(), {"--metadata", metadata.string()});
  auto result = download();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(fs::exists(dest()));
  EXPECT_FALSE(fs::exists(data_ / "catalog-name.sqlite3"));
  // No schema in the catalog: the record says so.
  EXPECT_EQ(state_.config.installed_db.at("qm-lib").schema_version, std::nullopt);
  EXPECT_EQ(state_.config.installed_db.at("qm-lib").version, std::nullopt);
}

TEST_F(LibraryCommands, InvalidKeysAreRefusedEverywhere) {
  serve(libraries_->good());
  // With the suffix added, the key "../outside" names outside.sqlite3 in the folder above the data
  // folder. The content is compared at the end to show that no command reached such a file.
  const fs::path outside = home_->path() / "outside.sqlite3";
  write_file(outside, "keep me");
  const std::string key = "../outside";
  // The three calls are made in this order while the list is built, before the loop body runs for
  // the first time.
  for (auto result : {download(key), delete_library(state_, key), get_library_status(state_, key)}) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Invalid library key: ../outside");
  }
  EXPECT_EQ(read_file(outside), "keep me");
  // Not even the catalog was asked for: download_library checks the key before it claims it and
  // before it uses the network.
  EXPECT_TRUE(sim_->requests().empty());
}

TEST_F(LibraryCommands, SecondDownloadOfOneKeyFailsAtOnce) {
  // Slow chunks keep the first transfer running long enough for the second call to meet it.
  serve(libraries_->good(), {"--chunk-bytes", "300000", "--chunk-delay-ms", "300"});
  std::optional<Result<Json>> first;
  std::thread running([&] { first.emplace(download()); });
  // Waits for the first event, for about 4 seconds at most (200 times 20 ms). The key is claimed
  // before the catalog is fetched, so once an event has come the claim is certainly held.
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard lock(events_mu_);
      if (!events_.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // An empty sink is allowed, as emit_progress returns at once for it, and here it also keeps this
  // call out of events_.
  auto second = download_library(state_, api_base_, "qm-lib", nullptr);
  // Joined before any ASSERT, since leaving the test with a running std::thread would end the
  // whole program. The join also makes it correct to read `first` without a lock.
  running.join();
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "qm-lib is already downloading");
  ASSERT_TRUE(first && first->ok()) << (first ? first->error().message : "no answer");
  // Once it has ended the key may be downloaded again.
  serve(libraries_->good());
  EXPECT_TRUE(download().ok());
}

// The running downloads are the state's: a key running in one state holds
// back that key in it alone.
TEST_F(LibraryCommands, TwoStatesDoNotShareTheirRunningDownloads) {
  serve(libraries_->good());
  // Claimed by hand in place of a running download, so the test needs no thread and no timing. No
  // DownloadClaim stands behind it, which is why the test has to release it itself further down.
  ASSERT_TRUE(state_.downloads.claim("qm-lib"));
  auto held = download_library(state_, api_base_, "qm-lib", nullptr);
  ASSERT_FALSE(held.ok());
  EXPECT_EQ(held.error(), "qm-lib is already downloading");
  AppState other;
  auto installed = download_library(other, api_base_, "qm-lib", nullptr);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(other.libraries.count("qm-lib"), 1u);
  EXPECT_EQ(state_.libraries.count("qm-lib"), 0u);
  state_.downloads.release("qm-lib");
  EXPECT_TRUE(download().ok()) << "released, the key downloads again";
}

TEST_F(LibraryCommands, SaveFailureLeavesTheLibraryOpen) {
  serve(libraries_->good());
  // A directory that is not empty cannot be replaced by a file, and that holds for root too, where
  // taking away permissions would change nothing.
  fs::create_directories(data_ / "config.json" / "blocker");  // config.json cannot be written
  auto result = download();
  ASSERT_FALSE(result.ok());
  EXPECT_NE(open_library(), nullptr);
  // The record is made in memory before it is saved, so it stays for the rest of the run although
  // the command reports the failure.
  EXPECT_EQ(state_.config.installed_libraries, std::vector<std::string>{"qm-lib"});
  EXPECT_GT(search_rows("0402"), 0u);
}

// A download whose record was never saved (the configuration could not be
// written; a stop between the rename and the save leaves the same) is
// recorded at the next start: the file is a complete, checked library.
TEST_F(LibraryCommands, AnUnrecordedDownloadIsRecordedAtTheNextStart) {
  serve(libraries_->good());
  fs::create_directories(data_ / "config.json" / "blocker");  // config.json cannot be written
  ASSERT_FALSE(download().ok());
  fs::remove_all(data_ / "config.json");  // as a first install stopped before its save leaves it
  const std::string file = read_file(dest());

  // A second state on the same data folder, as a new start of the app would build it. It knows
  // nothing of what state_ holds in memory, so the library can only have been found through its
  // file.
  auto next = AppState::load();
  EXPECT_EQ(next->config.installed_libraries, std::vector<std::string>{"qm-lib"});
  // Read back from the disk, to show that the start has saved the record and not just added it in
  // memory.
  EXPECT_EQ(load_config_file().config.installed_libraries, std::vector<std::string>{"qm-lib"});
  auto rows = search_parts(*next, SearchPartsArgs{.query = "0402"});
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_GT(Json::parse(json_value_text(*rows)).size(), 0u);
  auto status = get_library_status(*next, "qm-lib");
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE((*status)["installed"].get<bool>());
  // The state is closed before the file is compared, so anything written on closing would be seen
  // as well.
  next.reset();
  EXPECT_TRUE(read_file(dest()) == file);
  expect_no_leftovers();
}

// An installed file is never written in place: it is read-only, so a copy
// or a cut over it by mistake is refused (a new version comes by rename).
TEST_F(LibraryCommands, TheInstalledFileIsReadOnly) {
  serve(libraries_->good());
  ASSERT_TRUE(download().ok());
  EXPECT_EQ(fs::status(dest()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // A rename needs write permission on the folder and not on the file it replaces, so the
  // read-only mode does not stand in the way of an update.
  serve(libraries_->newer());
  ASSERT_TRUE(download().ok()) << "a reinstall renames over it";
  EXPECT_TRUE(read_file(dest()) == read_file(libraries_->newer() / "qm-lib.sqlite3"));
}

// The catalog marks an installed library that cannot be read with why, so
// the page can say that searches leave it out.
TEST_F(LibraryCommands, TheCatalogNamesADamagedLibrary) {
  serve(libraries_->good());
  ASSERT_TRUE(download().ok());
  auto before = get_available_libraries(state_, api_base_);
  ASSERT_TRUE(before.ok());
  EXPECT_FALSE((*before)["libraries"][0].contains("damaged"));
  // open_library() hands out the very object in the state's map, so the mark set here is what both
  // commands read through library_damage.
  open_library()->mark_damaged("database disk image is malformed");
  auto after = get_available_libraries(state_, api_base_);
  ASSERT_TRUE(after.ok());
  EXPECT_EQ((*after)["libraries"][0]["damaged"], "database disk image is malformed");
  auto status = get_library_status(state_, "qm-lib");
  ASSERT_TRUE(status.ok());
  EXPECT_EQ((*status)["damaged"], "database disk image is malformed");
  // The four usual members and "damaged"; without damage that member is left out altogether, not
  // written as null.
  EXPECT_EQ(status->size(), 5u);
}

TEST_F(LibraryCommands, DeleteAnInstalledLibrary) {
  serve(libraries_->good());
  ASSERT_TRUE(download().ok());
  auto result = delete_library(state_, "qm-lib");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result->is_null());
  EXPECT_FALSE(fs::exists(dest()));
  EXPECT_EQ(open_library(), nullptr);
  EXPECT_TRUE(state_.config.installed_libraries.empty());
  EXPECT_TRUE(state_.config.library_versions.empty());
  EXPECT_TRUE(state_.config.installed_db.empty());
  // Neither the list nor the two maps may still name the key in the saved file.
  EXPECT_EQ(read_file(data_ / "config.json").find("qm-lib"), std::string::npos);
  auto status = get_library_status(state_, "qm-lib");
  ASSERT_TRUE(status.ok());
  // The status of a library that is not there is an answer and not an error: stat fails, and the
  // size stays 0.
  EXPECT_EQ((*status)["installed"], false);
  EXPECT_EQ((*status)["size_mb"], 0.0);
}

TEST_F(LibraryCommands, DeleteTable) {
  struct Case {
    const char* name;
    // What the configuration lists before the removal. "k" is the key deleted and "a" one that
    // must stay.
    std::vector<std::string> listed;
    bool file;
    std::string error;  // "" for success
  };
  const Case cases[] = {
      {"NothingAnywhere", {}, false, ""},
      {"FileMissing", {"a", "k"}, false, ""},
      {"ListedTwice", {"k", "a", "k"}, true, ""},
      {"FileCannotBeDeleted", {"k"}, false, "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data_);
    data_ = app_data_dir();
    state_.config = AppConfig{};
    state_.config.installed_libraries = c.listed;
    state_.config.library_versions["k"] = "u";
    state_.config.installed_db["k"] = InstalledDb{};
    {
      std::lock_guard lock(state_.libraries_lock);
      // An entry without an open library; the removal has to cope with a null pointer as well.
      state_.libraries["k"] = nullptr;
    }
    const fs::path file = data_ / "k.sqlite3";
    if (c.file) write_file(file, "x");
    // Root ignores permissions, so a directory in the file's place (with an
    // entry, so that it is not removable) stands in for an undeletable file.
    if (!c.error.empty()) fs::create_directories(file / "entry");

    auto result = delete_library(state_, "k");
    EXPECT_FALSE(state_.libraries.count("k"));  // closed either way
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_FALSE(fs::exists(file));
      EXPECT_FALSE(list_contains(state_.config.installed_libraries, "k"));
      // What remains is the number of "a" entries. For ListedTwice, "k", "a", "k" becomes just
      // "a": std::erase takes out both copies of the key, not merely the first.
      EXPECT_EQ(state_.config.installed_libraries.size(), static_cast<std::size_t>(std::count(c.listed.begin(), c.listed.end(), "a")));
      EXPECT_FALSE(state_.config.library_versions.count("k"));
      EXPECT_FALSE(state_.config.installed_db.count("k"));
      EXPECT_TRUE(fs::exists(data_ / "config.json"));  // written even when nothing changed
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.error);
      EXPECT_EQ(state_.config.installed_libraries, c.listed);
      EXPECT_TRUE(state_.config.library_versions.count("k"));
      EXPECT_FALSE(fs::exists(data_ / "config.json"));
    }
  }
}

TEST_F(LibraryCommands, StatusTable) {
  struct Case {
    const char* name;
    bool listed;
    // No value means no file, while 0 means a file that exists and is empty; both give a size of
    // 0.
    std::optional<std::size_t> file_bytes;
    double size_mb;
  };
  const Case cases[] = {
      {"OneMebibyte", true, 1048576, 1.0},
      {"Empty", true, 0, 0.0},
      {"InstalledButMissing", true, std::nullopt, 0.0},
      {"OnDiskButNotListed", false, 3 * 524288, 1.5},
      {"Neither", false, std::nullopt, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = data_ / "k.sqlite3";
    fs::remove(file);
    if (c.file_bytes) write_file(file, std::string(*c.file_bytes, 'x'));
    state_.config.installed_libraries = c.listed ? std::vector<std::string>{"other", "k"} : std::vector<std::string>{"other"};
    auto status = get_library_status(state_, "k");
    ASSERT_TRUE(status.ok()) << status.error();
    // Built in the order in which the status is written and compared as text, so the check covers
    // the order of the members and the absence of "damaged" too.
    Json expected = Json::object();
    expected["key"] = "k";
    expected["installed"] = c.listed;
    expected["size_mb"] = c.size_mb;
    expected["path"] = file.string();
    EXPECT_EQ(status->dump(), expected.dump());
  }
}

}  // namespace
}  // namespace qm
