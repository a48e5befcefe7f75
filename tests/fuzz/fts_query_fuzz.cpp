// libFuzzer target: the full-text query built from a search text, run
// against a small full-text index. The query may be refused by FTS5; it must
// hold no more terms than the limit, and no statement may outlive its time
// budget or crash.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/limits.h"
#include "app/db/query_filters.h"
#include "app/db/sqlite.h"
#include "app/common/text.h"

namespace {

qm::SqliteDb& index_db() {
  static qm::SqliteDb db = [] {
    sqlite3* raw = nullptr;
    if (sqlite3_open(":memory:", &raw) != SQLITE_OK) std::abort();
    qm::SqliteDb made(raw);
    auto st = made.exec_each(
        "CREATE VIRTUAL TABLE parts_fts USING fts5(lcsc, mfr, description, prefix='2 3');"
        "INSERT INTO parts_fts VALUES ('1', 'RC0402FR-0710KL', '10k 0402 resistor 1%');"
        "INSERT INTO parts_fts VALUES ('2', 'GRM155R71C104KA88D', '100nF 16V X7R 0402 capacitor');"
        "INSERT INTO parts_fts VALUES ('3', 'LM358DR', 'dual op amp SOIC-8 \"quoted\" mfr:ti');");
    if (!st) std::abort();
    made.limit_statement_time(qm::limits::kStatementBudget);
    return made;
  }();
  return db;
}

}  // namespace

// Tokens the mutations insert whole.
extern const std::vector<std::string> kFuzzDictionary = {
    " ", "\"", "*", ":", "^", "(", ")", "+", "-", "AND", "OR", "NOT", "NEAR", "NEAR(", "mfr:", "{mfr description}:",
    "C", "c0402", "10k", "\xE3\x80\x80", "\xC2\xA0", "\t", "\xFF", "a b c d e f g h i j k l m n o p q r s t u v w x y z"};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string query = qm::fts_query(qm::trim_white_space(text));
  if (qm::split_white_space(query).size() > qm::limits::kMaxSearchTerms) std::abort();

  auto stmt = qm::SqliteStmt::prepare(index_db(), "SELECT lcsc FROM parts_fts WHERE parts_fts MATCH ? ORDER BY rank");
  if (!stmt) std::abort();
  if (!stmt->bind(1, qm::SqlValue{query})) return 0;
  for (;;) {
    auto row = stmt->step();
    if (!row) {
      if (index_db().stopped_by_budget()) std::abort();  // a hang, stopped
      break;
    }
    if (!*row) break;
  }
  return 0;
}
