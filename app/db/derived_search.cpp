// Counts and value facets over derived data, and the shared match sets.
#include "app/db/derived_search.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <compare>
#include <numeric>

#include "app/common/text.h"
#include "app/db/part.h"
#include "app/db/parts_db.h"
#include "app/db/part_selection.h"
#include "app/db/query_filters.h"
#include "app/db/search_request.h"
#include "app/db/sqlite.h"
#include "app/db/word_start_sets.h"
#include "app/logging/log.h"

namespace qm {
namespace {

PartSet empty_set(std::size_t parts) { return PartSet((parts + 63) / 64, 0); }

void add(PartSet& s, std::uint32_t i) { s[i / 64] |= std::uint64_t{1} << (i % 64); }
bool has(const PartSet& s, std::uint32_t i) { return (s[i / 64] >> (i % 64)) & 1; }

void intersect(PartSet& s, const PartSet& other) {
  for (std::size_t w = 0; w < s.size(); ++w) s[w] &= other[w];
}

// The parts a count or facet takes, as the statements' WHERE selects them:
// the query's matches, in stock, the four simple filters given and not
// empty, and each usable spec filter. `parts` holds the parts passing the
// query and the spec filters; the simple filters are tested per part.
struct Selection {
  PartSet parts;
  std::uint32_t manufacturer = kNoId;  // the name required, when `by_manufacturer`
  std::uint32_t package = kNoId;
  bool by_manufacturer = false, by_package = false;
  std::vector<bool> category_allowed;  // per category row; empty: all

