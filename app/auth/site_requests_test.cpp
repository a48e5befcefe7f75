// The web site's three requests against a scripted local server: the
// session answers, the token answers, and what every request carries.
#include "app/auth/site_requests.h"

#include <gtest/gtest.h>

#include "app/common/limits.h"
#include "app/common/text.h"
#include "tests/support/oversized_answer.h"
#include "tests/support/part_test_server.h"

namespace qm::auth {
namespace {

using qm::testing_support::http_reply;
using qm::testing_support::Reply;
using qm::testing_support::SeenRequest;
using qm::testing_support::TestServer;

// Runs the three site requests against a local TestServer whose handler returns a scripted reply,
// and compares each Result with the expected record, token or error text. The table tests start a
// new server for each case, so no reply or request count carries over. Other tests read back what
// the server recorded, to check the headers sent, that a refused token causes no request, and that
// an oversized answer is abandoned early. Header lookup here compares names exactly and gives
// "(none)" when nothing matches, so an absent header differs from an empty one.
std::string header(const SeenRequest& r, const std::string& name) {
  for (const auto& [k, v] : r.headers) {
    if (k == name) return v;
  }
  return "(none)";
}

// A case expects either a failure or a success, and a non-empty error selects the failure. In that
// case user stays nullopt and is not read. A success without a user holds a JSON null in user,
// which is not the same as nullopt.
struct SessionCase {
  std::string name;
  Reply reply;
  std::optional<Json> user;  // the page's record
  std::string error;         // when it fails
};

TEST(SiteRequests, SessionAnswersTable) {
  const Json ada = {{"id", "u1"}, {"email", "ada@example.com"}, {"name", "Ada"}, {"image", "https://i/a.png"}};
  // The record expected when only id and email arrive: a missing name becomes the empty string,
  // while a missing image becomes null.
  const Json plain = {{"id", "u1"}, {"email", "ada@example.com"}, {"name", ""}, {"image", nullptr}};
  // Signed out is a successful answer, so it is written as a present JSON null.
  const Json none = nullptr;
  auto ok = [](const std::string& body) { return http_reply(200, "OK", body); };
  const std::vector<SessionCase> cases = {
      {"401", http_reply(401, "Unauthorized", "{\"user\":{\"id\":\"x\",\"email\":\"y\"}}"), none, ""},
      {"403", http_reply(403, "Forbidden", ""), none, ""},
      {"500 keeps the session", http_reply(500, "Internal Server Error", "{}"), std::nullopt,
       "session lookup failed: HTTP 500 Internal Server Error"},
      {"599", http_reply(599, "Odd", ""), std::nullopt, "session lookup failed: HTTP 599 <unknown status code>"},
      {"302 is not followed", http_reply(302, "Found", "", "Location: http://127.0.0.1:1/x\r\n"), std::nullopt,
       "session lookup failed: HTTP 302 Found"},
      {"JSON null", ok("null"), none, ""},
      {"empty object", ok("{}"), none, ""},
      {"a number", ok("5"), none, ""},
      {"null user", ok("{\"user\":null}"), none, ""},
      {"not JSON", ok("<html>"), std::nullopt, "error decoding response body"},
      {"trailing text", ok("{} x"), std::nullopt, "error decoding response body"},
      {"full user", ok("{\"session\":{\"id\":1},\"user\":{\"id\":\"u1\",\"email\":\"ada@example.com\",\"name\":\"Ada\","
                       "\"image\":\"https://i/a.png\",\"extra\":[1]}}"),
       ada, ""},
      {"id and email only", ok("{\"user\":{\"id\":\"u1\",\"email\":\"ada@example.com\"}}"), plain, ""},
      {"null image", ok("{\"user\":{\"id\":\"u1\",\"email\":\"ada@example.com\",\"image\":null}}"), plain, ""},
      {"name null", ok("{\"user\":{\"id\":\"u1\",\"email\":\"e\",\"name\":null}}"), std::nullopt,
       "invalid type: null, expected a string"},
      {"id missing", ok("{\"user\":{\"email\":\"e\"}}"), std::nullopt, "missing field `id`"},
      {"email missing", ok("{\"user\":{\"id\":\"u\"}}"), std::nullopt, "missing field `email`"},
      {"id a number", ok("{\"user\":{\"id\":5,\"email\":\"e\"}}"), std::nullopt,
       "invalid type: integer `5`, expected a string"},
      {"image a boolean", ok("{\"user\":{\"id\":\"u\",\"email\":\"e\",\"image\":true}}"), std::nullopt,
       "invalid type: boolean `true`, expected a string"},
      {"duplicate id", ok("{\"user\":{\"id\":\"a\",\"email\":\"e\",\"id\":\"b\"}}"), std::nullopt,
       "duplicate field `id`"},
      {"unknown member repeated", ok("{\"user\":{\"id\":\"a\",\"x\":1,\"email\":\"e\",\"x\":2}}"),
       Json{{"id", "a"}, {"email", "e"}, {"name", ""}, {"image", nullptr}}, ""},
      {"user as an array", ok("{\"user\":[\"u1\",\"ada@example.com\",\"Ada\",\"https://i/a.png\"]}"), ada, ""},
      {"short array", ok("{\"user\":[\"u1\",\"ada@example.com\"]}"), plain, ""},
      {"array too long", ok("{\"user\":[\"u1\",\"e\",\"n\",null,5]}"), std::nullopt,
       "invalid length 5, expected struct AuthUser with 4 elements"},
      {"user a string", ok("{\"user\":\"u1\"}"), std::nullopt, "invalid type: string \"u1\", expected struct AuthUser"},
      {"user a float", ok("{\"user\":1.5}"), std::nullopt, "invalid type: floating point `1.5`, expected struct AuthUser"},
  };
  for (const auto& c : cases) {
    // The handler refers to c, which outlives the server: both last for one pass of the loop, and
    // the server goes first.
    TestServer server([&](const SeenRequest&) { return c.reply; });
    auto got = fetch_session_user(server.base_url(), "tok");
    if (!c.error.empty()) {
      // An ASSERT leaves the whole test, so a wrong outcome here also skips the cases after it;
      // the name in the message tells which one stopped the table.
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
    // Two layers are unwrapped: the Result, known to be ok here, and then the optional user. No
    // user is turned into JSON null, so both outcomes compare with the same expected field.
    EXPECT_EQ(*got ? to_json(**got) : Json(nullptr), *c.user) << c.name;
  }
}

TEST(SiteRequests, TokenAnswersTable) {
  struct Case {
    std::string name;
    Reply reply;
    // Holds the token or the failure, so one field describes either outcome. The empty token is a
    // success: only a missing or non-string member fails.
    Result<std::string> want;
  };
  const std::string no_token = "no token in /api/auth/token response";
  const std::vector<Case> cases = {
      {"a token", http_reply(200, "OK", "{\"token\":\"eyJ.a.b\",\"x\":1}"), std::string("eyJ.a.b")},
      {"empty", http_reply(200, "OK", "{\"token\":\"\"}"), std::string()},
      {"a number", http_reply(200, "OK", "{\"token\":5}"), fail(no_token)},
      {"missing", http_reply(200, "OK", "{}"), fail(no_token)},
      {"not an object", http_reply(200, "OK", "[\"t\"]"), fail(no_token)},
      {"not JSON", http_reply(200, "OK", "token"), fail("error decoding response body")},
      {"401", http_reply(401, "Unauthorized", ""), fail("token mint failed: HTTP 401 Unauthorized")},
      {"500", http_reply(500, "Internal Server Error", ""), fail("token mint failed: HTTP 500 Internal Server Error")},
      {"599", http_reply(599, "Whatever", ""), fail("token mint failed: HTTP 599 <unknown status code>")},
  };
  for (const auto& c : cases) {
    TestServer server([&](const SeenRequest&) { return c.reply; });
    auto got = request_api_token(server.base_url(), "tok");
    // The outcomes are compared first because the branches below read the value or the error of
    // both results, and each exists only on its own side.
    ASSERT_EQ(got.ok(), c.want.ok()) << c.name;
    if (got.ok()) {
      EXPECT_EQ(*got, *c.want) << c.name;
    } else {
      EXPECT_EQ(got.error(), c.want.error()) << c.name;
    }
  }
}

// The token answer is read as strictly as the session answer: what a plain
// parse would let through (a byte-order mark, nesting past the limit) is no
// answer, and a second value after the first never was one.
TEST(SiteRequests, TokenAnswersAreReadStrictly) {
  // The brackets balance and the token is a proper string, so the 600 nested arrays are the only
  // reason to refuse this body.
  const std::string deep = "{\"token\":\"t\",\"x\":" + std::string(600, '[') + std::string(600, ']') + "}";
  // Each body holds the token "t" where a lenient reader would find it, so such a reader would
  // return success rather than merely another error.
  for (const std::string& body : {std::string("\xEF\xBB\xBF{\"token\":\"t\"}"), deep, std::string("{\"token\":\"t\"} {}")}) {
    TestServer server([&](const SeenRequest&) { return http_reply(200, "OK", body); });
    auto got = request_api_token(server.base_url(), "tok");
    // The nested body is over 1200 characters long, so only its beginning goes into the message.
    ASSERT_FALSE(got.ok()) << body.substr(0, 20);
    EXPECT_EQ(got.error(), "error decoding response body") << body.substr(0, 20);
  }
}

TEST(SiteRequests, EveryRequestCarriesTheBearerTokenAndNoBody) {
  // One reply serves all three requests: the session lookup finds no user in it, the token request
  // finds "t", and the sign-out ignores it.
  TestServer server([](const SeenRequest&) { return http_reply(200, "OK", "{\"token\":\"t\"}"); });
  (void)fetch_session_user(server.base_url(), "SECRET-abc123");
  (void)request_api_token(server.base_url(), "SECRET-abc123");
  // The notice is waited for, so its request has reached the server before the list is read below.
  send_sign_out_notice(server.base_url(), "SECRET-abc123");
  auto seen = server.requests();
  // Must stop the test on a mismatch, since the loop uses the same index for the expected list of
  // three.
  ASSERT_EQ(seen.size(), 3u);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"GET", "/api/auth/get-session"}, {"GET", "/api/auth/token"}, {"POST", "/api/auth/sign-out"}};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].method, want[i].first);
    EXPECT_EQ(seen[i].target, want[i].second);
    EXPECT_EQ(header(seen[i], "Authorization"), "Bearer SECRET-abc123");
    EXPECT_EQ(header(seen[i], "Accept"), "*/*");
    EXPECT_FALSE(seen[i].has_header("User-Agent"));
    // A request without a body may leave the length out or state zero, and both are accepted.
    const std::string length = header(seen[i], "Content-Length");
    EXPECT_TRUE(length == "(none)" || length == "0") << seen[i].target;
  }
}

