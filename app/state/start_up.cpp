// The background work of start-up (see start_up.h).
#include "app/state/start_up.h"

#include <algorithm>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/db/kept_search.h"
#include "app/db/parts_db.h"
#include "app/platform/thread_priority.h"
#include "app/state/app_state.h"

namespace qm {
namespace {

using Expected = std::vector<std::pair<std::shared_ptr<PartsDb>, std::filesystem::path>>;

// The open libraries whose kept search data matches, each marked expected.
Expected expect_kept_search(AppState& state) {
  Expected out;
  // Held until the function returns, so the keys gathered in the first loop are still in the map
  // when at() looks them up.
  std::shared_lock lock(state.libraries_lock);
  std::vector<std::string> keys;
  for (const auto& [key, db] : state.libraries) {
    if (db) keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  for (const auto& key : keys) {
    const auto& db = state.libraries.at(key);
    const std::filesystem::path file = library_file_path(key);
    if (!kept_search_matches(file)) continue;
    db->expect_derived();
    // The copied shared_ptr keeps the library alive for the thread, even if its map entry goes
    // once the lock is released.
    out.emplace_back(db, file);
  }
  return out;
}

}  // namespace

LibraryStartUp::LibraryStartUp(AppState& state) {
  // Runs on the constructing thread, so the marks are in place before the constructor returns.
  Expected expected = expect_kept_search(state);
  thread_ = std::thread([this, &state, expected = std::move(expected)] {
    for (const auto& [db, file] : expected) load_kept_search(*db, file);
    state.warm_up_libraries();
    {
      // Setting the flag under the mutex stops a waiter from missing the notification between its
      // test and its sleep.
      std::lock_guard lock(mu_);
      warmed_ = true;
    }
    warmed_changed_.notify_all();
    platform::lower_this_thread_priority();
    state.check_libraries();
  });
}

void LibraryStartUp::wait_until_warmed() {
  std::unique_lock lock(mu_);
  warmed_changed_.wait(lock, [&] { return warmed_; });
}

LibraryStartUp::~LibraryStartUp() {
  // The thread uses mu_ and warmed_changed_, so it has to end before they are destroyed.
  if (thread_.joinable()) thread_.join();
}

}  // namespace qm
