// The loopback request's reading: the request line, the URL's query, the
// state and token checks.
#include "app/auth/callback_request.h"

#include <gtest/gtest.h>

namespace qm::auth {
namespace {

// Has letters as well as digits, so the row with an upper-case "ABCDEF" can show that case counts
// in the comparison.
constexpr std::string_view kState = "0123456789abcdef0123456789abcdef";

// One request and its expected outcome. An empty `error` means the request signs in with `token`;
// otherwise only the message is compared and `token` stays unused.
struct TargetCase {
  std::string name;
  std::string request;
  bool answered;
  std::string token;  // when it signs in
  std::string error;  // otherwise
};

// Runs read_callback whole, so the rows also fix which check speaks first: ":65536" comes with the
// right state and a token, yet the port message is the one reported.
TEST(CallbackRequest, TargetsTable) {
  // A std::string copy, because the rows join it to string literals with +.
  const std::string s(kState);
  const std::vector<TargetCase> cases = {
      {"right state", "GET /?token=tok&state=" + s + " HTTP/1.1\r\nHost: x\r\n\r\n", true, "tok", ""},
      {"state twice, the last wrong", "GET /?state=" + s + "&token=t&state=bad HTTP/1.1\r\n", true, "",
       std::string(kStateMismatch)},
      {"token without state", "GET /?token=t HTTP/1.1\r\n", true, "", std::string(kStateMismatch)},
      {"state without token", "GET /?state=" + s + " HTTP/1.1\r\n", true, "", std::string(kNoToken)},
      {"empty token", "GET /?state=" + s + "&token= HTTP/1.1\r\n", true, "", std::string(kInvalidToken)},
      {"token without a value", "GET /?state=" + s + "&token HTTP/1.1\r\n", true, "", std::string(kInvalidToken)},
      {"plus and escape", "GET /?token=a+b%21&state=" + s + " HTTP/1.1\r\n", true, "a b!", ""},
      {"empty request", "", false, "", std::string(kMalformedCallback)},
      {"the method alone", "GET\r\n", false, "", std::string(kMalformedCallback)},
      {"blank line", "   \r\n", false, "", std::string(kMalformedCallback)},
      {"site icon", "GET /favicon.ico HTTP/1.1\r\n", true, "", std::string(kStateMismatch)},
      {"colon and a word", "GET :x HTTP/1.1\r\n", true, "", "invalid port number"},
      {"port too big", "GET :65536/?state=" + s + "&token=t HTTP/1.1\r\n", true, "", "invalid port number"},
      {"port kept", "GET :8080/?state=" + s + "&token=t HTTP/1.1\r\n", true, "t", ""},
      {"fragment ignored", "GET /?token=t#state=" + s + " HTTP/1.1\r\n", true, "", std::string(kStateMismatch)},
      {"query after fragment", "GET /#?state=" + s + "&token=t HTTP/1.1\r\n", true, "", std::string(kStateMismatch)},
      {"fragment after query", "GET /?state=" + s + "&token=t#x HTTP/1.1\r\n", true, "t", ""},
      {"no line feed", "GET /?state=" + s + "&token=t", true, "t", ""},
      {"no line feed, version", "GET /?state=" + s + "&token=t HTTP/1.1", true, "t", ""},
      {"line after the first ignored", "GET / HTTP/1.1\r\nGET /?state=" + s + "&token=t HTTP/1.1\r\n", true, "",
       std::string(kStateMismatch)},
      {"state case differs", "GET /?state=0123456789ABCDEF0123456789abcdef&token=t HTTP/1.1\r\n", true, "",
       std::string(kStateMismatch)},
      {"name case differs", "GET /?STATE=" + s + "&token=t HTTP/1.1\r\n", true, "", std::string(kStateMismatch)},
      {"escaped line feed in the token", "GET /?state=" + s + "&token=a%0D%0AX:1 HTTP/1.1\r\n", true, "",
       std::string(kInvalidToken)},
      {"non-ASCII token", "GET /?state=" + s + "&token=%C3%A9 HTTP/1.1\r\n", true, "", std::string(kInvalidToken)},
      {"leading white space", "\t GET /?state=" + s + "&token=t HTTP/1.1\r\n", true, "t", ""},
      {"ideographic space separates", "GET\xE3\x80\x80/?state=" + s + "&token=t HTTP/1.1\r\n", true, "t", ""},
      {"userinfo before the path", "GET @evil/?state=" + s + "&token=t HTTP/1.1\r\n", true, "t", ""},
      {"empty host after userinfo", "GET @/?state=" + s + "&token=t HTTP/1.1\r\n", true, "", "empty host"},
      {"domain character", "GET %3C/?state=" + s + "&token=t HTTP/1.1\r\n", true, "", "invalid domain character"},
      {"bad IPv4", "GET 999/?state=" + s + "&token=t HTTP/1.1\r\n", true, "", "invalid IPv4 address"},
  };
  for (const auto& c : cases) {
    CallbackOutcome got = read_callback(c.request, kState);
    EXPECT_EQ(got.answered, c.answered) << c.name;
    if (c.error.empty()) {
      // ASSERT rather than EXPECT, since the next line dereferences the token, which needs a
      // successful result. A failure here ends the test, so later rows do not run.
      ASSERT_TRUE(got.token.ok()) << c.name << ": " << got.token.error();
      EXPECT_EQ(*got.token, c.token) << c.name;
    } else {
      ASSERT_FALSE(got.token.ok()) << c.name;
      EXPECT_EQ(got.token.error(), c.error) << c.name;
    }
  }
}

// Only a query whose last "state" is the right value makes a request the
// one that settles the sign-in, whatever its token.
TEST(CallbackRequest, RightStateTable) {
  const std::string s(kState);
  struct Case {
    std::string name;
    std::string request;
    bool right_state;
  };
  // In "another state" the first digit moves to the end, so the wrong value keeps the right length
  // and the same digits. The ":x" row carries the right state but stays false, because the URL
  // check fails before the query is read.
  const std::vector<Case> cases = {
      {"a usable token", "GET /?token=t&state=" + s + " HTTP/1.1\r\n", true},
      {"no token", "GET /?state=" + s + " HTTP/1.1\r\n", true},
      {"an unusable token", "GET /?state=" + s + "&token=%0A HTTP/1.1\r\n", true},
      {"another state", "GET /?state=" + s.substr(1) + "0&token=t HTTP/1.1\r\n", false},
      {"the right state, then another", "GET /?state=" + s + "&state=x&token=t HTTP/1.1\r\n", false},
      {"another state, then the right one", "GET /?state=x&state=" + s + "&token=t HTTP/1.1\r\n", true},
      {"no state", "GET /?token=t HTTP/1.1\r\n", false},
      {"the state in the fragment", "GET /?token=t#state=" + s + " HTTP/1.1\r\n", false},
      {"an address that does not parse", "GET :x/?state=" + s + "&token=t HTTP/1.1\r\n", false},
      {"no request target", "GET\r\n", false},
  };
  for (const auto& c : cases) {
    // The token result is left out on purpose of the comparison: rows with a missing or unusable
    // token must still come out true.
    EXPECT_EQ(read_callback(c.request, kState).right_state, c.right_state) << c.name;
  }
}

// Whole vectors are compared, so the order and number of pairs are checked along with their text.
TEST(CallbackRequest, FormDecoding) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(form_pairs(""), Pairs{});
  // Empty pieces at the start, in the middle and at the end leave no pairs behind.
  EXPECT_EQ(form_pairs("&&a=1&&"), (Pairs{{"a", "1"}}));
  // A piece without "=" is a name with an empty value, and "=c" is kept with an empty name, since
  // only wholly empty pieces are skipped.
  EXPECT_EQ(form_pairs("a&b=&=c"), (Pairs{{"a", ""}, {"b", ""}, {"", "c"}}));
  EXPECT_EQ(form_pairs("a=b=c"), (Pairs{{"a", "b=c"}}));
  // "%zz" has no hex digits and "%4" is followed by "%", so both stay as written; only "%41"
  // decodes, to "A".
  EXPECT_EQ(form_pairs("x=%zz%4%41"), (Pairs{{"x", "%zz%4A"}}));
  // The byte FF cannot occur in UTF-8; EF BF BD is U+FFFD in its encoded form.
  EXPECT_EQ(form_pairs("x=%FF"), (Pairs{{"x", "\xEF\xBF\xBD"}}));
  // Only a bare "+" turns into a space. "%2B" stays a plus sign in name and value, and the hex
  // digits may be of either case.
  EXPECT_EQ(form_pairs("%2B=%2b+"), (Pairs{{"+", "+ "}}));
}

TEST(CallbackRequest, InvalidUtf8InTheLineBecomesReplacement) {
  // The bad byte is replaced without swallowing the "?" after it, so the target still splits into
  // path and query.
  EXPECT_EQ(request_target("GET /\xFF?x HTTP/1.1\r\n"), "/\xEF\xBF\xBD?x");
}

}  // namespace
}  // namespace qm::auth