  bool takes(const DerivedData& d, std::uint32_t i) const {
    if (by_manufacturer && d.manufacturer[i] != manufacturer) return false;
    if (by_package && d.package[i] != package) return false;
    if (!category_allowed.empty() && !category_allowed[d.category[i]]) return false;
    return true;
  }
};

bool given(const OptionalText& v) { return v && !v->empty(); }

// The parts of `rows` that one spec filter passes (push_spec_filters' EXISTS).
PartSet spec_passes(const DerivedData& d, const DerivedSpecRows& rows, const SpecFilter& f,
                    const std::vector<std::uint32_t>& values) {
  PartSet s = empty_set(d.part_count());
  if (!values.empty()) {
    for (std::size_t r = 0; r < rows.part.size(); ++r) {
      if (std::find(values.begin(), values.end(), rows.value[r]) != values.end()) add(s, rows.part[r]);
    }
    return s;
  }
  // NaN stands for NULL: "IS NOT NULL" and every comparison fail on it.
  for (std::size_t r = 0; r < rows.part.size(); ++r) {
    const double low = d.has_range ? rows.low[r] : rows.number[r];
    const double high = d.has_range ? rows.high[r] : rows.number[r];
    if (std::isnan(low)) continue;
    if (f.min && !(high >= *f.min)) continue;
    if (f.max && !(low <= *f.max)) continue;
    add(s, rows.part[r]);
  }
  return s;
}

// The parts that the full-text query `fts` (none: every part) and
// `filters` select; only those in stock when `in_stock`. Nothing when the
// request must go to the statements; an empty part set when no part can
// pass.
std::optional<Result<Selection>> select(const PartsDb& db, const DerivedSearch& search,
                                        const std::optional<std::string>& fts, const FilterSet& fs, bool in_stock) {
  const DerivedData& d = search.data();
  Selection sel;
  if (fts) {
    auto matched = search.matches(db, *fts);
    if (!matched) return Result<Selection>(matched.error());
    if (!*matched) return std::nullopt;
    sel.parts = ***matched;
    if (in_stock) intersect(sel.parts, d.in_stock);
  } else {
    sel.parts = in_stock ? d.in_stock : PartSet((d.part_count() + 63) / 64, ~std::uint64_t{0});
  }
  const auto none = [&] {
    std::fill(sel.parts.begin(), sel.parts.end(), 0);
    return std::optional<Result<Selection>>(std::move(sel));
  };

  if (given(fs.manufacturer)) {
    sel.by_manufacturer = true;
    sel.manufacturer = d.manufacturer_names.find(*fs.manufacturer);
    if (sel.manufacturer == kNoId) return none();
  }
  if (given(fs.package)) {
    sel.by_package = true;
    sel.package = d.packages.find(*fs.package);
    if (sel.package == kNoId) return none();
  }
  if (given(fs.category) || given(fs.subcategory)) {
    sel.category_allowed.resize(d.categories.size());
    for (std::size_t c = 0; c < d.categories.size(); ++c) {
      const DerivedCategory& row = d.categories[c];
      sel.category_allowed[c] = (!given(fs.category) || row.category == *fs.category) &&
                                (!given(fs.subcategory) || (row.subcategory && *row.subcategory == *fs.subcategory));
    }
  }
  for (const SpecFilter& spec : fs.spec_filters) {
    const std::string key(trim_white_space(spec.key));
    if (key.empty()) continue;
    std::vector<std::uint32_t> values;
    bool any_value = false;
    for (const auto& v : spec.values) {
      if (v.empty()) continue;
      any_value = true;
      if (auto id = d.values.find(v); id != kNoId) values.push_back(id);
    }
    if (!any_value && !spec.min && !spec.max) continue;
    const auto rows = d.specs.find(key);
    if (rows == d.specs.end() || (any_value && values.empty())) return none();
    // A value list wins over the bounds.
    SpecFilter used = spec;
    if (any_value) used.min = used.max = std::nullopt;
    intersect(sel.parts, spec_passes(d, rows->second, used, values));
  }
  return std::optional<Result<Selection>>(std::move(sel));
}

// Calls `each(i)` for every part the selection takes.
template <class Each>
void for_each_selected(const DerivedData& d, const Selection& sel, Each each) {
  for (std::size_t w = 0; w < sel.parts.size(); ++w) {
    for (std::uint64_t bits = sel.parts[w]; bits; bits &= bits - 1) {
      const auto i = static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
      if (sel.takes(d, i)) each(i);
    }
  }
}

// One row of a statement's plan as EXPLAIN QUERY PLAN tells it.
struct PlanRow {
  std::int64_t id = 0, parent = 0;
  std::string detail;
};

// `statement`'s plan, with its values bound (the plan may depend on them).
Result<std::vector<PlanRow>> query_plan(const PartsDb& db, const SqlStatement& statement) {
  auto connection = db.lease();
  auto stmt = SqliteStmt::prepare(*connection, "EXPLAIN QUERY PLAN " + statement.sql);
  if (!stmt) return stmt.error();
  if (auto st = stmt->bind_all(statement.params); !st) return st.error();
  std::vector<PlanRow> rows;
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.error();
    if (!*row) return rows;
    rows.push_back({stmt->int_or(0, 0), stmt->int_or(1, 0), stmt->text_or(3, "")});
  }
}

// Whether SQLite groups `statement`'s rows by walking an index rather than
// in a temporary B-tree.
Result<bool> groups_by_index(const PartsDb& db, const SqlStatement& statement) {
  auto plan = query_plan(db, statement);
  if (!plan) return plan.error();
  return std::none_of(plan->begin(), plan->end(), [](const PlanRow& r) {
    return r.detail.find("TEMP B-TREE FOR GROUP BY") != std::string::npos;
  });
}

// Counts by id ordered as the statements' "GROUP BY name ORDER BY cnt DESC
// LIMIT n" gives them: most first; at most `limit`, zero counts left out.
// SQLite's sorter gives equal counts in the order their groups reached it
// when the groups came from an index (text order), and in the reverse of it
// when they came from a temporary B-tree: `ties_ascending` tells which.
std::vector<NameCount> most_first(const TextTable& texts, const std::vector<std::int64_t>& counts, std::size_t limit,
                                  bool ties_ascending) {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t id = 0; id < counts.size(); ++id) {
    if (counts[id] > 0) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (counts[a] != counts[b]) return counts[a] > counts[b];
    return ties_ascending ? a < b : a > b;
  });
  if (ids.size() > limit) ids.resize(limit);
  std::vector<NameCount> out;
  out.reserve(ids.size());
  for (auto id : ids) out.push_back({texts.texts[id], counts[id]});
  return out;
}

template <class T>
using Derived = std::optional<Result<T>>;

// A count's query as its full-text text; none for a blank query.
std::optional<std::string> count_text(const PartQuery& q) {
  if (q.text) return q.text->fts;
  return std::nullopt;
}

}  // namespace

