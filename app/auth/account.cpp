/*
 * Runs the account commands against AppState::auth, the credential store and the web site. A
 * sign-in waits on a loopback port for the browser to bring back a token, has the site confirm it,
 * stores it and only then replaces the session in memory; a restore confirms the stored token the
 * same way. Sign-out clears both places, and an API token is minted from the session token found
 * in memory or else in the store. Sessions are swapped whole under auth_lock; only the cached API
 * token changes inside a session already in place.
 */
#include "app/auth/account.h"

#include <sodium.h>

#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <optional>

#include "app/auth/auth_state.h"
#include "app/auth/loopback_listener.h"
#include "app/auth/site_requests.h"
#include "app/logging/log.h"
#include "app/platform/desktop/open_url.h"

namespace qm::auth {
namespace {

constexpr std::string_view kNoSession = "sign-in did not establish a session";

// A null `next` clears the session. Whoever still holds the old pointer from current_session keeps
// that session alive until it lets go.
void replace_session(AppState& state, std::shared_ptr<AuthState> next) {
  std::lock_guard lock(state.auth_lock);
  state.auth = std::move(next);
}

std::shared_ptr<AuthState> current_session(AppState& state) {
  std::lock_guard lock(state.auth_lock);
  return state.auth;
}

// Puts a session the site confirmed in place of whatever is there (no API
// token yet), logs `event` with the user's id and answers the user.
Json begin_session(AppState& state, std::string token, AuthUser user, std::string_view event) {
  // The answer is built before `user` is moved into the session, and the id is copied before
  // `next` is moved away; later, either would read a moved-from value.
  Json answer = to_json(user);
  auto next = std::make_shared<AuthState>();
  next->session_token = std::move(token);
  next->user = std::move(user);
  const std::string id = next->user.id;
  replace_session(state, std::move(next));
  logging::info(logging::kAuth, event, {logging::text("user", id)});
  return answer;
}

Result<Json> sign_in_body(AppState& state, const AccountEnv& env) {
  auto listener = LoopbackListener::open();
  if (!listener) return listener.error();
  const unsigned short port = (*listener)->port();
  std::string nonce = sign_in_nonce();
  logging::info(logging::kAuth, "sign-in: opening browser, awaiting loopback callback",
                {logging::display("port", std::to_string(port))});
  if (Status opened = env.open_link(sign_in_address(env.site_base, port, nonce)); !opened) {
    return opened.error();
  }
  auto token = (*listener)->wait_for_callback(nonce, env.sign_in_deadline, env.per_connection);
  // Wiping the nonce and closing the port come before the token check, so a failed wait does both
  // as well.
  sodium_memzero(nonce.data(), nonce.size());
  listener->reset();  // the port is released before the site is asked
  if (!token) return token.error();

  auto user = fetch_session_user(env.site_base, *token);
  if (!user) return user.error();
  if (!*user) return fail(std::string(kNoSession));
  // Storing comes before begin_session: if the store fails, the command fails and the previous
  // session stays in memory.
  if (Status stored = env.store->store(*token); !stored) return stored.error();

  return begin_session(state, std::move(*token), std::move(**user), "signed in");
}

Result<Json> session_body(AppState& state, const AccountEnv& env) {
  if (auto present = current_session(state)) return to_json(present->user);
  auto stored = env.store->load();
  if (!stored) return Json(nullptr);
  auto user = fetch_session_user(env.site_base, *stored);
  // A lookup error, such as HTTP 500, does not settle whether the token is valid, so the stored
  // entry stays for a later try; only an answer without a user removes it.
  if (!user) return user.error();
  if (!*user) {
    logging::warn(logging::kAuth, "keychain session token no longer valid — cleared");
    (void)env.store->remove();
    return Json(nullptr);
  }
  return begin_session(state, std::move(*stored), std::move(**user), "session restored from keychain");
}

Result<Json> sign_out_body(AppState& state, const AccountEnv& env) {
  std::optional<std::string> token;
  if (auto present = current_session(state)) token = present->session_token;
  if (!token) token = env.store->load();
  // Nothing below depends on how the notice went: the stored entry and the session are cleared
  // either way.
  if (token) send_sign_out_notice(env.site_base, *token);
  (void)env.store->remove();
  replace_session(state, nullptr);
  logging::info(logging::kAuth, "signed out");
  return Json(nullptr);
}

Result<Json> api_token_body(AppState& state, const AccountEnv& env) {
  std::optional<std::string> session_token;
  std::optional<AuthState::ApiToken> cached;
  {
    std::lock_guard lock(state.auth_lock);  // api_token changes in place
    if (state.auth) {
      session_token = state.auth->session_token;
      cached = state.auth->api_token;
    }
  }
  if (!session_token) session_token = env.store->load();
  if (!session_token) return Json(nullptr);
  // A cached token 599 s old is reused; at 600 s a new one is minted.
  if (cached && env.now() - cached->minted_at < kApiTokenReuse) return Json(cached->token);

  auto minted = request_api_token(env.site_base, *session_token);
  if (!minted) return minted.error();
  logging::debug(logging::kAuth, "minted fresh edge JWT");
  {
    // Only the session that minted it keeps it: a sign-in that finished
    // meanwhile must not hand out the previous account's token.
    std::lock_guard lock(state.auth_lock);
    // After a sign-out meanwhile, auth is null: the new token is still returned but not cached.
    if (state.auth && state.auth->session_token == *session_token) {
      state.auth->api_token = AuthState::ApiToken{*minted, env.now()};
    }
  }
  return Json(std::move(*minted));
}

}  // namespace

AccountEnv default_account_env(const AppState& state, std::string site_base) {
  assert(state.session_store && "an account command ran on a state without a credential store");
  AccountEnv env;
  env.site_base = std::move(site_base);
  env.store = state.session_store.get();
  env.open_link = platform::open_url;
  return env;
}

std::string sign_in_nonce() {
  if (sodium_init() < 0) std::abort();  // no random source: nothing safe to do
  std::uint64_t halves[2];
  randombytes_buf(halves, sizeof halves);
  // Two 64-bit halves, zero-padded to 16 digits each, give 32 characters; the 33rd holds the
  // terminating zero.
  char text[33];
  std::snprintf(text, sizeof text, "%016" PRIx64 "%016" PRIx64, halves[0], halves[1]);
  sodium_memzero(halves, sizeof halves);
  return std::string(text, 32);
}

std::string sign_in_address(const std::string& site_base, unsigned short port, const std::string& state) {
  return site_base + "/auth/desktop?port=" + std::to_string(port) + "&state=" + state;
}

Result<Json> sign_in(AppState& state, const AccountEnv& env) { return sign_in_body(state, env); }

Result<Json> session(AppState& state, const AccountEnv& env) { return session_body(state, env); }

Result<Json> sign_out(AppState& state, const AccountEnv& env) { return sign_out_body(state, env); }

Result<Json> api_token(AppState& state, const AccountEnv& env) { return api_token_body(state, env); }

}  // namespace qm::auth
