// typing-bench LIBRARY.sqlite3 [--interval-ms N] [--repeats N] [--ours-only]
//
// Replays what the page asks while a person types and clicks filters: for
// each prefix of a few typed queries (plain words, tokens with signs inside,
// words of few parts and of none), for each click of a filter, sort or
// listing session, and for pages turned deep into a list, the page's own
// calls in the page's order (the search, then the
// three counts at once, then with a category the category facets, then the
// value facets of each enum key at once), one keystroke or click every
// interval (300 ms), each keystroke's calls on threads of their own as the
// dispatcher runs them, without waiting for the older ones.
//
// First it starts the library twice as the application starts it (its
// state loaded from a scratch data folder holding a link to the library,
// start-up's background work begun, start_up.h), with a keystroke's calls
// sent at once: without a kept search data file (the derived data is built
// and kept meanwhile) and with it. Printed: when the keystroke's rows and
// all its calls were answered, and when the start-up's warm-up was done,
// from the start.
//
// It runs every session twice: on the library as this build serves it
// ("ours": the second start above, once warmed) and on
// a second copy with the same warm-up but no derived data ("today": the
// same command bodies over the bare statements). Each session starts with
// empty answer caches (first answers), then runs again --repeats times
// from the caches. Printed per step: the time until the search's rows are
// in and until all of its calls are answered; per session the worst; at
// the end p50/p95/max of every step of every session. With both columns,
// each step's rows are also held against today's, byte for byte.
//
// The command bodies log each search; standard output is pointed at
// /dev/null while the calls run, so only the tables reach it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/search_commands.h"
#include "app/common/json_write.h"
#include "app/db/cached_answers.h"
#include "app/db/derived_search.h"
#include "app/db/open_parts_db.h"
#include "bench/lib/started_state.h"

// Argument records are written with designated initializers naming only
// the members a case sets; the rest stay empty on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace qm;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// One keystroke or click: the query, filters, sort and page the page then
// holds. A step past the first page is a page turned: the page asks only
// the search again.
struct Step {
  std::string label;
  std::string query;
  FilterSet filters;
  std::string sort = "stock_desc";
  std::int64_t offset = 0;
};

struct SessionPlan {
  std::string name;
  std::vector<Step> steps;
};

// Every prefix of `text`, as typed.
SessionPlan typed(const std::string& text) {
  SessionPlan s{"typing \"" + text + "\"", {}};
  for (std::size_t n = 1; n <= text.size(); ++n) {
    if (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) continue;  // inside a character
    s.steps.push_back({text.substr(0, n), text.substr(0, n), {}});
  }
  return s;
}

// The sorts the page offers, each clicked in turn on `query` and `filters`.
SessionPlan sorted(const std::string& name, const std::string& query, const FilterSet& filters) {
  SessionPlan s{name, {}};
  for (const char* sort : {"stock_desc", "stock_asc", "price_asc", "price_desc", "lcsc_asc", "mpn_asc"}) {
    s.steps.push_back({sort, query, filters, sort});
  }
  return s;
}

// Pages of 100 turned up to offset 10,000 (each a jump, as a scroll bar
// dragged far down gives).
SessionPlan paged(const std::string& name, const std::string& query, const FilterSet& filters, const std::string& sort) {
  SessionPlan s{name, {}};
  for (const std::int64_t offset : {0, 100, 1000, 2500, 5000, 7500, 10000}) {
    s.steps.push_back({"offset " + std::to_string(offset), query, filters, sort, offset});
  }
  return s;
}