Result<std::optional<std::shared_ptr<const PartSet>>> DerivedSearch::matches(const PartsDb& db,
                                                                             const std::string& fts) const {
  std::unique_lock lock(mu_);
  for (auto it = recent_.begin(); it != recent_.end();) {
    if (it->fts != fts) {
      ++it;
      continue;
    }
    recent_.splice(recent_.begin(), recent_, it);
    const std::shared_ptr<Pass> pass = it->pass;
    done_.wait(lock, [&] { return pass->answer.has_value(); });
    // A pass stopped because its own caller's answer was no longer wanted
    // says nothing of this caller's: read again (the stopped pass is gone).
    if (*pass->answer || pass->answer->error().kind != ErrorKind::cancelled) return *pass->answer;
    it = recent_.begin();
  }
  const auto pass = std::make_shared<Pass>();
  recent_.push_front(Entry{fts, pass});
  lock.unlock();
  Answer answer = compute_matches(db, fts);
  lock.lock();
  pass->answer = answer;
  // A failure is not kept: those waiting for this pass get it, later
  // callers read again.
  if (!answer) recent_.remove_if([&](const Entry& e) { return e.pass == pass; });
  while (recent_.size() > kKeptSets) recent_.pop_back();
  done_.notify_all();
  return answer;
}

DerivedSearch::Answer DerivedSearch::pass_of(const PartsDb& db, const std::string& fts) const {
  auto set = read_full_text_parts(db, data_.lcsc, fts);
  if (!set) return set.error();
  if (!*set) return std::optional<std::shared_ptr<const PartSet>>{};
  return std::optional<std::shared_ptr<const PartSet>>{std::make_shared<const PartSet>(std::move(**set))};
}

DerivedSearch::Answer DerivedSearch::compute_matches(const PartsDb& db, const std::string& fts) const {
  const auto pass = [&] { return pass_of(db, fts); };
  const auto any_part = [](const PartSet& s) { return std::any_of(s.begin(), s.end(), [](std::uint64_t w) { return w != 0; }); };
  const std::optional<WordStartTerms> terms =
      split_word_start_terms(fts, data_, [&](std::string_view term) { return kept_set(term); });
  if (!terms) return pass();
  PartSet set((data_.part_count() + 63) / 64, ~std::uint64_t{0});
  for (const std::size_t k : terms->kept) intersect(set, data_.word_starts[k]);
  for (const auto& answered : terms->answered) intersect(set, *answered);
  for (const std::size_t k : terms->prefixes) intersect(set, data_.prefix_sets[k]);
  // A prefix term of a few words: the union of each word's own set (kept
  // and shared, so the next keystroke's longer prefix of the same words
  // reads nothing).
  // Frequent words from their sets kept at build time; many rare ones by a
  // few passes over an OR of them each, which are not kept.
  for (const auto& words : terms->words) {
    PartSet any((data_.part_count() + 63) / 64, 0);
    const auto add = [&](const PartSet& one) {
      for (std::size_t w = 0; w < any.size(); ++w) any[w] |= one[w];
    };
    for (const std::size_t k : words.frequent) add(data_.frequent_sets[k]);
    std::vector<std::string> texts;
    const bool few = words.rare.size() <= kMostWordsOfAPrefix;
    if (few) {
      texts = words.rare;
    } else {
      for (std::size_t i = 0; i < words.rare.size(); ++i) {
        if (i % kRareWordsInOnePass == 0) texts.emplace_back();
        else texts.back() += " OR ";
        texts.back() += words.rare[i];
      }
    }
    for (const Answer& one : matches_of_each(db, texts, few)) {
      if (!one) return one.error();
      if (!*one) return pass();
      add(***one);
    }
    intersect(set, any);
  }
  if (!terms->rest.empty()) {
    // The other terms' own set, kept and shared as any query's is.
    auto rest = matches(db, terms->rest);
    if (!rest) return rest.error();
    // FTS5 may reject the other terms alone; and it leaves words the
    // tokenizer drops out of the query, so other terms without a part
    // may not decide: FTS5 then answers the whole text.
    if (!*rest || (!any_part(***rest) && !terms->rest_worded)) return pass();
    intersect(set, ***rest);
  }
  return std::optional<std::shared_ptr<const PartSet>>{std::make_shared<const PartSet>(std::move(set))};
}

