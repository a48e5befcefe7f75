// The account commands over a scripted web site, an in-memory credential
// store and a fake browser that follows the sign-in address back to the
// loopback port as a browser would.
#include "app/auth/account.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <regex>
#include <thread>
#include <tuple>

#include "app/auth/auth_state.h"
#include "app/auth/callback_request.h"
#include "app/auth/loopback_listener.h"
#include "app/common/limits.h"
#include "app/lib/command_log.h"
#include "app/logging/log_setup.h"
#include "tests/support/fake_secret_backend.h"
#include "tests/support/in_child.h"
#include "tests/support/oversized_answer.h"
#include "tests/support/part_test_server.h"

namespace qm::auth {
namespace {

using namespace std::chrono_literals;
using qm::testing_support::http_reply;
using qm::testing_support::Reply;
using qm::testing_support::SeenRequest;
using qm::testing_support::TestServer;
using testing_support::FakeSecretBackend;

// A distinctive text, so that a plain search of the log and the error messages finds any leak of
// it.
const std::string kToken = "SECRET-abc123";
constexpr std::uint64_t kCap = limits::kMaxAnswerBytes;  // of the site's answers
// The site's answer and kUser below describe the same user and must change together: the commands
// answer with the user object itself, without the outer "user" key.
const std::string kUserBody = "{\"user\":{\"id\":\"u1\",\"email\":\"ada@example.com\",\"name\":\"Ada\",\"image\":null}}";
const Json kUser = {{"id", "u1"}, {"email", "ada@example.com"}, {"name", "Ada"}, {"image", nullptr}};

// Kept apart from connect_to so that a test can create its socket early and connect it later, when
// the process has no descriptor left for a new one.
bool connect_socket(int fd, int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  return ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

// Returns a connected descriptor the caller must close, or -1 with nothing left open.
int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (!connect_socket(fd, port)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the other side has closed `fd` within `wait`.
bool closed_by_peer(int fd, std::chrono::milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  // A timeout means nothing happened on the connection, so it counts as still open.
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  char byte;
  // A closed connection reads as 0 bytes and a reset one as -1. MSG_PEEK leaves waiting data in
  // place, so a later read still finds it.
  return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

// Counts the entries under /proc/self/fd, which exists on Linux. The descriptor that reads the
// directory is itself counted, so the result is one above what was open before the call.
std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Sends `request` on the connected `fd`, reads the answer until the other
// side closes, and closes `fd`.
std::string send_and_read(int fd, const std::string& request) {
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buf[4096];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    // The 5 s limit applies to each wait for more data, not to the whole answer. On a timeout or a
    // read error the caller gets what has arrived so far, perhaps nothing.
    if (::poll(&p, 1, 5000) <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

// A failed connection yields a text instead of an error, so a comparison with an expected answer
// page fails and shows the reason.
std::string send_request(int port, const std::string& request) {
  int fd = connect_to(port);
  if (fd < 0) return "(no connection)";
  return send_and_read(fd, request);
}

// The browser's side: what the opener was given and what the port answered.
struct FakeBrowser {
  // The requests sent after a silent preconnect; "{state}" and "{token}"
  // are filled in.
  std::vector<std::string> requests = {"GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                                       "GET /?token={token}&state={state} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"};
  std::string token = kToken;
  bool preconnect = true;
  Status opener_result = ok_status();

  // Guards urls and replies, which the request threads and the caller of open both touch. The
  // settings above are read by the threads without it, so change them only when no thread is
  // running.
  std::mutex mu;
  std::vector<std::string> urls;
  std::vector<std::string> replies;
  std::vector<std::thread> threads;

  // Destroying a std::thread that was not joined ends the process, so the join also has to happen
  // when a test returns early.
  ~FakeBrowser() { join(); }

  // Waits until every request sent so far has its answer.
  void join() {
    for (auto& t : threads) t.join();
    threads.clear();
  }

  // Stands in for the link opener. It records the address, takes port and state value from it and
  // leaves the requests to a thread: sign_in starts to wait for the callback only after this has
  // returned, so sending them here would block both sides.
  Status open(const std::string& url) {
    {
      std::lock_guard lock(mu);
      urls.push_back(url);
    }
    // The address is recorded first, so a test can see what was handed over even when the opener
    // fails.
    if (!opener_result.ok()) return opener_result;
    std::smatch m;
    // The pattern is anchored at the end and wants exactly 32 lowercase hexadecimal digits, so an
    // address with anything after the state value is refused.
    if (!std::regex_search(url, m, std::regex("/auth/desktop\\?port=([0-9]+)&state=([0-9a-f]{32})$"))) {
      return fail("unexpected address");
    }
    const int port = std::stoi(m[1]);
    // Copied out as a string, because the match only points into `url`, which the thread may
    // outlive.
    const std::string state = m[2];
    threads.emplace_back([this, port, state] {
      // The first connection sends nothing and stays open until the last request has its answer,
      // so the listener must serve later connections while this one is idle.
      int silent = preconnect ? connect_to(port) : -1;
      for (std::string r : requests) {
        r = std::regex_replace(r, std::regex("\\{state\\}"), state);
        r = std::regex_replace(r, std::regex("\\{token\\}"), token);
        // Requests go out one after another, each on a connection of its own, so replies end up in
        // the order of `requests`. The lock is taken only after the answer is in.
        std::string reply = send_request(port, r);
        std::lock_guard lock(mu);
        replies.push_back(reply);
      }
      if (silent >= 0) ::close(silent);
    });
    return ok_status();
  }
};

// The web site: the session lookup accepts `accepted` (or answers
// `session_reply` when set); the token request answers "jwt-<n>".
struct FakeSite {
  std::mutex mu;
  std::string accepted = kToken;
  std::optional<Reply> session_reply;
  std::optional<Reply> token_reply;  // in place of a minted token
  // Counts the tokens handed out, which also numbers them: the first is "jwt-1". An answer from
  // token_reply does not count.
  int mints = 0;
  std::function<void()> before_mint;  // may block, to hold a mint open

  // Called by the test server for each request. The session lookup checks the bearer token, the
  // token request does not, and any other target, such as the sign-out notice, gets an empty 200.
  Reply answer(const SeenRequest& r) {
    std::string bearer;
    for (const auto& [k, v] : r.headers)
      if (k == "Authorization") bearer = v;
    if (r.target == "/api/auth/get-session") {
      std::lock_guard lock(mu);
      // A scripted answer wins whatever token was sent.
      if (session_reply) return *session_reply;
      if (bearer != "Bearer " + accepted) return http_reply(401, "Unauthorized", "");
      return http_reply(200, "OK", kUserBody);
    }
    if (r.target == "/api/auth/token") {
      // Runs before the lock is taken. A mint held open here would otherwise also block the
      // session lookup of a sign-in running meanwhile.
      if (before_mint) before_mint();
      std::lock_guard lock(mu);
      if (token_reply) return *token_reply;
      return http_reply(200, "OK", "{\"token\":\"jwt-" + std::to_string(++mints) + "\"}");
    }
    return http_reply(200, "OK", "");
  }
};

// A sign-in running on its own thread, with the port and state value it
// handed to the browser (which here does nothing by itself).
struct Running {
  // Comes from std::async, so its destructor waits for the sign-in to end. A test that returns
  // early therefore still waits, at most until the sign-in deadline, before `state` and `env` go
  // away.
  std::future<Result<Json>> done;
  int port = 0;
  std::string state;
};

// Replaces env.open_link with an opener that only reports port and state value, then starts
// sign_in and returns once the address is known. `state` and `env` are used by reference and must
// outlive the sign-in.
Running start_sign_in(AppState& state, AccountEnv& env) {
  // Shared with the opener, which stays in `env` after this function returns. A promise takes one
  // value only, so each sign-in needs its own call of start_sign_in.
  auto opened = std::make_shared<std::promise<std::pair<int, std::string>>>();
  auto address = opened->get_future();
  env.open_link = [opened](const std::string& url) {
    std::smatch m;
    if (!std::regex_search(url, m, std::regex("port=([0-9]+)&state=([0-9a-f]{32})"))) return Status(fail("address"));
    opened->set_value({std::stoi(m[1]), m[2]});
    return ok_status();
  };
  Running running;
  running.done = std::async(std::launch::async, [&state, &env] { return sign_in(state, env); });
  // Blocks until sign_in has opened its port and called the opener; from then on the port accepts
  // connections.
  std::tie(running.port, running.state) = address.get();
  return running;
}

// Wires the commands to the fakes. Member order matters, since destruction runs backwards: the
// browser's threads are joined while the server still answers, and the server goes before the site
// its handler calls. The store refers to the backend declared above it.
class Account : public ::testing::Test {
 protected:
  Account() : server_([this](const SeenRequest& r) { return site_.answer(r); }), store_(backend_, "com.example.test") {
    env_.site_base = server_.base_url();
    env_.store = &store_;
    env_.open_link = [this](const std::string& url) { return browser_.open(url); };
    // Of the commands, only api_token asks this clock. The sign-in limits are durations given to
    // the listener, so moving now_ does not shorten a sign-in.
    env_.now = [this] { return now_; };
    env_.sign_in_deadline = 5s;
    env_.per_connection = 500ms;
  }

  std::size_t requests_to(const std::string& target) {
    std::size_t n = 0;
    // The comparison yields 0 or 1, so this adds one for each request to `target`.
    for (const auto& r : server_.requests()) n += r.target == target;
    return n;
  }

  // Puts a session in memory without the site or the browser. The credential store is left alone
  // and no API token is cached.
  void sign_in_directly(const std::string& token) {
    auto session = std::make_shared<AuthState>();
    session->session_token = token;
    session->user = AuthUser{"u1", "ada@example.com", "Ada", std::nullopt};
    std::lock_guard lock(state_.auth_lock);
    state_.auth = session;
  }

  // Answers true or false instead of using EXPECT, because it runs in a child process whose exit
  // code is all the parent checks.
  bool commands_log_no_secrets();

  // The shared pointer keeps the session alive after the lock is released, even if a command
  // replaces it meanwhile.
  std::shared_ptr<AuthState> session_now() {
    std::lock_guard lock(state_.auth_lock);
    return state_.auth;
  }

  FakeSite site_;
  TestServer server_;
  FakeSecretBackend backend_;
  SessionStore store_;
  FakeBrowser browser_;
  // Stands still until a test moves it, which makes the age of an API token exact.
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1000)};
  AccountEnv env_;
  AppState state_;
};

TEST_F(Account, SignInThroughAPreconnectAndASiteIconRequest) {
  auto got = sign_in(state_, env_);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, kUser);
  ASSERT_EQ(browser_.urls.size(), 1u);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test; the
  // port after it differs from run to run.
  EXPECT_EQ(browser_.urls[0].rfind(server_.base_url() + "/auth/desktop?port=", 0), 0u);
  // The sign-in may end before the browser has read its last answer.
  browser_.join();
  ASSERT_EQ(browser_.replies.size(), 2u);
  EXPECT_EQ(browser_.replies[0], failure_answer()) << "the site icon request does not sign in";
  EXPECT_EQ(browser_.replies[1], success_answer());
  // The token must have reached both places: the store for the next start, the memory for this
  // one.
  EXPECT_EQ(store_.load(), kToken);
  ASSERT_TRUE(session_now());
  EXPECT_EQ(session_now()->session_token, kToken);
  EXPECT_FALSE(session_now()->api_token);

  // The session now answers from memory.
  const std::size_t lookups = requests_to("/api/auth/get-session");
  EXPECT_EQ(*session(state_, env_), kUser);
  EXPECT_EQ(requests_to("/api/auth/get-session"), lookups);
}

// With 128 random bits, two equal values by chance are not a practical concern, so a failure
// points at the generator.
TEST_F(Account, EachSignInHasItsOwnStateValue) {
  const std::string a = sign_in_nonce(), b = sign_in_nonce();
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{32}")));
  EXPECT_NE(a, b);
  EXPECT_EQ(sign_in_address("https://site", 4321, a), "https://site/auth/desktop?port=4321&state=" + a);
}

TEST_F(Account, FailedSignInsStoreNothing) {
  struct Case {
    std::string name;
    // Runs after the loop has set up the previous session, so it can override what the loop has
    // just reset.
    std::function<void()> arrange;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"the site refuses the token", [this] { site_.accepted = "other"; }, "sign-in did not establish a session"},
      {"the lookup fails",
       [this] { site_.session_reply = http_reply(503, "Service Unavailable", ""); },
       "session lookup failed: HTTP 503 Service Unavailable"},
      {"a session answer over the limit",
       [this] { site_.session_reply = testing_support::oversized_answer(testing_support::Shape::chunked, kCap, false); },
       "answer larger than the 4 MiB limit from url (" + server_.base_url() + "/api/auth/get-session)"},
      {"the store fails",
       [this] { backend_.write_failure = StoreFailure{false, "locked"}; },
       "Platform secure storage failure: locked"},
      {"the opener fails", [this] { browser_.opener_result = fail("no browser"); }, "no browser"},
      {"only wrong requests",
       [this] {
         // A state value of 4 digits instead of 32, a request line without a target, and a
         // connection that sends nothing. None settles the sign-in, so it runs to the deadline,
         // cut to 1.5 s here.
         browser_.requests = {"GET /?token=t&state=0123 HTTP/1.1\r\n\r\n", "GET\r\n\r\n", ""};
         env_.sign_in_deadline = 1500ms;
       },
       "sign-in timed out"},
      {"a token that could forge a header",
       [this] {
         browser_.token = "a%0D%0AX-Evil:%201";
         env_.sign_in_deadline = 1500ms;
       },
       "sign-in timed out"},
  };
  for (const auto& c : cases) {
    backend_.entries.clear();
    backend_.write_failure.reset();
    // The old token goes into the store here and into memory below. With both filled, a failed
    // sign-in that changed either one would show.
    ASSERT_TRUE(store_.store("previous").ok());
    site_.accepted = kToken;
    site_.session_reply.reset();
    browser_.opener_result = ok_status();
    sign_in_directly("previous");
    c.arrange();
    auto got = sign_in(state_, env_);
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
    // The write failure strikes after the site has accepted the token, so this also covers a
    // sign-in that fails at its last step but one.
    EXPECT_EQ(store_.load(), "previous") << c.name;
    EXPECT_EQ(session_now()->session_token, "previous") << c.name;
  }
}

TEST_F(Account, SilentConnectionTimesOutAndFreesThePort) {
  browser_.requests.clear();  // the preconnect only
  env_.sign_in_deadline = 300ms;
  // Longer than the whole deadline, so the 300 ms have to end the sign-in by themselves. The 5 s
  // bound below lies between the two.
  env_.per_connection = 10s;
  const auto start = std::chrono::steady_clock::now();
  auto got = sign_in(state_, env_);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), kSignInTimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(browser_.urls[0], m, std::regex("port=([0-9]+)")));
  // Nothing listens on the port any more, so the connection is refused and connect_to returns -1.
  EXPECT_LT(connect_to(std::stoi(m[1])), 0) << "the listener is closed";
}

// A request with the right state value is the site's own redirect, so it
// settles the sign-in at once, whatever its token; requests without it get
// the error page and the wait goes on to the deadline. Either way nothing is
// stored unless the site confirms the token.
TEST_F(Account, TheRightStateSettlesTheSignInAtOnce) {
  struct Case {
    std::string name;
    std::vector<std::string> requests;  // "{state}" and "{token}" filled in
    std::string error;
    // Whether the sign-in ends on the request itself or only at the deadline.
    bool at_once;
    std::string last_reply;
    // Zero in each row: no token here gets past the listener, so the site is never asked about
    // one.
    std::size_t lookups;  // session lookups sent to the site
  };
  const std::string no_token(kNoToken), invalid(kInvalidToken), timed_out(kSignInTimedOut);
  const std::string refused = failure_answer();
  // The rows vary where the state value stands and what the token holds. Only a right value in the
  // query settles the sign-in; one in the fragment, in a header or contradicted by a second state
  // value counts as missing. Tokens are judged after percent-decoding, so "%09" is refused as a
  // tab.
  const std::vector<Case> cases = {
      {"right state, no token", {"GET /?state={state} HTTP/1.1\r\n\r\n"}, no_token, true, refused, 0},
      {"right state, a line break in the token",
       {"GET /?token=a%0D%0AX-Evil:%201&state={state} HTTP/1.1\r\n\r\n"}, invalid, true, refused, 0},
      {"right state, a tab in the token", {"GET /?token=a%09b&state={state} HTTP/1.1\r\n\r\n"}, invalid, true,
       refused, 0},
      {"right state, a non-ASCII token", {"GET /?token=%C3%A9&state={state} HTTP/1.1\r\n\r\n"}, invalid, true,
       refused, 0},
      {"a wrong state, then the right state without a token",
       {"GET /?token={token}&state=0123 HTTP/1.1\r\n\r\n", "GET /?state={state}&tok=x HTTP/1.1\r\n\r\n"},
       no_token, true, refused, 0},
      {"right state, an empty token", {"GET /?token=&state={state} HTTP/1.1\r\n\r\n"}, invalid, true, refused, 0},
      {"wrong state, a good token",
       {"GET /?token={token}&state=0123456789abcdef0123456789abcdef HTTP/1.1\r\n\r\n"}, timed_out, false, refused,
       0},
      {"no state, a good token", {"GET /?token={token} HTTP/1.1\r\n\r\n"}, timed_out, false, refused, 0},
      {"the right state, then a wrong one", {"GET /?state={state}&token={token}&state=x HTTP/1.1\r\n\r\n"},
       timed_out, false, refused, 0},
      {"the right state only in the fragment", {"GET /?token={token}#state={state} HTTP/1.1\r\n\r\n"}, timed_out,
       false, refused, 0},
      {"the right state only in a header", {"GET /?token={token} HTTP/1.1\r\nX: ?state={state}\r\n\r\n"},
       timed_out, false, refused, 0},
  };
  constexpr auto kDeadline = 1500ms;
  env_.sign_in_deadline = kDeadline;
  for (const auto& c : cases) {
    backend_.entries.clear();
    ASSERT_TRUE(store_.store("previous").ok());
    sign_in_directly("previous");
    // No request thread is reading this any more, because each round joins the browser before the
    // next one starts.
    browser_.requests = c.requests;
    browser_.replies.clear();
    // Taken after the setup has stored "previous", so the difference below counts only what the
    // sign-in itself writes.
    const int writes = backend_.writes;
    const std::size_t lookups = requests_to("/api/auth/get-session");

    const auto start = std::chrono::steady_clock::now();
    auto got = sign_in(state_, env_);
    // Measured before the join, which may wait for the browser to read its last answer.
    const auto took = std::chrono::steady_clock::now() - start;
    browser_.join();

    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
    if (c.at_once) {
      // Half the deadline, 750 ms, leaves room for a slow machine and still tells the two outcomes
      // apart.
      EXPECT_LT(took, kDeadline / 2) << c.name << ": ends at once, not at the deadline";
    } else {
      EXPECT_GE(took, kDeadline) << c.name;
    }
    // One answer for each request, so an unanswered connection is noticed; the row then names the
    // page the last one got.
    ASSERT_EQ(browser_.replies.size(), c.requests.size()) << c.name;
    EXPECT_EQ(browser_.replies.back(), c.last_reply) << c.name;
    EXPECT_EQ(requests_to("/api/auth/get-session") - lookups, c.lookups) << c.name;
    EXPECT_EQ(backend_.writes, writes) << c.name << ": nothing stored";
    EXPECT_EQ(store_.load(), "previous") << c.name;
    EXPECT_EQ(session_now()->session_token, "previous") << c.name;
  }
}

// Idle local connections cannot crowd the browser out: past the limit, each
// newcomer closes the oldest connection that has sent no request line, and
// the callback still signs in.
TEST_F(Account, IdleConnectionsBeyondTheLimitDoNotStarveTheSignIn) {
  env_.sign_in_deadline = 20s;
  env_.per_connection = 20s;  // the idle ones stay until pushed out
  Running running = start_sign_in(state_, env_);
  constexpr std::size_t kLimit = limits::kMaxCallbackConnections;
  // Must stay above kLimit: the differences below are unsigned and would wrap round.
  constexpr std::size_t kIdle = 120;  // more than starved a process limited to 128 descriptors
  std::vector<int> idle;
  for (std::size_t i = 0; i < kIdle; ++i) {
    const int fd = connect_to(running.port);
    // The kernel completes a connection before the listener accepts it, so this succeeds even
    // while the listener is behind.
    ASSERT_GE(fd, 0) << i;
    idle.push_back(fd);
  }
  // Of 120 connections the newest kLimit may stay. If the limit were 20, numbers 0 to 99 would be
  // closed and 100 to 119 kept.
  for (std::size_t i = 0; i < kIdle - kLimit; ++i) {
    EXPECT_TRUE(closed_by_peer(idle[i], 5s)) << "connection " << i << " is among the oldest";
  }
  // Has to run before the callback is sent, because that connection is a newcomer too and pushes
  // out one more. Each connection still open costs the full 50 ms.
  for (std::size_t i = kIdle - kLimit; i < kIdle; ++i) {
    EXPECT_FALSE(closed_by_peer(idle[i], 50ms)) << "connection " << i << " is among the newest " << kLimit;
  }
  EXPECT_EQ(send_request(running.port, "GET /?token=" + kToken + "&state=" + running.state + " HTTP/1.1\r\n\r\n"),
            success_answer());
  auto got = running.done.get();
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, kUser);
  EXPECT_EQ(store_.load(), kToken);
  for (int fd : idle) ::close(fd);
}

// With every descriptor of the process in use, whether by files or by idle
// connections to the port, a connection that arrives meanwhile cannot be
// accepted: the listener waits instead of ending the sign-in with "Too many
// open files", and the callback signs in once descriptors are free again.
// In a child, whose descriptor limit is lowered to 64; not on the fixture,
// whose server thread would be forked in the middle of whatever it does.
TEST(SignInUnderADescriptorLimit, RunningOutPausesTheSignIn) {
  struct Case {
    std::string name;
    // Chooses what uses up the descriptors: opened files, or idle connections to the listener's
    // own port.
    bool fill_with_connections;
  };
  for (const Case& c : {Case{"files", false}, Case{"idle connections", true}}) {
    SCOPED_TRACE(c.name);
    // Listener, site and browser share one descriptor table here. `late` and `browser` are created
    // before it fills, since connecting an existing socket needs no new descriptor while accepting
    // one does. So `late` connects but cannot be accepted, and the sign-in must still be running
    // 500 ms later. Closing `held` frees the table, after which the callback gets through.
    IN_CHILD({
      FakeSite site;
      TestServer server([&site](const SeenRequest& r) { return site.answer(r); });
      FakeSecretBackend backend;
      SessionStore store(backend, "com.example.test");
      AccountEnv env;
      env.site_base = server.base_url();
      env.store = &store;
      env.sign_in_deadline = 30s;
      env.per_connection = 30s;
      AppState state;
      ASSERT_LT(open_descriptors(), 32u);
      const rlimit limit{64, 64};
      ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
      Running running = start_sign_in(state, env);
      // Every step of the listener runs once before the table fills: the
      // sanitizers' first check of each type needs descriptors of its own.
      ASSERT_EQ(send_request(running.port, "GET /favicon.ico HTTP/1.1\r\n\r\n"), failure_answer());
      std::this_thread::sleep_for(100ms);  // until that connection is gone
      const int late = ::socket(AF_INET, SOCK_STREAM, 0);
      const int browser = ::socket(AF_INET, SOCK_STREAM, 0);
      ASSERT_GE(browser, 0);
      std::vector<int> held;
      for (int i = 0; i < 64; ++i) {
        // An idle connection takes one descriptor here and another once the listener accepts it,
        // so the table fills in fewer rounds than with files.
        const int fd = c.fill_with_connections ? connect_to(running.port) : ::open("/dev/null", O_RDONLY);
        // The first failure means the table is full. Some descriptors were in use before the loop,
        // so this comes before 64 rounds are done; the check after the loop relies on it.
        if (fd < 0) break;
        held.push_back(fd);
      }
      ASSERT_LT(held.size(), 64u) << "the table is full";
      ASSERT_TRUE(connect_socket(late, running.port));  // waits to be accepted
      EXPECT_EQ(running.done.wait_for(500ms), std::future_status::timeout) << "the sign-in goes on waiting";
      for (int fd : held) ::close(fd);
      ASSERT_TRUE(connect_socket(browser, running.port));
      EXPECT_EQ(send_and_read(browser, "GET /?token=" + kToken + "&state=" + running.state + " HTTP/1.1\r\n\r\n"),
                success_answer());
      auto got = running.done.get();
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_EQ(*got, kUser);
      EXPECT_EQ(store.load(), kToken);
      ::close(late);
    });
  }
}

TEST_F(Account, SessionRestoreTable) {
  struct Case {
    std::string name;
    std::optional<std::string> stored;
    std::optional<Reply> site;  // unset: the fake site's own answer
    bool site_down;
    // The JSON answer, or the error whose message must match.
    Result<Json> want;
    // Whether the stored token is still there afterwards.
    bool entry_kept;
    bool restored;
  };
  // A clear refusal (401, 403 or a null user) answers null and drops the stored token. An answer
  // that settles nothing (500, a bad record, one over the limit) fails the command and keeps the
  // token, so a passing fault on the site does not sign the user out.
  const std::vector<Case> cases = {
      {"nothing stored", std::nullopt, std::nullopt, false, Json(nullptr), false, false},
      {"accepted", kToken, std::nullopt, false, kUser, true, true},
      {"401", kToken, http_reply(401, "Unauthorized", ""), false, Json(nullptr), false, false},
      {"403", kToken, http_reply(403, "Forbidden", ""), false, Json(nullptr), false, false},
      {"null user", kToken, http_reply(200, "OK", "{\"user\":null}"), false, Json(nullptr), false, false},
      {"500", kToken, http_reply(500, "Internal Server Error", ""), false,
       fail("session lookup failed: HTTP 500 Internal Server Error"), true, false},
      {"bad record", kToken, http_reply(200, "OK", "{\"user\":{\"email\":\"e\"}}"), false, fail("missing field `id`"),
       true, false},
      {"answer over the limit", kToken, testing_support::oversized_answer(testing_support::Shape::content_length, kCap, false),
       false,
       fail("answer larger than the 4 MiB limit from url (" + server_.base_url() + "/api/auth/get-session)",
            ErrorKind::too_large),
       true, false},
  };
  for (const auto& c : cases) {
    backend_.entries.clear();
    if (c.stored) {
      ASSERT_TRUE(store_.store(*c.stored).ok());
    }
    // An unset row brings back the site's own check of the token, undoing the scripted answer of
    // the row before.
    site_.session_reply = c.site;
    {
      std::lock_guard lock(state_.auth_lock);
      // A session left by an earlier row, as "accepted" leaves one, would be answered from memory
      // and the store never read.
      state_.auth.reset();
    }
    auto got = session(state_, env_);
    // Stops the test on a mismatch, because the lines below read a value or an error from both
    // results.
    ASSERT_EQ(got.ok(), c.want.ok()) << c.name;
    if (got.ok()) {
      EXPECT_EQ(*got, *c.want) << c.name;
    } else {
      EXPECT_EQ(got.error(), c.want.error()) << c.name;
    }
    EXPECT_EQ(store_.load().has_value(), c.entry_kept) << c.name;
    EXPECT_EQ(session_now() != nullptr, c.restored) << c.name;
  }
  const std::size_t lookups = requests_to("/api/auth/get-session");
  // The last row restored nothing, so memory is empty as well and the command gets as far as the
  // empty store.
  backend_.entries.clear();
  EXPECT_EQ(*session(state_, env_), Json(nullptr));
  EXPECT_EQ(requests_to("/api/auth/get-session"), lookups) << "no stored token: nothing is sent";
}

TEST_F(Account, SessionWithTheSiteDownKeepsTheEntry) {
  ASSERT_TRUE(store_.store(kToken).ok());
  // No server is expected on port 1, so the request fails at the connection and no HTTP status
  // comes back.
  env_.site_base = "http://127.0.0.1:1";
  auto got = session(state_, env_);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "error sending request for url (http://127.0.0.1:1/api/auth/get-session)");
  // An unreachable site proves nothing about the token, so the next start can try it again.
  EXPECT_EQ(store_.load(), kToken);
}