std::vector<SessionPlan> plans() {
  std::vector<SessionPlan> out = {typed("resistor 0402 1%"), typed("0402 10k"), typed("C1"), typed("capacitor 100nF")};
  // Tokens with signs inside, few matches and none.
  for (const char* text : {"0.1uF", "3.3V", "SOT-23", "USB-C", "1/4W", "±1", "n-channel mosfet sot-2", "NE555", "LM358",
                           "ESD"}) {
    out.push_back(typed(text));
  }
  out.push_back(sorted("sorts of \"capacitor\"", "capacitor", {}));
  out.push_back(sorted("sorts in Resistors", "", {.category = "Resistors"}));
  out.push_back(sorted("sorts of \"NE555\"", "NE555", {}));
  out.push_back({"manufacturer and package listings",
                 {{"manufacturer YAGEO", "", {.manufacturer = "YAGEO"}},
                  {"+ package 0402", "", {.manufacturer = "YAGEO", .package = "0402"}},
                  {"package 0603 alone", "", {.package = "0603"}},
                  {"YAGEO by price", "", {.manufacturer = "YAGEO"}, "price_asc"},
                  {"package 0603 by part number", "", {.package = "0603"}, "mpn_asc"}}});
  out.push_back(paged("pages of \"resistor\" by price", "resistor", {}, "price_asc"));
  out.push_back(paged("pages of Resistors by stock", "", {.category = "Resistors"}, "stock_desc"));
  out.push_back(paged("pages of YAGEO by maker's number", "", {.manufacturer = "YAGEO"}, "mpn_asc"));
  out.push_back(paged("pages of \"capacitor\" by stock, low first", "capacitor", {}, "stock_asc"));
  const SpecFilter range{"Resistance", {}, 1000.0, 10000.0};
  out.push_back({"filter clicks in Resistors",
                 {{"category Resistors", "", {.category = "Resistors"}},
                  {"+ Resistance 1k-10k", "", {.category = "Resistors", .spec_filters = {range}}},
                  {"+ Tolerance 1%", "",
                   {.category = "Resistors", .spec_filters = {range, SpecFilter{"Tolerance", {"±1%"}, {}, {}}}}},
                  {"+ Thick Film", "",
                   {.category = "Resistors",
                    .spec_filters = {range, SpecFilter{"Tolerance", {"±1%"}, {}, {}},
                                     SpecFilter{"Type", {"Thick Film Resistors"}, {}, {}}}}}}});
  out.push_back({"range filters with a word",
                 {{"resistor", "resistor", {}},
                  {"+ Resistance 1k-10k", "resistor", {.spec_filters = {range}}},
                  {"+ Tolerance 1%", "resistor", {.spec_filters = {range, SpecFilter{"Tolerance", {"±1%"}, {}, {}}}}}}});
  out.push_back({"filter clicks with a word",
                 {{"resistor", "resistor", {}},
                  {"+ category Resistors", "resistor", {.category = "Resistors"}},
                  {"+ package 0402", "resistor", {.category = "Resistors", .package = "0402"}},
                  {"+ YAGEO", "resistor", {.manufacturer = "YAGEO", .category = "Resistors", .package = "0402"}}}});
  return out;
}

struct Timing {
  double rows_ms = 0, all_ms = 0;
  bool failed = false;
  std::string rows;  // the search's answer, to hold ours against today's
};

// The page's calls for one step, in its order; the times from `sent`.
Timing run_step(AppState& state, const Step& step, Clock::time_point sent) {
  Timing t;
  const OptionalText q = step.query;
  const FilterSet& f = step.filters;
  auto rows = search_parts(state, {.query = step.query, .min_stock = 0, .limit = 100, .offset = step.offset,
                                   .sort = parse_sort_key(step.sort), .filters = f});
  t.rows_ms = ms_since(sent);
  t.failed |= !rows.ok();
  if (rows) t.rows = json_value_text(*rows);
  if (step.offset > 0) {
    t.all_ms = ms_since(sent);
    return t;
  }
  auto cats = std::async(std::launch::async, [&] { return get_categories(state, {}, q, f); });
  auto mfrs = std::async(std::launch::async, [&] { return get_manufacturers(state, {}, q, f); });
  auto pkgs = std::async(std::launch::async, [&] { return get_packages(state, {}, q, f); });
  t.failed |= !cats.get().ok() | !mfrs.get().ok() | !pkgs.get().ok();
  if (f.category) {
    auto facets = get_category_facets(state, {}, *f.category, f.subcategory);
    t.failed |= !facets.ok();
    if (facets) {
      std::vector<std::future<Result<Json>>> lists;
      for (const auto& facet : Json::parse(json_value_text(*facets))) {
        if (facet["kind"] != "enum") continue;
        const std::string key = facet["key"];
        FilterSet others = f;
        std::erase_if(others.spec_filters, [&](const SpecFilter& s) { return s.key == key; });
        lists.push_back(std::async(std::launch::async, [&state, key, q, others] {
          return get_spec_value_facets(state, {}, key, q, others);
        }));
      }
      for (auto& l : lists) t.failed |= !l.get().ok();
    }
  }
  t.all_ms = ms_since(sent);
  return t;
}

