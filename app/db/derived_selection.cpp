// The parts a derived count or listing takes.
#include "app/db/derived_selection.h"

#include <algorithm>
#include <cmath>

#include "app/common/text.h"
#include "app/db/derived_search.h"

namespace qm {

namespace {

bool given(const OptionalText& v) { return v && !v->empty(); }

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
    sel.parts.intersect_with(spec_passes(d, rows->second, used, values));
  }
  return std::optional<Result<Selection>>(std::move(sel));
}

}  // namespace qm
