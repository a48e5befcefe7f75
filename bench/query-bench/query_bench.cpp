// query-bench LIBRARY.sqlite3 [--runs N] [--only NAME-PART]
//
// Runs a fixed mix of the page's queries against one library, each through
// our command body (argument struct -> statement building -> SQLite -> row
// mapping -> JSON -> the reply's text) and through the bare SQL statement prepared on its own
// read-only connection to the same file (binding, stepping, reading every
// column), alternating the two. Prints p50/p95 of both and the ratio of the
// medians per query; then the typing session (a word's search and three
// counts, at once the next word's, timed until the next word's answers are
// all in, against the next word alone) and the first query of a fresh
// connection against its second. Every one of these measures first answers:
// the library's answer cache is emptied before each call. Then the same mix
// asked again (answers from the cache, against the first answer) and the
// unfiltered lists right after a fresh library's warm-up; the last line is
// "worst ratio ours/raw: <x.xx>" (first answers). The library is served as
// the application serves it (bench/lib/started_state.h), once warmed. A query our command fails (one past the
// statement budget, on a library without the indexes it needs) is listed
// as failed, and its bare statement, which has no budget, is not run.
//
// The command bodies log each search; standard output is pointed at
// /dev/null while the queries run, so only the table reaches it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/search_commands.h"
#include "app/common/json_write.h"
#include "app/db/cached_answers.h"
#include "app/db/kept_search.h"
#include "app/db/open_parts_db.h"
#include "bench/lib/started_state.h"

// Argument records are written with designated initializers naming only
// the members a case sets; the rest stay empty on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace qm;
using Clock = std::chrono::steady_clock;

struct RawQuery {
  std::string sql;
  std::vector<SqlValue> params;
  // The facet commands ask first whether the library has a facet catalogue.
  bool probe_catalog = false;
};

struct BenchQuery {
  std::string name;
  std::function<Result<Json>(AppState&)> ours;
  RawQuery raw;
};

const char* kPartsFrom =
    "FROM parts p JOIN categories c ON p.category_id = c.id LEFT JOIN manufacturers m ON p.manufacturer_id = m.id ";
// The full-text join as the commands write it once the warm-up has found
// the library's full-text rowids equal to its part numbers (as in every
// generated library).
const char* kFtsFrom =
    "FROM parts_fts fts CROSS JOIN parts p ON p.lcsc = fts.rowid JOIN categories c ON p.category_id = c.id "
    "LEFT JOIN manufacturers m ON p.manufacturer_id = m.id ";
const std::string kSelectPart =
    "SELECT p.lcsc, c.category, c.subcategory, p.mfr, p.package, p.joints, m.name as manufacturer, p.description, "
    "p.datasheet, p.stock, p.unit_price, p.basic, p.preferred, p.has_cad, p.has_model, p.source, p.source_pn ";
const char* kSpecIn =
    " AND EXISTS (SELECT 1 FROM part_specs ps WHERE ps.lcsc = p.lcsc AND ps.key = ? AND ps.value_text IN (?))";
const char* kSpecRange =
    " AND EXISTS (SELECT 1 FROM part_specs ps WHERE ps.lcsc = p.lcsc AND ps.key = ? AND ps.value_min IS NOT NULL AND "
    "ps.value_max >= ? AND ps.value_min <= ?)";

// The one category row of the largest subcategory (Chip Resistor) of a
// generated library, as the category tree sends it.
struct Subcategory {
  std::string category, subcategory;
  std::int64_t id = 0;
};

