// query-bench LIBRARY.sqlite3 [--runs N] [--only NAME-PART]
//
// Runs a fixed mix of the page's queries against one library, each through
// our command body (argument struct -> statement building -> SQLite -> row
// mapping -> JSON -> the reply's text) and through the bare SQL statement
// that app/db builds for it (search_statement_of, count_statement and the
// facet statements, so the two never drift apart) prepared on a connection
// of its own to the same file, opened as every library connection is
// (open_library_connection: binding, stepping, reading every column),
// alternating the two. Prints p50/p95 of both and the ratio of the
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
// as failed, and its bare statement is not run.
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
#include <utility>
#include <vector>

#include "app/commands/search_commands.h"
#include "app/common/json_write.h"
#include "app/db/cached_answers.h"
#include "app/db/facets.h"
#include "app/db/kept_search.h"
#include "app/db/open_parts_db.h"
#include "app/db/search.h"
#include "app/db/search_request.h"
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

// The one category row of the largest subcategory (Chip Resistor) of a
// generated library, as the category tree sends it.
struct Subcategory {
  std::string category, subcategory;
};

// The bare form of a statement app/db builds for the command; a library the
// statement cannot be built for ends the benchmark.
RawQuery bare(Result<SqlStatement> stmt, bool probe_catalog = false) {
  if (!stmt) {
    std::fprintf(stderr, "query-bench: cannot build the statement: %s\n", stmt.error().message.c_str());
    std::exit(1);
  }
  return {std::move(stmt->sql), std::move(stmt->params), probe_catalog};
}

