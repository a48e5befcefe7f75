// The sample library generator. One pass in part-number order draws each
// part's kind, maker, value, package, stock and price from a splitmix64
// stream, writes it with its spec values and full-text row inside one
// transaction, then builds the facet catalogue, the indexes and the
// statistics, and finally switches the file to WAL (the application opens
// libraries read-only and cannot switch a rollback-journal file itself).
#include "tools/gen-library/generator.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <tuple>

#include "app/common/json.h"
#include "tools/gen-library/catalog_data.h"
#include "tools/gen-library/part_kinds.h"
#include "tools/gen-library/part_row.h"
#include "tools/gen-library/rng.h"

namespace qm::gen {
namespace {

// ---------------------------------------------------------------- writing

// How a variant's meta table gives the schema version.
enum class MetaSchema { none, text, integer };

struct Variant {
  const char* name;
  const char* about;
  MetaSchema meta;
  const char* schema;
  bool source_cols, range_cols, facet_catalog, wal, quirks;
};

const std::vector<Variant>& variant_table() {
  static const std::vector<Variant> table = {
      {"0003", "current schema (the default)", MetaSchema::text, "0003", true, true, true, true, false},
      {"0002", "meta says schema 0002", MetaSchema::text, "0002", true, true, true, true, false},
      {"schema-blank", "meta says \" 0003\"", MetaSchema::text, " 0003", true, true, true, true, false},
      {"schema-text-3", "meta says \"3\" as text", MetaSchema::text, "3", true, true, true, true, false},
      {"schema-int-3", "meta holds the integer 3", MetaSchema::integer, "3", true, true, true, true, false},
      {"0003-no-source", "meta says 0003 but parts lacks source columns", MetaSchema::text, "0003", false, true, true, true, false},
      {"no-meta", "no meta table, all columns present", MetaSchema::none, "", true, true, true, true, false},
      {"legacy", "no meta table, no source and no range columns", MetaSchema::none, "", false, false, true, true, false},
      {"legacy-no-source", "no meta table, no source columns", MetaSchema::none, "", false, true, true, true, false},
      {"legacy-no-range", "no meta table, no range columns", MetaSchema::none, "", true, false, true, true, false},
      {"no-facet-catalog", "current schema without facet_catalog", MetaSchema::text, "0003", true, true, false, true, false},
      {"rollback", "current schema left in rollback-journal mode", MetaSchema::text, "0003", true, true, true, false, false},
      {"quirks", "current schema plus rows with odd storage classes", MetaSchema::text, "0003", true, true, true, true, true},
  };
  return table;
}

class Writer {
 public:
  explicit Writer(sqlite3* db) : db_(db) {}
  Status exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "unknown error";
      sqlite3_free(err);
      return fail(msg + " in: " + sql.substr(0, 120));
    }
    return ok_status();
  }
  Result<sqlite3_stmt*> prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db_));
    stmts_.push_back(s);
    return s;
  }
  ~Writer() {
    for (auto* s : stmts_) sqlite3_finalize(s);
  }
  Status step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return fail(sqlite3_errmsg(db_));
    return ok_status();
  }

 private:
  sqlite3* db_;
  std::vector<sqlite3_stmt*> stmts_;
};

