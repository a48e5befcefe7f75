// Reading a library into its derived search data.
#include "app/db/derived_build.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string_view>
#include <utility>

#include "app/db/parts_db.h"
#include "app/db/sqlite.h"
#include "app/db/token_sequences.h"
#include "app/db/word_start_sets.h"
#include "app/logging/log.h"

namespace qm {

namespace {

// Rows read per statement: each read stays far below the statement budget
// and gives its connection back between reads.
constexpr std::int64_t kRowsPerRead = 200'000;

// The word-start passes run on this many connections at once (of the
// library's kMaxConnections, so queries still find theirs).
constexpr unsigned kWordStartThreads = 3;
// The parts' tokens are read after those passes, on one connection more.
constexpr unsigned kTokenThreads = 4;

// Why a library gets no derived data.
struct Unfit {
  std::string reason;
};

// A column as the derived data takes it; `unfit` is set when the value is
// of a storage class the statements would read differently.
class ColumnReader {
 public:
  explicit ColumnReader(const SqliteStmt& s) : s_(s) {}

  int type(int i) const { return sqlite3_column_type(s_.get(), i); }

  // TEXT that is valid UTF-8, or NULL when `nullable`.
  std::optional<std::string> text(int i, bool nullable, const char* what) {
    if (type(i) == SQLITE_NULL && nullable) return std::nullopt;
    auto v = type(i) == SQLITE_TEXT ? s_.opt_text(i) : std::nullopt;
    if (!v) mark(what);
    return v;
  }
  // An INTEGER, or nothing for NULL when `nullable`.
  std::optional<std::int64_t> integer(int i, bool nullable, const char* what) {
    if (type(i) == SQLITE_NULL && nullable) return std::nullopt;
    if (type(i) != SQLITE_INTEGER) {
      mark(what);
      return std::nullopt;
    }
    return sqlite3_column_int64(s_.get(), i);
  }
  // A number (NaN for NULL).
  double number(int i, const char* what) {
    switch (type(i)) {
      case SQLITE_NULL: return std::nan("");
      case SQLITE_INTEGER:
      case SQLITE_FLOAT: return sqlite3_column_double(s_.get(), i);
      default: mark(what); return std::nan("");
    }
  }

  const std::optional<Unfit>& unfit() const { return unfit_; }

 private:
  void mark(const char* what) {
    if (!unfit_) unfit_ = Unfit{std::string(what) + " holds a value of another kind"};
  }
  const SqliteStmt& s_;
  std::optional<Unfit> unfit_;
};

// Texts interned while reading, numbered in BINARY order once all are read.
class Interner {
 public:
  std::uint32_t add(std::string_view text) {
    auto [it, added] = ids_.try_emplace(std::string(text), static_cast<std::uint32_t>(ids_.size()));
    return it->second;
  }
  // The sorted table, and for each provisional id its final one.
  std::pair<TextTable, std::vector<std::uint32_t>> finish() {
    TextTable table;
    table.texts.reserve(ids_.size());
    for (auto& [text, id] : ids_) table.texts.push_back(text);
    std::sort(table.texts.begin(), table.texts.end());
    std::vector<std::uint32_t> remap(ids_.size());
    for (auto& [text, id] : ids_) remap[id] = table.find(text);
    ids_.clear();
    return {std::move(table), std::move(remap)};
  }