TEST_F(Account, SignOutClearsEverythingWhateverTheSiteDoes) {
  // Signed in: the site is told with the session's token.
  sign_in_directly(kToken);
  ASSERT_TRUE(store_.store(kToken).ok());
  // Checks the three effects together: one notice to the site, no session in memory, no stored
  // token.
  EXPECT_EQ(*sign_out(state_, env_), Json(nullptr));
  EXPECT_EQ(requests_to("/api/auth/sign-out"), 1u);
  EXPECT_FALSE(session_now());
  EXPECT_EQ(store_.load(), std::nullopt);

  // Only stored, the site down, the deletion failing: still null.
  ASSERT_TRUE(store_.store(kToken).ok());
  sign_in_directly(kToken);
  // The notice cannot be delivered now, yet memory and store must be cleared as before.
  env_.site_base = "http://127.0.0.1:1";
  EXPECT_EQ(*sign_out(state_, env_), Json(nullptr));
  EXPECT_FALSE(session_now());
  EXPECT_EQ(store_.load(), std::nullopt);
  // The store is already empty, but sign_out asks for the removal regardless, so this failure is
  // reached and has to be ignored.
  backend_.remove_failure = StoreFailure{true, "gone"};
  EXPECT_TRUE(sign_out(state_, env_).ok());

  // Never signed in: nothing is sent.
  env_.site_base = server_.base_url();
  backend_.remove_failure.reset();
  // The site can be reached again, so a notice sent without a token would raise the count below
  // from 1 to 2.
  EXPECT_EQ(*sign_out(state_, env_), Json(nullptr));
  EXPECT_EQ(requests_to("/api/auth/sign-out"), 1u);
}

