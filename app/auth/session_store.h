#pragma once

// The session token in the credential store: one entry whose service is the
// application identifier and whose user name is "session-token". The secret
// is the token's UTF-8 text. The Windows store's limit of 2,560 bytes of
// UTF-16 is kept everywhere, so a token that one platform can hold, every
// platform can. There is never a plain-file fallback.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/auth/secret_backend.h"
#include "app/common/result.h"

namespace qm::auth {

inline constexpr std::string_view kSessionUser = "session-token";
inline constexpr std::size_t kSecretLimitBytes = 2560;  // as UTF-16

class SessionStore {
 public:
  explicit SessionStore(SecretBackend& backend, std::string service);

  // The entry (service, "session-token"); fails when the service is empty.
  Result<EntryName> session_entry() const;

  // The stored token; absent when there is none, the store cannot be read
  // or the secret is not UTF-8 text. An empty stored token is "". Logs
  // nothing.
  std::optional<std::string> load() const;

  // Creates or replaces the entry. A token above the limit fails before any
  // write, with "Attribute 'password encoded as UTF-16' is longer than
  // platform limit of 2560 chars". The secret's buffer is wiped afterwards.
  Status store(std::string_view token) const;

  // Deletes the entry; none counts as success.
  Status remove() const;

 private:
  SecretBackend& backend_;
  std::string service_;
};

// The application's store, for AppState::session_store: the desktop's Secret
// Service (a libsecret backend of its own) under the build's application
// identifier.
std::shared_ptr<const SessionStore> desktop_session_store();

// The number of UTF-16 code units of a UTF-8 text.
std::size_t utf16_units(std::string_view text);

// "Platform secure storage failure: <detail>", or "Couldn't access platform
// secure storage: <detail>" when the store could not be reached.
std::string store_message(const StoreFailure& failure);

}  // namespace qm::auth
