// The simulator's part-data routes: /detail/<lcsc>, /mouser/detail/<pn>,
// /digikey/detail/<pn> and /step/<lcsc> for the parts of the libraries it
// serves (every *.sqlite3 of the libraries folder, read afresh on each
// request so a regenerated library is seen at once). Unknown parts, parts
// without a model and malformed numbers answer 404. The records themselves
// are made up from the part's row (part_data.h); fault switches reproduce a
// failing server.
#include <httplib.h>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "tools/parts-api-sim/gzip_bytes.h"
#include "tools/parts-api-sim/library_files.h"
#include "tools/parts-api-sim/part_data.h"
#include "tools/parts-api-sim/sim_context.h"

namespace qm::sim {
namespace {

// Answers HTTP requests for part details and STEP models from the served libraries. A request
// passes through prelude, which applies the delay and any forced status, then its key is looked up
// by find_part, which asks find_in for each library until one has the part. The row goes to the
// generators of part_data.h and the result leaves through send, or not_found answers instead. The
// handlers share one PartRoutes object and the SimContext it refers to, while rows and database
// handles belong to a single request.
std::string column_text(sqlite3_stmt* stmt, int i) {
  // SQL NULL arrives as a null pointer, for example a manufacturer name the LEFT JOIN did not
  // find, and becomes empty text here. The returned string is a copy, so it survives the next step
  // or finalize.
  const auto* t = sqlite3_column_text(stmt, i);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// Looks a part up in one library: by LCSC number, or by source and
// distributor part number. Schema 0003 libraries have source columns; older
// ones read as "jlc" parts.
std::optional<PartRow> find_in(sqlite3* db, const std::optional<std::int64_t>& lcsc, const std::string& source,
                               const std::string& source_pn) {
  const std::string where = lcsc ? "p.lcsc = ?1" : "p.source = ?1 AND p.source_pn = ?2";
  // The first pair needs the source columns. If they are missing the prepare fails and the second
  // pair supplies constants instead, so that part 25804 reads as source "jlc" with number
  // "C25804".
  const char* columns[] = {"p.source, p.source_pn", "'jlc', 'C' || p.lcsc"};
  for (const char* source_columns : columns) {
    const std::string sql =
        std::string("SELECT p.lcsc, p.mfr, p.package, p.description, p.datasheet, p.stock, p.unit_price, p.joints, "
                    "p.has_cad, p.has_model, ") +
        source_columns +
        ", m.name, c.category, c.subcategory FROM parts p LEFT JOIN manufacturers m ON m.id = p.manufacturer_id "
        "LEFT JOIN categories c ON c.id = p.category_id WHERE " +
        where + " LIMIT 1";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      // After a failed prepare the statement is null, and finalizing null does nothing.
      sqlite3_finalize(stmt);
      if (!lcsc) return std::nullopt;  // a legacy library has no distributor parts
      continue;
    }
    if (lcsc) {
      sqlite3_bind_int64(stmt, 1, *lcsc);
    } else {
      sqlite3_bind_text(stmt, 1, source.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 2, source_pn.c_str(), -1, SQLITE_TRANSIENT);
    }
    std::optional<PartRow> row;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      PartRow r;
      r.lcsc = sqlite3_column_int64(stmt, 0);
      r.mfr = column_text(stmt, 1);
      r.package = column_text(stmt, 2);
      r.description = column_text(stmt, 3);
      r.datasheet = column_text(stmt, 4);
      r.stock = sqlite3_column_int64(stmt, 5);
      // The price stays unset for NULL, because sqlite3_column_double would return 0.0 and make an
      // unknown price look like a free part.
      if (sqlite3_column_type(stmt, 6) != SQLITE_NULL) r.unit_price = sqlite3_column_double(stmt, 6);
      r.joints = sqlite3_column_int64(stmt, 7);
      r.has_cad = sqlite3_column_int64(stmt, 8) != 0;
      r.has_model = sqlite3_column_int64(stmt, 9) != 0;
      r.source = column_text(stmt, 10);
      r.source_pn = column_text(stmt, 11);
      r.manufacturer = column_text(stmt, 12);
      r.category = column_text(stmt, 13);
      r.subcategory = column_text(stmt, 14);
      row = std::move(r);
    }
    sqlite3_finalize(stmt);
    // A query that ran but found nothing ends the search of this library; the second column pair
    // is only for a failed prepare.
    if (!row) return std::nullopt;
    sqlite3_stmt* specs = nullptr;
    // Specs are optional: if this statement cannot be prepared, the part is still returned, with
    // an empty list. The order and the limit of 40 keep the answer the same on each run.
    if (sqlite3_prepare_v2(db,
                           "SELECT key, value_text FROM part_specs WHERE lcsc = ?1 AND value_text IS NOT NULL "
                           "ORDER BY rowid LIMIT 40",
                           -1, &specs, nullptr) == SQLITE_OK) {
      sqlite3_bind_int64(specs, 1, row->lcsc);
      while (sqlite3_step(specs) == SQLITE_ROW) row->specs.emplace_back(column_text(specs, 0), column_text(specs, 1));
    }
    sqlite3_finalize(specs);
    return row;
  }
  return std::nullopt;
}

// The first library with a match wins, so a part present in several is served from the one
// library_files lists first. Files that cannot be opened are passed over.
std::optional<PartRow> find_part(const SimContext& context, const std::optional<std::int64_t>& lcsc,
                                 const std::string& source = "", const std::string& source_pn = "") {
  for (const auto& file : library_files(context.libraries_dir)) {
    const LibraryDb db = open_library(file);
    if (!db) continue;
    if (auto row = find_in(db.get(), lcsc, source, source_pn)) return row;
  }
  return std::nullopt;
}

std::optional<std::int64_t> parse_lcsc(const std::string& text) {
  // Twenty characters hold the longest 64-bit value, 19 digits and a sign. An empty key has to be
  // refused here, as strtoll would turn it into 0 without an error.
  if (text.empty() || text.size() > 20) return std::nullopt;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would reject
  // a good number.
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // The whole text has to be consumed: "25804" passes, while "C25804" and "12x" stop at a letter
  // and are refused.
  if (errno != 0 || *end != '\0') return std::nullopt;
  return v;
}

// Has no changing state of its own, only the context reference, so one object can serve requests
// running at the same time. Each route calls prelude first and stops if it returns false, since
// the response is then already filled in.
class PartRoutes {
 public:
  explicit PartRoutes(SimContext& context) : context_(context) {}