TEST_F(Account, ApiTokenReuseOnTheClock) {
  // Null means "not signed in" and is no error; the site is not asked.
  EXPECT_EQ(*api_token(state_, env_), Json(nullptr)) << "no session token anywhere";
  EXPECT_EQ(site_.mints, 0);

  sign_in_directly(kToken);
  EXPECT_EQ(*api_token(state_, env_), "jwt-1");
  // The first token was minted at the starting instant, so it is now 599 s old, just under the
  // limit of 600 s.
  now_ += 599s;
  EXPECT_EQ(*api_token(state_, env_), "jwt-1");
  now_ += 1s;
  EXPECT_EQ(*api_token(state_, env_), "jwt-2") << "600 s old: minted again";
  // "jwt-2" was minted at 600 s and the clock now shows 500 s. Its age is -100 s, which is below
  // the limit, so it is reused.
  now_ -= 100s;
  EXPECT_EQ(*api_token(state_, env_), "jwt-2") << "an instant in the future counts as fresh";
  EXPECT_EQ(site_.mints, 2);

  // Stored but not restored: every call mints and nothing is cached.
  {
    std::lock_guard lock(state_.auth_lock);
    state_.auth.reset();
  }
  ASSERT_TRUE(store_.store(kToken).ok());
  // The session token comes from the store, and without a session in memory there is nowhere to
  // keep the minted one. The second call therefore gets a new number.
  EXPECT_EQ(*api_token(state_, env_), "jwt-3");
  EXPECT_EQ(*api_token(state_, env_), "jwt-4");
  EXPECT_FALSE(session_now());

  // After the restore the token is cached.
  ASSERT_TRUE(session(state_, env_).ok());
  EXPECT_EQ(*api_token(state_, env_), "jwt-5");
  EXPECT_EQ(*api_token(state_, env_), "jwt-5");

  // A failing mint fails the command and leaves the stale token unused.
  now_ += 700s;
  site_.before_mint = [] {};
  env_.site_base = "http://127.0.0.1:1";
  // "jwt-5" is 700 s old by now. It must not be handed out as a fallback, so the failed request
  // becomes the answer.
  EXPECT_FALSE(api_token(state_, env_).ok());
}