void bind_text(sqlite3_stmt* s, int i, const std::optional<std::string>& v) {
  if (v) sqlite3_bind_text(s, i, v->data(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
  else sqlite3_bind_null(s, i);
}
void bind_real(sqlite3_stmt* s, int i, const std::optional<double>& v) {
  if (v) sqlite3_bind_double(s, i, *v); else sqlite3_bind_null(s, i);
}
void bind_int(sqlite3_stmt* s, int i, const std::optional<std::int64_t>& v) {
  if (v) sqlite3_bind_int64(s, i, *v); else sqlite3_bind_null(s, i);
}

Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
Json opt(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }
Json opt(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

std::vector<std::pair<std::string, std::string>> variants() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& v : variant_table()) out.emplace_back(v.name, v.about);
  return out;
}

Status generate(const Options& options, const std::filesystem::path& out, const std::filesystem::path& manifest) {
  const Variant* variant = nullptr;
  for (const auto& v : variant_table()) {
    if (options.variant == v.name) variant = &v;
  }
  if (!variant) return fail("unknown variant: " + options.variant);
  if (options.parts < 0) return fail("--parts must not be negative");

  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(out.string() + suffix, ec);

  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(out.string().c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::string msg = raw ? sqlite3_errmsg(raw) : "out of memory";
    sqlite3_close(raw);
    return fail("cannot create " + out.string() + ": " + msg);
  }
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
  Writer w(db.get());
  Json man_parts = Json::array();
  const bool want_manifest = !manifest.empty();

  auto st = w.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA page_size=4096; BEGIN;");
  if (!st) return st;

  // Typed columns, so joins and comparisons can use the indexes; the price
  // has no declared type so that whole prices stay integers. The quirks
  // variant declares no types at all: its odd rows keep the storage class
  // they are written with.
  std::string parts_sql =
      variant->quirks
          ? "CREATE TABLE parts (lcsc INTEGER PRIMARY KEY, category_id, manufacturer_id, mfr, package, joints, "
            "description, datasheet, stock, unit_price, basic, preferred, has_cad, has_model"
          : "CREATE TABLE parts (lcsc INTEGER PRIMARY KEY, category_id INTEGER NOT NULL, manufacturer_id INTEGER, mfr "
            "TEXT, package TEXT, joints INTEGER, description TEXT, datasheet TEXT, stock INTEGER, unit_price, basic "
            "INTEGER, preferred INTEGER, has_cad INTEGER, has_model INTEGER";
  if (variant->source_cols) parts_sql += variant->quirks ? ", source, source_pn" : ", source TEXT, source_pn TEXT";
  parts_sql += ");";
  std::string specs_sql = "CREATE TABLE part_specs (lcsc INTEGER NOT NULL, key TEXT NOT NULL, value_text TEXT, value_num REAL";
  if (variant->range_cols) specs_sql += ", value_min REAL, value_max REAL";
  specs_sql += ");";
  for (const std::string& sql : {
           std::string("CREATE TABLE categories (id INTEGER PRIMARY KEY, category TEXT NOT NULL, subcategory TEXT);"),
           std::string("CREATE TABLE manufacturers (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"), parts_sql, specs_sql,
           std::string("CREATE VIRTUAL TABLE parts_fts USING fts5(lcsc, mfr, description, manufacturer, package, "
                       "category, subcategory, prefix='2 3');")}) {
    if (!(st = w.exec(sql))) return st;
  }
  if (variant->meta != MetaSchema::none) {
    if (!(st = w.exec("CREATE TABLE meta (key TEXT PRIMARY KEY, value);"))) return st;
    auto ins = w.prepare("INSERT INTO meta VALUES (?, ?)");
    if (!ins) return ins.error();
    sqlite3_bind_text(*ins, 1, "schema_version", -1, SQLITE_STATIC);
    if (variant->meta == MetaSchema::integer) sqlite3_bind_int64(*ins, 2, std::atoll(variant->schema));
    else sqlite3_bind_text(*ins, 2, variant->schema, -1, SQLITE_STATIC);
    if (!(st = w.step(*ins))) return st;
    sqlite3_bind_text(*ins, 1, "generator", -1, SQLITE_STATIC);
    sqlite3_bind_text(*ins, 2, ("gen-library seed " + std::to_string(options.seed)).c_str(), -1, SQLITE_TRANSIENT);
    if (!(st = w.step(*ins))) return st;
  }

  // Categories.
  const auto& subs = subcategories();
  std::vector<double> sub_weights;
  {
    auto ins = w.prepare("INSERT INTO categories VALUES (?, ?, ?)");
    if (!ins) return ins.error();
    double sum = 0;
    for (std::size_t i = 0; i < subs.size(); ++i) {
      sqlite3_bind_int64(*ins, 1, static_cast<std::int64_t>(i + 1));
      sqlite3_bind_text(*ins, 2, subs[i].category, -1, SQLITE_STATIC);
      if (subs[i].subcategory) sqlite3_bind_text(*ins, 3, subs[i].subcategory, -1, SQLITE_STATIC);
      else sqlite3_bind_null(*ins, 3);
      if (!(st = w.step(*ins))) return st;
      sub_weights.push_back(sum += subs[i].weight);
    }
  }

  // Manufacturers: ids follow the name table.
  const auto& makers = all_manufacturers();
  std::map<std::string_view, std::int64_t> maker_id;
  {
    auto ins = w.prepare("INSERT INTO manufacturers VALUES (?, ?)");
    if (!ins) return ins.error();
    for (std::size_t i = 0; i < makers.size(); ++i) {
      const auto id = static_cast<std::int64_t>(i + 1);
      maker_id[makers[i]] = id;
      sqlite3_bind_int64(*ins, 1, id);
      sqlite3_bind_text(*ins, 2, makers[i].data(), static_cast<int>(makers[i].size()), SQLITE_STATIC);
      if (!(st = w.step(*ins))) return st;
    }
  }
  // Per kind, the makers it draws from: its leaders, then a slice of the pool.
  std::map<Kind, std::vector<std::string_view>> kind_makers;
  std::map<Kind, std::vector<double>> kind_cumulative;
  const std::size_t pool_begin = pool_start();
  for (std::size_t i = 0; i < subs.size(); ++i) {
    const Kind k = subs[i].kind;
    if (kind_makers.count(k)) continue;
    auto list = leaders(k);
    for (std::size_t j = 0; j < 40 && pool_begin < makers.size(); ++j) {
      list.push_back(makers[pool_begin + (i * 37 + j * 11) % (makers.size() - pool_begin)]);
    }
    kind_cumulative[k] = zipf(list.size(), 1.1);
    kind_makers[k] = std::move(list);
  }

  std::string part_insert = "INSERT INTO parts VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?";
  part_insert += variant->source_cols ? ",?,?)" : ")";
  auto ins_part = w.prepare(part_insert);
  if (!ins_part) return ins_part.error();
  auto ins_spec = w.prepare(variant->range_cols ? "INSERT INTO part_specs VALUES (?,?,?,?,?,?)"
                                                : "INSERT INTO part_specs VALUES (?,?,?,?)");
  if (!ins_spec) return ins_spec.error();
  auto ins_fts = w.prepare("INSERT INTO parts_fts (rowid, lcsc, mfr, description, manufacturer, package, category, "
                           "subcategory) VALUES (?,?,?,?,?,?,?,?)");
  if (!ins_fts) return ins_fts.error();

  // (category_id, key, kind) -> parts, unit
  std::map<std::tuple<std::int64_t, std::string, std::string>, std::pair<std::int64_t, const char*>> facets;

  const auto write_part = [&](const PartRow& p, const std::string& maker_name, const char* subcategory,
                              const char* category) -> Status {
    sqlite3_stmt* s = *ins_part;
    sqlite3_bind_int64(s, 1, p.lcsc);
    sqlite3_bind_int64(s, 2, p.category_id);
    bind_int(s, 3, p.manufacturer_id);
    sqlite3_bind_text(s, 4, p.mfr.data(), static_cast<int>(p.mfr.size()), SQLITE_TRANSIENT);
    bind_text(s, 5, p.package);
    sqlite3_bind_int64(s, 6, p.joints);
    sqlite3_bind_text(s, 7, p.description.data(), static_cast<int>(p.description.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 8, p.datasheet.data(), static_cast<int>(p.datasheet.size()), SQLITE_TRANSIENT);
    bind_int(s, 9, p.stock);
    if (p.unit_price && p.price_as_integer) sqlite3_bind_int64(s, 10, static_cast<std::int64_t>(*p.unit_price));
    else bind_real(s, 10, p.unit_price);
    sqlite3_bind_int(s, 11, p.basic);
    sqlite3_bind_int(s, 12, p.preferred);
    sqlite3_bind_int(s, 13, p.has_cad);
    sqlite3_bind_int(s, 14, p.has_model);
    if (variant->source_cols) {
      sqlite3_bind_text(s, 15, p.source.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 16, p.source_pn.c_str(), -1, SQLITE_TRANSIENT);
    }
    if (auto r = w.step(s); !r) return r;
    for (const auto& sp : p.specs) {
      sqlite3_stmt* q = *ins_spec;
      sqlite3_bind_int64(q, 1, p.lcsc);
      sqlite3_bind_text(q, 2, sp.key.c_str(), -1, SQLITE_TRANSIENT);
      bind_text(q, 3, sp.text);
      bind_real(q, 4, sp.num);
      if (variant->range_cols) {
        bind_real(q, 5, sp.min);
        bind_real(q, 6, sp.max);
      }
      if (auto r = w.step(q); !r) return r;
      auto& f = facets[{p.category_id, sp.key, sp.num ? "numeric" : "enum"}];
      ++f.first;
      if (sp.unit) f.second = sp.unit;
    }
    sqlite3_stmt* f = *ins_fts;
    const std::string lcsc_text = std::to_string(p.lcsc);
    sqlite3_bind_int64(f, 1, p.lcsc);
    sqlite3_bind_text(f, 2, lcsc_text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(f, 3, p.mfr.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(f, 4, p.description.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(f, 5, maker_name.c_str(), -1, SQLITE_TRANSIENT);
    bind_text(f, 6, p.package);
    sqlite3_bind_text(f, 7, category ? category : "", -1, SQLITE_STATIC);
    sqlite3_bind_text(f, 8, subcategory ? subcategory : "", -1, SQLITE_STATIC);
    if (auto r = w.step(f); !r) return r;

    if (want_manifest) {
      Json specs = Json::array();
      for (const auto& sp : p.specs) specs.push_back(Json::array({sp.key, opt(sp.text), opt(sp.num), opt(sp.min), opt(sp.max)}));
      Json j = Json::object();
      j["lcsc"] = p.lcsc;
      j["category_id"] = p.category_id;
      j["manufacturer_id"] = opt(p.manufacturer_id);
      j["manufacturer"] = maker_name;
      j["mfr"] = p.mfr;
      j["package"] = opt(p.package);
      j["description"] = p.description;
      j["stock"] = opt(p.stock);
      j["unit_price"] = opt(p.unit_price);
      j["source"] = p.source;
      j["source_pn"] = p.source_pn;
      j["specs"] = std::move(specs);
      man_parts.push_back(std::move(j));
    }
    return ok_status();
  };

  Rng rng(options.seed);
  std::int64_t lcsc = 0;
  for (std::int64_t n = 0; n < options.parts; ++n) {
    // Dense numbers with occasional gaps, as a catalogue that retired parts.
    lcsc += 1;
    if (rng.chance(0.12)) lcsc += 1 + static_cast<std::int64_t>(rng.below(rng.chance(0.1) ? 200 : 4));
    const std::size_t sub = draw(rng, sub_weights);
    const Kind kind = subs[sub].kind;
    PartRow p;
    p.lcsc = lcsc;
    p.category_id = static_cast<std::int64_t>(sub + 1);
    const auto& list = kind_makers[kind];
    std::string maker(list[draw(rng, kind_cumulative[kind])]);
    double price = 0;
    fill_part(rng, kind, maker, p, price);
    p.manufacturer_id = maker_id.at(maker);
    std::string maker_name = maker;
    if (rng.chance(0.01)) {  // the maker row went missing from the export
      p.manufacturer_id = 900000 + static_cast<std::int64_t>(rng.below(50));
      maker_name.clear();
    } else if (rng.chance(0.002)) {
      p.manufacturer_id.reset();
      maker_name.clear();
    }
    const double pkg_roll = rng.unit();
    if (pkg_roll < 0.006) p.package = "";
    else if (pkg_roll < 0.010) p.package = "-";
    else if (pkg_roll < 0.013) p.package.reset();
    p.joints = p.package ? pins_of(*p.package) : 0;
    p.datasheet = rng.chance(0.9) ? "https://datasheets.quillmar-parts.com/C" + std::to_string(lcsc) + ".pdf" : "";
    const double stock_roll = rng.unit();
    if (stock_roll < 0.003) p.stock.reset();
    else if (stock_roll < 0.40) p.stock = 0;
    else p.stock = static_cast<std::int64_t>(std::exp(rng.unit() * std::log(2e6)));
    const double price_roll = rng.unit();
    if (price_roll < 0.05) {
      p.unit_price.reset();
    } else if (price_roll < 0.08 && price >= 0.5) {
      // Whole prices come through the export as integers.
      p.unit_price = std::max(1.0, std::round(price));
      p.price_as_integer = true;
    } else {
      p.unit_price = std::round(price * 10000) / 10000;
      if (*p.unit_price <= 0) p.unit_price = 0.0001;
    }
    p.basic = rng.chance(0.01);
    p.preferred = rng.chance(0.02);
    p.has_cad = rng.chance(0.6);
    p.has_model = p.has_cad && rng.chance(0.5);
    const double src = rng.unit();
    if (src < 0.05) {
      p.source = "mouser";
      p.source_pn = std::to_string(500 + rng.below(400)) + "-" + p.mfr;
    } else if (src < 0.10) {
      p.source = "digikey";
      p.source_pn = std::to_string(100 + rng.below(900)) + "-" + std::to_string(1000 + rng.below(9000)) + "-1-ND";
    } else {
      p.source = "jlc";
      p.source_pn = "C" + std::to_string(lcsc);
    }
    if (!variant->range_cols) {
      for (auto& sp : p.specs) sp.min = sp.max = std::nullopt;
    }
    if (auto r = write_part(p, maker_name, subs[sub].subcategory, subs[sub].category); !r) return r;
  }

  if (variant->quirks) {
    // Rows that exercise every reading rule; numbers far above the others.
    if (!(st = w.exec("INSERT INTO categories VALUES (9001, 'Quirks', NULL);"
                      "INSERT INTO parts (lcsc, category_id, manufacturer_id, mfr, package, joints, description, datasheet,"
                      " stock, unit_price, basic, preferred, has_cad, has_model" +
                      std::string(variant->source_cols ? ", source, source_pn" : "") +
                      ") VALUES "
                      "(990001, 9001, 1, 'NULLPRICE', '0402', 2, 'null price', '', 5, NULL, 0, 0, 0, 0" +
                      (variant->source_cols ? ", 'jlc', 'C990001'" : "") +
                      "),"
                      "(990002, 9001, 1, 'INTPRICE', '0402', 2, 'integer price', '', 5, 2, 2, 0, 0, 0" +
                      (variant->source_cols ? ", 'jlc', 'C990002'" : "") +
                      "),"
                      "(990003, 9001, 1, 'REALFLAG', '0402', 2.5, 'real and text flags', '', '7', 1.5, 1.0, '1', x'01', 0" +
                      (variant->source_cols ? ", NULL, 5" : "") +
                      "),"
                      "(990004, 9001, 1, CAST(x'ff6d7066' AS TEXT), '0402', 2, 'bad utf8 mfr', '', 5, 9e999, 0, 0, 0, 0" +
                      (variant->source_cols ? ", 'jlc', 'C990004'" : "") +
                      "),"
                      "(990005, 9001, 999999, 'NOMAKER', '0402', 2, 'dangling maker', '', 5, 0.5, 0, 0, 0, 0" +
                      (variant->source_cols ? ", 'jlc', 'C990005'" : "") +
                      "),"
                      "(990006, 8888, 1, 'NOCATEGORY', '0402', 2, 'dangling category', '', 5, 0.5, 0, 0, 0, 0" +
                      (variant->source_cols ? ", 'jlc', 'C990006'" : "") +
                      ");"
                      "INSERT INTO part_specs (lcsc, key, value_text, value_num) VALUES "
                      "(990001, 'Quirk Key', NULL, NULL), (990002, 'Quirk Key', 'B', NULL), (990001, 'Quirk Key ', 'A', NULL);"
                      "INSERT INTO parts_fts (rowid, lcsc, mfr, description) VALUES "
                      "(990001, '990001', 'NULLPRICE', 'null price'), (990002, '990002', 'INTPRICE', 'integer price');")))
      return st;
  }

  if (variant->facet_catalog) {
    if (!(st = w.exec("CREATE TABLE facet_catalog (category_id INTEGER NOT NULL, key TEXT NOT NULL, kind TEXT NOT NULL, "
                      "unit TEXT, part_count INTEGER NOT NULL);")))
      return st;
    auto ins = w.prepare("INSERT INTO facet_catalog VALUES (?,?,?,?,?)");
    if (!ins) return ins.error();
    for (const auto& [k, v] : facets) {
      sqlite3_bind_int64(*ins, 1, std::get<0>(k));
      sqlite3_bind_text(*ins, 2, std::get<1>(k).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(*ins, 3, std::get<2>(k).c_str(), -1, SQLITE_TRANSIENT);
      if (v.second) sqlite3_bind_text(*ins, 4, v.second, -1, SQLITE_STATIC);
      else sqlite3_bind_null(*ins, 4);
      sqlite3_bind_int64(*ins, 5, v.first);
      if (!(st = w.step(*ins))) return st;
    }
  }

  // Indexes for the queries the application runs (measured with
  // bench/query-bench, see bench/README.md): covering indexes led by
  // category, package and manufacturer for the counts, one led by stock for
  // browsing in stock order, and both orders of (lcsc, key) for the
  // spec filters and value facets.
  for (const char* sql : {
           "CREATE INDEX idx_parts_category_stock ON parts(category_id, stock, manufacturer_id, package);",
           "CREATE INDEX idx_parts_stock_category ON parts(stock, category_id, manufacturer_id, package);",
           "CREATE INDEX idx_parts_package_stock ON parts(package, stock, category_id, manufacturer_id);",
           "CREATE INDEX idx_parts_manufacturer_stock ON parts(manufacturer_id, stock, category_id);",
           "CREATE INDEX idx_specs_lcsc_key ON part_specs(lcsc, key, value_text);",
           "CREATE INDEX idx_specs_key_value ON part_specs(key, value_text, lcsc);",
           "CREATE INDEX idx_categories_name ON categories(category, subcategory);",
       }) {
    if (!(st = w.exec(sql))) return st;
  }
  if (!(st = w.exec("INSERT INTO parts_fts(parts_fts) VALUES('optimize'); COMMIT; ANALYZE;"))) return st;
  // ANALYZE records the average category, which hides the skew: the
  // categories people browse (resistors, capacitors) hold most parts, and
  // sorting all of them by stock is far slower than walking the stock index.
  // Record a category name as unselective so the planner walks the index.
  if (!(st = w.exec("UPDATE sqlite_stat1 SET stat = (SELECT COUNT(*) FROM categories) || ' ' || "
                    "MAX(1, (SELECT COUNT(*) FROM categories) / 2) || ' 1' WHERE idx = 'idx_categories_name';")))
    return st;
  if (variant->wal && !(st = w.exec("PRAGMA journal_mode=WAL;"))) return st;
  if (!variant->wal && !(st = w.exec("PRAGMA journal_mode=DELETE;"))) return st;

  if (want_manifest) {
    Json m = Json::object();
    m["seed"] = options.seed;
    m["variant"] = options.variant;
    Json cats = Json::array();
    for (std::size_t i = 0; i < subs.size(); ++i) {
      cats.push_back({{"id", i + 1}, {"category", subs[i].category}, {"subcategory", subs[i].subcategory ? Json(subs[i].subcategory) : Json(nullptr)}});
    }
    m["categories"] = std::move(cats);
    Json fcs = Json::array();
    for (const auto& [k, v] : facets) {
      fcs.push_back({{"category_id", std::get<0>(k)}, {"key", std::get<1>(k)}, {"kind", std::get<2>(k)},
                     {"unit", v.second ? Json(v.second) : Json(nullptr)}, {"part_count", v.first}});
    }
    m["facet_catalog"] = std::move(fcs);
    m["parts"] = std::move(man_parts);
    std::ofstream f(manifest, std::ios::binary | std::ios::trunc);
    if (!f) return fail("cannot write " + manifest.string());
    f << m.dump();
    if (!f) return fail("cannot write " + manifest.string());
  }
  return ok_status();
}

}  // namespace qm::gen