 private:
  std::unordered_map<std::string, std::uint32_t> ids_;
};

void remap_ids(std::vector<std::uint32_t>& ids, const std::vector<std::uint32_t>& remap) {
  for (auto& id : ids) {
    if (id != kNoId) id = remap[id];
  }
}

// Runs `sql` (which takes the last key read as its one value and answers
// the key first) in reads of kRowsPerRead rows, handing each row to `each`;
// stops early when `each` answers false.
template <class Each>
Status read_in_chunks(const PartsDb& db, const std::string& sql, Each each) {
  std::int64_t after = std::numeric_limits<std::int64_t>::min();
  for (;;) {
    auto connection = db.lease();
    auto stmt = SqliteStmt::prepare(*connection, sql);
    if (!stmt) return stmt.error();
    if (auto st = stmt->bind(1, SqlValue{after}); !st) return st.error();
    if (auto st = stmt->bind(2, SqlValue{kRowsPerRead}); !st) return st.error();
    std::int64_t rows = 0;
    for (;;) {
      auto row = stmt->step();
      if (!row) return row.error();
      if (!*row) break;
      ++rows;
      after = sqlite3_column_int64(stmt->get(), 0);
      if (!each(*stmt)) return ok_status();
    }
    if (rows < kRowsPerRead) return ok_status();
  }
}

// Hands every row of a small table's `sql` to `each`; the first value of
// another kind ends the read with why the library is unfit.
template <class Each>
Result<std::optional<Unfit>> read_small_table(const PartsDb& db, const char* sql, Each each) {
  auto connection = db.lease();
  auto stmt = SqliteStmt::prepare(*connection, sql);
  if (!stmt) return stmt.error();
  ColumnReader col(*stmt);
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.error();
    if (!*row) return std::optional<Unfit>{};
    each(col);
    if (col.unfit()) return col.unfit();
  }
}

std::int64_t max_rowid(const PartsDb& db, const char* table) {
  auto connection = db.lease();
  auto stmt = SqliteStmt::prepare(*connection, std::string("SELECT max(rowid) FROM ") + table);
  if (!stmt) return 0;
  auto row = stmt->step();
  return row && *row ? stmt->int_or(0, 0) : 0;
}

using Built = Result<std::optional<DerivedData>>;

Built unfit(const Unfit& why) {
  logging::info(logging::kDb, "no derived search data for library", {logging::text("reason", why.reason)});
  return std::optional<DerivedData>{};
}

// What a step answers: nothing when it went well, why the library is
// unfit, or SQLite's error text.
using Step = Result<std::optional<Unfit>>;
const Step kStepDone = std::optional<Unfit>{};

// The text columns the derived data compares byte by byte, as the
// statements compare them only under BINARY (a column declared with
// another collation compares, groups and sorts otherwise).
Step check_collations(const PartsDb& db) {
  static constexpr std::pair<const char*, const char*> kCompared[] = {
      {"parts", "mfr"},          {"parts", "package"},         {"manufacturers", "name"},
      {"categories", "category"}, {"categories", "subcategory"}, {"part_specs", "key"},
      {"part_specs", "value_text"},
  };
  auto connection = db.lease();
  for (const auto& [table, column] : kCompared) {
    const char* collation = nullptr;
    if (sqlite3_table_column_metadata(connection->get(), "main", table, column, nullptr, &collation, nullptr, nullptr,
                                      nullptr) != SQLITE_OK) {
      return std::optional<Unfit>{Unfit{std::string(table) + "." + column + ": " + sqlite3_errmsg(connection->get())}};
    }
    if (!collation || std::string_view(collation) != "BINARY") {
      return std::optional<Unfit>{Unfit{std::string(table) + "." + column + " compares text other than byte by byte"}};
    }
  }
  return kStepDone;
}

// The category rows by id, and the distinct pairs in the count's order.
Step read_categories(const PartsDb& db, DerivedData& d, std::unordered_map<std::int64_t, std::uint32_t>& index) {
  auto listed = read_small_table(db, "SELECT id, category, subcategory FROM categories", [&](ColumnReader& col) {
    auto id = col.integer(0, false, "categories.id");
    auto category = col.text(1, false, "categories.category");
    auto subcategory = col.text(2, true, "categories.subcategory");
    if (col.unfit()) return;
    index.emplace(*id, static_cast<std::uint32_t>(d.categories.size()));
    d.categories.push_back({std::move(*category), std::move(subcategory), 0, *id});
  });
  if (!listed || *listed) return listed;
  for (const auto& c : d.categories) d.category_groups.emplace_back(c.category, c.subcategory);
  // std::optional orders nothing before any value, as SQL orders NULL first.
  std::sort(d.category_groups.begin(), d.category_groups.end());
  d.category_groups.erase(std::unique(d.category_groups.begin(), d.category_groups.end()), d.category_groups.end());
  for (auto& c : d.categories) {
    const auto it = std::lower_bound(d.category_groups.begin(), d.category_groups.end(),
                                     std::make_pair(c.category, c.subcategory));
    c.group = static_cast<std::uint32_t>(it - d.category_groups.begin());
  }
  return kStepDone;
}

// Each part's maker's part number while the parts are read, end to end in
// one text, to rank the parts by it once all are read.
struct MakerNumbers {
  std::string text;
  std::vector<std::uint32_t> at{0};  // number i is text[at[i], at[i+1])
  std::vector<bool> null;