std::vector<DerivedSearch::Answer> DerivedSearch::matches_of_each(const PartsDb& db, const std::vector<std::string>& texts,
                                                                  bool keep) const {
  std::vector<std::optional<Answer>> answers(texts.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next++) < texts.size();) answers[i] = keep ? matches(db, texts[i]) : pass_of(db, texts[i]);
  };
  on_threads(static_cast<unsigned>(std::min(texts.size(), kPassesAtOnce)), work);
  std::vector<Answer> out;
  out.reserve(texts.size());
  for (auto& a : answers) out.push_back(std::move(*a));
  return out;
}

std::shared_ptr<const PartSet> DerivedSearch::kept_set(std::string_view fts) const {
  std::lock_guard lock(mu_);
  for (auto it = recent_.begin(); it != recent_.end(); ++it) {
    if (it->fts != fts) continue;
    const auto& answer = it->pass->answer;
    if (!answer || !*answer || !**answer) return nullptr;
    const std::shared_ptr<const PartSet> set = ***answer;
    if (std::all_of(set->begin(), set->end(), [](std::uint64_t w) { return w == 0; })) return nullptr;
    recent_.splice(recent_.begin(), recent_, it);
    return set;
  }
  return nullptr;
}

void DerivedSearch::forget_matches() const {
  std::lock_guard lock(mu_);
  recent_.remove_if([](const Entry& e) { return e.pass->answer.has_value(); });
}

std::optional<Result<std::vector<CategoryCount>>> derived_categories(const PartsDb& db, const PartQuery& q) {
  const auto search = db.derived();
  if (!search) return std::nullopt;
  auto sel = select(db, *search, count_text(q), q.filters, true);
  if (!sel) return std::nullopt;
  if (!*sel) return Derived<std::vector<CategoryCount>>(sel->error());
  const DerivedData& d = search->data();
  std::vector<std::int64_t> counts(d.category_groups.size(), 0);
  for_each_selected(d, **sel, [&](std::uint32_t i) { ++counts[d.categories[d.category[i]].group]; });
  std::vector<CategoryCount> out;
  for (std::size_t g = 0; g < counts.size(); ++g) {
    if (counts[g] == 0) continue;
    const auto& [category, subcategory] = d.category_groups[g];
    out.push_back({category, subcategory.value_or(""), counts[g]});
  }
  return Derived<std::vector<CategoryCount>>(std::move(out));
}

namespace {

// A name count: each part the query selects adds one to its id in `ids`
// (kNoId adds nothing), the texts `left_out` are dropped, and the rest are
// ordered as the statement orders them.
std::optional<Result<std::vector<NameCount>>> name_counts(const PartsDb& db, const PartQuery& q,
                                                          const SqlStatement& statement,
                                                          const TextTable DerivedData::*texts,
                                                          const std::vector<std::uint32_t> DerivedData::*ids,
                                                          std::size_t limit,
                                                          std::initializer_list<std::string_view> left_out) {
  const auto search = db.derived();
  if (!search) return std::nullopt;
  auto sel = select(db, *search, count_text(q), q.filters, true);
  if (!sel) return std::nullopt;
  if (!*sel) return Derived<std::vector<NameCount>>(sel->error());
  const DerivedData& d = search->data();
  const std::vector<std::uint32_t>& of = d.*ids;
  std::vector<std::int64_t> counts((d.*texts).texts.size(), 0);
  for_each_selected(d, **sel, [&](std::uint32_t i) {
    if (of[i] != kNoId) ++counts[of[i]];
  });
  for (const auto text : left_out) {
    if (auto id = (d.*texts).find(text); id != kNoId) counts[id] = 0;
  }
  auto ascending = groups_by_index(db, statement);
  if (!ascending) return Derived<std::vector<NameCount>>(ascending.error());
  return Derived<std::vector<NameCount>>(most_first(d.*texts, counts, limit, *ascending));
}

}  // namespace

std::optional<Result<std::vector<NameCount>>> derived_packages(const PartsDb& db, const PartQuery& q,
                                                               const SqlStatement& statement) {
  // The statement leaves out the empty package and "-".
  return name_counts(db, q, statement, &DerivedData::packages, &DerivedData::package, 300, {"", "-"});
}

std::optional<Result<std::vector<NameCount>>> derived_manufacturers(const PartsDb& db, const PartQuery& q,
                                                                    const SqlStatement& statement) {
  return name_counts(db, q, statement, &DerivedData::manufacturer_names, &DerivedData::manufacturer, 500, {});
}

