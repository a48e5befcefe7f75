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
#include "tools/gen-library/part_draw.h"
#include "tools/gen-library/part_kinds.h"
#include "tools/gen-library/part_row.h"
#include "tools/gen-library/rng.h"

namespace qm::gen {
namespace {

// ---------------------------------------------------------------- writing

// How a variant's meta table gives the schema version.
enum class MetaSchema { none, text, integer };

// One row of variant_table(), filled by position, so a new field has to be added at the same place
// in each row. The fields steer create_tables, PartWriter and finish_library, which must agree on
// the columns they stand for.
struct Variant {
  const char* name;
  const char* about;
  MetaSchema meta;
  // Ignored when meta is none, stored as it stands for text, and parsed to a number for integer.
  const char* schema;
  // source_cols and range_cols each add two columns at the end of a table as well as the matching
  // insert parameters. wal picks the journal mode the file is left in, and quirks drops the column
  // types of parts and adds the odd rows.
  bool source_cols, range_cols, facet_catalog, wal, quirks;
};

// Names are matched exactly and the first match wins, so each name must be unique. The table is
// static, which lets find_variant hand out pointers and PartWriter keep a reference.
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

// Runs SQL on a connection it borrows and owns each statement it prepares. It has to be destroyed
// before the connection is closed, because sqlite3_close refuses to close while statements are
// still open.
class Writer {
 public:
  explicit Writer(sqlite3* db) : db_(db) {}
  // Takes several statements in one string and stops at the first that fails; the ones before it
  // have already run. The error quotes at most the first 120 bytes of the SQL, so a long batch
  // does not swamp the message.
  Status exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      // The message belongs to SQLite, so it is copied before sqlite3_free releases it.
      std::string msg = err ? err : "unknown error";
      sqlite3_free(err);
      return fail(msg + " in: " + sql.substr(0, 120));
    }
    return ok_status();
  }
  Result<sqlite3_stmt*> prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db_));
    // Callers get a plain pointer that stays valid as long as this Writer and must not finalize it
    // themselves.
    stmts_.push_back(s);
    return s;
  }
  ~Writer() {
    for (auto* s : stmts_) sqlite3_finalize(s);
  }
  // Runs a statement for a single step, which completes an INSERT, and makes it ready for the next
  // row. A row result counts as success too.
  Status step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    // The reset comes before the result is checked, so a failed statement can also be bound again.
    // Clearing the bindings means that a parameter left unbound for the next row is written as
    // NULL instead of repeating the previous row's value.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return fail(sqlite3_errmsg(db_));
    return ok_status();
  }

 private:
  sqlite3* db_;
  std::vector<sqlite3_stmt*> stmts_;
};

// An absent value becomes NULL while an empty string stays an empty text. SQLITE_TRANSIENT makes
// SQLite copy the bytes, so the string need not live until the step.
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

// Absent values become JSON null, not a missing key, so a reader of the manifest can index each
// field without checking that it exists.
Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
Json opt(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }
// A separate overload keeps whole numbers as JSON integers; the stock check in the test oracle
// accepts only those.
Json opt(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }


// ---------------------------------------------------------------- steps

const Variant* find_variant(const std::string& name) {
  for (const auto& v : variant_table()) {
    if (name == v.name) return &v;
  }
  return nullptr;
}

using Library = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

// A new, empty file at `out`; what an earlier run left there goes first.
Result<Library> create_library_file(const std::filesystem::path& out) {
  std::error_code ec;
  // The side files have to go as well, since SQLite would take a leftover -wal or -journal for
  // part of the new database. Passing ec keeps a missing file from throwing.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(out.string() + suffix, ec);
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(out.string().c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle that carries the error text. The text is copied
    // before the close, and a null handle means that SQLite could not allocate one.
    std::string msg = raw ? sqlite3_errmsg(raw) : "out of memory";
    sqlite3_close(raw);
    return fail("cannot create " + out.string() + ": " + msg);
  }
  return Library(raw, sqlite3_close);
}

