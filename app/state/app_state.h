#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/common/endpoints.h"
#include "app/common/limits.h"
#include "app/common/result.h"
#include "app/db/answer_cache.h"
#include "app/state/active_downloads.h"
#include "app/state/app_config.h"

namespace qm {

class PartsDb;      // an open library database (app/db)
struct AuthState;   // the signed-in session (app/auth)
namespace auth {
class SessionStore;  // the credential store holding the session token (app/auth)
}

// The one shared state of the back end. Each member has its own lock; no
// operation holds two of them at once.
struct AppState {
  AppState() = default;
  explicit AppState(Endpoints where) : endpoints(std::move(where)) {}

  // Where requests go, set once at start-up and never changed: needs no lock.
  const Endpoints endpoints;

  std::mutex config_lock;
  AppConfig config;

  // Shared by the queries for their whole run (several at once); held
  // alone by the library changes (install, delete) while they swap an entry,
  // so a library is never closed under a running query.
  std::shared_mutex libraries_lock;
  std::unordered_map<std::string, std::shared_ptr<PartsDb>> libraries;
  // Under libraries_lock too: the installed libraries whose file is there
  // but did not open or failed the check at start, with the reason. They
  // are not in `libraries`; installing or removing the key drops the entry.
  std::unordered_map<std::string, std::string> unreadable_libraries;

  // Part details by "<source>:<lcsc>", least recently used dropped first
  // once they pass their byte bound; its own lock.
  AnswerCache detail_cache{limits::kPartDetailCacheBytes};

  std::mutex auth_lock;
  std::shared_ptr<AuthState> auth;

  // Where the account commands keep the session token. Set by whoever builds
  // the state, before any command runs: the desktop's Secret Service in the
  // window and the harness (auth::desktop_session_store), a stand-in in
  // tests. Not changed afterwards, so it needs no lock; a state that runs no
  // account command may leave it empty.
  std::shared_ptr<const auth::SessionStore> session_store;

  // The keys being downloaded (download_library); has its own lock.
  ActiveDownloads downloads;

  // Removes the temporary files an earlier run stopped midway left in the
  // data folder, loads config.json, migrates retired keys and opens every
  // installed library with open_parts_db. Never fails: a missing or failing
  // library gives one WARN event and stays out of `libraries` (but in the
  // record). When config.json could not be used, the libraries are found
  // again from the data folder (see build). The caller holds the data
  // folder (platform::InstanceLock). The state's requests go to `endpoints`.
  static std::unique_ptr<AppState> load(Endpoints endpoints = {});

  // Warms each open library (prepare_library_search: its connections, its
  // unfiltered counts, its derived search data read from its kept file or
  // built and kept), one library at a time, each under a shared hold of
  // libraries_lock, so queries run meanwhile and a library is never closed
  // under it. Takes a while: start-up runs it in the background
  // (start_up.h).
  void warm_up_libraries();

  // Why the library of `key` cannot be read: its entry in
  // unreadable_libraries, or the damage its open database found; nothing
  // for a library that reads well or is not installed. Caller holds
  // libraries_lock (shared is enough).
  std::optional<std::string> library_damage(const std::string& key) const;

  // Checks each open library thoroughly (check_library_thoroughly), one at
  // a time on a connection of its own, without holding libraries_lock
  // meanwhile; a library that fails is marked damaged and logged with one
  // WARN "library damaged". Reads every library whole: start-up runs it on
  // a pool thread after the warm-up.
  void check_libraries();

  // Puts `db` under `key` in `libraries` (install_library) or takes the
  // entry out (remove_library), holding libraries_lock alone, and returns
  // the library that left the map (or nullptr) for the caller to release
  // after the lock. Under the same hold the library that left has its
  // answer cache closed: no query runs during the swap, a query that held
  // the old library has finished, and none after it can see the old one,
  // so no answer of the old file is ever given for the new one.
  std::shared_ptr<PartsDb> install_library(const std::string& key, std::shared_ptr<PartsDb> db);
  std::shared_ptr<PartsDb> remove_library(const std::string& key);

  // Opens one library database file.
  using LibraryOpener = std::function<Result<std::shared_ptr<PartsDb>>(const std::filesystem::path&)>;

  // load's work after reading the file: migrates `config` and opens each
  // installed library "<app data>/<key>.sqlite3" with `open`, in list order;
  // one whose file is there but does not open goes to unreadable_libraries
  // with the open's failure. Then every "<key>.sqlite3" file in the data
  // folder that the record does not list, whose key passes the library-key
  // check and which `open` opens is installed besides, in sorted key order:
  // a download stopped between putting its file in place and saving the
  // record leaves such a file. With `rediscover` (the defaults stood in for
  // a config.json that could not be used) one WARN "configuration file
  // lost; rediscovered installed libraries" names them; otherwise one WARN
  // "library file missing from the configuration; recorded again" does,
  // and the record is saved (a failure to save is logged, the libraries
  // stay open).
  static std::unique_ptr<AppState> build(AppConfig config, const LibraryOpener& open, bool rediscover = false,
                                         Endpoints endpoints = {});
};

// The file of the library `key`: "<key>.sqlite3" in the data folder.
std::filesystem::path library_file_path(const std::string& key);

// The retired search library "qm-search" becomes "quillmar-search" in
// `installed_libraries` (appended once, when absent); its entries in
// `library_versions` and `installed_db` are dropped. Nothing changes when the
// list does not hold "qm-search". In memory only.
void migrate_config(AppConfig& config);

}  // namespace qm
