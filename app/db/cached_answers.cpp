// Request keys, the memory an answer holds, and the look-up-or-run of every
// cached operation.
#include "app/db/cached_answers.h"

#include "app/db/derived_search.h"
#include "app/db/search_request.h"

namespace qm {
namespace {

// Operation tags, the first byte of every key.
enum class Operation : char {
  search = 's',
  search_page = 'p',
  categories = 'c',
  packages = 'k',
  manufacturers = 'm',
  category_facets = 'f',
  value_facets = 'v',
};

// A request written field after field; texts and lists carry their lengths
// and optional values a presence byte, so no two requests write the same
// bytes.
class RequestKey {
 public:
  explicit RequestKey(Operation op) { out_ += static_cast<char>(op); }

  void number(std::int64_t n) { out_.append(reinterpret_cast<const char*>(&n), sizeof n); }
  void text(std::string_view t) {
    number(static_cast<std::int64_t>(t.size()));
    out_ += t;
  }
  void optional_text(const OptionalText& t) {
    out_ += t ? '+' : '-';
    if (t) text(*t);
  }
  void real(const std::optional<double>& d) {
    out_ += d ? '+' : '-';
    if (d) out_.append(reinterpret_cast<const char*>(&*d), sizeof *d);
  }
  void spec_filters(const std::vector<SpecFilter>& filters) {
    number(static_cast<std::int64_t>(filters.size()));
    for (const auto& f : filters) {
      text(f.key);
      number(static_cast<std::int64_t>(f.values.size()));
      for (const auto& v : f.values) text(v);
      real(f.min);
      real(f.max);
    }
  }

  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// The text and the filters as the statements apply them.
void write_part_query(RequestKey& k, const PartQuery& q) {
  k.optional_text(q.text ? OptionalText(q.text->trimmed) : std::nullopt);
  for (const auto* v : {&q.filters.manufacturer, &q.filters.category, &q.filters.subcategory, &q.filters.package}) {
    k.optional_text(*v);
  }
  k.spec_filters(q.filters.spec_filters);
}

// The search also tells whether any filter was named: a blank query then
// lists parts.
std::string search_key(Operation op, const SearchRequest& r) {
  RequestKey k(op);
  write_part_query(k, r.query);
  k.number(r.query.names_filter ? 1 : 0);
  k.number(r.min_stock);
  k.number(r.limit);
  k.number(r.offset);
  k.number(r.sort ? 1 + static_cast<std::int64_t>(*r.sort) : 0);
  return k.take();
}

std::string count_key(Operation op, const PartQuery& f) {
  RequestKey k(op);
  write_part_query(k, f);
  return k.take();
}

// Memory a text holds outside its own object (none while it fits in place).
std::size_t heap_bytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

std::size_t row_bytes(const CategoryCount& r) { return heap_bytes(r.category) + heap_bytes(r.subcategory); }
std::size_t row_bytes(const NameCount& r) { return heap_bytes(r.name); }
std::size_t row_bytes(const CategoryFacet& r) {
  return heap_bytes(r.key) + heap_bytes(r.kind) + (r.unit ? heap_bytes(*r.unit) : 0);
}
std::size_t row_bytes(const ValueFacet& r) { return heap_bytes(r.value); }

template <class Row>
std::size_t value_bytes(const std::vector<Row>& rows) {
  std::size_t n = sizeof rows + rows.capacity() * sizeof(Row);
  for (const auto& r : rows) n += row_bytes(r);
  return n;
}
std::size_t value_bytes(const PartRecords& r) { return sizeof r + heap_bytes(r.json); }
std::size_t value_bytes(const LibraryPage& p) { return sizeof p + heap_bytes(p.rows.json); }

// The answer kept under `key`, else `run`'s, kept when it succeeds; `keep`
// keeps it for the library's life.
template <class T, class Run>
CachedAnswer<T> answer(const PartsDb& db, std::string key, Run run, bool keep = false) {
  AnswerCache& cache = db.answers();
  if (auto hit = cache.find<T>(key)) {
    if (keep) cache.insert(std::move(key), hit, value_bytes(*hit), true);
    return hit;
  }
  auto fresh = run();
  if (!fresh) return fresh.error();
  auto value = std::make_shared<const T>(std::move(*fresh));
  cache.insert(std::move(key), value, value_bytes(*value), keep);
  return value;
}

// Each count without the filter it counts, as its operation reads it.
CachedAnswer<std::vector<CategoryCount>> categories_answer(const PartsDb& db, const PartQuery& filters, bool keep) {
  const PartQuery f = without_counted(filters, CountedFilter::category);
  return answer<std::vector<CategoryCount>>(
      db, count_key(Operation::categories, f), [&] { return query_categories(db, f); }, keep);
}

CachedAnswer<std::vector<NameCount>> packages_answer(const PartsDb& db, const PartQuery& filters, bool keep) {
  const PartQuery f = without_counted(filters, CountedFilter::package);
  return answer<std::vector<NameCount>>(
      db, count_key(Operation::packages, f), [&] { return query_packages(db, f); }, keep);
}

CachedAnswer<std::vector<NameCount>> manufacturers_answer(const PartsDb& db, const PartQuery& filters,
                                                        bool keep) {
  const PartQuery f = without_counted(filters, CountedFilter::manufacturer);
  return answer<std::vector<NameCount>>(
      db, count_key(Operation::manufacturers, f), [&] { return query_manufacturers(db, f); }, keep);
}

}  // namespace

CachedAnswer<PartRecords> cached_search(const PartsDb& db, const SearchRequest& req) {
  return answer<PartRecords>(db, search_key(Operation::search, req), [&] { return search_library(db, req); });
}

CachedAnswer<LibraryPage> cached_search_page(const PartsDb& db, const SearchRequest& req) {
  return answer<LibraryPage>(db, search_key(Operation::search_page, req),
                             [&] { return search_library_page(db, req); });
}

CachedAnswer<std::vector<CategoryCount>> cached_categories(const PartsDb& db, const PartQuery& f) {
  return categories_answer(db, f, false);
}

CachedAnswer<std::vector<NameCount>> cached_packages(const PartsDb& db, const PartQuery& f) {
  return packages_answer(db, f, false);
}

CachedAnswer<std::vector<NameCount>> cached_manufacturers(const PartsDb& db, const PartQuery& f) {
  return manufacturers_answer(db, f, false);
}

CachedAnswer<std::vector<CategoryFacet>> cached_category_facets(const PartsDb& db, const std::string& category,
                                                                const OptionalText& subcategory) {
  RequestKey k(Operation::category_facets);
  k.text(category);
  k.optional_text(subcategory && !subcategory->empty() ? subcategory : std::nullopt);
  return answer<std::vector<CategoryFacet>>(db, k.take(),
                                            [&] { return query_category_facets(db, category, subcategory); });
}

CachedAnswer<std::vector<ValueFacet>> cached_spec_value_facets(const PartsDb& db, const std::string& key,
                                                               const PartQuery& f) {
  RequestKey k(Operation::value_facets);
  k.text(key);
  write_part_query(k, f);
  return answer<std::vector<ValueFacet>>(db, k.take(), [&] { return query_spec_value_facets(db, key, f); });
}

void warm_up_library(const PartsDb& db, const DerivedProgress& progress) {
  db.warm_up();
  const PartQuery none;
  (void)categories_answer(db, none, true);
  (void)packages_answer(db, none, true);
  (void)manufacturers_answer(db, none, true);
  install_derived_search(db, progress);
}

}  // namespace qm