TEST_F(Account, ATokenAnswerOverTheLimitIsNeitherReturnedNorKept) {
  sign_in_directly(kToken);
  site_.token_reply = testing_support::oversized_answer(testing_support::Shape::until_close, kCap, false);
  auto got = api_token(state_, env_);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "answer larger than the 4 MiB limit from url (" + server_.base_url() + "/api/auth/token)");
  // The error returns before api_token reaches the step that caches, so the session is left as it
  // was.
  EXPECT_FALSE(session_now()->api_token);
}

// Holds a mint for the old session open while another sign-in completes, then lets it finish. The
// token must go to its caller but not into the new session.
TEST_F(Account, TokenMintedDuringASignInStaysWithItsSession) {
  sign_in_directly("old-session");
  site_.accepted = kToken;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> minting;
  // Only the first mint waits. The later one must pass straight through, and `minting` could not
  // be set a second time anyway.
  std::atomic<bool> first{true};
  site_.before_mint = [&] {
    if (first.exchange(false)) {
      minting.set_value();
      released.wait();
    }
  };
  auto mint = std::async(std::launch::async, [&] { return api_token(state_, env_); });
  // Once the request is at the site, api_token has already copied "old-session" out, so the
  // sign-in below is sure to come after that copy.
  minting.get_future().wait();
  // Can only finish because api_token does not hold auth_lock while it waits for the site.
  ASSERT_TRUE(sign_in(state_, env_).ok()) << "a new account signs in while the mint is held";
  release.set_value();
  auto minted = mint.get();
  ASSERT_TRUE(minted.ok());
  // The caller asked while the old session was in place and still gets the token minted for it.
  EXPECT_EQ(*minted, "jwt-1");
  EXPECT_EQ(session_now()->session_token, kToken);
  EXPECT_FALSE(session_now()->api_token) << "the old account's token is not cached in the new session";
  // A second mint shows that the new session started without a cached token.
  EXPECT_EQ(*api_token(state_, env_), "jwt-2");
}