TEST(SiteRequests, FailuresAndRefusedTokens) {
  // Nothing listens on the port of a server that has gone.
  std::string gone;
  {
    TestServer server([](const SeenRequest&) { return http_reply(200, "OK", "{}"); });
    // The address is kept past the server's lifetime; the server closes at the end of this scope,
    // before the lookup is tried.
    gone = server.base_url();
  }
  auto down = fetch_session_user(gone, "tok");
  ASSERT_FALSE(down.ok());
  // The message names the full URL but not the token, which travels in a header only.
  EXPECT_EQ(down.error(), "error sending request for url (" + gone + "/api/auth/get-session)");

  TestServer server([](const SeenRequest&) { return http_reply(200, "OK", "{}"); });
  // The four tokens cover a line break that would start a second header, a NUL, a non-ASCII letter
  // and DEL. The NUL case gives its length of 3, as the string would otherwise end after "t".
  for (std::string token : {std::string("a\r\nX-Evil: 1"), std::string("t\0k", 3), std::string("caf\xC3\xA9"), std::string("\x7F")}) {
    auto user = fetch_session_user(server.base_url(), token);
    ASSERT_FALSE(user.ok());
    EXPECT_EQ(user.error(), kUnsendableToken);
    EXPECT_FALSE(request_api_token(server.base_url(), token).ok());
    // The notice returns nothing, so only the request count below can show that it was held back.
    send_sign_out_notice(server.base_url(), token);
  }
  EXPECT_EQ(server.request_count(), 0u) << "a token that could forge a header is never sent";
  // Space and tilde are the first and last printable ASCII characters, so this checks both ends of
  // the accepted range.
  EXPECT_TRUE(is_sendable_token("a b!~"));
  EXPECT_TRUE(is_sendable_token(""));
}

