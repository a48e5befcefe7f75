// Building the shared state at start-up: the configuration record, migrated
// in memory, and every installed library opened.
#include "app/state/app_state.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <shared_mutex>

#include "app/db/library_key.h"
#include "app/db/open_parts_db.h"
#include "app/logging/log.h"
#include "app/state/config_file.h"

namespace qm {

namespace {

constexpr std::string_view kRetiredSearchKey = "qm-search";
constexpr std::string_view kSearchKey = "quillmar-search";
constexpr std::string_view kLibraryFileSuffix = ".sqlite3";

}  // namespace

void migrate_config(AppConfig& config) {
  auto& list = config.installed_libraries;
  if (std::find(list.begin(), list.end(), kRetiredSearchKey) == list.end()) return;
  list.erase(std::remove(list.begin(), list.end(), kRetiredSearchKey), list.end());
  if (!list_contains(list, std::string(kSearchKey))) list.emplace_back(kSearchKey);
  config.library_versions.erase(std::string(kRetiredSearchKey));
  config.installed_db.erase(std::string(kRetiredSearchKey));
}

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
    if (it != libraries.end() && it->second) it->second->warm_up();
  }
  const auto elapsed_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  logging::debug(logging::kState, "libraries warmed",
                 {logging::display("libraries", std::to_string(keys.size())),
                  logging::display("elapsed_ms", std::to_string(elapsed_ms))});
}

std::unique_ptr<AppState> AppState::build(AppConfig config, const LibraryOpener& open) {
  migrate_config(config);
  auto state = std::make_unique<AppState>();
  for (const auto& key : config.installed_libraries) {
    // A key that would name a file outside the data folder is never opened.
    if (Status checked = check_library_key(key); !checked) {
      logging::warn(logging::kState, "failed to open installed library",
                    {logging::text("library", key), logging::display("error", checked.error())});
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
                    {logging::text("library", key), logging::display("error", db.error())});
      continue;
    }
    // A key listed twice opens twice; the later database replaces the first.
    state->libraries[key] = std::move(*db);
  }
  state->config = std::move(config);
  return state;
}

std::unique_ptr<AppState> AppState::load() { return build(load_config(), open_parts_db); }

}  // namespace qm