std::optional<Result<std::vector<ValueFacet>>> derived_spec_value_facets(const PartsDb& db, const std::string& key,
                                                                        const PartQuery& q) {
  const auto search = db.derived();
  if (!search) return std::nullopt;
  auto sel = select(db, *search, count_text(q), q.filters, true);
  if (!sel) return std::nullopt;
  if (!*sel) return Derived<std::vector<ValueFacet>>(sel->error());
  const DerivedData& d = search->data();
  const auto rows = d.specs.find(key);
  if (rows == d.specs.end()) return Derived<std::vector<ValueFacet>>(std::vector<ValueFacet>{});
  const DerivedSpecRows& r = rows->second;
  // Counted per value, each part once (COUNT(DISTINCT p.lcsc)); NULL last
  // in the array, ordered first below.
  const std::size_t null_slot = d.values.texts.size();
  std::vector<std::int64_t> counts(null_slot + 1, 0);
  std::vector<std::uint32_t> seen;  // the current part's values so far
  std::uint32_t current = kNoId;
  for (std::size_t k = 0; k < r.part.size(); ++k) {
    const std::uint32_t i = r.part[k];
    if (!has((**sel).parts, i) || !(**sel).takes(d, i)) continue;
    if (i != current) {
      current = i;
      seen.clear();
    }
    const std::uint32_t slot = r.value[k] == kNoId ? static_cast<std::uint32_t>(null_slot) : r.value[k];
    if (std::find(seen.begin(), seen.end(), slot) != seen.end()) continue;
    seen.push_back(slot);
    ++counts[slot];
  }
  // ORDER BY cnt DESC, value_text: NULL before every text.
  std::vector<std::uint32_t> slots;
  if (counts[null_slot] > 0) slots.push_back(static_cast<std::uint32_t>(null_slot));
  for (std::uint32_t v = 0; v < null_slot; ++v) {
    if (counts[v] > 0) slots.push_back(v);
  }
  std::stable_sort(slots.begin(), slots.end(), [&](std::uint32_t a, std::uint32_t b) { return counts[a] > counts[b]; });
  if (slots.size() > 300) slots.resize(300);
  std::vector<ValueFacet> out;
  out.reserve(slots.size());
  for (auto s : slots) out.push_back({s == null_slot ? std::string() : d.values.texts[s], counts[s]});
  return Derived<std::vector<ValueFacet>>(std::move(out));
}

namespace {

// The rows of the parts numbered `page`, in that order, each as the
// statements read it.
Result<PartRecords> read_part_rows(const PartsDb& db, const std::vector<std::int64_t>& page) {
  const std::string one =
      "SELECT " + std::string(PART_COLUMNS) + db.source_cols + " " + parts_from() + " WHERE p.lcsc = ?";
  auto connection = db.lease();
  auto stmt = connection->prepare_cached(one);
  if (!stmt) return stmt.error();
  PartRecords rows;
  for (const std::int64_t lcsc : page) {
    if (auto st = stmt->bind(1, SqlValue{lcsc}); !st) return st.error();
    auto row = stmt->step();
    if (!row) return row.error();
    if (*row) rows.add(part_row_fields(*stmt));
    sqlite3_reset(stmt->get());
  }
  return rows;
}

}  // namespace

namespace {

// A column that orders a listing's parts of equal stock; category_row is
// the place of the part's category row in an index on categories.
enum class TieColumn { category_id, manufacturer_id, package, lcsc, category_row };

struct TieKey {
  TieColumn column;
  bool descending;
};

// The order of parts of equal stock, column by column; it ends with lcsc,
// which no two parts share.
struct TieOrder {
  std::vector<TieKey> keys;
  std::vector<std::uint32_t> category_row;  // per category row, for TieColumn::category_row
};

std::optional<TieColumn> tie_column(std::string_view name) {
  if (name == "category_id") return TieColumn::category_id;
  if (name == "manufacturer_id") return TieColumn::manufacturer_id;
  if (name == "package") return TieColumn::package;
  if (name == "lcsc") return TieColumn::lcsc;
  return std::nullopt;
}

// One column of an index on parts: its name ("lcsc" for the rowid that
// ends every index), whether it is descending, and whether it compares
// text byte by byte.
struct IndexColumn {
  std::string name;
  bool descending = false;
  bool binary = true;
};

Result<std::vector<IndexColumn>> index_columns(const PartsDb& db, std::string_view index) {
  auto connection = db.lease();
  auto stmt = SqliteStmt::prepare(*connection, "SELECT name, \"desc\", coll, key FROM pragma_index_xinfo(?)");
  if (!stmt) return stmt.error();
  if (auto st = stmt->bind(1, SqlValue{std::string(index)}); !st) return st.error();
  std::vector<IndexColumn> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return row.error();
    if (!*row) return out;
    const bool key = stmt->int_or(3, 0) != 0;
    const bool rowid = sqlite3_column_type(stmt->get(), 0) == SQLITE_NULL;
    if (!key && !rowid) continue;
    out.push_back(
        {rowid ? "lcsc" : stmt->text_or(0, ""), stmt->int_or(1, 0) != 0, stmt->text_or(2, "BINARY") == "BINARY"});
    if (rowid) return out;
  }
}