  void add(const std::optional<std::string>& mfr) {
    null.push_back(!mfr);
    if (mfr) text += *mfr;
    at.push_back(static_cast<std::uint32_t>(text.size()));
  }
  std::string_view of(std::size_t i) const { return std::string_view(text).substr(at[i], at[i + 1] - at[i]); }
};

// The largest integer a double holds exactly: a price beyond it would
// compare otherwise than SQLite compares the integer.
constexpr double kExactIntegers = 9007199254740992.0;

// The parts with their category row, in lcsc order, with their
// manufacturer names and packages interned.
struct PartsRead {
  const std::unordered_map<std::int64_t, std::uint32_t>& category_index;
  const std::unordered_map<std::int64_t, std::uint32_t>& manufacturer_name;
  Interner packages;
  MakerNumbers maker_numbers;
};

Step read_parts(const PartsDb& db, DerivedData& d, PartsRead& in, const std::function<void()>& row_read) {
  std::optional<Unfit> bad;
  auto st = read_in_chunks(
      db,
      "SELECT lcsc, category_id, manufacturer_id, package, stock, unit_price, mfr FROM parts WHERE lcsc > ?1 "
      "ORDER BY lcsc LIMIT ?2",
      [&](const SqliteStmt& s) {
        ColumnReader col(s);
        const std::int64_t lcsc = sqlite3_column_int64(s.get(), 0);
        auto category = col.integer(1, false, "parts.category_id");
        auto manufacturer = col.integer(2, true, "parts.manufacturer_id");
        auto package = col.text(3, true, "parts.package");
        auto stock = col.integer(4, true, "parts.stock");
        const double price = col.number(5, "parts.unit_price");
        auto mfr = col.text(6, true, "parts.mfr");
        if (!col.unfit() && std::abs(price) > kExactIntegers) bad = Unfit{"parts.unit_price holds a very large number"};
        if (col.unfit() || bad) {
          if (!bad) bad = col.unfit();
          return false;
        }
        row_read();
        const auto c = in.category_index.find(*category);
        if (c == in.category_index.end()) return true;  // the join to categories drops it
        std::uint32_t name = kNoId;
        if (manufacturer) {
          if (auto m = in.manufacturer_name.find(*manufacturer); m != in.manufacturer_name.end()) name = m->second;
        }
        d.lcsc.push_back(lcsc);
        d.stock.push_back(stock.value_or(kNoStock));
        d.price.push_back(price);
        d.category.push_back(c->second);
        d.manufacturer.push_back(name);
        d.package.push_back(package ? in.packages.add(*package) : kNoId);
        in.maker_numbers.add(mfr);
        return true;
      });
  if (!st) return st.error();
  return bad;
}

// The parts in each sort's order, equal values by lcsc (the part order,
// which a stable sort keeps), and the set of those in stock.
void rank_parts(DerivedData& d, const MakerNumbers& maker_numbers) {
  const auto n = static_cast<std::uint32_t>(d.part_count());
  d.in_stock = PartSet::none(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (d.stock[i] != kNoStock && d.stock[i] >= 1) d.in_stock.insert(i);
    if (d.stock[i] != kNoStock) d.by_stock.push_back(i);
  }
  std::stable_sort(d.by_stock.begin(), d.by_stock.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return d.stock[a] > d.stock[b]; });
  d.by_price.resize(n);
  std::iota(d.by_price.begin(), d.by_price.end(), 0u);
  // The priced parts from low to high, then those without a price.
  std::stable_sort(d.by_price.begin(), d.by_price.end(), [&](std::uint32_t a, std::uint32_t b) {
    const double x = d.price[a], y = d.price[b];
    if (std::isnan(x) || std::isnan(y)) return !std::isnan(x) && std::isnan(y);
    return x < y;
  });
  d.by_mfr.resize(n);
  std::iota(d.by_mfr.begin(), d.by_mfr.end(), 0u);
  // NULL first, then byte order (char_traits<char> compares as unsigned).
  std::stable_sort(d.by_mfr.begin(), d.by_mfr.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (maker_numbers.null[a] || maker_numbers.null[b]) return maker_numbers.null[a] && !maker_numbers.null[b];
    return maker_numbers.of(a) < maker_numbers.of(b);
  });
  d.mfr_rank.resize(n);
  for (std::uint32_t r = 0; r < n; ++r) d.mfr_rank[d.by_mfr[r]] = r;
  // The arrays grew row by row: their spare room goes back.
  for (auto* column : {&d.category, &d.manufacturer, &d.package, &d.by_stock}) column->shrink_to_fit();
  for (auto* column : {&d.lcsc, &d.stock}) column->shrink_to_fit();
  d.price.shrink_to_fit();
}