std::vector<BenchQuery> query_mix(std::int64_t part_number, const Subcategory& sub) {
  std::vector<BenchQuery> q;
  const auto search = [](SearchPartsArgs a) {
    return [a](AppState& s) { return search_parts(s, a); };
  };
  const std::int64_t page = 100;
  q.push_back({"search part number C" + std::to_string(part_number),
               search({.query = "C" + std::to_string(part_number), .limit = page}),
               {kSelectPart + kPartsFrom + "WHERE p.lcsc = ? AND p.stock >= ? ORDER BY p.stock DESC LIMIT ? OFFSET ?",
                {part_number, std::int64_t{0}, page, std::int64_t{0}}}});
  const auto fts_search = [&](const std::string& name, const std::string& text, const std::string& match) {
    q.push_back({name, search({.query = text, .limit = page}),
                 {kSelectPart + kFtsFrom + "WHERE parts_fts MATCH ? AND p.stock >= ? ORDER BY fts.rank LIMIT ? OFFSET ?",
                  {match, std::int64_t{0}, page, std::int64_t{0}}}});
  };
  fts_search("search MPN prefix LM358", "LM358", "LM358*");
  fts_search("search rare word transceiver", "transceiver", "transceiver*");
  fts_search("search common word resistor", "resistor", "resistor*");
  fts_search("search common word ceramic", "ceramic", "ceramic*");
  q.push_back({"search 100nF + category + spec", 
               search({.query = "100nF", .limit = page,
                       .filters = {.category = "Capacitors",
                                   .spec_filters = std::vector<SpecFilter>{{"Voltage Rated", {"50V"}, {}, {}}}}}),
               {kSelectPart + kFtsFrom + "WHERE parts_fts MATCH ? AND p.stock >= ? AND c.category = ?" + kSpecIn +
                    " ORDER BY fts.rank LIMIT ? OFFSET ?",
                {std::string("100nF*"), std::int64_t{0}, std::string("Capacitors"), std::string("Voltage Rated"),
                 std::string("50V"), page, std::int64_t{0}}}});
  q.push_back({"search text match 4.7k", search({.query = "4.7k", .limit = page}),
               {kSelectPart + kPartsFrom +
                    "WHERE p.stock >= ? AND (p.mfr LIKE ? OR p.description LIKE ?) ORDER BY p.stock DESC LIMIT ? OFFSET ?",
                {std::int64_t{0}, std::string("%4.7k%"), std::string("%4.7k%"), page, std::int64_t{0}}}});
  q.push_back({"browse category Resistors", search({.query = "", .limit = page, .filters = {.category = "Resistors"}}),
               {kSelectPart + kPartsFrom + "WHERE p.stock >= ? AND c.category = ? ORDER BY p.stock DESC LIMIT ? OFFSET ?",
                {std::int64_t{0}, std::string("Resistors"), page, std::int64_t{0}}}});
  // The category tree sends a subcategory for every row but "All ...", and
  // the page always sends its sort.
  for (std::int64_t offset : {0, 100}) {
    q.push_back({"browse subcategory page " + std::to_string(offset / page + 1),
                 search({.query = "", .limit = page, .offset = offset, .sort = "stock_desc",
                         .filters = {.category = sub.category, .subcategory = sub.subcategory}}),
                 {kSelectPart + kPartsFrom +
                      "WHERE p.stock >= ? AND c.category = ? AND c.subcategory = ? AND p.category_id = CAST(? AS "
                      "INTEGER) ORDER BY p.stock DESC, p.manufacturer_id, p.package, p.lcsc LIMIT ? OFFSET ?",
                  {std::int64_t{0}, sub.category, sub.subcategory, sub.id, page, offset}}});
  }
  const auto sorted_search = [&](const std::string& text, const std::string& match) {
    q.push_back({"search " + text + " stock_desc", search({.query = text, .limit = page, .sort = "stock_desc"}),
                 {kSelectPart + kFtsFrom + "WHERE parts_fts MATCH ? AND p.stock >= ? ORDER BY p.stock DESC LIMIT ? OFFSET ?",
                  {match, std::int64_t{0}, page, std::int64_t{0}}}});
  };
  sorted_search("resistor", "resistor*");
  sorted_search("0402 10k", "0402* 10k*");
  q.push_back({"browse Capacitors + range spec",
               search({.query = "", .limit = page,
                       .filters = {.category = "Capacitors",
                                   .spec_filters = std::vector<SpecFilter>{{"Capacitance", {}, 1e-7, 1e-6}}}}),
               {kSelectPart + kPartsFrom + "WHERE p.stock >= ? AND c.category = ?" + kSpecRange +
                    " ORDER BY p.stock DESC LIMIT ? OFFSET ?",
                {std::int64_t{0}, std::string("Capacitors"), std::string("Capacitance"), 1e-7, 1e-6, page,
                 std::int64_t{0}}}});
  q.push_back({"browse Resistors page 50", search({.query = "", .limit = page, .offset = 5000, .filters = {.category = "Resistors"}}),
               {kSelectPart + kPartsFrom + "WHERE p.stock >= ? AND c.category = ? ORDER BY p.stock DESC LIMIT ? OFFSET ?",
                {std::int64_t{0}, std::string("Resistors"), page, std::int64_t{5000}}}});
  q.push_back({"get_categories", [](AppState& s) { return get_categories(s, {}, {}, {}); },
               {std::string("SELECT c.category, c.subcategory, COUNT(*) as cnt ") + kPartsFrom +
                    "WHERE p.stock >= 1 GROUP BY c.category, c.subcategory ORDER BY c.category, c.subcategory",
                {}}});
  q.push_back({"get_packages", [](AppState& s) { return get_packages(s, {}, {}, {}); },
               {std::string("SELECT p.package, COUNT(*) as cnt ") + kPartsFrom +
                    "WHERE p.stock >= 1 AND p.package IS NOT NULL AND p.package != '' AND p.package != '-' GROUP BY "
                    "p.package ORDER BY cnt DESC LIMIT 300",
                {}}});
  q.push_back({"get_manufacturers", [](AppState& s) { return get_manufacturers(s, {}, {}, {}); },
               {std::string("SELECT m.name, COUNT(*) as cnt ") + kPartsFrom +
                    "WHERE p.stock >= 1 AND m.name IS NOT NULL GROUP BY m.name ORDER BY cnt DESC LIMIT 500",
                {}}});
  q.push_back({"get_categories 0402", [](AppState& s) { return get_categories(s, {}, std::string("0402"), {}); },
               {std::string("SELECT c.category, c.subcategory, COUNT(*) as cnt ") + kFtsFrom +
                    "WHERE parts_fts MATCH ? AND p.stock >= 1 GROUP BY c.category, c.subcategory ORDER BY c.category, "
                    "c.subcategory",
                {std::string("0402*")}}});
  q.push_back({"get_packages resistor", [](AppState& s) { return get_packages(s, {}, std::string("resistor"), {}); },
               {std::string("SELECT p.package, COUNT(*) as cnt ") + kFtsFrom +
                    "WHERE parts_fts MATCH ? AND p.stock >= 1 AND p.package IS NOT NULL AND p.package != '' AND "
                    "p.package != '-' GROUP BY p.package ORDER BY cnt DESC LIMIT 300",
                {std::string("resistor*")}}});
  q.push_back({"get_manufacturers resistor", [](AppState& s) { return get_manufacturers(s, {}, std::string("resistor"), {}); },
               {std::string("SELECT m.name, COUNT(*) as cnt ") + kFtsFrom +
                    "WHERE parts_fts MATCH ? AND p.stock >= 1 AND m.name IS NOT NULL GROUP BY m.name ORDER BY cnt DESC "
                    "LIMIT 500",
                {std::string("resistor*")}}});
  q.push_back({"get_manufacturers subcategory",
               [sub](AppState& s) { return get_manufacturers(s, {}, {}, {.category = sub.category, .subcategory = sub.subcategory}); },
               {std::string("SELECT m.name, COUNT(*) as cnt ") + kPartsFrom +
                    "WHERE p.stock >= 1 AND c.category = ? AND c.subcategory = ? AND p.category_id = CAST(? AS INTEGER) "
                    "AND m.name IS NOT NULL GROUP BY m.name ORDER BY cnt DESC LIMIT 500",
                {sub.category, sub.subcategory, sub.id}}});
  q.push_back({"get_packages Capacitors",
               [](AppState& s) { return get_packages(s, {}, {}, {.category = "Capacitors"}); },
               {std::string("SELECT p.package, COUNT(*) as cnt ") + kPartsFrom +
                    "WHERE p.stock >= 1 AND c.category = ? AND p.package IS NOT NULL AND p.package != '' AND p.package "
                    "!= '-' GROUP BY p.package ORDER BY cnt DESC LIMIT 300",
                {std::string("Capacitors")}}});
  q.push_back({"get_category_facets Resistors",
               [](AppState& s) { return get_category_facets(s, std::nullopt, "Resistors", std::nullopt); },
               {"SELECT fc.key, CASE WHEN SUM(CASE WHEN fc.kind='numeric' THEN fc.part_count ELSE 0 END) * 1.0 / "
                "SUM(fc.part_count) >= 0.6 THEN 'numeric' ELSE 'enum' END AS kind, MAX(fc.unit) AS unit, "
                "SUM(fc.part_count) AS part_count FROM facet_catalog fc JOIN categories c ON c.id = fc.category_id WHERE "
                "c.category = ? GROUP BY fc.key ORDER BY part_count DESC, fc.key LIMIT 30",
                {std::string("Resistors")}, true}});
  const std::string value_head =
      std::string("SELECT ps.value_text, COUNT(DISTINCT p.lcsc) as cnt FROM part_specs ps JOIN parts p ON p.lcsc = ps.lcsc "
                  "JOIN categories c ON p.category_id = c.id LEFT JOIN manufacturers m ON p.manufacturer_id = m.id ");
  q.push_back({"get_spec_value_facets Tolerance/Resistors",
               [](AppState& s) {
                 return get_spec_value_facets(s, std::nullopt, "Tolerance", {}, {.category = "Resistors"});
               },
               {value_head + "WHERE ps.key = ? AND p.stock >= 1 AND c.category = ? GROUP BY ps.value_text ORDER BY cnt "
                             "DESC, ps.value_text LIMIT 300",
                {std::string("Tolerance"), std::string("Resistors")}, true}});
  q.push_back({"get_spec_value_facets Temp.Coef./MLCC 0603",
               [](AppState& s) {
                 return get_spec_value_facets(s, std::nullopt, "Temperature Coefficient", std::string("0603"),
                                              {.category = "Capacitors"});
               },
               {value_head + "JOIN parts_fts fts ON p.lcsc = fts.rowid WHERE ps.key = ? AND parts_fts "
                             "MATCH ? AND p.stock >= 1 AND c.category = ? GROUP BY ps.value_text ORDER BY cnt DESC, "
                             "ps.value_text LIMIT 300",
                {std::string("Temperature Coefficient"), std::string("0603*"), std::string("Capacitors")}, true}});
  q.push_back({"get_spec_value_facets Tolerance/subcategory",
               [sub](AppState& s) {
                 return get_spec_value_facets(s, std::nullopt, "Tolerance", {},
                                              {.category = sub.category, .subcategory = sub.subcategory});
               },
               {value_head + "WHERE ps.key = ? AND p.stock >= 1 AND c.category = ? AND c.subcategory = ? AND "
                             "p.category_id = CAST(? AS INTEGER) GROUP BY ps.value_text ORDER BY cnt DESC, "
                             "ps.value_text LIMIT 300",
                {std::string("Tolerance"), sub.category, sub.subcategory, sub.id}, true}});
  return q;
}