// Runs every command once, failures included, and checks what was logged.
bool Account::commands_log_no_secrets() {
  ::setenv("QM_LOG", "debug", 1);
  ::setenv("NO_COLOR", "1", 1);
  // Comes after the two variables above, so that logging is set up with debug lines on and without
  // colour; the texts searched for below need both.
  logging::init();
  ::testing::internal::CaptureStdout();
  std::vector<std::string> errors;
  // Collects the messages of failed commands, which are searched for the token just like the log.
  auto keep = [&](const Result<Json>& r) {
    if (!r.ok()) errors.push_back(r.error().message);
  };
  // Each body as the dispatcher runs it: inside its row's span, its failure logged there.
  using Body = Result<Json> (*)(AppState&, const AccountEnv&);
  const auto run = [&](std::string_view command, Body body) {
    return run_logged(*find_command_info(command), CommandArgs{}, [&] { return body(state_, env_); });
  };
  // The order matters: the API token needs the session from the sign-in, and the sign-out empties
  // the memory so that the later restore has to ask the site.
  keep(run("auth_sign_in", sign_in));
  keep(run("auth_token", api_token));
  keep(run("auth_session", session));
  keep(run("auth_sign_out", sign_out));
  // The sign-out removed the entry; without a stored token the next command would answer null
  // instead of meeting the scripted 500.
  const bool stored = store_.store(kToken).ok();
  site_.session_reply = http_reply(500, "Internal Server Error", "");
  keep(run("auth_session", session));
  site_.session_reply.reset();
  backend_.write_failure = StoreFailure{false, "locked"};
  keep(run("auth_sign_in", sign_in));
  const std::string out = ::testing::internal::GetCapturedStdout();
  // Exactly two commands are meant to fail: the restore that gets the 500 and the sign-in that
  // meets the locked store.
  bool ok = stored && errors.size() == 2;
  for (const auto& e : errors) ok &= e.find(kToken) == std::string::npos;
  ok &= out.find(kToken) == std::string::npos;
  // The run mints one API token, so this is the only one that could leak.
  ok &= out.find("jwt-1") == std::string::npos;
  std::smatch m;
  // Both sign-ins opened an address, each with its own state value, and neither value may appear
  // in the log.
  for (const auto& url : browser_.urls) {
    ok &= std::regex_search(url, m, std::regex("state=([0-9a-f]{32})"));
    ok &= out.find(m[1].str()) == std::string::npos;
  }
  // From here on, lines that must be present. Without them an empty log would pass the searches
  // above.
  ok &= std::regex_search(out, std::regex("INFO auth_sign_in: quillmar_parts_lib::auth: "
                                          "sign-in: opening browser, awaiting loopback callback port=[0-9]+"));
  ok &= out.find("auth_sign_in: quillmar_parts_lib::auth: signed in user=\"u1\"") != std::string::npos;
  ok &= out.find("DEBUG auth_token: quillmar_parts_lib::auth: minted fresh edge JWT") != std::string::npos;
  ok &= out.find("INFO auth_sign_out: quillmar_parts_lib::auth: signed out") != std::string::npos;
  ok &= out.find("ERROR auth_session: quillmar_parts_lib::auth: "
                 "error=session lookup failed: HTTP 500 Internal Server Error") != std::string::npos;
  ok &= out.find("ERROR auth_sign_in: quillmar_parts_lib::auth: error=Platform secure storage failure: locked") !=
        std::string::npos;
  // The log was captured and would be lost with the child, so on a failure it is written out for
  // whoever reads the test's output.
  if (!ok) std::fputs(out.c_str(), stderr);
  return ok;
}

