#pragma once

// Answers one open library already gave, kept by request key, bounded in
// bytes (the part details from the parts API are kept in one too: AppState).
// It knows nothing of queries: app/db/cached_answers.h builds the keys and
// decides what to keep. Each `PartsDb` owns one, so an answer can
// only ever come from the library file it was read from; replacing or
// removing a library closes the old one's cache (`close`).
//
// Entries are either recent (evicted least recently used first whenever the
// total would pass the bound) or kept (never evicted; the warm-up's
// unfiltered lists). The total of both stays within the bound: an answer
// that cannot fit beside the kept ones is not stored. Any thread; one mutex
// guards everything, held only for the map and list work, never while a
// query runs.

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace qm {

class AnswerCache {
 public:
  // What one entry costs beside its key and value: the list and map nodes
  // and the entry record.
  static constexpr std::size_t kEntryOverheadBytes = 160;

  explicit AnswerCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}
  AnswerCache(const AnswerCache&) = delete;
  AnswerCache& operator=(const AnswerCache&) = delete;

  // The answer kept under `key` when it holds a T (nothing otherwise); a
  // recent entry becomes the most recently used.
  template <class T>
  std::shared_ptr<const T> find(std::string_view key) {
    return std::static_pointer_cast<const T>(find_erased(key, typeid(T)));
  }

  // Stores `value` under `key`, replacing what the key held; `value_bytes`
  // is the memory the value holds. With `keep` the entry is never evicted
  // (a recent entry of the key becomes kept); without it a kept entry of the
  // key stays as it is. Evicts recent entries, least
  // recently used first, until the total fits. Stores nothing once closed,
  // or when the entry cannot fit beside the kept ones.
  template <class T>
  void insert(std::string key, std::shared_ptr<const T> value, std::size_t value_bytes, bool keep = false) {
    insert_erased(std::move(key), std::move(value), typeid(T), value_bytes, keep);
  }

  // Drops every entry, kept ones too; the cache stays usable (the tests and
  // the query benchmark use it to ask for first answers).
  void clear();
  // Drops every entry and stores nothing from now on: the library this
  // cache belongs to is no longer the installed one.
  void close();

  // Memory accounted to the entries (values, keys and overhead).
  std::size_t bytes() const;
  std::size_t entries() const;
  std::size_t max_bytes() const { return max_bytes_; }

 private:
  struct Entry {
    std::string key;
    std::shared_ptr<const void> value;
    std::type_index type;
    std::size_t bytes;
    bool kept;
  };
  using List = std::list<Entry>;

  std::shared_ptr<const void> find_erased(std::string_view key, std::type_index type);
  void insert_erased(std::string key, std::shared_ptr<const void> value, std::type_index type, std::size_t value_bytes,
                     bool keep);
  void erase_locked(List::iterator it);
  void clear_locked();

  const std::size_t max_bytes_;
  mutable std::mutex mu_;
  bool closed_ = false;
  List recent_;  // most recently used first
  List kept_;
  std::unordered_map<std::string_view, List::iterator> index_;  // views into the entries' keys
  std::size_t bytes_ = 0;
  std::size_t kept_bytes_ = 0;
};

}  // namespace qm
