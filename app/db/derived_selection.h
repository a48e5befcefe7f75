#pragma once

// The parts a derived count or listing takes, as the statements' WHERE
// selects them: the query's full-text matches (DerivedSearch::matches), the
// four simple filters given and not empty, each usable spec filter and the
// stock bound. The matches and the spec filters are intersected as part
// sets (one bit per part, in the derived data's part order); the simple
// filters and the stock bound are tested per part, where a listing walks
// or gathers its members (derived_rows.h) or a count adds them up
// (derived_counts.h).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/common/result.h"
#include "app/db/derived_data.h"
#include "app/db/query_filters.h"

namespace qm {

class DerivedSearch;
class PartsDb;

// Part sets of `parts` parts: none of them, or all of them.
PartSet no_parts(std::size_t parts);
PartSet all_parts(std::size_t parts);
inline void add_part(PartSet& s, std::uint32_t i) { s[i / 64] |= std::uint64_t{1} << (i % 64); }
inline bool holds_part(const PartSet& s, std::uint32_t i) { return (s[i / 64] >> (i % 64)) & 1; }
// Keeps in `s` only the parts `other` holds too.
void intersect_with(PartSet& s, const PartSet& other);
// Adds to `s` the parts `other` holds.
void unite_with(PartSet& s, const PartSet& other);
std::size_t count_parts(const PartSet& s);
bool holds_any(const PartSet& s);

// Calls `each(i)` for every part of `s`, in part order.
template <class Each>
void for_each_part(const PartSet& s, Each each) {
  for (std::size_t w = 0; w < s.size(); ++w) {
    for (std::uint64_t bits = s[w]; bits; bits &= bits - 1) {
      each(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
    }
  }
}

struct Selection {
  PartSet parts;  // the parts passing the query and the spec filters
  std::uint32_t manufacturer = kNoId;  // the name required, when `by_manufacturer`
  std::uint32_t package = kNoId;
  bool by_manufacturer = false, by_package = false;
  std::vector<bool> category_allowed;  // per category row; empty: all
  // The stock bound, when a part's stock must be tested (`by_stock`): a
  // NULL stock passes no bound.
  std::int64_t min_stock = 0;
  bool by_stock = false;

  // Whether part `i` of `parts` passes the tests made per part.
  bool takes(const DerivedData& d, std::uint32_t i) const {
    if (by_manufacturer && d.manufacturer[i] != manufacturer) return false;
    if (by_package && d.package[i] != package) return false;
    if (!category_allowed.empty() && !category_allowed[d.category[i]]) return false;
    if (by_stock && (d.stock[i] == kNoStock || d.stock[i] < min_stock)) return false;
    return true;
  }
  // Whether every part of `parts` passes them.
  bool takes_all() const { return !by_manufacturer && !by_package && category_allowed.empty() && !by_stock; }
};

// The parts that the full-text query `fts` (none: every part) and `filters`
// select, with a stock of at least `min_stock` (none: any stock, NULL
// included; the counts pass 1). Nothing when the request must go to the
// statements (a text FTS5 rejects); an empty part set when no part can
// pass; the pass's failure when it stopped.
std::optional<Result<Selection>> select_parts(const PartsDb& db, const DerivedSearch& search,
                                              const std::optional<std::string>& fts, const FilterSet& filters,
                                              std::optional<std::int64_t> min_stock);

// Calls `each(i)` for every part the selection takes, in part order.
template <class Each>
void for_each_selected(const DerivedData& d, const Selection& sel, Each each) {
  for_each_part(sel.parts, [&](std::uint32_t i) {
    if (sel.takes(d, i)) each(i);
  });
}

}  // namespace qm
