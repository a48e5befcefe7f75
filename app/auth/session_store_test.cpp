// The session-token store: its rules over an in-memory credential store with
// injected faults, then the same round trip through the desktop's Secret
// Service (run by ctest inside tests/support/keyring-session.sh).
#include "app/auth/session_store.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/fake_secret_backend.h"

namespace qm::auth {
namespace {

using testing_support::FakeSecretBackend;

// The key under which the fake holds its entries. It must equal the service and user that
// session_entry builds, or seeded tokens would not be found by load.
const std::pair<std::string, std::string> kEntry = {"com.example.test", "session-token"};
// Spelled out rather than built from kSecretLimitBytes, so a change to the limit or the wording
// fails here.
const std::string kTooLong = "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";

std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// Seeds the backend directly, bypassing store, because store does no UTF-8 check and the point is
// what load makes of bytes already there. A lone C3 lacks its continuation byte, FF occurs nowhere
// in UTF-8, and ED A0 80 would decode to the surrogate D800; each must read as absent.
TEST(SessionStore, ReadsTable) {
  struct Case {
    std::string name;
    std::optional<std::string> stored;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"no entry", std::nullopt, std::nullopt},
      {"a token", std::string("SECRET-abc123"), std::string("SECRET-abc123")},
      {"empty", std::string(), std::string()},
      {"a cut sequence", std::string("ab\xC3"), std::nullopt},
      {"a stray byte", std::string("\xFF"), std::nullopt},
      {"an encoded surrogate", std::string("\xED\xA0\x80"), std::nullopt},
  };
  for (const auto& c : cases) {
    FakeSecretBackend backend;
    // Without a stored value no entry is made at all, which keeps "no entry" (absent) apart from
    // "empty" (a present, zero-length token).
    if (c.stored) backend.entries[kEntry] = *c.stored;
    SessionStore store(backend, kEntry.first);
    EXPECT_EQ(store.load(), c.want) << c.name;
  }
  FakeSecretBackend failing;
  // With a token in place, an absent result cannot be put down to a missing entry.
  failing.entries[kEntry] = "tok";
  failing.read_failure = StoreFailure{true, "no bus"};
  EXPECT_EQ(SessionStore(failing, kEntry.first).load(), std::nullopt) << "a failing read is no token";
}

TEST(SessionStore, LimitIsCheckedBeforeAnyWrite) {
  struct Case {
    std::string name;
    std::string token;
    bool fits;
  };
  // The limit counts UTF-16, not UTF-8 bytes. The two-byte letter is one unit, so 1,280 of them
  // fit although they take 2,560 bytes of UTF-8. The four-byte character is two units: 640 give
  // 1,280 units and fit, 641 give 1,282 units, or 2,564 bytes, and do not.
  const std::vector<Case> cases = {
      {"1,280 units", repeat("a", 1280), true},
      {"1,281 units", repeat("a", 1281), false},
      {"1,280 units of two bytes", repeat("\xC3\xA9", 1280), true},
      {"640 surrogate pairs", repeat("\xF0\x9F\x98\x80", 640), true},
      {"641 surrogate pairs", repeat("\xF0\x9F\x98\x80", 641), false},
  };
  for (const auto& c : cases) {
    FakeSecretBackend backend;
    SessionStore store(backend, kEntry.first);
    Status stored = store.store(c.token);
    EXPECT_EQ(stored.ok(), c.fits) << c.name;
    if (c.fits) {
      EXPECT_EQ(store.load(), c.token) << c.name;
    } else {
      EXPECT_EQ(stored.error(), kTooLong) << c.name;
      // The count shows that the refusal came from the store's own check and not from the backend.
      EXPECT_EQ(backend.writes, 0) << c.name;
    }
  }
}

TEST(SessionStore, WritesReplaceAndFailuresKeepTheOldEntry) {
  FakeSecretBackend backend;
  SessionStore store(backend, kEntry.first);
  ASSERT_TRUE(store.store("first").ok());
  ASSERT_TRUE(store.store("second").ok());
  EXPECT_EQ(backend.entries.size(), 1u);
  EXPECT_EQ(store.load(), "second");

  // The fault stays set for later writes until it is replaced below; reads are unaffected, so load
  // can show that "second" survived.
  backend.write_failure = StoreFailure{false, "the collection is locked"};
  Status failed = store.store("third");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Platform secure storage failure: the collection is locked");
  EXPECT_EQ(store.load(), "second");

  backend.write_failure = StoreFailure{true, "The name org.freedesktop.secrets was not provided"};
  EXPECT_EQ(store.store("third").error(),
            "Couldn't access platform secure storage: The name org.freedesktop.secrets was not provided");

  backend.remove_failure = StoreFailure{false, "refused"};
  EXPECT_EQ(store.remove().error(), "Platform secure storage failure: refused");
  // With the fault cleared, the first removal deletes "second" and the next one finds nothing.
  backend.remove_failure.reset();
  EXPECT_TRUE(store.remove().ok());
  EXPECT_TRUE(store.remove().ok()) << "no entry counts as deleted";
  EXPECT_EQ(store.load(), std::nullopt);

  // An empty service fails in session_entry. Storing passes that error on, while loading can only
  // report an absent token.
  FakeSecretBackend unused;
  SessionStore nameless(unused, "");
  EXPECT_FALSE(nameless.session_entry().ok());
  EXPECT_FALSE(nameless.store("t").ok());
  EXPECT_EQ(nameless.load(), std::nullopt);
}

// The desktop's Secret Service: only inside the keyring session that ctest
// runs this case in (QM_TEST_KEYRING), never the user's own keyring.
TEST(Keyring, RoundTripThroughTheSecretService) {
  if (std::getenv("QM_TEST_KEYRING") == nullptr) GTEST_SKIP() << "runs inside tests/support/keyring-session.sh";
  const auto backend = make_libsecret_backend();
  SessionStore store(*backend, "com.quillmar.parts.test");
  // Clears whatever an earlier run may have left, so that the absent token expected next does not
  // depend on it.
  ASSERT_TRUE(store.remove().ok());
  EXPECT_EQ(store.load(), std::nullopt);
  ASSERT_TRUE(store.store("SECRET-abc123").ok());
  EXPECT_EQ(store.load(), "SECRET-abc123");
  ASSERT_TRUE(store.store(repeat("z", 1280)).ok());
  EXPECT_EQ(store.load(), repeat("z", 1280));
  // One unit over the limit: refused before the service is asked, which is why the 1,280 letters
  // are still there afterwards.
  EXPECT_EQ(store.store(repeat("z", 1281)).error(), kTooLong);
  EXPECT_EQ(store.load(), repeat("z", 1280)) << "a refused token leaves the old one";
  // An empty secret is still an entry, so it must come back as "" and not as absent; only the
  // removal below makes it absent.
  ASSERT_TRUE(store.store("").ok());
  EXPECT_EQ(store.load(), "");
  ASSERT_TRUE(store.remove().ok());
  EXPECT_EQ(store.load(), std::nullopt);
  EXPECT_TRUE(store.remove().ok());
}

// Without a session bus the store cannot be reached: ctest runs this case
// with the bus address pointing nowhere (QM_TEST_NO_SECRET_SERVICE).
TEST(Keyring, UnreachableServiceGivesTheAccessMessage) {
  if (std::getenv("QM_TEST_NO_SECRET_SERVICE") == nullptr) GTEST_SKIP() << "runs with no session bus";
  const auto backend = make_libsecret_backend();
  SessionStore store(*backend, "com.quillmar.parts.test");
  // The same unreachable service looks like "no token" to load, and only store tells the caller
  // why.
  EXPECT_EQ(store.load(), std::nullopt);
  Status stored = store.store("SECRET-abc123");
  ASSERT_FALSE(stored.ok());
  // Only the prefix is compared, since the rest is the system's own description. The next check
  // makes sure that the token did not end up in that text.
  EXPECT_EQ(stored.error().message.rfind("Couldn't access platform secure storage: ", 0), 0u) << stored.error();
  EXPECT_EQ(stored.error().message.find("SECRET-abc123"), std::string::npos);
}

}  // namespace
}  // namespace qm::auth
