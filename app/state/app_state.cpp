// Building the shared state at start-up: the configuration record, migrated
// in memory, and every installed library opened.
#include "app/state/app_state.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <shared_mutex>

#include "app/common/utf8.h"
#include "app/db/kept_search.h"
#include "app/db/library_check.h"
#include "app/db/library_key.h"
#include "app/db/open_parts_db.h"
#include "app/logging/log.h"
#include "app/platform/file_io.h"
#include "app/state/config_file.h"

namespace qm {

namespace {

constexpr std::string_view kRetiredSearchKey = "qm-search";
constexpr std::string_view kSearchKey = "quillmar-search";
constexpr std::string_view kLibraryFileSuffix = ".sqlite3";
constexpr std::string_view kOldDownloadSuffix = ".tmp";

}  // namespace

std::filesystem::path library_file_path(const std::string& key) {
  return app_data_dir() / (key + std::string(kLibraryFileSuffix));
}

void migrate_config(AppConfig& config) {
  auto& list = config.installed_libraries;
  if (std::find(list.begin(), list.end(), kRetiredSearchKey) == list.end()) return;
  list.erase(std::remove(list.begin(), list.end(), kRetiredSearchKey), list.end());
  if (!list_contains(list, std::string(kSearchKey))) list.emplace_back(kSearchKey);
  config.library_versions.erase(std::string(kRetiredSearchKey));
  config.installed_db.erase(std::string(kRetiredSearchKey));
}

namespace {

// The keys of the "<key>.sqlite3" regular files in `folder` that pass the
// key check, sorted bytewise. A name that is not UTF-8 is left alone with a
// WARN: no download makes one (a key comes as text), and as a key it could
// be neither shown nor named by a command.
std::vector<std::string> library_files_in(const std::filesystem::path& folder) {
  std::vector<std::string> keys;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= kLibraryFileSuffix.size() || !name.ends_with(kLibraryFileSuffix)) continue;
    std::error_code ignored;
    if (!it->is_regular_file(ignored)) continue;
    if (!utf8::is_valid(name)) {
      logging::warn(logging::kState, "library file name is not UTF-8; not recovered",
                    {logging::display("path", utf8::path_text(it->path()))});
      continue;
    }
    std::string key = name.substr(0, name.size() - kLibraryFileSuffix.size());
    if (check_library_key(key)) keys.push_back(std::move(key));
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Installs the library files of the data folder the record does not list
// and `open` opens; the keys installed, joined with ", ".
std::string rediscover_libraries(AppState& state, AppConfig& config, const AppState::LibraryOpener& open) {
  std::string found;
  for (const auto& key : library_files_in(app_data_dir())) {
    if (list_contains(config.installed_libraries, key)) continue;
    auto db = open(app_data_dir() / (key + std::string(kLibraryFileSuffix)));
    if (!db) continue;
    state.libraries[key] = std::move(*db);
    config.installed_libraries.push_back(key);
    if (!found.empty()) found += ", ";
    found += key;
  }
  return found;
}

// Earlier builds downloaded into "<key>.tmp" (with SQLite's companions once
// it was opened); a download stopped midway left it behind.
void remove_old_download_files(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    for (std::string_view companion : {"-wal", "-shm"}) {
      if (name.ends_with(companion)) name.resize(name.size() - companion.size());
    }
    if (!name.ends_with(kOldDownloadSuffix) || name.size() == kOldDownloadSuffix.size()) continue;
    std::error_code ignored;
    if (!it->is_regular_file(ignored)) continue;
    if (check_library_key(name.substr(0, name.size() - kOldDownloadSuffix.size()))) std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace

void AppState::warm_up_libraries() {
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> keys;
  {
    std::shared_lock lock(libraries_lock);
    for (const auto& [key, db] : libraries) keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  for (const auto& key : keys) {
    std::shared_lock lock(libraries_lock);
    auto it = libraries.find(key);
    if (it != libraries.end() && it->second) prepare_library_search(*it->second, library_file_path(key));
  }
  const auto elapsed_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  logging::debug(logging::kState, "libraries warmed",
                 {logging::display("libraries", std::to_string(keys.size())),
                  logging::display("elapsed_ms", std::to_string(elapsed_ms))});
}

std::optional<std::string> AppState::library_damage(const std::string& key) const {
  if (auto it = unreadable_libraries.find(key); it != unreadable_libraries.end()) return it->second;
  if (auto it = libraries.find(key); it != libraries.end() && it->second) return it->second->damage();
  return std::nullopt;
}

void AppState::check_libraries() {
  std::vector<std::pair<std::string, std::shared_ptr<PartsDb>>> open;
  {
    std::shared_lock lock(libraries_lock);
    for (const auto& [key, db] : libraries) {
      if (db) open.emplace_back(key, db);
    }
  }
  std::sort(open.begin(), open.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Each check holds its library, not the map: an install or a removal
  // meanwhile goes ahead, and the check's verdict then concerns a file no
  // query reaches any more.
  for (const auto& [key, db] : open) {
    auto connection = db->open_connection();
    Status checked = connection ? check_library_thoroughly(std::move(*connection)) : Status(connection.error());
    if (checked) continue;
    db->mark_damaged(checked.error().message);
    remove_kept_search(library_file_path(key));  // never read for a damaged file
    logging::warn(logging::kState, "library damaged",
                  {logging::text("library", key), logging::display("error", checked.error().message)});
  }
}

std::shared_ptr<PartsDb> AppState::install_library(const std::string& key, std::shared_ptr<PartsDb> db) {
  std::lock_guard lock(libraries_lock);
  unreadable_libraries.erase(key);
  auto& slot = libraries[key];
  std::shared_ptr<PartsDb> replaced = std::move(slot);
  slot = std::move(db);
  if (replaced) replaced->answers().close();
  return replaced;
}

std::shared_ptr<PartsDb> AppState::remove_library(const std::string& key) {
  std::lock_guard lock(libraries_lock);
  unreadable_libraries.erase(key);
  auto it = libraries.find(key);
  if (it == libraries.end()) return nullptr;
  std::shared_ptr<PartsDb> removed = std::move(it->second);
  libraries.erase(it);
  if (removed) removed->answers().close();
  return removed;
}

std::unique_ptr<AppState> AppState::build(AppConfig config, const LibraryOpener& open, bool rediscover,
                                          Endpoints endpoints) {
  migrate_config(config);
  auto state = std::make_unique<AppState>(std::move(endpoints));
  for (const auto& key : config.installed_libraries) {
    // A key that would name a file outside the data folder is never opened.
    if (Status checked = check_library_key(key); !checked) {
      logging::warn(logging::kState, "failed to open installed library",
                    {logging::text("library", key), logging::display("error", checked.error().message)});
      continue;
    }
    const std::filesystem::path path = app_data_dir() / (key + std::string(kLibraryFileSuffix));
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      logging::warn(logging::kState, "installed library file missing",
                    {logging::text("library", key), logging::text("path", path.string())});
      continue;
    }
    auto db = open(path);
    if (!db) {
      logging::warn(logging::kState, "failed to open installed library",
                    {logging::text("library", key), logging::display("error", db.error().message)});
      // Reported as damaged, not searched as if it were empty.
      state->unreadable_libraries[key] = db.error().message;
      state->libraries.erase(key);
      continue;
    }
    // A key listed twice opens twice; the later database replaces the first.
    state->libraries[key] = std::move(*db);
    state->unreadable_libraries.erase(key);
  }
  // A verified download already in place whose record was never saved
  // (the process stopped, or the disk was full, in between) is recorded
  // again rather than deleted: the file is a complete library.
  const std::string found = rediscover_libraries(*state, config, open);
  if (!found.empty() && rediscover) {
    logging::warn(logging::kState, "configuration file lost; rediscovered installed libraries",
                  {logging::text("libraries", found)});
  } else if (!found.empty()) {
    logging::warn(logging::kState, "library file missing from the configuration; recorded again",
                  {logging::text("libraries", found)});
    if (auto saved = save_config(config); !saved) {
      logging::warn(logging::kState, "failed to save the configuration", {logging::display("error", saved.error().message)});
    }
  }
  state->config = std::move(config);
  return state;
}

std::unique_ptr<AppState> AppState::load(Endpoints endpoints) {
  // The data folder is this process's alone now, so whatever temporary file
  // is in it belongs to no running writer.
  platform::remove_temporary_files(app_data_dir());
  remove_old_download_files(app_data_dir());
  LoadedConfig loaded = load_config_file();
  return build(std::move(loaded.config), open_installed_library, loaded.damaged, std::move(endpoints));
}

}  // namespace qm