// One loop of a plan over a table: "SCAN t", "SCAN t USING [COVERING]
// INDEX i", "SEARCH t USING [COVERING] INDEX i (a=? AND b>?)" or "SEARCH t
// USING INTEGER PRIMARY KEY (rowid=?)", with or without " LEFT-JOIN".
struct PlanLoop {
  std::string table;
  std::string index;         // empty: the table's rows in rowid order (a full-text table's matches too)
  bool one_row = false;      // a lookup of one row by its rowid
  std::size_t equal_columns = 0;  // leading index columns fixed by "=?"
};

std::optional<PlanLoop> plan_loop(std::string_view detail) {
  if (detail.ends_with(" LEFT-JOIN")) detail.remove_suffix(10);
  const bool scan = detail.starts_with("SCAN ");
  if (!scan && !detail.starts_with("SEARCH ")) return std::nullopt;
  detail.remove_prefix(scan ? 5 : 7);
  PlanLoop loop;
  const auto blank = detail.find(' ');
  loop.table = std::string(detail.substr(0, blank));
  if (blank == std::string_view::npos) return scan ? std::optional(loop) : std::nullopt;
  detail.remove_prefix(blank);
  // A full-text table's matches with no order asked of it come by rowid.
  if (scan && detail.starts_with(" VIRTUAL TABLE INDEX 0:")) return loop;
  if (detail == " USING INTEGER PRIMARY KEY (rowid=?)") {
    loop.one_row = true;
    return loop;
  }
  for (const std::string_view using_index : {" USING INDEX ", " USING COVERING INDEX "}) {
    if (!detail.starts_with(using_index)) continue;
    detail.remove_prefix(using_index.size());
    const auto end = detail.find(' ');
    loop.index = std::string(detail.substr(0, end));
    if (end == std::string_view::npos) return scan ? std::optional(loop) : std::nullopt;
    std::string_view terms = detail.substr(end);
    if (scan || !terms.starts_with(" (") || !terms.ends_with(")")) return std::nullopt;
    terms = terms.substr(2, terms.size() - 3);
    for (std::size_t at = 0; at < terms.size();) {
      auto next = terms.find(" AND ", at);
      const std::string_view term = terms.substr(at, next == std::string_view::npos ? next : next - at);
      if (term.ends_with("=?") && term.find_first_of("<>") == std::string_view::npos) ++loop.equal_columns;
      at = next == std::string_view::npos ? terms.size() : next + 5;
    }
    return loop;
  }
  return std::nullopt;
}

// The category rows (DerivedData::categories) ranked as index `index` on
// categories orders them; nothing when it has a column other than the
// names (byte order) and the id.
Result<std::optional<std::vector<std::uint32_t>>> category_rows_by(const PartsDb& db, const DerivedData& d,
                                                                  const std::string& index) {
  auto columns = index_columns(db, index);
  if (!columns) return columns.error();
  for (const IndexColumn& c : *columns) {
    if ((c.name != "category" && c.name != "subcategory" && c.name != "lcsc") || !c.binary) {
      return std::optional<std::vector<std::uint32_t>>{};
    }
  }
  std::vector<std::uint32_t> rows(d.categories.size());
  std::iota(rows.begin(), rows.end(), 0u);
  std::sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
    const DerivedCategory &x = d.categories[a], &y = d.categories[b];
    for (const IndexColumn& c : *columns) {
      // Texts byte by byte, and NULL before any text, as SQLite orders them.
      const std::strong_ordering order = c.name == "category"      ? x.category <=> y.category
                                         : c.name == "subcategory" ? x.subcategory <=> y.subcategory
                                                                   : x.id <=> y.id;
      if (order != 0) return c.descending ? order > 0 : order < 0;
    }
    return false;
  });
  std::vector<std::uint32_t> rank(rows.size());
  for (std::uint32_t r = 0; r < rows.size(); ++r) rank[rows[r]] = r;
  return std::optional<std::vector<std::uint32_t>>{std::move(rank)};
}

