// The byte-bounded store of one library's answers.
#include "app/db/answer_cache.h"

namespace qm {

std::shared_ptr<const void> AnswerCache::find_erased(std::string_view key, std::type_index type) {
  std::lock_guard lock(mu_);
  auto it = index_.find(key);
  if (it == index_.end() || it->second->type != type) return nullptr;
  if (!it->second->kept) recent_.splice(recent_.begin(), recent_, it->second);
  return it->second->value;
}

void AnswerCache::insert_erased(std::string key, std::shared_ptr<const void> value, std::type_index type,
                                std::size_t value_bytes, bool keep) {
  const std::size_t bytes = value_bytes + key.size() + kEntryOverheadBytes;
  std::lock_guard lock(mu_);
  if (closed_) return;
  if (auto it = index_.find(key); it != index_.end()) {
    // A query that ran beside the warm-up stores the answer the warm-up kept:
    // the kept entry stays kept.
    if (it->second->kept && !keep) return;
    erase_locked(it->second);
  }
  if (kept_bytes_ + bytes > max_bytes_) return;
  while (bytes_ + bytes > max_bytes_ && !recent_.empty()) erase_locked(std::prev(recent_.end()));

  List& list = keep ? kept_ : recent_;
  list.push_front(Entry{std::move(key), std::move(value), type, bytes, keep});
  index_.emplace(list.front().key, list.begin());
  bytes_ += bytes;
  if (keep) kept_bytes_ += bytes;
}

void AnswerCache::erase_locked(List::iterator it) {
  index_.erase(std::string_view(it->key));
  bytes_ -= it->bytes;
  if (it->kept) {
    kept_bytes_ -= it->bytes;
    kept_.erase(it);
  } else {
    recent_.erase(it);
  }
}

void AnswerCache::clear_locked() {
  index_.clear();
  recent_.clear();
  kept_.clear();
  bytes_ = 0;
  kept_bytes_ = 0;
}

void AnswerCache::clear() {
  std::lock_guard lock(mu_);
  clear_locked();
}

void AnswerCache::close() {
  // The values are released outside the lock: the last reference to a large
  // answer may be here.
  List recent, kept;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    index_.clear();
    recent.swap(recent_);
    kept.swap(kept_);
    bytes_ = 0;
    kept_bytes_ = 0;
  }
}

std::size_t AnswerCache::bytes() const {
  std::lock_guard lock(mu_);
  return bytes_;
}

std::size_t AnswerCache::entries() const {
  std::lock_guard lock(mu_);
  return index_.size();
}

}  // namespace qm