// The tables, and the meta rows of a variant that has them.
Status create_tables(Writer& w, const Variant& variant, std::uint64_t seed) {
  // Typed columns, so joins and comparisons can use the indexes; the price
  // has no declared type so that whole prices stay integers. The quirks
  // variant declares no types at all: its odd rows keep the storage class
  // they are written with.
  std::string parts_sql =
      variant.quirks
          ? "CREATE TABLE parts (lcsc INTEGER PRIMARY KEY, category_id, manufacturer_id, mfr, package, joints, "
            "description, datasheet, stock, unit_price, basic, preferred, has_cad, has_model"
          : "CREATE TABLE parts (lcsc INTEGER PRIMARY KEY, category_id INTEGER NOT NULL, manufacturer_id INTEGER, mfr "
            "TEXT, package TEXT, joints INTEGER, description TEXT, datasheet TEXT, stock INTEGER, unit_price, basic "
            "INTEGER, preferred INTEGER, has_cad INTEGER, has_model INTEGER";
  // These columns come last because the parts insert names no columns: they must line up with
  // parameters 15 and 16.
  if (variant.source_cols) parts_sql += variant.quirks ? ", source, source_pn" : ", source TEXT, source_pn TEXT";
  parts_sql += ");";
  std::string specs_sql = "CREATE TABLE part_specs (lcsc INTEGER NOT NULL, key TEXT NOT NULL, value_text TEXT, value_num REAL";
  // Likewise at the end, as parameters 5 and 6 of the part_specs insert.
  if (variant.range_cols) specs_sql += ", value_min REAL, value_max REAL";
  specs_sql += ");";
  // parts_fts lists its columns in the order the oracle collects a part's fields. The prefix
  // option adds indexes for beginnings of two and three characters, which serve short prefix
  // terms.
  for (const std::string& sql : {
           std::string("CREATE TABLE categories (id INTEGER PRIMARY KEY, category TEXT NOT NULL, subcategory TEXT);"),
           std::string("CREATE TABLE manufacturers (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"), parts_sql, specs_sql,
           std::string("CREATE VIRTUAL TABLE parts_fts USING fts5(lcsc, mfr, description, manufacturer, package, "
                       "category, subcategory, prefix='2 3');")}) {
    if (auto st = w.exec(sql); !st) return st;
  }
  // Variants without a meta table end here, so their files carry neither a schema version nor the
  // seed.
  if (variant.meta == MetaSchema::none) return ok_status();
  // The value column has no declared type, so the integer 3 and the text "3" are stored as
  // different things. A TEXT column would turn both into text and make two of the variants the
  // same.
  if (auto st = w.exec("CREATE TABLE meta (key TEXT PRIMARY KEY, value);"); !st) return st;
  auto ins = w.prepare("INSERT INTO meta VALUES (?, ?)");
  if (!ins) return ins.error();
  sqlite3_bind_text(*ins, 1, "schema_version", -1, SQLITE_STATIC);
  // The string "3" is bound as the number 3 here, while the branch below would keep it, or a
  // leading space, as text.
  if (variant.meta == MetaSchema::integer) sqlite3_bind_int64(*ins, 2, std::atoll(variant.schema));
  else sqlite3_bind_text(*ins, 2, variant.schema, -1, SQLITE_STATIC);
  if (auto st = w.step(*ins); !st) return st;
  // The previous step cleared both parameters, so the key is bound again along with the value.
  sqlite3_bind_text(*ins, 1, "generator", -1, SQLITE_STATIC);
  // The string is a temporary that dies at the end of this statement, hence the copy.
  sqlite3_bind_text(*ins, 2, ("gen-library seed " + std::to_string(seed)).c_str(), -1, SQLITE_TRANSIENT);
  return w.step(*ins);
}

