// The simulator's catalog and download routes: /metadata.json lists every
// *.sqlite3 of the libraries folder (key = file name without the suffix),
// /files/<name> serves it. Fault switches reproduce what a real server and
// network do to a download: an error status with an HTML page, a break or a
// stall mid-body, no declared length, more bytes than the catalog says, a
// redirect, a slow trickle.
#include <httplib.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "tools/parts-api-sim/library_files.h"
#include "tools/parts-api-sim/sim_context.h"

namespace qm::sim {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Fallback for --chunk-bytes. The help text states the same number, 65536, so change both
// together.
constexpr std::size_t kPieceBytes = 64 * 1024;

// What the catalog says about one library file, learnt from the file itself.
struct LibraryFacts {
  // Size and mtime are not set by read_facts; facts_of fills them from stat, and they decide
  // whether a cached entry still holds.
  std::uintmax_t size_bytes = 0;
  std::int64_t mtime = 0;
  std::uint64_t parts_total = 0;
  std::uint64_t parts_with_cad = 0;
  std::map<std::string, std::string> meta;  // the meta table
};

// Reads the counts and the meta rows without touching the file: immutable
// mode leaves no -wal or -shm beside it.
LibraryFacts read_facts(const fs::path& file) {
  // A library that cannot be opened keeps zero counts and an empty meta map, so it still gets a
  // catalog entry.
  LibraryFacts facts;
  if (const LibraryDb library = open_library(file)) {
    sqlite3* db = library.get();
    // Gives 0 when the statement cannot be prepared, for instance because a table or column is
    // absent. Finalizing the null statement left by a failed prepare does nothing.
    auto count = [&](const char* sql) -> std::uint64_t {
      sqlite3_stmt* stmt = nullptr;
      std::uint64_t n = 0;
      if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        n = static_cast<std::uint64_t>(sqlite3_column_int64(stmt, 0));
      }
      sqlite3_finalize(stmt);
      return n;
    };
    facts.parts_total = count("SELECT COUNT(*) FROM parts");
    facts.parts_with_cad = count("SELECT COUNT(*) FROM parts WHERE has_cad");
    sqlite3_stmt* stmt = nullptr;
    // Without a meta table the map stays empty and generated_catalog uses its fallbacks.
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM meta", -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* k = sqlite3_column_text(stmt, 0);
        const auto* v = sqlite3_column_text(stmt, 1);
        if (k && v && sqlite3_column_type(stmt, 1) == SQLITE_TEXT) {
          facts.meta[reinterpret_cast<const char*>(k)] = reinterpret_cast<const char*>(v);
        }
      }
    }
    sqlite3_finalize(stmt);
  }
  return facts;
}