// How `statement`, ordered by stock alone (from low to high when
// `stock_ascending`), orders parts of equal stock, read from its plan: the
// rows come either from an index on parts walked in stock order, or from
// loops (the full-text matches, categories, manufacturers, an index on
// parts) whose order a temporary B-tree then sorts by stock alone, keeping
// rows of equal stock in the order the loops gave them. Nothing for a plan
// of another shape.
Result<std::optional<TieOrder>> listing_ties(const PartsDb& db, const DerivedData& d, const SqlStatement& statement,
                                             bool stock_ascending) {
  auto plan = query_plan(db, statement);
  if (!plan) return plan.error();
  bool sorted = false;
  std::vector<PlanLoop> loops;
  for (const PlanRow& row : *plan) {
    if (row.parent != 0) continue;  // inside a spec filter's subquery
    if (row.detail == "USE TEMP B-TREE FOR ORDER BY") {
      sorted = true;
    } else if (row.detail.starts_with("CORRELATED SCALAR SUBQUERY") || row.detail.starts_with("BLOOM FILTER ON ")) {
      continue;
    } else if (auto loop = plan_loop(row.detail)) {
      loops.push_back(std::move(*loop));
    } else {
      return std::optional<TieOrder>{};
    }
  }
  TieOrder ties;
  bool parts_read = false;
  for (const PlanLoop& loop : loops) {
    if (loop.one_row) continue;
    // A loop after the parts' own would give each part several times.
    if (parts_read) return std::optional<TieOrder>{};
    if (loop.table == "c" && !loop.index.empty()) {
      // Outer category rows in an index's order.
      if (!sorted) return std::optional<TieOrder>{};
      auto ranked = category_rows_by(db, d, loop.index);
      if (!ranked) return ranked.error();
      if (!*ranked) return std::optional<TieOrder>{};
      ties.category_row = std::move(**ranked);
      ties.keys.push_back({TieColumn::category_row, false});
      continue;
    }
    if (loop.table == "fts") {
      // The matches by rowid, each joined to its part by the part number.
      if (!sorted || !loop.index.empty()) return std::optional<TieOrder>{};
      ties.keys.push_back({TieColumn::lcsc, false});
      parts_read = true;
      continue;
    }
    if (loop.table == "c" || loop.table == "m") {
      // Outer rows in rowid order: the parts' category_id or manufacturer_id.
      if (!sorted || !loop.index.empty()) return std::optional<TieOrder>{};
      ties.keys.push_back({loop.table == "c" ? TieColumn::category_id : TieColumn::manufacturer_id, false});
      continue;
    }
    if (loop.table != "p") return std::optional<TieOrder>{};
    parts_read = true;
    if (loop.index.empty()) {
      if (!sorted) return std::optional<TieOrder>{};
      ties.keys.push_back({TieColumn::lcsc, false});
      continue;
    }
    auto columns = index_columns(db, loop.index);
    if (!columns) return columns.error();
    if (columns->size() <= loop.equal_columns) return std::optional<TieOrder>{};
    // Unsorted, the index gives the order: stock right after the fixed
    // columns, walked from the end the order starts at.
    bool reversed = false;
    std::size_t from = loop.equal_columns;
    if (!sorted) {
      if ((*columns)[from].name != "stock") return std::optional<TieOrder>{};
      reversed = (*columns)[from].descending == stock_ascending;
      ++from;
    }
    for (std::size_t k = from; k < columns->size(); ++k) {
      const IndexColumn& c = (*columns)[k];
      if (c.name == "stock") continue;
      const auto column = tie_column(c.name);
      if (!column || (*column == TieColumn::package && !c.binary)) return std::optional<TieOrder>{};
      ties.keys.push_back({*column, c.descending != reversed});
    }
  }
  if (!parts_read || ties.keys.empty() || ties.keys.back().column != TieColumn::lcsc) return std::optional<TieOrder>{};
  return std::optional<TieOrder>{std::move(ties)};
}

