// The operations' keys, the memory an answer holds, and the look-up-or-run
// of every cached operation.
#include "app/db/cached_answers.h"

#include "app/db/derived_search.h"
#include "app/db/search_request.h"

namespace qm {
namespace {

// Operation tags, the first byte of every key.
enum class Operation : char {
  search_page = 'p',
  categories = 'c',
  packages = 'k',
  manufacturers = 'm',
  category_facets = 'f',
  value_facets = 'v',
};

// A request's key (search_request.h) after its operation's tag.
std::string tagged(Operation op, const std::string& key) { return static_cast<char>(op) + key; }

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
      db, tagged(Operation::categories, request_key(f)), [&] { return query_categories(db, f); }, keep);
}

CachedAnswer<std::vector<NameCount>> packages_answer(const PartsDb& db, const PartQuery& filters, bool keep) {
  const PartQuery f = without_counted(filters, CountedFilter::package);
  return answer<std::vector<NameCount>>(
      db, tagged(Operation::packages, request_key(f)), [&] { return query_packages(db, f); }, keep);
}

CachedAnswer<std::vector<NameCount>> manufacturers_answer(const PartsDb& db, const PartQuery& filters,
                                                        bool keep) {
  const PartQuery f = without_counted(filters, CountedFilter::manufacturer);
  return answer<std::vector<NameCount>>(
      db, tagged(Operation::manufacturers, request_key(f)), [&] { return query_manufacturers(db, f); }, keep);
}

}  // namespace

CachedAnswer<LibraryPage> cached_search_page(const PartsDb& db, const SearchRequest& req) {
  return answer<LibraryPage>(db, tagged(Operation::search_page, request_key(req)),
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
  const OptionalText given = subcategory && !subcategory->empty() ? subcategory : std::nullopt;
  const std::string facets_key = RequestKey().text(category).optional_text(given).take();
  return answer<std::vector<CategoryFacet>>(db, tagged(Operation::category_facets, facets_key),
                                            [&] { return query_category_facets(db, category, subcategory); });
}

CachedAnswer<std::vector<ValueFacet>> cached_spec_value_facets(const PartsDb& db, const std::string& key,
                                                               const PartQuery& f) {
  const std::string values_key = RequestKey().text(key).part_query(f).take();
  return answer<std::vector<ValueFacet>>(db, tagged(Operation::value_facets, values_key),
                                         [&] { return query_spec_value_facets(db, key, f); });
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
