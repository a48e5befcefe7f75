#pragma once

// What the session-token store needs of a platform credential store: read,
// write and delete the secret of one entry named by service and user name,
// with "no such entry" told apart from failures.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qm::auth {

struct EntryName {
  std::string service;
  std::string user;
};

struct StoreFailure {
  // The store itself could not be reached (no session bus, no Secret
  // Service), as opposed to a failure reported by a reachable store.
  bool unreachable = false;
  std::string detail;  // the store's own description
};

struct NoEntry {};

// The secret's bytes, no entry, or a failure.
using SecretRead = std::variant<std::string, NoEntry, StoreFailure>;

class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  virtual SecretRead read(const EntryName& entry) = 0;
  // Creates the entry or replaces its secret.
  virtual std::optional<StoreFailure> write(const EntryName& entry, std::string_view secret) = 0;
  // A missing entry is no failure.
  virtual std::optional<StoreFailure> remove(const EntryName& entry) = 0;
};

// A backend over the desktop's Secret Service (GNOME Keyring, KWallet)
// through libsecret. It keeps nothing between calls.
std::unique_ptr<SecretBackend> make_libsecret_backend();

}  // namespace qm::auth
