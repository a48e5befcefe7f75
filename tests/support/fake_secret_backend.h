#pragma once

// An in-memory credential store for tests, with fault injection: each
// operation can be made to fail, as a reachable store or as one that cannot
// be reached.

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "app/auth/secret_backend.h"

namespace qm::testing_support {

class FakeSecretBackend final : public auth::SecretBackend {
 public:
  std::map<std::pair<std::string, std::string>, std::string> entries;
  std::optional<auth::StoreFailure> read_failure, write_failure, remove_failure;
  int writes = 0;
  int reads = 0;

  auth::SecretRead read(const auth::EntryName& entry) override {
    ++reads;
    if (read_failure) return *read_failure;
    auto it = entries.find({entry.service, entry.user});
    if (it == entries.end()) return auth::NoEntry{};
    return it->second;
  }

  std::optional<auth::StoreFailure> write(const auth::EntryName& entry, std::string_view secret) override {
    ++writes;
    if (write_failure) return write_failure;
    entries[{entry.service, entry.user}] = std::string(secret);
    return std::nullopt;
  }

  std::optional<auth::StoreFailure> remove(const auth::EntryName& entry) override {
    if (remove_failure) return remove_failure;
    entries.erase({entry.service, entry.user});
    return std::nullopt;
  }
};

}  // namespace qm::testing_support