// One session: a step every `interval`, each on its own thread.
std::vector<Timing> run_session(AppState& state, const SessionPlan& plan, std::chrono::milliseconds interval) {
  std::vector<Timing> out(plan.steps.size());
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (std::size_t i = 0; i < plan.steps.size(); ++i) {
    const auto sent = start + interval * static_cast<int>(i);
    std::this_thread::sleep_until(sent);
    threads.emplace_back([&, i, sent] { out[i] = run_step(state, plan.steps[i], sent); });
  }
  for (auto& t : threads) t.join();
  return out;
}

void forget(const std::shared_ptr<PartsDb>& db) {
  db->answers().clear();
  if (auto d = db->derived()) d->forget_matches();
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double pos = p * static_cast<double>(v.size() - 1);
  const auto lo = static_cast<std::size_t>(pos);
  const auto hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
}

struct Served {
  const char* name;
  std::shared_ptr<PartsDb> db;
  AppState* state = nullptr;
  std::unique_ptr<AppState> owned;                 // today's
  std::unique_ptr<bench::StartedState> started;    // ours
  std::vector<double> rows_first, all_first, rows_again, all_again;
  int failures = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  int interval_ms = 300, repeats = 1;
  bool ours_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--interval-ms" && i + 1 < argc) interval_ms = std::max(1, std::atoi(argv[++i]));
    else if (a == "--repeats" && i + 1 < argc) repeats = std::max(0, std::atoi(argv[++i]));
    else if (a == "--ours-only") ours_only = true;
    else if (path.empty() && !a.empty() && a[0] != '-') path = a;
    else path.clear(), i = argc;
  }
  if (path.empty()) {
    std::fprintf(stderr, "usage: typing-bench LIBRARY.sqlite3 [--interval-ms N] [--repeats N] [--ours-only]\n");
    return 2;
  }
  std::fflush(stdout);
  FILE* out = fdopen(dup(STDOUT_FILENO), "w");
  const int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, STDOUT_FILENO);

  bench::ScratchFolder scratch(path);
  std::vector<std::unique_ptr<Served>> served;
  std::unique_ptr<bench::StartedState> ours;
  for (const char* start : {"without a kept search data file", "with the kept file"}) {
    ours.reset();  // the start before ends first (its library check waited for)
    const Step keystroke{"resistor", "resistor", {}};
    const auto sent = Clock::now();
    auto started = std::make_unique<bench::StartedState>();
    const Timing t = run_step(*started->state, keystroke, sent);
    started->start_up->wait_until_warmed();
    const double warmed_ms = ms_since(sent);
    const auto derived = started->library()->derived();
    std::error_code no_size;
    const auto kept_bytes = std::filesystem::file_size(scratch.kept_file(), no_size);
    std::fprintf(out,
                 "start %s: a keystroke sent at start (\"%s\") rows %.0f ms, all its calls %.0f ms%s; warmed %.0f ms; "
                 "derived data %s, %.1f MB in memory, %.1f MB kept\n",
                 start, keystroke.query.c_str(), t.rows_ms, t.all_ms, t.failed ? " (a call FAILED)" : "", warmed_ms,
                 derived ? "in place" : "NOT in place", derived ? static_cast<double>(derived->data().memory_bytes()) / 1e6 : 0.0,
                 no_size ? 0.0 : static_cast<double>(kept_bytes) / 1e6);
    std::fflush(out);
    ours = std::move(started);
  }
  for (const char* name : {"ours", "today"}) {
    if (ours_only && std::string(name) == "today") continue;
    auto s = std::make_unique<Served>();
    s->name = name;
    if (std::string(name) == "ours") {
      s->started = std::move(ours);
      s->db = s->started->library();
      s->state = s->started->state.get();
    } else {
      auto opened = open_parts_db(path);
      if (!opened) {
        std::fprintf(stderr, "typing-bench: %s\n", opened.error().message.c_str());
        return 1;
      }
      s->db = *opened;
      s->owned = std::make_unique<AppState>();
      s->owned->libraries["bench"] = s->db;
      s->state = s->owned.get();
      s->db->warm_up();
    }
    served.push_back(std::move(s));
  }
  const auto interval = std::chrono::milliseconds(interval_ms);
  std::fprintf(out, "library %s, a step every %d ms; times from the step's send, ms\n", path.c_str(), interval_ms);
  std::fflush(out);

  int compared = 0, differing = 0;  // steps whose rows both answered
  for (const auto& plan : plans()) {
    std::fprintf(out, "\n%s\n%-22s", plan.name.c_str(), "step");
    for (const auto& s : served) std::fprintf(out, " %9s-rows %9s-all", s->name, s->name);
    if (repeats > 0) {
      for (const auto& s : served) std::fprintf(out, " %6s-again", s->name);
    }
    std::fprintf(out, "\n");
    std::vector<std::vector<Timing>> first, again;
    for (auto& s : served) {
      forget(s->db);
      first.push_back(run_session(*s->state, plan, interval));
      std::vector<Timing> worst(plan.steps.size());
      for (int r = 0; r < repeats; ++r) {
        auto rerun = run_session(*s->state, plan, interval);
        for (std::size_t i = 0; i < rerun.size(); ++i) {
          worst[i].all_ms = std::max(worst[i].all_ms, rerun[i].all_ms);
          worst[i].rows_ms = std::max(worst[i].rows_ms, rerun[i].rows_ms);
          worst[i].failed |= rerun[i].failed;
        }
      }
      again.push_back(worst);
    }
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
      std::fprintf(out, "%-22s", ("\"" + plan.steps[i].label + "\"").c_str());
      for (std::size_t k = 0; k < served.size(); ++k) {
        const Timing& t = first[k][i];
        std::fprintf(out, " %14.1f %13.1f%s", t.rows_ms, t.all_ms, t.failed ? "!" : "");
        served[k]->rows_first.push_back(t.rows_ms);
        served[k]->all_first.push_back(t.all_ms);
        served[k]->failures += t.failed;
      }
      if (served.size() == 2 && !first[0][i].rows.empty() && !first[1][i].rows.empty()) {
        ++compared;
        if (first[0][i].rows != first[1][i].rows) {
          ++differing;
          std::fprintf(out, " ROWS DIFFER");
        }
      }
      if (repeats > 0) {
        for (std::size_t k = 0; k < served.size(); ++k) {
          const Timing& t = again[k][i];
          std::fprintf(out, " %12.1f%s", t.all_ms, t.failed ? "!" : "");
          served[k]->rows_again.push_back(t.rows_ms);
          served[k]->all_again.push_back(t.all_ms);
        }
      }
      std::fprintf(out, "\n");
    }
    // The session's worst step, per column.
    std::fprintf(out, "%-22s", "worst");
    for (const auto& timings : first) {
      double rows = 0, all = 0;
      for (const Timing& t : timings) rows = std::max(rows, t.rows_ms), all = std::max(all, t.all_ms);
      std::fprintf(out, " %14.1f %13.1f", rows, all);
    }
    std::fprintf(out, "\n");
    std::fflush(out);
  }

  std::fprintf(out, "\nevery step (! above: a call failed)\n");
  if (served.size() == 2) std::fprintf(out, "rows: ours and today's the same in %d of %d steps\n", compared - differing, compared);
  for (const auto& s : served) {
    std::fprintf(out,
                 "%-6s first: rows p50 %.1f p95 %.1f max %.1f ms; all p50 %.1f p95 %.1f max %.1f ms; failed steps %d\n",
                 s->name, percentile(s->rows_first, 0.5), percentile(s->rows_first, 0.95),
                 percentile(s->rows_first, 1), percentile(s->all_first, 0.5), percentile(s->all_first, 0.95),
                 percentile(s->all_first, 1), s->failures);
    if (repeats > 0) {
      std::fprintf(out, "%-6s again: rows p95 %.1f ms; all p95 %.1f max %.1f ms\n", s->name,
                   percentile(s->rows_again, 0.95), percentile(s->all_again, 0.95), percentile(s->all_again, 1));
    }
  }
  std::fflush(out);
  return 0;
}
