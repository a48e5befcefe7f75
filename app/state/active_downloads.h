#pragma once

// The library keys whose download is running. Two downloads of one key would
// write the same temporary file in the data folder, so the state that owns
// that folder keeps one set for all its downloads; download_library claims
// its key before it starts and releases it when it ends. Safe from any
// thread: the set has its own lock, held only to look a key up or change it.

#include <mutex>
#include <set>
#include <string>

namespace qm {

class ActiveDownloads {
 public:
  // True when `key` was not running and now is; false when it already was.
  bool claim(const std::string& key) {
    std::lock_guard lock(mu_);
    return keys_.insert(key).second;
  }

  void release(const std::string& key) {
    std::lock_guard lock(mu_);
    keys_.erase(key);
  }

 private:
  std::mutex mu_;
  std::set<std::string> keys_;
};

}  // namespace qm