// The mix: each query through the command and as the statement app/db
// builds for it (a search in the way it ends up searching: the part number,
// the full-text query, the text match or the filtered list).
std::vector<BenchQuery> query_mix(const PartsDb& db, std::int64_t part_number, const Subcategory& sub) {
  std::vector<BenchQuery> q;
  const std::int64_t page = 100;
  const auto search = [&](const std::string& name, const SearchPartsArgs& a, SearchModeKind way) {
    auto stmt = search_statement_of(db, read_search_request(a), way);
    if (stmt && !*stmt) stmt = fail("the search is not tried that way");
    q.push_back({name, [a](AppState& s) { return search_parts(s, a); },
                 bare(stmt ? Result<SqlStatement>(std::move(**stmt)) : Result<SqlStatement>(stmt.error()))});
  };
  const auto count = [&](const std::string& name, CountedFilter counted, const OptionalText& query,
                         const FilterSet& filters) {
    const auto ours = [counted, query, filters](AppState& s) {
      switch (counted) {
        case CountedFilter::category: return get_categories(s, {}, query, filters);
        case CountedFilter::package: return get_packages(s, {}, query, filters);
        case CountedFilter::manufacturer: break;
      }
      return get_manufacturers(s, {}, query, filters);
    };
    q.push_back({name, ours, bare(count_statement(db, counted, read_part_query(query, filters)))});
  };
  const auto value_facets = [&](const std::string& name, const std::string& key, const OptionalText& query,
                                const FilterSet& filters) {
    q.push_back({name,
                 [key, query, filters](AppState& s) {
                   return get_spec_value_facets(s, std::nullopt, key, query, filters);
                 },
                 bare(spec_value_facets_statement(db, key, read_part_query(query, filters)), true)});
  };

  search("search part number C" + std::to_string(part_number),
         {.query = "C" + std::to_string(part_number), .limit = page}, SearchModeKind::lcsc);
  const std::pair<const char*, const char*> full_text_words[] = {
      {"MPN prefix", "LM358"}, {"rare word", "transceiver"}, {"common word", "resistor"}, {"common word", "ceramic"}};
  for (const auto& [kind, word] : full_text_words) {
    search("search " + std::string(kind) + " " + word, {.query = word, .limit = page}, SearchModeKind::full_text);
  }
  search("search 100nF + category + spec",
         {.query = "100nF", .limit = page,
          .filters = {.category = "Capacitors",
                      .spec_filters = std::vector<SpecFilter>{{"Voltage Rated", {"50V"}, {}, {}}}}},
         SearchModeKind::full_text);
  search("search text match 4.7k", {.query = "4.7k", .limit = page}, SearchModeKind::like);
  search("browse category Resistors", {.query = "", .limit = page, .filters = {.category = "Resistors"}},
         SearchModeKind::plain);
  // The category tree sends a subcategory for every row but "All ...", and
  // the page always sends its sort.
  for (std::int64_t offset : {0, 100}) {
    search("browse subcategory page " + std::to_string(offset / page + 1),
           {.query = "", .limit = page, .offset = offset, .sort = SortKey::stock_desc,
            .filters = {.category = sub.category, .subcategory = sub.subcategory}},
           SearchModeKind::plain);
  }
  for (const char* text : {"resistor", "0402 10k"}) {
    search("search " + std::string(text) + " stock_desc", {.query = text, .limit = page, .sort = SortKey::stock_desc},
           SearchModeKind::full_text);
  }
  search("browse Capacitors + range spec",
         {.query = "", .limit = page,
          .filters = {.category = "Capacitors",
                      .spec_filters = std::vector<SpecFilter>{{"Capacitance", {}, 1e-7, 1e-6}}}},
         SearchModeKind::plain);
  search("browse Resistors page 50", {.query = "", .limit = page, .offset = 5000, .filters = {.category = "Resistors"}},
         SearchModeKind::plain);
  count("get_categories", CountedFilter::category, {}, {});
  count("get_packages", CountedFilter::package, {}, {});
  count("get_manufacturers", CountedFilter::manufacturer, {}, {});
  count("get_categories 0402", CountedFilter::category, std::string("0402"), {});
  count("get_packages resistor", CountedFilter::package, std::string("resistor"), {});
  count("get_manufacturers resistor", CountedFilter::manufacturer, std::string("resistor"), {});
  count("get_manufacturers subcategory", CountedFilter::manufacturer, {},
        {.category = sub.category, .subcategory = sub.subcategory});
  count("get_packages Capacitors", CountedFilter::package, {}, {.category = "Capacitors"});
  q.push_back({"get_category_facets Resistors",
               [](AppState& s) { return get_category_facets(s, std::nullopt, "Resistors", std::nullopt); },
               bare(category_facets_statement("Resistors", std::nullopt), true)});
  value_facets("get_spec_value_facets Tolerance/Resistors", "Tolerance", {}, {.category = "Resistors"});
  value_facets("get_spec_value_facets Temp.Coef./MLCC 0603", "Temperature Coefficient", std::string("0603"),
               {.category = "Capacitors"});
  value_facets("get_spec_value_facets Tolerance/subcategory", "Tolerance", {},
               {.category = sub.category, .subcategory = sub.subcategory});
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
      [&state, word, reply] { reply(search_parts(state, {.query = word, .limit = 100, .sort = SortKey::stock_desc})); },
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
  // A connection as every library connection is opened (read-only and
  // immutable, no map), so the ratio is the cost of our code alone.
  auto bare = open_library_connection(path);
  if (!bare) {
    std::fprintf(stderr, "query-bench: %s\n", bare.error().message.c_str());
    return 1;
  }
  sqlite3* raw = bare->get();

  // A part number from the middle of the library.
  std::int64_t part_number = 1;
  {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(raw, "SELECT lcsc FROM parts WHERE stock >= 1 AND lcsc >= (SELECT MAX(lcsc) / 2 FROM parts) LIMIT 1",
                       -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW) part_number = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
  }
  const Subcategory sub{"Resistors", "Chip Resistor - Surface Mount"};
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
    const SearchPartsArgs first{.query = "0402 10k", .limit = 100, .sort = SortKey::stock_desc};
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

  for (const auto& q : query_mix(*library, part_number, sub)) {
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
  for (const auto& q : query_mix(*library, part_number, sub)) {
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
  std::fclose(out);
  return 0;
}
