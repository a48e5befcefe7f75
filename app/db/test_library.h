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
#include "app/db/open_parts_db.h"
#include "tools/gen-library/generator.h"

namespace qm::testing_support {

inline std::filesystem::path temp_root() {
  static const std::filesystem::path root = [] {
    auto p = std::filesystem::temp_directory_path() / ("qm-db-tests-" + std::to_string(::getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
  }();
  // Removed when the test program ends.
  static const struct Cleanup {
    ~Cleanup() {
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
  if (auto st = gen::generate(options, lib.file, manifest); !st) throw std::runtime_error(st.error());
  std::ifstream in(manifest);
  std::stringstream text;
  text << in.rdbuf();
  lib.manifest = Json::parse(text.str());
  return cache.emplace(key, std::move(lib)).first->second;
}

inline std::shared_ptr<PartsDb> open_generated(const std::string& variant = "0003", std::int64_t parts = 5000,
                                               std::uint64_t seed = 1) {
  auto db = open_parts_db(generated(variant, parts, seed).file);
  if (!db) throw std::runtime_error(db.error());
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
  if (!db) throw std::runtime_error(db.error());
  return *db;
}

}  // namespace qm::testing_support