// The category rows, ids in table order; the cumulative weights a part's
// subcategory is drawn by.
Result<std::vector<double>> write_categories(Writer& w, const std::vector<Subcategory>& subs) {
  auto ins = w.prepare("INSERT INTO categories VALUES (?, ?, ?)");
  if (!ins) return ins.error();
  std::vector<double> weights;
  double sum = 0;
  for (std::size_t i = 0; i < subs.size(); ++i) {
    // Ids start at 1, so the row at index 0 gets id 1.
    sqlite3_bind_int64(*ins, 1, static_cast<std::int64_t>(i + 1));
    sqlite3_bind_text(*ins, 2, subs[i].category, -1, SQLITE_STATIC);
    if (subs[i].subcategory) sqlite3_bind_text(*ins, 3, subs[i].subcategory, -1, SQLITE_STATIC);
    else sqlite3_bind_null(*ins, 3);
    if (auto st = w.step(*ins); !st) return st.error();
    // Stores the running total, not the weight itself: the first four rows give 300, 312, 320 and
    // 330, and the last entry is the sum of all weights.
    weights.push_back(sum += subs[i].weight);
  }
  return weights;
}

// The manufacturer rows: ids follow the name table.
Result<MakerIds> write_manufacturers(Writer& w, const std::vector<std::string_view>& makers) {
  auto ins = w.prepare("INSERT INTO manufacturers VALUES (?, ?)");
  if (!ins) return ins.error();
  MakerIds ids;
  for (std::size_t i = 0; i < makers.size(); ++i) {
    const auto id = static_cast<std::int64_t>(i + 1);
    // The returned map and the table row take the same id, so a maker looked up by name leads to
    // its row.
    ids[makers[i]] = id;
    sqlite3_bind_int64(*ins, 1, id);
    // A string_view need not end in a zero byte, so its length is passed. SQLITE_STATIC is enough
    // because the names live as long as the program.
    sqlite3_bind_text(*ins, 2, makers[i].data(), static_cast<int>(makers[i].size()), SQLITE_STATIC);
    if (auto st = w.step(*ins); !st) return st.error();
  }
  return ids;
}

// (category_id, key, kind) -> parts, unit
using FacetCounts = std::map<std::tuple<std::int64_t, std::string, std::string>, std::pair<std::int64_t, const char*>>;

// One part's manifest entry.
Json manifest_part(const PartRow& p, const std::string& maker_name) {
  Json specs = Json::array();
  // Each spec is an array read by position: 0 is the key, 1 the text, 2 the number, 3 and 4 the
  // range. The oracle's spec_matches uses these indexes, so the order must not change.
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
  // The manifest gives the source fields for every variant, including those whose parts table has
  // no such columns.
  j["source"] = p.source;
  j["source_pn"] = p.source_pn;
  j["specs"] = std::move(specs);
  return j;
}

// Writes each part's row, its spec values and its full-text row, and keeps
// the facet counts (and, when asked, the manifest entries) as it goes.
class PartWriter {
 public:
  // Call this after create_tables, since SQLite can only compile an insert for a table that
  // exists. The statements stay with the Writer, so the PartWriter must not outlive it.
  static Result<PartWriter> prepare(Writer& w, const Variant& variant, bool want_manifest) {
    // Fourteen parameters for the fixed columns, in the order of CREATE TABLE, and two more when
    // the variant has source columns.
    std::string part_insert = "INSERT INTO parts VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?";
    part_insert += variant.source_cols ? ",?,?)" : ")";
    auto part = w.prepare(part_insert);
    if (!part) return part.error();
    auto spec = w.prepare(variant.range_cols ? "INSERT INTO part_specs VALUES (?,?,?,?,?,?)"
                                             : "INSERT INTO part_specs VALUES (?,?,?,?)");
    if (!spec) return spec.error();
    // The rowid is the part number, so a full-text hit leads straight to the row in parts. The
    // lcsc column repeats it as text to make the number itself searchable.
    auto fts = w.prepare("INSERT INTO parts_fts (rowid, lcsc, mfr, description, manufacturer, package, category, "
                         "subcategory) VALUES (?,?,?,?,?,?,?,?)");
    if (!fts) return fts.error();
    return PartWriter(w, variant, want_manifest, *part, *spec, *fts);
  }