// The page's calls for one word: the first page of the search and the three
// counts, all at once, as the page sends them after a keystroke. Each answer
// is turned into its reply text, as the bridge does.
std::vector<std::function<void()>> word_calls(AppState& state, const std::string& word) {
  const auto reply = [](const Result<Json>& answer) {
    if (answer) (void)json_value_text(*answer);
  };
  return {
      [&state, word, reply] { reply(search_parts(state, {.query = word, .limit = 100, .sort = "stock_desc"})); },
      [&state, word, reply] { reply(get_categories(state, {}, word, {})); },
      [&state, word, reply] { reply(get_manufacturers(state, {}, word, {})); },
      [&state, word, reply] { reply(get_packages(state, {}, word, {})); },
  };
}

// What the calls of one word cost their threads: processor time, and how
// often a thread gave up the processor to wait (a lock, a page from disk)
// or was taken off it for another thread.
struct ThreadCost {
  double cpu_ms = 0;
  long waits = 0, preempted = 0;
};

ThreadCost thread_cost() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return {ms(u.ru_utime) + ms(u.ru_stime), u.ru_nvcsw, u.ru_nivcsw};
}

// Starts each call on a thread of its own (as the dispatcher does); `cost`
// (when given) gathers what the threads cost.
std::vector<std::thread> start_all(const std::vector<std::function<void()>>& calls, ThreadCost* cost = nullptr) {
  static std::mutex mu;
  std::vector<std::thread> threads;
  for (const auto& c : calls) {
    threads.emplace_back([c, cost] {
      const ThreadCost before = thread_cost();
      c();
      const ThreadCost after = thread_cost();
      if (!cost) return;
      std::lock_guard lock(mu);
      cost->cpu_ms += after.cpu_ms - before.cpu_ms;
      cost->waits += after.waits - before.waits;
      cost->preempted += after.preempted - before.preempted;
    });
  }
  return threads;
}

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

