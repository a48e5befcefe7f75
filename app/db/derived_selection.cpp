// The parts a derived count or listing takes.
#include "app/db/derived_selection.h"

#include <algorithm>
#include <cmath>

#include "app/db/derived_search.h"

namespace qm {

namespace {

// The parts of `rows` that one spec filter passes (push_spec_filters' EXISTS).
PartSet spec_passes(const DerivedData& d, const DerivedSpecRows& rows, const SpecFilter& f,
                    const std::vector<std::uint32_t>& values) {
  PartSet s = PartSet::none(d.part_count());
  if (!values.empty()) {
    for (std::size_t r = 0; r < rows.part.size(); ++r) {
      if (std::find(values.begin(), values.end(), rows.value[r]) != values.end()) s.insert(rows.part[r]);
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
    s.insert(rows.part[r]);
  }
  return s;
}

// The stock bound into `sel`: parts in stock as a set, the rest of the
// bound tested per part unless every part passes it.
void bound_stock(const DerivedData& d, Selection& sel, std::optional<std::int64_t> min_stock) {
  if (!min_stock) return;
  if (*min_stock >= 1) sel.parts.intersect_with(d.in_stock);
  // by_stock runs from the highest stock to the lowest, NULL left out.
  const bool every_part_passes = *min_stock == 1 || (d.by_stock.size() == d.part_count() &&
                                                     (d.by_stock.empty() || d.stock[d.by_stock.back()] >= *min_stock));
  sel.by_stock = !every_part_passes;
  sel.min_stock = *min_stock;
}

}  // namespace

std::optional<Result<Selection>> select_parts(const PartsDb& db, const DerivedSearch& search,
                                              const std::optional<std::string>& fts, const FilterSet& fs,
                                              std::optional<std::int64_t> min_stock) {
  const DerivedData& d = search.data();
  Selection sel;
  if (fts) {
    auto matched = search.matches(db, *fts);
    if (!matched) return Result<Selection>(matched.error());
    if (!*matched) return std::nullopt;
    sel.parts = ***matched;
  } else {
    sel.parts = PartSet::all(d.part_count());
  }
  bound_stock(d, sel, min_stock);
  const auto none = [&] {
    sel.parts.clear();
    return std::optional<Result<Selection>>(std::move(sel));
  };

  if (fs.manufacturer) {
    sel.by_manufacturer = true;
    sel.manufacturer = d.manufacturer_names.find(*fs.manufacturer);
    if (sel.manufacturer == kNoId) return none();
  }
  if (fs.package) {
    sel.by_package = true;
    sel.package = d.packages.find(*fs.package);
    if (sel.package == kNoId) return none();
  }
  if (fs.category || fs.subcategory) {
    sel.category_allowed.resize(d.categories.size());
    for (std::size_t c = 0; c < d.categories.size(); ++c) {
      const DerivedCategory& row = d.categories[c];
      sel.category_allowed[c] = (!fs.category || row.category == *fs.category) &&
                                (!fs.subcategory || (row.subcategory && *row.subcategory == *fs.subcategory));
    }
  }
  // Each spec filter as read adds a clause: its key trimmed, its values
  // not empty, its bounds only without values.
  for (const SpecFilter& spec : fs.spec_filters) {
    std::vector<std::uint32_t> values;
    for (const auto& v : spec.values) {
      if (auto id = d.values.find(v); id != kNoId) values.push_back(id);
    }
    const auto rows = d.specs.find(spec.key);
    if (rows == d.specs.end() || (!spec.values.empty() && values.empty())) return none();
    sel.parts.intersect_with(spec_passes(d, rows->second, spec, values));
  }
  return std::optional<Result<Selection>>(std::move(sel));
}

}  // namespace qm
