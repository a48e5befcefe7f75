// Reading a search, count or facet request into the values its statements
// use, and writing it out as its key.
#include "app/db/search_request.h"

#include "app/common/closed_words.h"

#include <algorithm>
#include <utility>

#include "app/common/part_number.h"
#include "app/common/text.h"

namespace qm {
namespace {

// The value when it is given and not empty.
OptionalText given(const OptionalText& value) { return value && !value->empty() ? value : std::nullopt; }

// The spec filters that add a clause, as push_spec_filters reads them.
std::vector<SpecFilter> usable_spec_filters(const std::vector<SpecFilter>& filters) {
  std::vector<SpecFilter> out;
  for (const SpecFilter& f : filters) {
    // The bounds start empty and are copied only when no value survives: values {"", "10k"} with
    // min 5 become {"10k"} without a bound.
    SpecFilter r{std::string(trim_white_space(f.key)), {}, std::nullopt, std::nullopt};
    if (r.key.empty()) continue;
    std::copy_if(f.values.begin(), f.values.end(), std::back_inserter(r.values),
                 [](const std::string& v) { return !v.empty(); });
    if (r.values.empty()) {
      // With neither a value nor a bound left the filter would restrict nothing, so it is dropped.
      if (!f.min && !f.max) continue;
      r.min = f.min;
      r.max = f.max;
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

std::optional<SortKey> parse_sort_key(const OptionalText& name) {
  if (!name) return std::nullopt;
  return word_value<SortKey>(kSortKeyWords, *name);
}

std::int64_t effective_limit(std::optional<std::int64_t> limit) {
  // A given 0 or negative limit becomes 1, not the default; 9999 becomes 500.
  return limit ? std::clamp<std::int64_t>(*limit, 1, kMaxPageSize) : kDefaultPageSize;
}

std::int64_t effective_offset(std::optional<std::int64_t> offset) { return offset && *offset >= 1 ? *offset : 0; }

std::optional<QueryText> read_query_text(std::string_view query) {
  const std::string_view t = trim_white_space(query);
  if (t.empty()) return std::nullopt;
  return QueryText{std::string(t), part_number_of(t), fts_query(t)};
}

PartQuery read_part_query(const OptionalText& query, const FilterSet& filters) {
  PartQuery q;
  if (query) q.text = read_query_text(*query);
  // Filled by position: the four texts share one type, so a swapped pair would still compile.
  q.filters = {given(filters.manufacturer), given(filters.category), given(filters.subcategory),
               given(filters.package), usable_spec_filters(filters.spec_filters)};
  // Asked of the filters as sent, because `q.filters` has already lost the empty ones.
  q.names_filter = filters.any();
  return q;
}

SearchRequest read_search_request(const SearchPartsArgs& args) {
  return {
      .received_query = args.query,
      .library = args.library,
      .query = read_part_query(args.query, args.filters),
      .min_stock = args.min_stock.value_or(0),
      .limit = effective_limit(args.limit),
      .offset = effective_offset(args.offset),
      .sort = args.sort,
  };
}

RequestKey& RequestKey::number(std::int64_t n) {
  // The raw bytes have a fixed width, so numbers need no separator between them.
  out_.append(reinterpret_cast<const char*>(&n), sizeof n);
  return *this;
}

RequestKey& RequestKey::text(std::string_view t) {
  // The length goes first so that neighbouring texts cannot run together: "ab", "c" and "a", "bc"
  // give different keys.
  number(static_cast<std::int64_t>(t.size()));
  out_ += t;
  return *this;
}

RequestKey& RequestKey::optional_text(const OptionalText& t) {
  // The mark keeps an absent text ("-") apart from an empty one ("+" and a length of 0).
  out_ += t ? '+' : '-';
  if (t) text(*t);
  return *this;
}

RequestKey& RequestKey::real(const std::optional<double>& d) {
  out_ += d ? '+' : '-';
  if (d) out_.append(reinterpret_cast<const char*>(&*d), sizeof *d);
  return *this;
}

RequestKey& RequestKey::spec_filters(const std::vector<SpecFilter>& filters) {
  number(static_cast<std::int64_t>(filters.size()));
  for (const auto& f : filters) {
    text(f.key);
    number(static_cast<std::int64_t>(f.values.size()));
    for (const auto& v : f.values) text(v);
    real(f.min);
    real(f.max);
  }
  return *this;
}

RequestKey& RequestKey::part_query(const PartQuery& q) {
  // The trimmed text is enough: read_query_text derives the part number and the FTS5 text from it.
  optional_text(q.text ? OptionalText(q.text->trimmed) : std::nullopt);
  for (const auto* v : {&q.filters.manufacturer, &q.filters.category, &q.filters.subcategory, &q.filters.package}) {
    optional_text(*v);
  }
  return spec_filters(q.filters.spec_filters);
}

RequestKey& RequestKey::search(const SearchRequest& r) {
  part_query(r.query);
  // Part of the key because part_query writes an empty manufacturer like an absent one, yet with a
  // blank query the first lists parts and the second finds none.
  number(r.query.names_filter ? 1 : 0);
  number(r.min_stock);
  number(r.limit);
  number(r.offset);
  // Shifted by one because stock_desc is 0 in the enum: no sort writes 0, stock_desc 1, mpn_asc 6.
  // A full-text search orders by rank without a sort, so the two must differ.
  return number(r.sort ? 1 + static_cast<std::int64_t>(*r.sort) : 0);
}

std::string request_key(const PartQuery& q) { return RequestKey().part_query(q).take(); }

std::string request_key(const SearchRequest& r) { return RequestKey().search(r).take(); }

}  // namespace qm