struct Session {
  double alone_ms = 0, session_ms = 0;
  ThreadCost alone, session;
};

// The next word's calls alone, and the same started right after the first
// word's (which still run): milliseconds until the next word's answers are
// all in, and what the next word's threads cost in each case. `forget`
// empties the answer cache before each part, so every answer is a first one.
Session typing_session(AppState& state, const std::string& first, const std::string& next,
                       const std::function<void()>& forget) {
  Session out;
  forget();
  const auto alone_start = Clock::now();
  for (auto& t : start_all(word_calls(state, next), &out.alone)) t.join();
  out.alone_ms = ms_since(alone_start);

  forget();
  auto older = start_all(word_calls(state, first));
  const auto start = Clock::now();
  for (auto& t : start_all(word_calls(state, next), &out.session)) t.join();
  out.session_ms = ms_since(start);
  for (auto& t : older) t.join();
  return out;
}

// Runs the bare statement: bind, step every row, read every column.
double run_raw(sqlite3* db, const RawQuery& q, std::size_t& rows) {
  const auto start = Clock::now();
  sqlite3_stmt* s = nullptr;
  if (q.probe_catalog) {
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='facet_catalog'", -1, &s,
                       nullptr);
    sqlite3_step(s);
    sqlite3_finalize(s);
  }
  if (sqlite3_prepare_v2(db, q.sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "raw prepare failed: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  for (std::size_t i = 0; i < q.params.size(); ++i) {
    const int idx = static_cast<int>(i + 1);
    if (auto v = std::get_if<std::int64_t>(&q.params[i])) sqlite3_bind_int64(s, idx, *v);
    else if (auto d = std::get_if<double>(&q.params[i])) sqlite3_bind_double(s, idx, *d);
    else sqlite3_bind_text(s, idx, std::get<std::string>(q.params[i]).c_str(), -1, SQLITE_TRANSIENT);
  }
  rows = 0;
  std::size_t bytes = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    ++rows;
    for (int c = 0, n = sqlite3_column_count(s); c < n; ++c) {
      if (sqlite3_column_type(s, c) == SQLITE_TEXT) bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, c));
    }
  }
  sqlite3_finalize(s);
  (void)bytes;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const double pos = p * static_cast<double>(v.size() - 1);
  const auto lo = static_cast<std::size_t>(pos);
  const auto hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
}

}  // namespace

