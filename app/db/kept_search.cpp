// Reading, writing and removing a library's kept derived search data.
#include "app/db/kept_search.h"

#include <algorithm>
#include <memory>
#include <string>

#include "app/common/limits.h"
#include "app/db/cached_answers.h"
#include "app/db/derived_file.h"
#include "app/db/derived_search.h"
#include "app/db/parts_db.h"
#include "app/db/sqlite.h"
#include "app/logging/log.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKeptSuffix = ".search";

// The bound on the derived data of a library of `parts` rows.
std::uint64_t derived_bound_bytes(std::uint64_t parts) {
  return limits::kDerivedDataBaseBytes + limits::kDerivedDataBytesPerPart * parts;
}

// The library's part rows, as its highest rowid counts them (one lookup).
std::uint64_t part_rows(const PartsDb& db) {
  auto connection = db.lease();
  auto stmt = SqliteStmt::prepare(*connection, "SELECT max(rowid) FROM parts");
  if (!stmt) return 0;
  auto row = stmt->step();
  return row && *row ? static_cast<std::uint64_t>(std::max<std::int64_t>(0, stmt->int_or(0, 0))) : 0;
}

void not_used(const fs::path& kept, const std::string& reason) {
  logging::info(logging::kDb, "kept search data not used",
                {logging::display("path", kept.string()), logging::text("reason", reason)});
  std::error_code ignored;
  fs::remove(kept, ignored);
}

// Writes `db`'s derived data, just built from `library_file`, to its kept file.
// Data built without the index's word list (its read stopped by the
// statement budget on a busy machine: the searches then pass more terms to
// FTS5) is not kept, so the next start builds it whole.
void keep(const PartsDb& db, const fs::path& library_file) {
  const auto derived = db.derived();
  if (!derived) return;
  if (derived->data().words_fold_case && derived->data().index_words.empty()) {
    logging::info(logging::kDb, "kept search data not written: built without the index's word list");
    return;
  }
  const logging::Stopwatch stopwatch;
  const fs::path kept = kept_search_path(library_file);
  auto identity = library_identity(library_file);
  Status written = identity ? write_derived_file(kept, *identity, derived->data()) : Status(identity.error());
  if (!written) {
    logging::warn(logging::kDb, "kept search data not written",
                  {logging::display("path", kept.string()), logging::display("error", written.error().message)});
    return;
  }
  logging::info(logging::kDb, "kept search data written",
                {logging::display("path", kept.string()), logging::display("elapsed_ms", stopwatch.elapsed_ms())});
}

// Drops `db`'s derived data when it holds more than its bound allows; true
// when it was within.
bool within_bound(const PartsDb& db) {
  const auto derived = db.derived();
  if (!derived) return false;
  const std::uint64_t bound = derived_bound_bytes(derived->data().part_count());
  const std::uint64_t held = derived->data().memory_bytes();
  if (held <= bound) return true;
  logging::warn(logging::kDb, "derived search data over its bound; the statements answer",
                {logging::display("memory_bytes", std::to_string(held)), logging::display("bound_bytes", std::to_string(bound))});
  db.set_derived(nullptr);
  return false;
}

}  // namespace

fs::path kept_search_path(const fs::path& library_file) {
  fs::path kept = library_file;
  kept.replace_extension(kKeptSuffix);
  return kept;
}

bool kept_search_matches(const fs::path& library_file) {
  auto identity = library_identity(library_file);
  return identity && !check_derived_file_header(kept_search_path(library_file), *identity);
}

bool load_kept_search(const PartsDb& db, const fs::path& library_file) {
  const logging::Stopwatch stopwatch;
  const fs::path kept = kept_search_path(library_file);
  std::error_code missing;
  if (!fs::exists(kept, missing)) {
    db.derived_not_coming();
    return false;
  }
  auto identity = library_identity(library_file);
  if (!identity) {
    db.derived_not_coming();
    return false;
  }
  ReadDerived read = read_derived_file(kept, *identity, derived_bound_bytes(part_rows(db)), db.side_pool());
  if (!read.data) {
    db.derived_not_coming();
    not_used(kept, read.refusal ? read.refusal->reason : "unreadable");
    return false;
  }
  const std::size_t parts = read.data->part_count();
  // Derived data is only ever built where the full-text rowids are the
  // part numbers (build_derived_data), and the file is the same one.
  db.know_rowids_are_lcsc();
  db.set_derived(std::make_shared<const DerivedSearch>(std::move(*read.data)));
  logging::info(logging::kDb, "kept search data read",
                {logging::display("path", kept.string()), logging::display("parts_in_stock", std::to_string(parts)),
                 logging::display("elapsed_ms", stopwatch.elapsed_ms())});
  return true;
}

void prepare_library_search(const PartsDb& db, const fs::path& library_file, const DerivedProgress& progress) {
  const bool read = db.derived() || load_kept_search(db, library_file);
  // Told in thousandths, never going back (the build's own total grows as
  // it learns how many word sets there are), the write counted as a
  // sixteenth of the build.
  constexpr std::uint64_t kWhole = 1000;
  std::uint64_t shown = 0;
  const auto building = [&](std::uint64_t done, std::uint64_t total) {
    if (!progress || total == 0) return;
    const std::uint64_t now = std::min(done, total) * (kWhole * 16 / 17) / total;
    if (now <= shown) return;
    shown = now;
    progress(shown, kWhole);
  };
  warm_up_library(db, building);
  if (read || !within_bound(db)) return;
  keep(db, library_file);
  if (progress) progress(kWhole, kWhole);
}

void remove_kept_search(const fs::path& library_file) {
  std::error_code ignored;
  fs::remove(kept_search_path(library_file), ignored);
}

}  // namespace qm