  void detail(const httplib::Request& request, httplib::Response& response, DetailFlavor flavor) {
    if (!prelude(response, "detail-status")) return;
    const std::string key = request.matches[1];
    std::optional<PartRow> part;
    if (flavor == DetailFlavor::lcsc) {
      if (auto lcsc = parse_lcsc(key)) part = find_part(context_, lcsc);
    } else {
      // Distributor part numbers are free text, so the key is matched as it stands and not parsed
      // as a number.
      part = find_part(context_, std::nullopt, flavor == DetailFlavor::mouser ? "mouser" : "digikey", key);
    }
    if (!part) return not_found(response);
    send(response, part_detail_body(*part, flavor), "application/json");
  }

  void step(const httplib::Request& request, httplib::Response& response) {
    if (!prelude(response, "step-status")) return;
    auto lcsc = parse_lcsc(request.matches[1]);
    std::optional<PartRow> part;
    if (lcsc) part = find_part(context_, lcsc);
    // The row's has_model flag is checked before the replacement file is considered, so step-file
    // does not give a model to a part without one.
    if (!part || !part->has_model || context_.has("no-models")) return not_found(response);
    std::string model = context_.has("step-file") ? read_whole(context_.get("step-file")) : part_step_model(*part);
    if (context_.has("step-bad-utf8")) {
      // A Latin-1 byte and a cut two-byte sequence in the header's description.
      auto at = model.find("package model");
      // The bytes go in before compression, so the gzip stream itself stays intact and only the
      // text inside is ill-formed. 0xC3 opens a two-byte sequence that "(" cannot continue.
      model.insert(at, "\xD8 \xC3(");
    }
    std::string body;
    // Plain output takes precedence: the CRC and truncation switches act only on a gzip stream.
    if (context_.has("step-plain")) {
      body = model;
    } else {
      body = gzip_bytes(model);
      // A gzip stream ends with four bytes of CRC-32 and four of length, so the eighth byte from
      // the end is the first of the CRC. XOR with a non-zero value is certain to change it.
      if (context_.has("step-bad-crc")) body[body.size() - 8] = static_cast<char>(body[body.size() - 8] ^ 0x5A);
      if (context_.has("step-truncated")) body.resize(body.size() / 2);
    }
    send(response, std::move(body), "application/octet-stream");
  }

