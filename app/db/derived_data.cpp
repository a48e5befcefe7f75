// Reading a library into its derived search data.
#include "app/db/derived_data.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <type_traits>
#include <utility>

#include "app/db/parts_db.h"
#include "app/db/sqlite.h"
#include "app/db/word_start_sets.h"
#include "app/logging/log.h"

namespace qm {

std::uint32_t TextTable::find(std::string_view text) const {
  auto it = std::lower_bound(texts.begin(), texts.end(), text, [](const std::string& a, std::string_view b) { return a < b; });
  if (it == texts.end() || *it != text) return kNoId;
  return static_cast<std::uint32_t>(it - texts.begin());
}

namespace {

// The heap bytes a member holds beyond its own size, roughly (a map's nodes
// and buckets estimated).
template <class T>
std::size_t heap_bytes(const T& v);

template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

template <class T>
std::size_t heap_bytes(const T& v) {
  if constexpr (std::is_arithmetic_v<T>) {
    return 0;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return v.capacity() > std::string().capacity() ? v.capacity() + 1 : 0;
  } else if constexpr (ListsFields<T>) {
    std::size_t n = 0;
    v.for_each_field([&](const char*, const auto& m) { n += heap_bytes(m); });
    return n;
  } else if constexpr (IsPair<T>::value) {
    return heap_bytes(v.first) + heap_bytes(v.second);
  } else if constexpr (requires { v.has_value(); *v; }) {
    return v ? heap_bytes(*v) : 0;
  } else if constexpr (requires { v.bucket_count(); }) {
    std::size_t n = v.bucket_count() * sizeof(void*);
    for (const auto& [key, value] : v) n += sizeof(key) + sizeof(value) + 2 * sizeof(void*) + heap_bytes(key) + heap_bytes(value);
    return n;
  } else {
    std::size_t n = v.capacity() * sizeof(typename T::value_type);
    if constexpr (!std::is_arithmetic_v<typename T::value_type>) {
      for (const auto& e : v) n += heap_bytes(e);
    }
    return n;
  }
}

}  // namespace

std::size_t DerivedData::memory_bytes() const {
  std::size_t n = 0;
  for_each_array([&](const char*, const auto& member) { n += heap_bytes(member); });
  return n;
}

namespace {

// Rows read per statement: each read stays far below the statement budget
// and gives its connection back between reads.
constexpr std::int64_t kRowsPerRead = 200'000;

// The word-start passes run on this many connections at once (of the
// library's kMaxConnections, so queries still find theirs).
constexpr unsigned kWordStartThreads = 3;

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

}  // namespace

Result<std::optional<DerivedData>> build_derived_data(const PartsDb& db, const DerivedProgress& progress) {
  const logging::Stopwatch stopwatch;
  if (db.full_text_condition() != "p.lcsc = fts.rowid") return unfit({"full-text rowids are not the part numbers"});
  DerivedData d;
  d.has_range = db.has_range;

  // Categories: their rows by id, and the distinct pairs in answer order.
  std::unordered_map<std::int64_t, std::uint32_t> category_index;
  auto listed = read_small_table(db, "SELECT id, category, subcategory FROM categories", [&](ColumnReader& col) {
    auto id = col.integer(0, false, "categories.id");
    auto category = col.text(1, false, "categories.category");
    auto subcategory = col.text(2, true, "categories.subcategory");
    if (col.unfit()) return;
    category_index.emplace(*id, static_cast<std::uint32_t>(d.categories.size()));
    d.categories.push_back({std::move(*category), std::move(subcategory), 0, *id});
  });
  if (!listed) return listed.error();
  if (*listed) return unfit(**listed);
  for (const auto& c : d.categories) d.category_groups.emplace_back(c.category, c.subcategory);
  // std::optional orders nothing before any value, as SQL orders NULL first.
  std::sort(d.category_groups.begin(), d.category_groups.end());
  d.category_groups.erase(std::unique(d.category_groups.begin(), d.category_groups.end()), d.category_groups.end());
  for (auto& c : d.categories) {
    const auto it = std::lower_bound(d.category_groups.begin(), d.category_groups.end(),
                                     std::make_pair(c.category, c.subcategory));
    c.group = static_cast<std::uint32_t>(it - d.category_groups.begin());
  }

  // Manufacturers: a name per id; two ids of one name count as one name.
  std::unordered_map<std::int64_t, std::uint32_t> manufacturer_name;
  Interner names;
  listed = read_small_table(db, "SELECT id, name FROM manufacturers", [&](ColumnReader& col) {
    auto id = col.integer(0, false, "manufacturers.id");
    auto name = col.text(1, false, "manufacturers.name");
    if (!col.unfit()) manufacturer_name.emplace(*id, names.add(*name));
  });
  if (!listed) return listed.error();
  if (*listed) return unfit(**listed);

  const std::uint64_t total_parts = static_cast<std::uint64_t>(std::max<std::int64_t>(0, max_rowid(db, "parts")));
  const std::uint64_t total_specs = static_cast<std::uint64_t>(std::max<std::int64_t>(0, max_rowid(db, "part_specs")));
  // Each word-start pass counted as long as reading its share of the parts.
  const std::uint64_t pass_weight = std::max<std::uint64_t>(1, total_parts / kWordStartCharacters.size());
  const std::uint64_t total = total_parts + total_specs + pass_weight * kWordStartCharacters.size();

  // Parts with their category row, in lcsc order.
  Interner packages;
  std::vector<std::optional<std::int64_t>> manufacturer_ids;  // per part as read
  std::optional<Unfit> bad;
  std::uint64_t read = 0;
  auto st = read_in_chunks(
      db,
      "SELECT lcsc, category_id, manufacturer_id, package, stock FROM parts WHERE lcsc > ?1 ORDER BY lcsc LIMIT ?2",
      [&](const SqliteStmt& s) {
        ColumnReader col(s);
        const std::int64_t lcsc = sqlite3_column_int64(s.get(), 0);
        auto category = col.integer(1, false, "parts.category_id");
        auto manufacturer = col.integer(2, true, "parts.manufacturer_id");
        auto package = col.text(3, true, "parts.package");
        auto stock = col.integer(4, true, "parts.stock");
        if (col.unfit()) {
          bad = col.unfit();
          return false;
        }
        if (progress && ++read % kRowsPerRead == 0) progress(read, total);
        const auto c = category_index.find(*category);
        if (c == category_index.end()) return true;  // the join to categories drops it
        std::uint32_t name = kNoId;
        if (manufacturer) {
          if (auto m = manufacturer_name.find(*manufacturer); m != manufacturer_name.end()) name = m->second;
        }
        d.lcsc.push_back(lcsc);
        d.stock.push_back(stock.value_or(kNoStock));
        d.category.push_back(c->second);
        d.manufacturer.push_back(name);
        d.package.push_back(package ? packages.add(*package) : kNoId);
        manufacturer_ids.push_back(manufacturer);
        return true;
      });
  if (!st) return st.error();
  if (bad) return unfit(*bad);
  d.in_stock.assign((d.part_count() + 63) / 64, 0);
  for (std::size_t i = 0; i < d.part_count(); ++i) {
    if (d.stock[i] != kNoStock && d.stock[i] >= 1) d.in_stock[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  for (std::uint32_t i = 0; i < d.part_count(); ++i) {
    if (d.stock[i] != kNoStock) d.by_stock.push_back(i);
  }
  // Parts are in lcsc order, so a stable sort by stock keeps ties by lcsc.
  std::stable_sort(d.by_stock.begin(), d.by_stock.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return d.stock[a] > d.stock[b]; });
  {
    const auto ids = std::move(manufacturer_ids);
    std::vector<std::int64_t> distinct;
    for (const auto& id : ids) {
      if (id) distinct.push_back(*id);
    }
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    d.manufacturer_order.reserve(ids.size());
    for (const auto& id : ids) {
      const auto rank = id ? std::lower_bound(distinct.begin(), distinct.end(), *id) - distinct.begin() + 1 : 0;
      d.manufacturer_order.push_back(static_cast<std::uint32_t>(rank));
    }
  }
  {
    auto [table, remap] = names.finish();
    d.manufacturer_names = std::move(table);
    remap_ids(d.manufacturer, remap);
  }
  {
    auto [table, remap] = packages.finish();
    d.packages = std::move(table);
    remap_ids(d.package, remap);
  }

  // Spec rows of those parts, by key.
  Interner values;
  const std::string spec_sql = std::string("SELECT rowid, lcsc, key, value_text, ") +
                               (d.has_range ? "value_min, value_max" : "value_num, NULL") +
                               " FROM part_specs WHERE rowid > ?1 ORDER BY rowid LIMIT ?2";
  read = total_parts;
  st = read_in_chunks(db, spec_sql, [&](const SqliteStmt& s) {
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
    if (progress && ++read % kRowsPerRead == 0) progress(read, total);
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
  if (bad) return unfit(*bad);
  {
    auto [table, remap] = values.finish();
    d.values = std::move(table);
    for (auto& [key, rows] : d.specs) remap_ids(rows.value, remap);
  }

  // Each key's rows in part order, so a part's rows of one key are adjacent.
  for (auto& [key, rows] : d.specs) {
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

  st = read_word_starts(db, d, kWordStartThreads, [&](std::size_t done, std::size_t all) {
    if (progress) progress(total_parts + total_specs + pass_weight * kWordStartCharacters.size() * done / all, total);
  });
  if (!st) return st.error();
  if (progress) progress(total, total);

  logging::info(logging::kDb, "derived search data built",
                {logging::display("parts_in_stock", std::to_string(d.part_count())),
                 logging::display("memory_bytes", std::to_string(d.memory_bytes())),
                 logging::display("elapsed_ms", stopwatch.elapsed_ms())});
  return std::optional<DerivedData>{std::move(d)};
}

}  // namespace qm
