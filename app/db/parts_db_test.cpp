// Opening library files: which files open, with which columns, and the
// messages for those that do not.
#include "app/db/parts_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "app/db/open_parts_db.h"
#include "app/db/part.h"
#include "tests/support/test_library.h"

namespace qm {
namespace {

using testing_support::generated;
using testing_support::temp_root;

// Opens generated library variants with open_parts_db and checks the outcome, then exercises the
// connection pool of libraries that opened. The OpenCase table drives the plain accept or refuse
// cases, while separate tests cover bad files, writes and missing columns. The pool tests hold
// leases in a vector to force the library to open more connections, and release them to see
// connections reused.
const std::string kSchema0002 =
    "This parts library uses schema version 0002, but this app supports 0003. Please update QuillMar Parts, then "
    "re-download the library.";

// The two flags at the end are compared only for a library that opens, so refused cases leave them
// at their defaults.
struct OpenCase {
  const char* name;
  std::string variant;
  bool opens;
  std::string message;  // when it does not open
  bool has_range = false;
  bool source_columns = false;
};

class OpenParts : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenParts, GivesTheExpectedOutcome) {
  const auto& c = GetParam();
  const auto& lib = generated(c.variant, 60, 3);
  auto db = open_parts_db(lib.file);
  ASSERT_EQ(db.ok(), c.opens) << (db.ok() ? "opened" : db.error().message);
  if (!c.opens) {
    EXPECT_EQ(db.error(), c.message);
    return;
  }
  EXPECT_EQ((*db)->has_range, c.has_range);
  EXPECT_EQ((*db)->source_cols, c.source_columns ? kSourceColumns : kLegacySourceColumns);
}

// Spelled out here and not taken from schema_message, so that a change of the app's wording fails
// the test.
std::string schema_text(const std::string& v) {
  return "This parts library uses schema version " + v +
         ", but this app supports 0003. Please update QuillMar Parts, then re-download the library.";
}

// The version is compared as exact text, so " 0003" and "3" are refused, and an integer 3 is cast
// to "3" first. Without a meta table the version query fails to prepare and the library counts as
// legacy; its columns are then looked up, which is why NoMeta still reports both. A matching
// version skips that lookup, so "0003-no-source" claims source columns it lacks. The rollback case
// is refused from the file's head, with SQLite's own wording.
INSTANTIATE_TEST_SUITE_P(
    Variants, OpenParts,
    testing::Values(OpenCase{"Current", "0003", true, "", true, true},
                    OpenCase{"OtherVersion", "0002", false, kSchema0002},
                    OpenCase{"BlankBeforeVersion", "schema-blank", false, schema_text(" 0003")},
                    OpenCase{"TextThree", "schema-text-3", false, schema_text("3")},
                    OpenCase{"IntegerThreeIsItsText", "schema-int-3", false, schema_text("3")},
                    OpenCase{"NoMeta", "no-meta", true, "", true, true},
                    OpenCase{"LegacyBare", "legacy", true, "", false, false},
                    OpenCase{"LegacyNoSource", "legacy-no-source", true, "", true, false},
                    OpenCase{"LegacyNoRange", "legacy-no-range", true, "", false, true},
                    OpenCase{"CurrentIsTrustedWithoutSource", "0003-no-source", true, "", true, true},
                    OpenCase{"RollbackJournal", "rollback", false,
                             "Failed to set db pragmas: attempt to write a readonly database"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenParts, MissingFileIsNotCreated) {
  const auto path = temp_root() / "no-such-library.sqlite3";
  auto db = open_parts_db(path);
  ASSERT_FALSE(db.ok());
  // The file is opened read-only without the create flag, so SQLite reports the missing file and
  // leaves nothing behind.
  EXPECT_EQ(db.error(), "Failed to open database: unable to open database file: " + path.string());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(OpenParts, HtmlFileIsNotADatabase) {
  const auto path = temp_root() / "error-page.sqlite3";
  std::ofstream(path) << "<!DOCTYPE html><html><body>502 Bad Gateway</body></html>\n";
  auto db = open_parts_db(path);
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error(), "Failed to set db pragmas: file is not a database");
}

TEST(OpenParts, ConnectionIsQueryOnly) {
  auto db = testing_support::open_generated("0003", 60, 3);
  auto stmt = SqliteStmt::prepare(db->connection, "DELETE FROM parts");
  // Preparing a write succeeds; the refusal comes only when the statement is stepped.
  ASSERT_TRUE(stmt.ok());
  auto step = stmt->step();
  ASSERT_FALSE(step.ok());
  EXPECT_NE(step.error().message.find("readonly"), std::string::npos) << step.error();
}

TEST(OpenParts, CurrentSchemaWithoutSourceColumnsFailsInTheQuery) {
  auto db = testing_support::open_generated("0003-no-source", 60, 3);
  // The number need not exist: the statement names p.source and already fails to prepare.
  auto part = query_part(*db, 1);
  ASSERT_FALSE(part.ok());
  EXPECT_EQ(part.error(), "no such column: p.source");
}

TEST(OpenParts, LegacyLibraryReadsAsJlcParts) {
  auto db = testing_support::open_generated("legacy", 60, 3);
  const auto& first = generated("legacy", 60, 3).manifest["parts"][0];
  auto part = query_part(*db, first["lcsc"].get<std::int64_t>());
  ASSERT_TRUE(part.ok()) << part.error();
  ASSERT_TRUE(part->has_value());
  EXPECT_EQ((*part)->source, "jlc");
  // Legacy libraries build this text in SQL, so part 25744 would read as "C25744".
  EXPECT_EQ((*part)->source_pn, "C" + std::to_string(first["lcsc"].get<std::int64_t>()));
}

TEST(FacetCatalog, TellsWhetherTheTableExists) {
  auto with = testing_support::open_generated("0003", 60, 3);
  auto without = testing_support::open_generated("no-facet-catalog", 60, 3);
  EXPECT_EQ(has_facet_catalog(*with).value(), true);
  EXPECT_EQ(has_facet_catalog(*without).value(), false);
}

TEST(FacetCatalog, DamagedFileAnswersTheSqliteError) {
  // Open a good copy, then overwrite the schema page under the connection.
  const auto path = temp_root() / "damaged.sqlite3";
  // Works on a copy because other tests use the same generated file.
  std::filesystem::copy_file(generated("0003", 60, 3).file, path, std::filesystem::copy_options::overwrite_existing);
  auto db = open_parts_db(path);
  ASSERT_TRUE(db.ok()) << db.error();
  testing_support::damage_schema_page(path);
  // A fresh connection sees the damage.
  auto damaged = testing_support::open_unchecked(path);
  auto has = has_facet_catalog(*damaged);
  ASSERT_FALSE(has.ok());
  EXPECT_EQ(has.error(), "database disk image is malformed");
}

// The connection pool behind a library's queries.
TEST(LibraryConnections, OverlappingLeasesGetConnectionsOfTheirOwnUpToTheBound) {
  auto db = testing_support::open_generated("0003", 60, 3);
  // Declared after the library, so the leases go back while their owner still exists. Moving a
  // lease empties the old one, so growth of the vector gives no connection back twice.
  std::vector<ConnectionLease> held;
  std::set<const SqliteDb*> distinct;
  for (std::size_t i = 0; i < PartsDb::kMaxConnections; ++i) {
    // The first lease takes the idle connection. Since none is returned, each later one finds the
    // pool empty and opens another until the bound is reached.
    held.push_back(db->lease());
    distinct.insert(&*held.back());
  }
  EXPECT_EQ(distinct.size(), PartsDb::kMaxConnections);
  EXPECT_EQ(db->connection_count(), PartsDb::kMaxConnections);

  // Each added connection reads the library as the first one does.
  for (const auto& c : held) {
    auto stmt = SqliteStmt::prepare(*c, "SELECT COUNT(*) FROM parts");
    ASSERT_TRUE(stmt.ok()) << stmt.error();
    ASSERT_TRUE(stmt->step().value());
    EXPECT_EQ(stmt->int_or(0, -1), 60);
    auto write = SqliteStmt::prepare(*c, "DELETE FROM parts");
    ASSERT_TRUE(write.ok());
    EXPECT_FALSE(write->step().ok()) << "an added connection must be query-only too";
  }

  // Beyond the bound a lease waits for one to come back.
  std::promise<const SqliteDb*> got;
  std::thread waiter([&] {
    auto c = db->lease();
    got.set_value(&*c);
  });
  auto future = got.get_future();
  EXPECT_EQ(future.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  // Taken before pop_back destroys the lease. It is then the only idle connection, so the waiter
  // must receive this very one.
  const SqliteDb* returned = &*held.back();
  held.pop_back();
  EXPECT_EQ(future.get(), returned);
  waiter.join();
  EXPECT_EQ(db->connection_count(), PartsDb::kMaxConnections);
}

TEST(LibraryConnections, QueriesReuseAnIdleConnection) {
  auto db = testing_support::open_generated("0003", 60, 3);
  // Each query gives its connection back before the next begins, so the pool never needs a second.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(query_part(*db, 1).ok());
  EXPECT_EQ(db->connection_count(), 1u);
}

TEST(LibraryConnections, WarmUpPreparesConnectionsAndChangesNoAnswer) {
  auto db = testing_support::open_generated("0003", 60, 3);
  const auto& first = generated("0003", 60, 3).manifest["parts"][0];
  const std::int64_t lcsc = first["lcsc"].get<std::int64_t>();
  auto before = query_part(*db, lcsc);
  ASSERT_TRUE(before.ok() && before->has_value());
  db->warm_up();
  EXPECT_EQ(db->connection_count(), PartsDb::kWarmConnections);
  std::vector<ConnectionLease> held;
  for (std::size_t i = 0; i < PartsDb::kWarmConnections; ++i) held.push_back(db->lease());
  // Had warm_up left any of its connections outside the idle list, these leases would have opened
  // more and raised the count.
  EXPECT_EQ(db->connection_count(), PartsDb::kWarmConnections) << "warmed connections wait idle in the pool";
  held.clear();
  auto after = query_part(*db, lcsc);
  ASSERT_TRUE(after.ok() && after->has_value());
  EXPECT_EQ(part_json_text(**after), part_json_text(**before));
}

// No connection reads the file through a memory map: a page of a map past
// the end of a file cut short under it would end the process.
TEST(LibraryConnections, NoneMapsTheFile) {
  auto db = testing_support::open_generated("0003", 60, 3);
  db->warm_up();
  std::vector<ConnectionLease> held;
  // One lease more than warm_up prepares, so a connection opened on demand is checked beside the
  // warmed ones.
  for (std::size_t i = 0; i < PartsDb::kWarmConnections + 1; ++i) held.push_back(db->lease());
  for (const auto& connection : held) {
    auto stmt = SqliteStmt::prepare(*connection, "PRAGMA mmap_size");
    ASSERT_TRUE(stmt.ok());
    ASSERT_TRUE(stmt->step().ok());
    // The fallback of -1 keeps a missing value from passing as a real 0.
    EXPECT_EQ(stmt->int_or(0, -1), 0);
  }
  EXPECT_TRUE(held.front()->read_ahead());
}

}  // namespace
}  // namespace qm