// The site's answers are read whole, at most 4 MiB: over that, with a length
// or without one, the request fails naming the limit, holding no more than
// the cap meanwhile; the sign-out answer is never read at all.
struct SiteCapCase {
  const char* name;
  const char* path;
  // Performs the request and gives "ok" or the error message, so that requests with different
  // result types share one test body.
  std::function<std::string(const std::string& base)> run;
  testing_support::Shape shape;
};

// Drops the value: for these cases it matters only whether the request succeeded, and with what
// message if not.
template <class T>
std::string outcome_of(const Result<T>& r) {
  return r ? "ok" : r.error().message;
}

class SiteAnswerCap : public ::testing::TestWithParam<SiteCapCase> {};

TEST_P(SiteAnswerCap, FailsNamingTheLimitWithinItsMemory) {
  const SiteCapCase& c = GetParam();
  constexpr std::uint64_t cap = limits::kMaxAnswerBytes;
  // Room for memory use other than the answer itself. It is smaller than the cap, so holding a
  // whole 4 MiB answer breaks the bound where no reading is allowed for.
  constexpr std::uint64_t margin = 3 * 1024 * 1024;
  TestServer server(testing_support::with_warm_up([&] { return testing_support::oversized_answer(c.shape, cap, false); }));
  const bool sign_out = std::string(c.path) == "/api/auth/sign-out";
  const std::string want = sign_out ? "ok"
                                    : "answer larger than the " + byte_size_text(cap) + " limit from url (" +
                                          server.base_url() + c.path + ")";
  // A declared length shows the excess before the body is read, and the sign-out answer is not
  // read, so these cases get the 3 MiB margin alone. Chunked and until-close answers reveal their
  // size only while being read, and may use 4 + 3 = 7 MiB.
  const bool read = !sign_out && c.shape != testing_support::Shape::content_length;
  testing_support::expect_outcome_within(
      server.base_url(), [&] { return c.run(server.base_url()); }, want, (read ? cap : 0) + margin);
  ASSERT_EQ(server.request_count(), 2u);
  EXPECT_EQ(server.requests().back().target, c.path);
  // The server may send more than the client reads, because data also waits in socket buffers. The
  // bound is therefore 4 + 32 = 36 MiB, not the cap itself.
  EXPECT_LT(server.sent_bytes(), cap + 32 * 1024 * 1024) << "the client stopped reading";
}