// Part `i`'s value of a tie column, in the column's SQL order (NULL first).
std::int64_t tie_value(const DerivedData& d, const TieOrder& ties, std::uint32_t i, TieColumn column) {
  switch (column) {
    case TieColumn::category_row: return ties.category_row[d.category[i]];
    case TieColumn::category_id: return d.categories[d.category[i]].id;
    case TieColumn::manufacturer_id: return d.manufacturer_order[i];
    case TieColumn::package: return d.package[i] == kNoId ? 0 : std::int64_t{d.package[i]} + 1;
    case TieColumn::lcsc: return d.lcsc[i];
  }
  return 0;
}

}  // namespace

std::optional<Result<PartRecords>> derived_stock_rows(const PartsDb& db, const SqlStatement& statement,
                                                      bool ties_named, bool stock_ascending,
                                                      const std::optional<std::string>& fts, std::int64_t min_stock,
                                                      std::int64_t limit, std::int64_t offset, const FilterSet& filters) {
  const auto search = db.derived();
  if (!search) return std::nullopt;
  TieOrder ties;
  if (ties_named) {
    ties.keys = {{TieColumn::manufacturer_id, false}, {TieColumn::package, false}, {TieColumn::lcsc, false}};
  } else {
    auto read = listing_ties(db, search->data(), statement, stock_ascending);
    if (!read) return Derived<PartRecords>(read.error());
    if (!*read) return std::nullopt;
    ties = std::move(**read);
  }
  auto sel = select(db, *search, fts, filters, false);
  if (!sel) return std::nullopt;
  if (!*sel) return Derived<PartRecords>(sel->error());
  const DerivedData& d = search->data();
  const Selection& chosen = **sel;
  // by_stock holds equal stock by lcsc already.
  const bool by_lcsc = ties.keys.size() == 1 && !ties.keys.front().descending;
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    for (const TieKey& key : ties.keys) {
      const std::int64_t x = tie_value(d, ties, a, key.column), y = tie_value(d, ties, b, key.column);
      if (x != y) return key.descending ? x > y : x < y;
    }
    return false;
  };
  // The parts selected, a run of equal stock at a time (from the high end
  // of by_stock or its low end, each run by lcsc); a run is ordered only
  // when the page reaches it.
  std::vector<std::int64_t> page;
  std::vector<std::uint32_t> run;
  std::size_t skip = static_cast<std::size_t>(offset);
  const std::size_t want = static_cast<std::size_t>(limit);
  const std::size_t n = d.by_stock.size();
  const auto stock_at = [&](std::size_t k) { return d.stock[d.by_stock[k]]; };
  for (std::size_t done = 0; done < n && page.size() < want;) {
    // The run [lo, hi) of by_stock.
    std::size_t lo = done, hi = done + 1;
    if (stock_ascending) {
      hi = n - done;
      lo = hi - 1;
      while (lo > 0 && stock_at(lo - 1) == stock_at(hi - 1)) --lo;
    } else {
      while (hi < n && stock_at(hi) == stock_at(lo)) ++hi;
    }
    done += hi - lo;
    const std::int64_t stock = stock_at(lo);
    if (stock < min_stock) {
      if (stock_ascending) continue;
      break;
    }
    run.clear();
    for (std::size_t k = lo; k < hi; ++k) {
      const std::uint32_t i = d.by_stock[k];
      if (has(chosen.parts, i) && chosen.takes(d, i)) run.push_back(i);
    }
    if (run.size() <= skip) {
      skip -= run.size();
      continue;
    }
    const std::size_t end = std::min(run.size(), skip + (want - page.size()));
    if (!by_lcsc) std::partial_sort(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(end), run.end(), before);
    for (std::size_t j = skip; j < end; ++j) page.push_back(d.lcsc[run[j]]);
    skip = 0;
  }
  return Derived<PartRecords>(read_part_rows(db, page));
}

void install_derived_search(const PartsDb& db, const DerivedProgress& progress) {
  if (db.derived()) return;
  auto built = build_derived_data(db, progress);
  if (!built) {
    logging::warn(logging::kDb, "derived search data not built", {logging::display("error", built.error().message)});
    return;
  }
  if (!*built) return;
  db.set_derived(std::make_shared<const DerivedSearch>(std::move(**built)));
}

}  // namespace qm