int main(int argc, char** argv) {
  std::string path, only;
  int runs = 15;
  const char* usage = "usage: query-bench LIBRARY.sqlite3 [--runs N] [--only NAME-PART]\n";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (path.empty() && !a.empty() && a[0] != '-') path = a;
    else {
      std::fputs(usage, stderr);
      return 2;
    }
  }
  if (path.empty()) {
    std::fputs(usage, stderr);
    return 2;
  }

  // Keep the table on the real standard output; the commands' log lines go
  // to /dev/null.
  std::fflush(stdout);
  FILE* out = fdopen(dup(STDOUT_FILENO), "w");
  const int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, STDOUT_FILENO);

  // Served as the application serves it, once its start-up warm-up is done.
  bench::ScratchFolder scratch(path);
  bench::StartedState started;
  if (!started.state->libraries.count("bench")) {
    std::fprintf(stderr, "query-bench: %s does not open as a library\n", path.c_str());
    return 1;
  }
  started.start_up->wait_until_warmed();
  AppState& state = *started.state;
  const std::shared_ptr<PartsDb> library = started.library();
  const auto forget = [&] { library->answers().clear(); };
  if (library->full_text_condition() != "p.lcsc = fts.rowid") {
    std::fprintf(stderr, "query-bench: the library's full-text rowids are not its part numbers\n");
    return 1;
  }
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "query-bench: cannot open %s\n", path.c_str());
    return 1;
  }
  sqlite3_busy_timeout(raw, 5000);
  // The same connection settings as open_parts_db, so the ratio is the cost
  // of our code alone.
  sqlite3_exec(raw, "PRAGMA query_only=ON; PRAGMA mmap_size=0;", nullptr, nullptr, nullptr);

  // A part number from the middle of the library.
  std::int64_t part_number = 1;
  {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(raw, "SELECT lcsc FROM parts WHERE stock >= 1 AND lcsc >= (SELECT MAX(lcsc) / 2 FROM parts) LIMIT 1",
                       -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW) part_number = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
  }
  Subcategory sub{"Resistors", "Chip Resistor - Surface Mount", 0};
  {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(raw, "SELECT id FROM categories WHERE category = ? AND subcategory = ?", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, sub.category.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, sub.subcategory.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) == SQLITE_ROW) sub.id = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
  }
  std::int64_t parts = 0;
  {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(raw, "SELECT COUNT(*) FROM parts", -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW) parts = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
  }

  std::fprintf(out, "library %s: %lld parts, %d runs per query (after one warm-up run each)\n\n", path.c_str(),
               static_cast<long long>(parts), runs);
  std::fprintf(out, "%-44s %6s %10s %10s %10s %10s %8s\n", "query", "rows", "ours p50", "ours p95", "raw p50", "raw p95",
               "ours/raw");
  std::fflush(out);
  double worst = 0;
  // The first query of a fresh connection against its second, with the
  // start-up warm-up and without it, five times each. A fresh connection
  // maps the file anew, as a new process does; the file itself stays in the
  // system's cache.
  {
    const SearchPartsArgs first{.query = "0402 10k", .limit = 100, .sort = "stock_desc"};
    for (bool warm : {false, true}) {
      std::vector<double> ones, twos, ratios;
      for (int r = 0; r < 5; ++r) {
        AppState fresh;
        auto opened = open_parts_db(path);
        if (!opened) return 1;
        fresh.libraries["bench"] = *opened;
        if (warm) prepare_library_search(**opened, scratch.kept_file().replace_extension(".sqlite3"));  // what start-up runs
        auto start = Clock::now();
        (void)search_parts(fresh, first);
        ones.push_back(ms_since(start));
        (*opened)->answers().clear();  // the second is a first answer too, on a used connection
        start = Clock::now();
        (void)search_parts(fresh, first);
        twos.push_back(ms_since(start));
        ratios.push_back(ones.back() / std::max(1e-6, twos.back()));
      }
      std::fprintf(out,
                   "first query of a fresh connection (%s, 5 connections): first p50 %.2f ms, second p50 %.2f ms, "
                   "first/second p50 %.2f (%.2f to %.2f)\n",
                   warm ? "after warm-up" : "cold", percentile(ones, 0.5), percentile(twos, 0.5),
                   percentile(ratios, 0.5), percentile(ratios, 0), percentile(ratios, 1));
    }
    std::fprintf(out, "\n");
    std::fflush(out);
  }

  for (const auto& q : query_mix(part_number, sub)) {
    if (!only.empty() && q.name.find(only) == std::string::npos) continue;
    std::vector<double> ours, bare;
    std::size_t rows = 0, raw_rows = 0;
    std::string failure;
    for (int r = -1; r < runs; ++r) {
      const auto start = Clock::now();
      auto answer = q.ours(state);
      const std::string reply = answer ? json_value_text(*answer) : std::string();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      // The next call is a first answer again (the run before the first,
      // not counted, may find the warm-up's lists).
      forget();
      if (!answer) {
        failure = answer.error().message;
        break;
      }
      rows = Json::parse(reply).size();
      const double raw_ms = run_raw(raw, q.raw, raw_rows);
      if (r < 0) continue;
      ours.push_back(ms);
      bare.push_back(raw_ms);
    }
    if (!failure.empty()) {
      // A library without the indexes a query needs can run past the
      // statement budget; the bare statement, which has none, is not run.
      std::fprintf(out, "%-44s failed: %s\n", q.name.c_str(), failure.c_str());
      std::fflush(out);
      continue;
    }
    const double ratio = percentile(ours, 0.5) / std::max(1e-6, percentile(bare, 0.5));
    worst = std::max(worst, ratio);
    std::fprintf(out, "%-44s %6zu %8.2fms %8.2fms %8.2fms %8.2fms %8.2f%s\n", q.name.c_str(), rows, percentile(ours, 0.5),
                 percentile(ours, 0.95), percentile(bare, 0.5), percentile(bare, 0.95), ratio,
                 rows == raw_rows ? "" : "  (row counts differ!)");
    std::fflush(out);
  }
  if (only.empty() || std::string("typing session").find(only) != std::string::npos) {
    std::vector<double> alone, session;
    Session total;
    int counted = 0;
    for (int r = -1; r < std::min(runs, 7); ++r) {
      const Session one = typing_session(state, "resistor", "resistor 0402", forget);
      if (r < 0) continue;
      alone.push_back(one.alone_ms);
      session.push_back(one.session_ms);
      for (auto [sum, part] : {std::pair{&total.alone, &one.alone}, std::pair{&total.session, &one.session}}) {
        sum->cpu_ms += part->cpu_ms;
        sum->waits += part->waits;
        sum->preempted += part->preempted;
      }
      ++counted;
    }
    std::fprintf(out,
                 "\ntyping session \"resistor\" then \"resistor 0402\" (search + 3 counts each): next word alone "
                 "p50 %.2f ms, after the first word p50 %.2f ms p95 %.2f ms, session/alone %.2f\n",
                 percentile(alone, 0.5), percentile(session, 0.5), percentile(session, 0.95),
                 percentile(session, 0.5) / std::max(1e-6, percentile(alone, 0.5)));
    const auto per_run = [&](const ThreadCost& c) {
      std::fprintf(out, "%.1f ms processor time, %.1f waits, %.1f times preempted", c.cpu_ms / counted,
                   static_cast<double>(c.waits) / counted, static_cast<double>(c.preempted) / counted);
    };
    std::fprintf(out, "  next word's four threads, per run: alone ");
    per_run(total.alone);
    std::fprintf(out, "; after the first word ");
    per_run(total.session);
    std::fprintf(out, "\n");
  }
  const auto reply_ms = [](const std::function<Result<Json>(AppState&)>& call, AppState& s, std::size_t* rows) {
    const auto start = Clock::now();
    auto answer = call(s);
    const std::string reply = answer ? json_value_text(*answer) : std::string();
    const double ms = ms_since(start);
    if (rows) *rows = answer ? Json::parse(reply).size() : 0;
    return ms;
  };

  // The same request again: its library's answer cache answers it.
  std::fprintf(out, "\nrepeated answers (the same request again, from the answer cache; %d runs)\n", runs);
  std::fprintf(out, "%-44s %6s %10s %10s %10s\n", "query", "rows", "first", "again p50", "again p95");
  double worst_again = 0;
  for (const auto& q : query_mix(part_number, sub)) {
    if (!only.empty() && q.name.find(only) == std::string::npos) continue;
    forget();
    std::size_t rows = 0;
    const double first_ms = reply_ms(q.ours, state, &rows);
    std::vector<double> again;
    for (int r = 0; r < runs; ++r) again.push_back(reply_ms(q.ours, state, nullptr));
    worst_again = std::max(worst_again, percentile(again, 0.95));
    std::fprintf(out, "%-44s %6zu %8.2fms %8.2fms %8.2fms\n", q.name.c_str(), rows, first_ms, percentile(again, 0.5),
                 percentile(again, 0.95));
    std::fflush(out);
  }
  std::fprintf(out, "worst repeated p95: %.2f ms\n", worst_again);

  // The lists without a query or filter on a freshly opened library, right
  // after the warm-up start-up runs: the warm-up has answered them.
  if (only.empty() || std::string("unfiltered").find(only) != std::string::npos) {
    struct List {
      const char* name;
      std::function<Result<Json>(AppState&)> call;
      std::vector<double> first, again;
    };
    std::vector<List> lists = {
        {"get_categories", [](AppState& s) { return get_categories(s, {}, {}, {}); }, {}, {}},
        {"get_packages", [](AppState& s) { return get_packages(s, {}, {}, {}); }, {}, {}},
        {"get_manufacturers", [](AppState& s) { return get_manufacturers(s, {}, {}, {}); }, {}, {}},
    };
    std::vector<double> warm_ms;
    for (int r = 0; r < 3; ++r) {
      const auto start = Clock::now();
      bench::StartedState fresh_start;  // the kept search data read, as at a start
      fresh_start.start_up->wait_until_warmed();
      warm_ms.push_back(ms_since(start));
      AppState& fresh = *fresh_start.state;
      for (auto& l : lists) {
        l.first.push_back(reply_ms(l.call, fresh, nullptr));
        for (int k = 0; k < runs; ++k) l.again.push_back(reply_ms(l.call, fresh, nullptr));
      }
    }
    std::fprintf(out, "\nunfiltered lists after the warm-up (3 fresh libraries; warm-up p50 %.0f ms)\n",
                 percentile(warm_ms, 0.5));
    for (const auto& l : lists) {
      std::fprintf(out, "%-44s first after warm-up p50 %.2f ms (max %.2f), again p50 %.2f ms p95 %.2f ms\n", l.name,
                   percentile(l.first, 0.5), percentile(l.first, 1), percentile(l.again, 0.5),
                   percentile(l.again, 0.95));
    }
  }

  std::fprintf(out, "\nworst ratio ours/raw: %.2f\n", worst);
  sqlite3_close(raw);
  std::fclose(out);
  return 0;
}
