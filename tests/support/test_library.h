#pragma once

// Test fixtures for the library tests (header only, so no test code lands
// in the module): generated libraries in a per-process temporary folder,
// built once per variant, seed and size, with their manifests.

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

#include "app/common/json.h"
#include "app/common/json_write.h"
#include "app/db/open_parts_db.h"
#include "app/db/parts_db.h"
#include "tools/gen-library/generator.h"

namespace qm::testing_support {

// A command's answer as the page reads it: its reply text, read back.
inline Json answered(const Json& answer) { return Json::parse(json_value_text(answer)); }

inline std::filesystem::path temp_root() {
  static const std::filesystem::path root = [] {
    auto p = std::filesystem::temp_directory_path() / ("qm-db-tests-" + std::to_string(::getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
  }();
  // Removed when the test program ends; a forked child (in_child.h) that
  // ends leaves it to the program.
  static const struct Cleanup {
    pid_t owner = ::getpid();
    ~Cleanup() {
      if (::getpid() != owner) return;
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    }
  } cleanup;
  return root;
}

struct GeneratedLibrary {
  std::filesystem::path file;
  Json manifest;
};

// A library written by the generator; the same arguments give the same
// (shared) file.
inline const GeneratedLibrary& generated(const std::string& variant = "0003", std::int64_t parts = 5000,
                                         std::uint64_t seed = 1) {
  static std::map<std::tuple<std::string, std::int64_t, std::uint64_t>, GeneratedLibrary> cache;
  auto key = std::make_tuple(variant, parts, seed);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const std::string stem = variant + "-" + std::to_string(parts) + "-" + std::to_string(seed);
  GeneratedLibrary lib{temp_root() / (stem + ".sqlite3"), {}};
  const auto manifest = temp_root() / (stem + ".json");
  gen::Options options;
  options.parts = parts;
  options.seed = seed;
  options.variant = variant;
  if (auto st = gen::generate(options, lib.file, manifest); !st) throw std::runtime_error(st.error().message);
  std::ifstream in(manifest);
  std::stringstream text;
  text << in.rdbuf();
  lib.manifest = Json::parse(text.str());
  return cache.emplace(key, std::move(lib)).first->second;
}

inline std::shared_ptr<PartsDb> open_generated(const std::string& variant = "0003", std::int64_t parts = 5000,
                                               std::uint64_t seed = 1) {
  auto db = open_parts_db(generated(variant, parts, seed).file);
  if (!db) throw std::runtime_error(db.error().message);
  return *db;
}

// A library written by hand: `sql` runs on a new file named `name` in the
// temporary folder (which is then switched to WAL mode) and the file is
// opened as a library.
inline std::shared_ptr<PartsDb> library_from_sql(const std::string& name, const std::string& sql) {
  const auto path = temp_root() / name;
  std::filesystem::remove(path);
  sqlite3* raw = nullptr;
  sqlite3_open(path.c_str(), &raw);
  const std::string all = sql + "PRAGMA journal_mode=WAL;";
  char* error = nullptr;
  const int rc = sqlite3_exec(raw, all.c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(raw);
  if (rc != SQLITE_OK) throw std::runtime_error(message);
  auto db = open_parts_db(path);
  if (!db) throw std::runtime_error(db.error().message);
  return *db;
}

// Overwrites the schema page of the library at `path`, so every read that a
// fresh connection makes fails with "database disk image is malformed".
inline void damage_schema_page(const std::filesystem::path& path) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(100);
  const std::string junk(3000, '\x5a');
  f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

// Opens `path` read-only without the checks of open_parts_db, which a
// damaged file would not pass.
inline std::shared_ptr<PartsDb> open_unchecked(const std::filesystem::path& path) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  return std::make_shared<PartsDb>(SqliteDb(raw), kSourceColumns, true);
}

// A damaged copy of `source` named `name` in the temporary folder, opened.
inline std::shared_ptr<PartsDb> open_damaged_copy(const std::filesystem::path& source, const std::string& name) {
  const auto path = temp_root() / name;
  std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
  damage_schema_page(path);
  return open_unchecked(path);
}

}  // namespace qm::testing_support
