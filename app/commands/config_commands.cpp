// The configuration commands: reading the record, saving the page's
// settings, remembering a recent project.
//
// Lock: each holds the config lock for its whole work, save included, and no
// other lock of the state.
#include "app/commands/config_commands.h"

#include <algorithm>

#include "app/common/limits.h"
#include "app/state/config_file.h"

namespace qm {

namespace {

constexpr std::size_t kRecentProjectsKept = 10;

// A folder path no longer than the settings keep.
Status check_path_length(std::string_view what, const std::string& path) {
  if (path.size() <= limits::kMaxSettingsPathBytes) return ok_status();
  return fail(std::string(what) + " is longer than " + std::to_string(limits::kMaxSettingsPathBytes) + " bytes");
}

// What the page may send back: paths no longer than the limit, and no more
// recent projects than the command keeps, unless the list in memory (read
// from an older file) already holds more.
Status check_page_record(const AppConfig& config, std::size_t recent_in_memory) {
  if (config.kicad_path) {
    if (Status ok = check_path_length("`kicad_path`", *config.kicad_path); !ok) return ok;
  }
  if (config.recent_projects.size() > std::max(kRecentProjectsKept, recent_in_memory))
    return fail("`recent_projects` holds more than " + std::to_string(kRecentProjectsKept) + " folders");
  for (const auto& dir : config.recent_projects) {
    if (Status ok = check_path_length("a recent project folder", dir); !ok) return ok;
  }
  return ok_status();
}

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
  if (Status checked = check_page_record(config, state.config.recent_projects.size()); !checked) return checked.error();
  if (Status saved = save_config(config); !saved) return saved.error();
  state.config = std::move(config);
  return Json(nullptr);
}

Result<Json> add_recent_project(AppState& state, const std::string& dir) {
  if (Status checked = check_path_length("the project folder", dir); !checked) return checked.error();
  std::lock_guard lock(state.config_lock);
  AppConfig changed = state.config;
  auto& recent = changed.recent_projects;
  recent.erase(std::remove(recent.begin(), recent.end(), dir), recent.end());
  recent.insert(recent.begin(), dir);
  if (recent.size() > kRecentProjectsKept) recent.resize(kRecentProjectsKept);
  Status saved = save_config(changed);
  // A record too large to save is no record to keep.
  if (!saved && saved.error().kind == ErrorKind::too_large) return saved.error();
  // After a failed write the new list stays in memory; the next save writes it.
  state.config = std::move(changed);
  if (!saved) return saved.error();
  return Json(nullptr);
}

}  // namespace qm