// The spec rows of the derived parts, by key, each key's rows in part
// order (a part's rows of one key adjacent).
Step read_specs(const PartsDb& db, DerivedData& d, const std::function<void()>& row_read) {
  Interner values;
  const std::string spec_sql = std::string("SELECT rowid, lcsc, key, value_text, ") +
                               (d.has_range ? "value_min, value_max" : "value_num, NULL") +
                               " FROM part_specs WHERE rowid > ?1 ORDER BY rowid LIMIT ?2";
  std::optional<Unfit> bad;
  auto st = read_in_chunks(db, spec_sql, [&](const SqliteStmt& s) {
    ColumnReader col(s);
    auto lcsc = col.integer(1, false, "part_specs.lcsc");
    auto key = col.text(2, false, "part_specs.key");
    auto value = col.text(3, true, "part_specs.value_text");
    const double a = col.number(4, "part_specs numbers");
    const double b = col.number(5, "part_specs numbers");
    if (col.unfit()) {
      bad = col.unfit();
      return false;
    }
    row_read();
    const auto it = std::lower_bound(d.lcsc.begin(), d.lcsc.end(), *lcsc);
    if (it == d.lcsc.end() || *it != *lcsc) return true;  // no such part
    const auto part = static_cast<std::uint32_t>(it - d.lcsc.begin());
    auto& rows = d.specs[*key];
    rows.part.push_back(part);
    rows.value.push_back(value ? values.add(*value) : kNoId);
    if (d.has_range) {
      rows.low.push_back(a);
      rows.high.push_back(b);
    } else {
      rows.number.push_back(a);
    }
    return true;
  });
  if (!st) return st.error();
  if (bad) return bad;
  auto [table, remap] = values.finish();
  d.values = std::move(table);
  for (auto& [key, rows] : d.specs) {
    remap_ids(rows.value, remap);
    std::vector<std::uint32_t> order(rows.part.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return rows.part[a] < rows.part[b]; });
    const auto permute = [&](auto& column) {
      if (column.empty()) return;
      std::remove_reference_t<decltype(column)> sorted;
      sorted.reserve(column.size());
      for (auto i : order) sorted.push_back(column[i]);
      column = std::move(sorted);
    };
    permute(rows.part);
    permute(rows.value);
    permute(rows.number);
    permute(rows.low);
    permute(rows.high);
  }
  return kStepDone;
}

