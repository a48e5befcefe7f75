// The configuration commands: reading the record, saving the page's
// settings, remembering a recent project.
//
// Lock: each holds the config lock for its whole work, save included, and no
// other lock of the state.
#include "app/commands/config_commands.h"

#include <algorithm>

#include "app/state/config_file.h"

namespace qm {

namespace {

constexpr std::size_t kRecentProjectsKept = 10;

}  // namespace

Result<Json> get_app_config(AppState& state) {
  AppConfig copy;
  {
    std::lock_guard lock(state.config_lock);
    copy = state.config;
  }
  return config_to_json(copy);
}

Result<Json> save_app_config(AppState& state, AppConfig config) {
  std::lock_guard lock(state.config_lock);
  // Only library installation and removal change these: a page's copy may be
  // older than a download that finished since it was read.
  config.installed_libraries = state.config.installed_libraries;
  config.library_versions = state.config.library_versions;
  config.installed_db = state.config.installed_db;
  if (Status saved = save_config(config); !saved) return saved.error();
  state.config = std::move(config);
  return Json(nullptr);
}

Result<Json> add_recent_project(AppState& state, const std::string& dir) {
  std::lock_guard lock(state.config_lock);
  auto& recent = state.config.recent_projects;
  recent.erase(std::remove(recent.begin(), recent.end(), dir), recent.end());
  recent.insert(recent.begin(), dir);
  if (recent.size() > kRecentProjectsKept) recent.resize(kRecentProjectsKept);
  // On failure the new list stays in memory; the next save writes it.
  if (Status saved = save_config(state.config); !saved) return saved.error();
  return Json(nullptr);
}

}  // namespace qm
