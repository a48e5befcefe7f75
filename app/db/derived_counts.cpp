// Counts and value facets over a library's derived data.
#include "app/db/derived_counts.h"

#include <algorithm>

#include "app/db/derived_search.h"
#include "app/db/derived_selection.h"
#include "app/db/parts_db.h"

namespace qm {
namespace {

// Counts by id ordered as the statements' "GROUP BY name ORDER BY cnt DESC,
// name LIMIT n" gives them: most first, equal counts by name (the ids'
// order); at most `limit`, zero counts left out.
std::vector<NameCount> most_first(const TextTable& texts, const std::vector<std::int64_t>& counts, std::size_t limit) {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t id = 0; id < counts.size(); ++id) {
    if (counts[id] > 0) ids.push_back(id);
  }
  std::stable_sort(ids.begin(), ids.end(), [&](std::uint32_t a, std::uint32_t b) { return counts[a] > counts[b]; });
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

std::optional<Result<std::vector<CategoryCount>>> derived_categories(const PartsDb& db, const PartQuery& q) {
  const auto search = db.derived();
  if (!search) return std::nullopt;
  auto sel = select_parts(db, *search, count_text(q), q.filters, 1);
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
                                                          const TextTable DerivedData::*texts,
                                                          const std::vector<std::uint32_t> DerivedData::*ids,
                                                          std::size_t limit,
                                                          std::initializer_list<std::string_view> left_out) {
  const auto search = db.derived();
  if (!search) return std::nullopt;
  auto sel = select_parts(db, *search, count_text(q), q.filters, 1);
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
  return Derived<std::vector<NameCount>>(most_first(d.*texts, counts, limit));
}

}  // namespace

std::optional<Result<std::vector<NameCount>>> derived_packages(const PartsDb& db, const PartQuery& q) {
  // The statement leaves out the empty package and "-".
  return name_counts(db, q, &DerivedData::packages, &DerivedData::package, 300, {"", "-"});
}

std::optional<Result<std::vector<NameCount>>> derived_manufacturers(const PartsDb& db, const PartQuery& q) {
  return name_counts(db, q, &DerivedData::manufacturer_names, &DerivedData::manufacturer, 500, {});
}

std::optional<Result<std::vector<ValueFacet>>> derived_spec_value_facets(const PartsDb& db, const std::string& key,
                                                                        const PartQuery& q) {
  const auto search = db.derived();
  if (!search) return std::nullopt;
  auto sel = select_parts(db, *search, count_text(q), q.filters, 1);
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
    if (!(**sel).parts.contains(i) || !(**sel).takes(d, i)) continue;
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

}  // namespace qm