// The build's progress over its three reads: the parts' rows, the spec
// rows, and the word-start passes (each counted as long as reading its
// share of the parts).
class BuildProgress {
 public:
  BuildProgress(const PartsDb& db, const DerivedProgress& report)
      : report_(report),
        parts_(static_cast<std::uint64_t>(std::max<std::int64_t>(0, max_rowid(db, "parts")))),
        specs_(static_cast<std::uint64_t>(std::max<std::int64_t>(0, max_rowid(db, "part_specs")))),
        pass_weight_(std::max<std::uint64_t>(1, parts_ / kWordStartCharacters.size())),
        total_(parts_ + specs_ + pass_weight_ * kWordStartCharacters.size()) {}

  void start_specs() { read_ = parts_; }
  void row_read() {
    if (report_ && ++read_ % kRowsPerRead == 0) report_(read_, total_);
  }
  void passes(std::size_t done, std::size_t all) {
    if (report_) report_(parts_ + specs_ + pass_weight_ * kWordStartCharacters.size() * done / all, total_);
  }
  void finished() {
    if (report_) report_(total_, total_);
  }

 private:
  const DerivedProgress& report_;
  std::uint64_t parts_, specs_, pass_weight_, total_, read_ = 0;
};

}  // namespace

Result<std::optional<DerivedData>> build_derived_data(const PartsDb& db, const DerivedProgress& progress) {
  const logging::Stopwatch stopwatch;
  if (db.full_text_condition() != "p.lcsc = fts.rowid") return unfit({"full-text rowids are not the part numbers"});
  DerivedData d;
  d.has_range = db.has_range;
  // Each step ends the build when it fails or finds the library unfit.
  const auto stopped = [](const Step& step) -> std::optional<Built> {
    if (!step) return Built(step.error());
    if (*step) return unfit(**step);
    return std::nullopt;
  };
  if (auto stop = stopped(check_collations(db))) return *stop;

  std::unordered_map<std::int64_t, std::uint32_t> category_index;
  if (auto stop = stopped(read_categories(db, d, category_index))) return *stop;

  // Manufacturers: a name per id; two ids of one name count as one name.
  std::unordered_map<std::int64_t, std::uint32_t> manufacturer_name;
  Interner names;
  auto listed = read_small_table(db, "SELECT id, name FROM manufacturers", [&](ColumnReader& col) {
    auto id = col.integer(0, false, "manufacturers.id");
    auto name = col.text(1, false, "manufacturers.name");
    if (!col.unfit()) manufacturer_name.emplace(*id, names.add(*name));
  });
  if (auto stop = stopped(listed)) return *stop;

  BuildProgress steps(db, progress);
  PartsRead parts{category_index, manufacturer_name, {}, {}};
  if (auto stop = stopped(read_parts(db, d, parts, [&] { steps.row_read(); }))) return *stop;
  rank_parts(d, parts.maker_numbers);
  parts.maker_numbers = {};
  {
    auto [table, remap] = names.finish();
    d.manufacturer_names = std::move(table);
    remap_ids(d.manufacturer, remap);
  }
  {
    auto [table, remap] = parts.packages.finish();
    d.packages = std::move(table);
    remap_ids(d.package, remap);
  }

  steps.start_specs();
  if (auto stop = stopped(read_specs(db, d, [&] { steps.row_read(); }))) return *stop;

  std::vector<std::uint64_t> word_instances;
  auto st = read_word_starts(db, d, kWordStartThreads, [&](std::size_t done, std::size_t all) { steps.passes(done, all); },
                             &word_instances);
  if (!st) return st.error();
  if (auto tokens = read_token_sequences(db, d, word_instances, kTokenThreads); !tokens) return tokens.error();
  steps.finished();

  logging::info(logging::kDb, "derived search data built",
                {logging::display("parts_in_stock", std::to_string(d.part_count())),
                 logging::display("memory_bytes", std::to_string(d.memory_bytes())),
                 logging::display("elapsed_ms", stopwatch.elapsed_ms())});
  return std::optional<DerivedData>{std::move(d)};
}

}  // namespace qm