// Formats in UTC, which the trailing Z promises: 0 gives "1970-01-01T00:00:00Z". gmtime_r writes
// to the local tm, so concurrent requests share no buffer.
std::string iso_time(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// stoull throws on text that does not start with a number and on overflow; both give the fallback,
// so a mistyped option acts as if it were not set.
std::uint64_t option_number(const SimContext& context, const std::string& name, std::uint64_t fallback) {
  if (!context.has(name)) return fallback;
  try {
    return std::stoull(context.get(name));
  } catch (...) {
    return fallback;
  }
}

// The name is joined to the libraries folder, so separators and ".." are refused. The check is
// broad: "a..b.sqlite3" is refused too.
bool plain_file_name(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos;
}

// Other codes get "Error", so html_page has a title for whatever status an option asks for.
const char* reason_of(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

std::string html_page(int status) {
  const char* reason = reason_of(status);
  return "<!DOCTYPE html>\n<html><head><title>" + std::to_string(status) + " " + reason + "</title></head><body><h1>" +
         std::to_string(status) + " " + reason + "</h1></body></html>\n";
}

// Answers the routes from one shared object. Options are read from the context on each request,
// while each download gets its own Body. Handlers can run on several server threads at once, so
// the facts cache, which outlives a request, is guarded by mu_.
class CatalogRoutes {
 public:
  explicit CatalogRoutes(SimContext& context) : context_(context) {}

  void metadata(const httplib::Request&, httplib::Response& response) {
    const int status = static_cast<int>(option_number(context_, "metadata-status", 200));
    response.status = status;
    // Tested before the status, so a given file is sent as JSON even with an error code such as
    // 500. A file that cannot be opened gives an empty body.
    if (context_.has("metadata")) {
      std::ifstream in(context_.get("metadata"), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // The replaced length, 8, is that of the marker text; changing the marker means changing
      // both.
      for (std::size_t at = 0; (at = text.find("{{base}}", at)) != std::string::npos;) {
        text.replace(at, 8, context_.base_url);
        // Continues behind the inserted address, so replaced text is not searched again and the
        // loop moves forward.
        at += context_.base_url.size();
      }
      response.set_content(text, "application/json");
      return;
    }
    if (status < 200 || status > 299) {
      response.set_content(html_page(status), "text/html");
      return;
    }
    response.set_content(generated_catalog().dump(2), "application/json");
  }

  // The checks run in a fixed order: name, redirect, forced status or absent file, then the body.
  // A redirect therefore comes before a forced status, which shows only once the client reaches
  // the route that serves the file.
  void file(const httplib::Request& request, httplib::Response& response, bool redirected) {
    const std::string name = request.matches[1];
    if (!plain_file_name(name)) {
      response.status = 400;
      response.set_content(html_page(400), "text/html");
      return;
    }
    if (context_.has("redirect")) {
      // "loop": /files and /redirected send the client back and forth.
      if (!redirected) {
        response.set_redirect("/redirected/" + name, 302);
        return;
      }
      // With another value than "loop", the /redirected route goes on and serves the file itself.
      if (context_.get("redirect") == "loop") {
        response.set_redirect("/files/" + name, 302);
        return;
      }
    }
    const int status = static_cast<int>(option_number(context_, "status", 200));
    const fs::path path = context_.libraries_dir / name;
    std::error_code ec;
    // The error_code overload reports an absent file or a folder through ec instead of throwing.
    const std::uintmax_t file_bytes = fs::file_size(path, ec);
    if (ec || status != 200) {
      // A forced status wins over the absent file: with --status 503 the client sees 503 either
      // way, and 404 appears only when the status is 200.
      const int shown = ec && status == 200 ? 404 : status;
      response.status = shown;
      response.set_content(html_page(shown), "text/html");
      return;
    }

    // httplib calls the content provider after this handler has returned. The captured shared_ptr
    // keeps the open stream and the limits alive until then, and lets the lambda be copied
    // although an ifstream cannot be.
    auto body = std::make_shared<Body>();
    body->in.open(path, std::ios::binary);
    body->file_bytes = file_bytes;
    // This sum is the length declared to the client, while the catalog keeps reporting the file's
    // own size.
    body->total_bytes = file_bytes + option_number(context_, "extra-bytes", 0);
    // UINT64_MAX stands for "never": no offset reaches it, and it does not shorten a piece in
    // write_piece.
    body->break_after = option_number(context_, "break-after", UINT64_MAX);
    body->stall_after = option_number(context_, "stall-after", UINT64_MAX);
    body->stall_ms = option_number(context_, "stall-ms", 600'000);
    body->piece_delay_ms = option_number(context_, "chunk-delay-ms", 0);
    // At least one byte per piece, since an empty piece would leave the offset where it is and the
    // download would not advance.
    body->piece_bytes = std::max<std::uint64_t>(1, option_number(context_, "chunk-bytes", kPieceBytes));

    if (body->total_bytes == 0 && !context_.has("chunked")) {
      // A content provider of length 0 would send neither a length nor an
      // end, and the client would wait on the kept-alive connection.
      response.set_content("", "application/octet-stream");
    } else if (context_.has("chunked")) {
      // No length is declared here, so the provider must mark the end itself with sink.done() once
      // the offset reaches the total.
      response.set_chunked_content_provider("application/octet-stream", [body](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= body->total_bytes) {
          sink.done();
          return true;
        }
        return body->write_piece(offset, sink);
      });
    } else {
      // httplib calls again with the advanced offset until the declared length is sent. The length
      // argument can be ignored because write_piece stops at total_bytes.
      response.set_content_provider(static_cast<std::size_t>(body->total_bytes), "application/octet-stream",
                                    [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      return body->write_piece(offset, sink);
                                    });
    }
  }

 private:
  // State of one download, created per request, so its stream position is not shared between
  // clients.
  struct Body {
    std::ifstream in;
    std::uint64_t file_bytes = 0;
    std::uint64_t total_bytes = 0;
    std::uint64_t break_after = UINT64_MAX;
    std::uint64_t stall_after = UINT64_MAX;
    std::uint64_t stall_ms = 0;
    std::uint64_t piece_delay_ms = 0;
    std::uint64_t piece_bytes = kPieceBytes;

    // Writes the piece that starts at offset; false drops the connection.
    bool write_piece(std::uint64_t offset, httplib::DataSink& sink) {
      // Checked before the stall, so with equal limits the connection breaks at once.
      if (offset >= break_after) return false;
      if (offset >= stall_after) {
        // Hold the connection open without sending anything.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(stall_ms);
        // Sleeps in short steps so that a client that hangs up ends the wait early, not after the
        // full stall time.
        while (std::chrono::steady_clock::now() < until && sink.is_writable()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
      }
      if (piece_delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(piece_delay_ms));
      // Cuts the piece at the nearest limit so that a break or stall falls on the exact byte. With
      // 65536-byte pieces and a break after 100000, the pieces are 65536 and 34464 bytes, and the
      // next call returns false. The subtractions cannot wrap: offset is below both limits here,
      // and callers pass an offset below total_bytes.
      std::uint64_t n = std::min({piece_bytes, total_bytes - offset, break_after - offset, stall_after - offset});
      // Prefilled with 'x', which remains wherever the file has no bytes. A 10-byte file with 5
      // extra bytes gives one piece of 10 file bytes and "xxxxx".
      std::string piece(static_cast<std::size_t>(n), 'x');
      if (offset < file_bytes) {
        const std::uint64_t from_file = std::min(n, file_bytes - offset);
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(piece.data(), static_cast<std::streamsize>(from_file));
        // If the file shrank after its size was taken, the connection is dropped; otherwise filler
        // would go out in place of file content.
        if (static_cast<std::uint64_t>(in.gcount()) != from_file) return false;
      }
      return sink.write(piece.data(), piece.size());
    }
  };

  // Builds one entry per library file on each request. The ordered JSON type keeps the fields in
  // the order they are assigned here.
  Json generated_catalog() {
    Json databases = Json::array();
    for (const auto& file : library_files(context_.libraries_dir)) {
      const LibraryFacts facts = facts_of(file);
      const std::string key = file.stem().string();
      const std::string name = file.filename().string();
      // Gives JSON null for an absent key, which is how schema_version shows up when the library
      // does not state it.
      auto meta = [&](const std::string& k) -> Json {
        auto it = facts.meta.find(k);
        return it == facts.meta.end() ? Json(nullptr) : Json(it->second);
      };
      std::string url = "/files/" + name;
      if (context_.has("absolute-urls")) url = context_.base_url + url;
      Json entry = Json::object();
      entry["key"] = key;
      entry["db_id"] = key;
      entry["version"] = facts.meta.count("version") ? meta("version") : Json("1.0.0");
      entry["filename"] = name;
      entry["description"] = facts.meta.count("description")
                                 ? facts.meta.at("description")
                                 : "Generated parts library, " + std::to_string(facts.parts_total) + " parts";
      entry["size_bytes"] = facts.size_bytes;
      // Mebibytes rounded to one decimal: 5000000 bytes are about 4.77, times ten rounds to 48, so
      // 4.8.
      entry["size_mb"] = std::round(static_cast<double>(facts.size_bytes) / 1048576.0 * 10) / 10;
      // The library's own date goes first; the file's modification time is only the fallback.
      entry["updated_at"] = facts.meta.count("updated_at") ? facts.meta.at("updated_at") : iso_time(facts.mtime);
      entry["schema_version"] = meta("schema_version");
      entry["min_client_version"] = nullptr;
      entry["download_url"] = url;
      entry["parts_total"] = facts.parts_total;
      entry["parts_with_cad"] = facts.parts_with_cad;
      databases.push_back(std::move(entry));
    }
    Json catalog = Json::object();
    catalog["databases"] = std::move(databases);
    catalog["min_client_version"] = context_.has("min-client-version") ? Json(context_.get("min-client-version")) : Json(nullptr);
    return catalog;
  }

  // Counting a large library takes a moment; the facts are kept until the
  // file changes.
  LibraryFacts facts_of(const fs::path& file) {
    struct stat st {};
    // A file that vanished since the folder was listed gives empty facts, and nothing is cached
    // for it.
    if (::stat(file.c_str(), &st) != 0) return {};
    // Held through the counting as well, so a second request for the same library waits and then
    // finds the cached result instead of counting again.
    std::lock_guard lock(mu_);
    auto it = cache_.find(file.string());
    if (it != cache_.end() && it->second.size_bytes == static_cast<std::uintmax_t>(st.st_size) &&
        it->second.mtime == static_cast<std::int64_t>(st.st_mtime)) {
      return it->second;
    }
    LibraryFacts facts = read_facts(file);
    // These values were taken before the file was read. If it changes during the count, the next
    // stat differs from them and the facts are read again.
    facts.size_bytes = static_cast<std::uintmax_t>(st.st_size);
    facts.mtime = static_cast<std::int64_t>(st.st_mtime);
    cache_[file.string()] = facts;
    return facts;
  }

  // Only a reference, so the context must outlive the routes registered on the server.
  SimContext& context_;
  std::mutex mu_;
  std::map<std::string, LibraryFacts> cache_;
};

}  // namespace

// Each handler holds a copy of the shared_ptr, so the routes object and its cache live as long as
// the server keeps the handlers. Both download routes use the same method and differ only in the
// flag that tells it whether the redirect has been followed.
void register_catalog_routes(httplib::Server& server, SimContext& context) {
  auto routes = std::make_shared<CatalogRoutes>(context);
  server.Get("/metadata.json", [routes](const httplib::Request& q, httplib::Response& r) { routes->metadata(q, r); });
  server.Get(R"(/files/([^/]+))", [routes](const httplib::Request& q, httplib::Response& r) { routes->file(q, r, false); });
  server.Get(R"(/redirected/([^/]+))", [routes](const httplib::Request& q, httplib::Response& r) { routes->file(q, r, true); });
}

std::string catalog_help() {
  return "  --metadata FILE         serve FILE as /metadata.json instead of the generated\n"
         "                          catalog; \"{{base}}\" in it becomes http://127.0.0.1:<port>\n"
         "  --metadata-status CODE  answer /metadata.json with CODE (an HTML page unless\n"
         "                          --metadata is given)\n"
         "  --min-client-version V  catalog-wide min_client_version of the generated catalog\n"
         "  --absolute-urls         download_url as http://127.0.0.1:<port>/files/<name>\n"
         "                          (default: the relative /files/<name>)\n"
         "  --status CODE           answer downloads with CODE and an HTML page\n"
         "  --chunked               send downloads chunked, without a declared length\n"
         "  --break-after N         drop the connection after N body bytes\n"
         "  --stall-after N         send N body bytes, then nothing (for --stall-ms, default\n"
         "                          600000) while keeping the connection open\n"
         "  --extra-bytes N         send N bytes more than the file (and the catalog's\n"
         "                          size_bytes) holds\n"
         "  --chunk-bytes N         body pieces of N bytes (default 65536)\n"
         "  --chunk-delay-ms N      wait N ms before each body piece (a slow but moving\n"
         "                          download)\n"
         "  --redirect [loop]       downloads answer 302 to /redirected/<name>; with loop,\n"
         "                          that answers 302 back to /files/<name>\n";
}

}  // namespace qm::sim