std::vector<SiteCapCase> site_cap_cases() {
  using testing_support::Shape;
  std::vector<SiteCapCase> out;
  // Three ways of framing the body times three requests give nine cases.
  for (Shape shape : {Shape::content_length, Shape::chunked, Shape::until_close}) {
    out.push_back({"Session", "/api/auth/get-session",
                   [](const std::string& base) { return outcome_of(fetch_session_user(base, "tok")); }, shape});
    out.push_back({"Token", "/api/auth/token",
                   [](const std::string& base) { return outcome_of(request_api_token(base, "tok")); }, shape});
    out.push_back({"SignOut", "/api/auth/sign-out",
                   [](const std::string& base) {
                     send_sign_out_notice(base, "tok");
                     // There is no result to report, so this text is fixed; the sign-out cases are
                     // really checked by the memory, request and sent-byte bounds.
                     return std::string("ok");
                   },
                   shape});
  }
  return out;
}

// Joins request and shape, since either alone would repeat and test names within a suite must be
// unique.
INSTANTIATE_TEST_SUITE_P(Answers, SiteAnswerCap, ::testing::ValuesIn(site_cap_cases()), [](const auto& info) {
  return std::string(info.param.name) + "_" + testing_support::shape_name(info.param.shape);
});

}  // namespace
}  // namespace qm::auth