 private:
  std::uint64_t number(const std::string& name, std::uint64_t fallback) const {
    if (!context_.has(name)) return fallback;
    try {
      // stoull throws on text without a leading number and on overflow; the catch turns both into
      // the fallback, so a mistyped switch does not break the request.
      return std::stoull(context_.get(name));
    } catch (...) {
      return fallback;
    }
  }

  // The delay and a forced status; false when the answer is already made.
  bool prelude(httplib::Response& response, const std::string& status_switch) {
    // The wait comes before the status check, so a forced status is delayed as well.
    if (auto delay = number("part-delay-ms", 0)) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (!context_.has(status_switch)) return true;
    const int status = static_cast<int>(number(status_switch, 500));
    response.status = status;
    // HTTP allows no body with 204, 304 or the 1xx codes, so those go out without the JSON error.
    if (status != 204 && status != 304 && status / 100 != 1) {
      response.set_content(R"({"error":"HTTP )" + std::to_string(status) + "\"}", "application/json");
    }
    return false;
  }

  void not_found(httplib::Response& response) {
    response.status = 404;
    response.set_content(R"({"error":"Not Found"})", "application/json");
  }

  void send(httplib::Response& response, std::string body, const char* type) {
    response.status = 200;
    if (!context_.has("part-stall")) {
      response.set_content(std::move(body), type);
      return;
    }
    // The head with the full length, then nothing while the connection stays
    // open (until --part-stall-ms passes or the server stops).
    const auto stall = std::chrono::milliseconds(number("part-stall-ms", 600000));
    // The deadline is fixed once, when the answer starts, and captured by value, because the
    // provider runs after this function has returned.
    const auto until = std::chrono::steady_clock::now() + stall;
    // The body's size is announced but its bytes are never written. Returning true without writing
    // keeps the connection waiting; false after the deadline aborts it with the length unmet.
    response.set_content_provider(body.size(), type, [until](std::size_t, std::size_t, httplib::DataSink&) {
      if (std::chrono::steady_clock::now() >= until) return false;
      // Short sleeps return control to the server regularly, so a stop does not have to wait for
      // the whole stall.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return true;
    });
  }

  SimContext& context_;
};

}  // namespace

void register_part_routes(httplib::Server& server, SimContext& context) {
  // Each handler holds a shared pointer, which keeps the object alive after this function returns.
  // The context is only referenced and has to outlive the server's handlers.
  auto routes = std::make_shared<PartRoutes>(context);
  // The pattern also accepts an empty key, which parse_lcsc rejects, so it gets this simulator's
  // JSON 404.
  server.Get(R"(/detail/([^/]*))", [routes](const httplib::Request& q, httplib::Response& r) {
    routes->detail(q, r, DetailFlavor::lcsc);
  });
  // Unlike the LCSC pattern this one lets slashes through, since a distributor part number may
  // contain them.
  server.Get(R"(/mouser/detail/(.+))", [routes](const httplib::Request& q, httplib::Response& r) {
    routes->detail(q, r, DetailFlavor::mouser);
  });
  server.Get(R"(/digikey/detail/(.+))", [routes](const httplib::Request& q, httplib::Response& r) {
    routes->detail(q, r, DetailFlavor::digikey);
  });
  server.Get(R"(/step/([^/]*))", [routes](const httplib::Request& q, httplib::Response& r) { routes->step(q, r); });
}

// The switch names and the 600000 default are repeated by hand from the has, get and number calls
// above, so a change there has to be made here too.
std::string part_help() {
  return "  /detail/<lcsc>, /mouser/detail/<source_pn>, /digikey/detail/<source_pn> and\n"
         "  /step/<lcsc> answer for the parts of the served libraries (404 for others and\n"
         "  for parts without a model).\n"
         "  --detail-status CODE     answer the three detail routes with CODE\n"
         "  --step-status CODE       answer /step with CODE\n"
         "  --step-file FILE         FILE's text as the model of every part that has one\n"
         "  --step-plain             send the STEP model without gzip\n"
         "  --step-bad-crc           gzip trailer with a wrong CRC-32\n"
         "  --step-truncated         only the first half of the gzip stream\n"
         "  --step-bad-utf8          ill-formed UTF-8 bytes inside the STEP text\n"
         "  --no-models              /step answers 404 for every part\n"
         "  --part-delay-ms N        wait N ms before answering a part route\n"
         "  --part-stall             send the head of a part answer, then nothing (for\n"
         "                           --part-stall-ms, default 600000)\n";
}

}  // namespace qm::sim