// The credential store is the state's: a token kept through one state is
// not found through another.
TEST_F(Account, TwoStatesDoNotShareTheirCredentialStores) {
  FakeSecretBackend other_backend;
  AppState first, second;
  // Uses the same backend and name as store_, so a token stored through store_ is visible to this
  // state.
  first.session_store = std::make_shared<const SessionStore>(backend_, "com.example.test");
  second.session_store = std::make_shared<const SessionStore>(other_backend, "com.example.test");
  ASSERT_TRUE(store_.store(kToken).ok());
  // The session comes from default_account_env, so this also checks that it takes the store from
  // the state it is given.
  auto restored = session(first, default_account_env(first, server_.base_url()));
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(*restored, kUser);
  auto none = session(second, default_account_env(second, server_.base_url()));
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE(none->is_null());
  // One read shows that the second state did look in its own store and found nothing there, rather
  // than skipping the lookup.
  EXPECT_EQ(other_backend.reads, 1);
  EXPECT_TRUE(other_backend.entries.empty());
}

// Logging is set up once per process: the checks run in a child.
TEST_F(Account, SecretsNeverReachTheLog) {
  // The fixture already runs a server thread, and a plain fork copies only the calling thread.
  // This style starts the test program afresh in the child, so the fixture is built again there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(commands_log_no_secrets() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Through the desktop's Secret Service (inside tests/support/keyring-session.sh).
TEST_F(Account, KeyringSignInIsRestoredByAFreshState) {
  if (std::getenv("QM_TEST_KEYRING") == nullptr) GTEST_SKIP() << "runs inside tests/support/keyring-session.sh";
  const auto backend = make_libsecret_backend();
  // A name of its own keeps the test's entry apart from other entries in the same keyring.
  SessionStore real(*backend, "com.quillmar.parts.account-test");
  env_.store = &real;
  ASSERT_TRUE(sign_in(state_, env_).ok());
  // This state has no session in memory, so the user it answers with can only come from the token
  // in the keyring.
  AppState fresh;
  auto restored = session(fresh, env_);
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(*restored, kUser);
  // Also tidies up: the entry is removed, so a later run starts from an empty keyring.
  EXPECT_TRUE(sign_out(fresh, env_).ok());
  EXPECT_EQ(real.load(), std::nullopt);
}

}  // namespace
}  // namespace qm::auth
