/*
 * Keeps the session token as one credential-store entry through a SecretBackend, adding the rules
 * the backend lacks: the entry's name, the size limit and the UTF-8 check. Loading, storing and
 * removing begin with session_entry, so an empty service stops them before the backend is called.
 * Loading turns every failure into an absent token, while storing and removing report it through
 * store_message.
 */
#include "app/auth/session_store.h"

#include <sodium.h>

#include <utility>

#include "app/common/build_info.h"
#include "app/common/utf8.h"

namespace qm::auth {

SessionStore::SessionStore(SecretBackend& backend, std::string service)
    : backend_(backend), service_(std::move(service)) {}

Result<EntryName> SessionStore::session_entry() const {
  if (service_.empty()) return fail(store_message({false, "the application identifier is empty"}));
  return EntryName{service_, std::string(kSessionUser)};
}

std::optional<std::string> SessionStore::load() const {
  auto entry = session_entry();
  if (!entry) return std::nullopt;
  SecretRead read = backend_.read(*entry);
  auto* bytes = std::get_if<std::string>(&read);
  if (bytes == nullptr || !utf8::is_valid(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

Status SessionStore::store(std::string_view token) const {
  auto entry = session_entry();
  if (!entry) return entry.error();
  // Each unit takes two bytes: 1,280 units make exactly 2,560 and pass, 1,281 make 2,562 and are
  // refused.
  if (utf16_units(token) * 2 > kSecretLimitBytes) {
    return fail("Attribute 'password encoded as UTF-16' is longer than platform limit of " +
                std::to_string(kSecretLimitBytes) + " chars");
  }
  std::string secret(token);
  auto failure = backend_.write(*entry, secret);
  // Comes before the failure test so that both outcomes clear the copy.
  sodium_memzero(secret.data(), secret.size());
  if (failure) return fail(store_message(*failure));
  return ok_status();
}

Status SessionStore::remove() const {
  auto entry = session_entry();
  if (!entry) return entry.error();
  if (auto failure = backend_.remove(*entry)) return fail(store_message(*failure));
  return ok_status();
}

std::shared_ptr<const SessionStore> desktop_session_store() {
  // The store refers to its backend: both live in one block.
  struct Owned {
    // Must stay declared before the store, whose initializer dereferences it.
    std::unique_ptr<SecretBackend> backend = make_libsecret_backend();
    SessionStore store{*backend, std::string(build::kAppIdentifier)};
  };
  auto owned = std::make_shared<const Owned>();
  // Shares ownership of the whole block while pointing at the store, so the backend lives as long
  // as any copy.
  return std::shared_ptr<const SessionStore>(owned, &owned->store);
}

std::size_t utf16_units(std::string_view text) {
  std::size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += c >= 0xF0 ? 2 : 1;        // four-byte sequences need a surrogate pair
  }
  return units;
}

std::string store_message(const StoreFailure& failure) {
  return (failure.unreachable ? "Couldn't access platform secure storage: " : "Platform secure storage failure: ") +
         failure.detail;
}

}  // namespace qm::auth