  // Stops at the first failing table. Subcategory comes before category, and both are plain
  // pointers, so swapped arguments would compile without a word.
  Status write(const PartRow& p, const std::string& maker_name, const char* subcategory, const char* category) {
    if (auto r = write_row(p); !r) return r;
    if (auto r = write_specs(p); !r) return r;
    if (auto r = write_full_text(p, maker_name, subcategory, category); !r) return r;
    // Entries pile up in memory until the end of the run, which is why they are built only when a
    // manifest is wanted.
    if (want_manifest_) manifest_parts_.push_back(manifest_part(p, maker_name));
    return ok_status();
  }

  const FacetCounts& facets() const { return facets_; }
  // Moves the entries out, so it is meant to be called once, after the last part.
  Json take_manifest_parts() { return std::move(manifest_parts_); }

 private:
  PartWriter(Writer& w, const Variant& variant, bool want_manifest, sqlite3_stmt* part, sqlite3_stmt* spec,
             sqlite3_stmt* fts)
      : w_(w), variant_(variant), want_manifest_(want_manifest), part_(part), spec_(spec), fts_(fts) {}

  Status write_row(const PartRow& p) {
    sqlite3_stmt* s = part_;
    sqlite3_bind_int64(s, 1, p.lcsc);
    sqlite3_bind_int64(s, 2, p.category_id);
    bind_int(s, 3, p.manufacturer_id);
    sqlite3_bind_text(s, 4, p.mfr.data(), static_cast<int>(p.mfr.size()), SQLITE_TRANSIENT);
    bind_text(s, 5, p.package);
    sqlite3_bind_int64(s, 6, p.joints);
    sqlite3_bind_text(s, 7, p.description.data(), static_cast<int>(p.description.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 8, p.datasheet.data(), static_cast<int>(p.datasheet.size()), SQLITE_TRANSIENT);
    bind_int(s, 9, p.stock);
    // unit_price has no declared type, so the way it is bound decides how it is stored: 2.0 marked
    // as an integer price is stored as 2, otherwise as the real 2.0. The cast drops any fraction,
    // so the flag belongs on whole prices only.
    if (p.unit_price && p.price_as_integer) sqlite3_bind_int64(s, 10, static_cast<std::int64_t>(*p.unit_price));
    else bind_real(s, 10, p.unit_price);
    sqlite3_bind_int(s, 11, p.basic);
    sqlite3_bind_int(s, 12, p.preferred);
    sqlite3_bind_int(s, 13, p.has_cad);
    sqlite3_bind_int(s, 14, p.has_model);
    // Without source columns the statement ends at parameter 14.
    if (variant_.source_cols) {
      sqlite3_bind_text(s, 15, p.source.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 16, p.source_pn.c_str(), -1, SQLITE_TRANSIENT);
    }
    return w_.step(s);
  }

  Status write_specs(const PartRow& p) {
    for (const auto& sp : p.specs) {
      sqlite3_stmt* q = spec_;
      sqlite3_bind_int64(q, 1, p.lcsc);
      sqlite3_bind_text(q, 2, sp.key.c_str(), -1, SQLITE_TRANSIENT);
      bind_text(q, 3, sp.text);
      bind_real(q, 4, sp.num);
      if (variant_.range_cols) {
        bind_real(q, 5, sp.min);
        bind_real(q, 6, sp.max);
      }
      if (auto r = w_.step(q); !r) return r;
      // A spec with a number counts as numeric, any other as enum, so one key can yield two
      // entries in a category: two parts with numbers and one with text only give numeric 2 and
      // enum 1. A new entry starts at zero with no unit.
      auto& f = facets_[{p.category_id, sp.key, sp.num ? "numeric" : "enum"}];
      ++f.first;
      // The last unit seen for the entry stands, and a spec without one leaves it alone. Only the
      // pointer is kept, so the text has to live until the catalogue and the manifest are written.
      if (sp.unit) f.second = sp.unit;
    }
    return ok_status();
  }

  Status write_full_text(const PartRow& p, const std::string& maker_name, const char* subcategory,
                         const char* category) {
    sqlite3_stmt* f = fts_;
    const std::string lcsc_text = std::to_string(p.lcsc);
    sqlite3_bind_int64(f, 1, p.lcsc);
    sqlite3_bind_text(f, 2, lcsc_text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(f, 3, p.mfr.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(f, 4, p.description.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(f, 5, maker_name.c_str(), -1, SQLITE_TRANSIENT);
    bind_text(f, 6, p.package);
    // A missing name is indexed as empty text and so adds no tokens, just as the oracle reads a
    // null field as empty.
    sqlite3_bind_text(f, 7, category ? category : "", -1, SQLITE_STATIC);
    sqlite3_bind_text(f, 8, subcategory ? subcategory : "", -1, SQLITE_STATIC);
    return w_.step(f);
  }

  Writer& w_;
  // Refers to a row of the static variant table, which outlives the writer.
  const Variant& variant_;
  bool want_manifest_;
  sqlite3_stmt* part_;  // owned by w_
  sqlite3_stmt* spec_;
  sqlite3_stmt* fts_;
  // The map is sorted by category id, key and kind, so catalogue rows and manifest entries come
  // out in the same order on each run.
  FacetCounts facets_;
  // Starts as an array so that a library of zero parts yields an empty list in the manifest
  // instead of null.
  Json manifest_parts_ = Json::array();
};

// ---------------------------------------------------------------- finishing

// Rows that exercise every reading rule; numbers far above the others.
Status write_quirk_rows(Writer& w, const Variant& variant) {
  // Yields the given SQL fragment only for variants with source columns, so the column list and
  // each row's values grow or shrink together.
  const auto source = [&](const char* values) { return std::string(variant.source_cols ? values : ""); };
  // 990003 holds text, real and blob values where integers are usual, which stay as written only
  // because this variant declares no column types. The price 9e999 is too large for a double and
  // becomes infinity, and the x'ff6d7066' name is not valid UTF-8. 'Quirk Key ' with its trailing
  // space is a different key from 'Quirk Key'. Only the first two parts get a full-text row. The
  // insert fails if a drawn part already has one of these numbers.
  return w.exec("INSERT INTO categories VALUES (9001, 'Quirks', NULL);"
                "INSERT INTO parts (lcsc, category_id, manufacturer_id, mfr, package, joints, description, datasheet,"
                " stock, unit_price, basic, preferred, has_cad, has_model" +
                source(", source, source_pn") +
                ") VALUES "
                "(990001, 9001, 1, 'NULLPRICE', '0402', 2, 'null price', '', 5, NULL, 0, 0, 0, 0" +
                source(", 'jlc', 'C990001'") +
                "),"
                "(990002, 9001, 1, 'INTPRICE', '0402', 2, 'integer price', '', 5, 2, 2, 0, 0, 0" +
                source(", 'jlc', 'C990002'") +
                "),"
                "(990003, 9001, 1, 'REALFLAG', '0402', 2.5, 'real and text flags', '', '7', 1.5, 1.0, '1', x'01', 0" +
                source(", NULL, 5") +
                "),"
                "(990004, 9001, 1, CAST(x'ff6d7066' AS TEXT), '0402', 2, 'bad utf8 mfr', '', 5, 9e999, 0, 0, 0, 0" +
                source(", 'jlc', 'C990004'") +
                "),"
                "(990005, 9001, 999999, 'NOMAKER', '0402', 2, 'dangling maker', '', 5, 0.5, 0, 0, 0, 0" +
                source(", 'jlc', 'C990005'") +
                "),"
                "(990006, 8888, 1, 'NOCATEGORY', '0402', 2, 'dangling category', '', 5, 0.5, 0, 0, 0, 0" +
                source(", 'jlc', 'C990006'") +
                ");"
                "INSERT INTO part_specs (lcsc, key, value_text, value_num) VALUES "
                "(990001, 'Quirk Key', NULL, NULL), (990002, 'Quirk Key', 'B', NULL), (990001, 'Quirk Key ', 'A', NULL);"
                "INSERT INTO parts_fts (rowid, lcsc, mfr, description) VALUES "
                "(990001, '990001', 'NULLPRICE', 'null price'), (990002, '990002', 'INTPRICE', 'integer price');");
}

Status write_facet_catalog(Writer& w, const FacetCounts& facets) {
  if (auto st = w.exec("CREATE TABLE facet_catalog (category_id INTEGER NOT NULL, key TEXT NOT NULL, kind TEXT NOT "
                       "NULL, unit TEXT, part_count INTEGER NOT NULL);");
      !st) {
    return st;
  }
  auto ins = w.prepare("INSERT INTO facet_catalog VALUES (?,?,?,?,?)");
  if (!ins) return ins.error();
  // Follows the order of the map, one row per category, key and kind; a facet that never had a
  // unit gets NULL.
  for (const auto& [k, v] : facets) {
    sqlite3_bind_int64(*ins, 1, std::get<0>(k));
    sqlite3_bind_text(*ins, 2, std::get<1>(k).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(*ins, 3, std::get<2>(k).c_str(), -1, SQLITE_TRANSIENT);
    if (v.second) sqlite3_bind_text(*ins, 4, v.second, -1, SQLITE_STATIC);
    else sqlite3_bind_null(*ins, 4);
    sqlite3_bind_int64(*ins, 5, v.first);
    if (auto st = w.step(*ins); !st) return st;
  }
  return ok_status();
}

// The indexes, the full-text merge, the commit, the statistics and the
// journal mode.
Status finish_library(Writer& w, const Variant& variant) {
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
    // Building an index once over the finished tables costs less than updating it with every
    // inserted row.
    if (auto st = w.exec(sql); !st) return st;
  }
  // The COMMIT closes the transaction that generate opened. ANALYZE has to follow the indexes, as
  // it measures them and creates the sqlite_stat1 table that the next statement edits.
  if (auto st = w.exec("INSERT INTO parts_fts(parts_fts) VALUES('optimize'); COMMIT; ANALYZE;"); !st) return st;
  // ANALYZE records the average category, which hides the skew: the
  // categories people browse (resistors, capacitors) hold most parts, and
  // sorting all of them by stock is far slower than walking the stock index.
  // Record a category name as unselective so the planner walks the index.
  if (auto st = w.exec("UPDATE sqlite_stat1 SET stat = (SELECT COUNT(*) FROM categories) || ' ' || "
                       "MAX(1, (SELECT COUNT(*) FROM categories) / 2) || ' 1' WHERE idx = 'idx_categories_name';");
      !st) {
    return st;
  }
  // This must come after the COMMIT, since SQLite cannot switch to WAL inside a transaction. WAL
  // mode is recorded in the file, so later connections find it set.
  return w.exec(variant.wal ? "PRAGMA journal_mode=WAL;" : "PRAGMA journal_mode=DELETE;");
}

Status write_manifest(const std::filesystem::path& manifest, const Options& options,
                      const std::vector<Subcategory>& subs, const FacetCounts& facets, Json parts) {
  Json m = Json::object();
  m["seed"] = options.seed;
  m["variant"] = options.variant;
  Json cats = Json::array();
  for (std::size_t i = 0; i < subs.size(); ++i) {
    // Uses the same numbering as write_categories, so the entry at index i describes category i +
    // 1. The extra category of the quirks variant is not listed.
    cats.push_back({{"id", i + 1}, {"category", subs[i].category}, {"subcategory", subs[i].subcategory ? Json(subs[i].subcategory) : Json(nullptr)}});
  }
  m["categories"] = std::move(cats);
  Json fcs = Json::array();
  for (const auto& [k, v] : facets) {
    fcs.push_back({{"category_id", std::get<0>(k)}, {"key", std::get<1>(k)}, {"kind", std::get<2>(k)},
                   {"unit", v.second ? Json(v.second) : Json(nullptr)}, {"part_count", v.first}});
  }
  m["facet_catalog"] = std::move(fcs);
  m["parts"] = std::move(parts);
  std::ofstream f(manifest, std::ios::binary | std::ios::trunc);
  if (!f) return fail("cannot write " + manifest.string());
  f << m.dump();
  // The second check catches a write that failed after the file had opened.
  if (!f) return fail("cannot write " + manifest.string());
  return ok_status();
}

}  // namespace

// Copies the names and descriptions in table order, so callers need not know the Variant type.
std::vector<std::pair<std::string, std::string>> variants() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& v : variant_table()) out.emplace_back(v.name, v.about);
  return out;
}

// Builds the library in a fixed order: tables, categories and makers, parts, the optional rows and
// catalogue, then indexes and journal mode. Each step needs what the ones before it left, and the
// first error ends the run with the file unfinished.
Status generate(const Options& options, const std::filesystem::path& out, const std::filesystem::path& manifest) {
  const Variant* variant = find_variant(options.variant);
  // Both option checks stand before create_library_file, which deletes what is at the output path.
  // A mistyped variant thus leaves an existing library in place.
  if (!variant) return fail("unknown variant: " + options.variant);
  if (options.parts < 0) return fail("--parts must not be negative");

  auto db = create_library_file(out);
  if (!db) return db.error();
  // Declared after db and so destroyed before it, which finalizes the statements while the
  // connection is still open.
  Writer w(db->get());
  if (auto st = w.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA page_size=4096; BEGIN;"); !st) return st;
  if (auto st = create_tables(w, *variant, options.seed); !st) return st;
  const auto& subs = subcategories();
  auto sub_weights = write_categories(w, subs);
  if (!sub_weights) return sub_weights.error();
  const auto& makers = all_manufacturers();
  auto maker_ids = write_manufacturers(w, makers);
  if (!maker_ids) return maker_ids.error();
  KindMakers by_kind = kind_makers(subs, makers);

  // An empty manifest path means that no entries are collected.
  auto parts = PartWriter::prepare(w, *variant, !manifest.empty());
  if (!parts) return parts.error();
  const DrawTables tables{subs, *sub_weights, by_kind, *maker_ids};
  // One generator serves all parts, so the seed fixes the whole library. If one part takes more or
  // fewer numbers from it, every later part changes too.
  Rng rng(options.seed);
  std::int64_t lcsc = 0;
  for (std::int64_t n = 0; n < options.parts; ++n) {
    const DrawnPart d = draw_part(rng, lcsc, tables, variant->range_cols);
    if (auto st = parts->write(d.row, d.maker_name, subs[d.sub].subcategory, subs[d.sub].category); !st) return st;
  }

  // Runs after the drawn parts and bypasses PartWriter, so these rows appear neither in the facet
  // counts nor in the manifest.
  if (variant->quirks) {
    if (auto st = write_quirk_rows(w, *variant); !st) return st;
  }
  if (variant->facet_catalog) {
    if (auto st = write_facet_catalog(w, parts->facets()); !st) return st;
  }
  if (auto st = finish_library(w, *variant); !st) return st;
  if (manifest.empty()) return ok_status();
  // Written last, so a run that fails earlier writes no manifest for a half-built library.
  return write_manifest(manifest, options, subs, parts->facets(), parts->take_manifest_parts());
}

}  // namespace qm::gen
