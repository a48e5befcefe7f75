#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "app/state/app_config.h"

namespace qm {

class PartsDb;      // an open library database (app/db)
struct PartDetail;  // a part's detail record from the parts API (app/download)
struct AuthState;   // the signed-in session (app/auth)

// The one shared state of the back end. Each member has its own lock; no
// operation holds two of them at once.
struct AppState {
  std::mutex config_lock;
  AppConfig config;

  std::mutex libraries_lock;
  std::unordered_map<std::string, std::shared_ptr<PartsDb>> libraries;

  std::mutex detail_cache_lock;
  std::unordered_map<std::string, std::shared_ptr<const PartDetail>> detail_cache;

  std::mutex auth_lock;
  std::shared_ptr<AuthState> auth;

  // Loads config.json, migrates retired keys and opens every installed
  // library. Never fails.
  static std::unique_ptr<AppState> load();
};

}  // namespace qm
