/*
 * Drives the part requests against a scripted local HTTP server and checks what comes back, what
 * was sent and what was logged; the STEP decoding, gunzip and lossy UTF-8 conversion are also
 * tested directly. Most request tests are table-driven: a case supplies the scripted answer or the
 * call, serve() starts the server with it, run() flattens the result to one string, and the test
 * compares that string and the requests the server saw. The server has to be started before base()
 * is used. The tables are built at start-up from strings defined above them, so those definitions
 * must stay first.
 */
#include "app/download/part_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/common/utf8.h"
#include "app/download/gunzip.h"
#include "app/download/step_fetch.h"
#include "app/logging/log_setup.h"
#include "tests/support/part_test_server.h"
#include "tools/parts-api-sim/gzip_bytes.h"

namespace qm {
namespace {

using testing_support::http_reply;
using testing_support::Reply;
using testing_support::SeenRequest;
using testing_support::TestServer;
using sim::gzip_bytes;

// The model text inside the gzip cases. It is plain ASCII, so the UTF-8 replacement leaves it
// alone and a successful decode must return it byte for byte.
const std::string kStep = "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n";

// The compressed data stays intact, so the whole text inflates and only the check of the trailer
// can reject the answer.
std::string flipped_crc() {
  auto z = gzip_bytes(kStep);
  z[z.size() - 8] ^= 0x01;  // first byte of the CRC-32 in the trailer
  return z;
}
// The last four bytes of a gzip member hold the uncompressed length, low byte first, so this makes
// the stated length off by one. The decoder reports it with the same text as a wrong CRC.
std::string flipped_length() {
  auto z = gzip_bytes(kStep);
  z[z.size() - 4] ^= 0x01;
  return z;
}
// The cut has to fall behind the ten-byte gzip header: a stream cut inside its header is reported
// as a bad header, not as an unexpected end.
std::string truncated() {
  auto z = gzip_bytes(kStep);
  return z.substr(0, z.size() / 2);
}

// A scripted server for the test's life; the requests go to its base().
class PartApi : public ::testing::Test {
 protected:
  // Must run before base() or last_target(), since both use server_ without a check. A second call
  // replaces the server, and with it the address.
  void serve(std::function<Reply(const SeenRequest&)> handler) {
    server_ = std::make_unique<TestServer>(std::move(handler));
  }
  std::string base() const { return server_->base_url(); }
  // Needs at least one request to have arrived, so tests assert the request count first.
  std::string last_target() { return server_->requests().back().target; }

  std::unique_ptr<TestServer> server_;
};

using Outcome = std::function<std::string()>;  // "none", "ok:<value>" or "error:<message>"

// Keeps the three outcomes apart in one comparable string: a failure, an answer of "no such part",
// and a value. Callers have to name T, because it cannot be deduced from a lambda passed as a
// std::function.
template <class T>
std::string outcome_of(const Result<std::optional<T>>& r, const std::function<std::string(const T&)>& show) {
  if (!r) return "error:" + r.error().message;
  if (!*r) return "none";
  return "ok:" + show(**r);
}

// Details are compared through encode_part_detail, so a case checks every member of the record at
// once. An op that is none of the three names falls through to fetch_step, so a misspelt op in a
// table would test the wrong request.
std::string run(const std::string& base, const std::string& op) {
  auto detail = [](const PartDetail& d) { return encode_part_detail(d); };
  auto text = [](const std::string& s) { return s; };
  if (op == "detail") return outcome_of<PartDetail>(fetch_detail(base, 7), detail);
  if (op == "mouser") return outcome_of<PartDetail>(fetch_mouser_detail(base, "595-X"), detail);
  if (op == "digikey") return outcome_of<PartDetail>(fetch_digikey_detail(base, "296-X-ND"), detail);
  return outcome_of<std::string>(fetch_step(base, 7), text);
}

// One scripted answer and the outcome it must give. The reply is a function, so it is built afresh
// for each request, and expected is in the form outcome_of produces.
struct StatusCase {
  const char* name;
  const char* op;
  std::function<Reply()> reply;
  std::string expected;
};

Reply not_found_without_body() {
  // The head promises a body that never comes: reading it would hang.
  Reply r{"HTTP/1.1 404 Not Found\r\nContent-Length: 1000000\r\n\r\n", true};
  return r;
}

// Holds an unknown member, `extra`, that decoding must skip: it has no counterpart in
// kDetailEncoded.
const std::string kDetailBody = R"({"price":[{"qty":1,"price":0.25}],"has_model":true,"extra":[1,2]})";
// kDetailBody after decoding and encoding again: every member is written, and those the body left
// out appear as an empty list, an empty map, null or false. The comparison is by text, so it also
// fixes the order of the members.
const std::string kDetailEncoded =
    R"({"price":[{"qty":1,"price":0.25}],"attributes":{},"symbol_ndjson":null,"footprint_qmfp":null,)"
    R"("model_title":null,"model_transform":null,"designator":null,"has_model":true,"detail_url":null,"offers":[]})";

// The reason phrase in a failure comes from the status code and not from the server: "Oops" sent
// with 500 still reads "Internal Server Error", and 599 has no known name. A 204 counts as
// success, so its empty body reaches the decoder and fails there. For the model, the gzip layer of
// the body is undone whether or not Content-Encoding announces one.
const StatusCase kStatusCases[] = {
    {"DetailNotFound", "detail", not_found_without_body, "none"},
    {"MouserNotFound", "mouser", not_found_without_body, "none"},
    {"DigikeyNotFound", "digikey", not_found_without_body, "none"},
    {"StepNotFound", "step", not_found_without_body, "none"},
    {"DetailOk", "detail", [] { return http_reply(200, "OK", kDetailBody); }, "ok:" + kDetailEncoded},
    {"MouserOk", "mouser", [] { return http_reply(200, "OK", kDetailBody); }, "ok:" + kDetailEncoded},
    {"DigikeyOk", "digikey", [] { return http_reply(200, "OK", kDetailBody); }, "ok:" + kDetailEncoded},
    {"DetailNoContent", "detail", [] { return http_reply(204, "No Content", ""); },
     "error:error decoding response body"},
    {"DetailNotJson", "detail", [] { return http_reply(200, "OK", "<html>"); },
     "error:error decoding response body"},
    {"DetailDuplicate", "digikey", [] { return http_reply(200, "OK", R"({"offers":[],"offers":[]})"); },
     "error:error decoding response body"},
    {"DetailSkipsUnknownMembers", "detail",
     [] {
       // Repeats inside or of an unknown member do not count: `u` occurs twice and holds `pn`
       // twice, yet the offer keeps its own "a". Likewise the null `price` inside `skip` is not
       // the record's price, which would have to be an array.
       return http_reply(200, "OK",
                         R"({"offers":[{"pn":"a","u":{"pn":1,"pn":2},"u":0},{"pn":"b"}],"skip":{"price":null}})");
     },
     "ok:" R"({"price":[],"attributes":{},"symbol_ndjson":null,"footprint_qmfp":null,"model_title":null,)"
     R"("model_transform":null,"designator":null,"has_model":false,"detail_url":null,)"
     R"("offers":[{"source":"","pn":"a","url":null},{"source":"","pn":"b","url":null}]})"},
    {"DetailServerError", "detail", [] { return http_reply(500, "Oops", ""); },
     "error:detail fetch failed: HTTP 500 Internal Server Error"},
    {"MouserUnavailable", "mouser", [] { return http_reply(503, "x", ""); },
     "error:mouser detail fetch failed: HTTP 503 Service Unavailable"},
    {"DigikeyForbidden", "digikey", [] { return http_reply(403, "x", ""); },
     "error:digikey detail fetch failed: HTTP 403 Forbidden"},
    {"DetailUnnamedStatus", "detail", [] { return http_reply(599, "Whatever", ""); },
     "error:detail fetch failed: HTTP 599 <unknown status code>"},
    {"StepServerError", "step", [] { return http_reply(500, "Internal Server Error", "boom"); },
     "error:step fetch failed: HTTP 500 Internal Server Error"},
    {"StepOk", "step", [] { return http_reply(200, "OK", gzip_bytes(kStep)); }, "ok:" + kStep},
    {"StepGzipHeaderIgnored", "step",
     [] { return http_reply(200, "OK", gzip_bytes(kStep), "Content-Encoding: gzip\r\n"); }, "ok:" + kStep},
    // The gzip model compressed again for the transfer: both layers undone.
    {"StepGzipInsideContentEncoding", "step",
     [] { return http_reply(200, "OK", gzip_bytes(gzip_bytes(kStep)), "Content-Encoding: gzip\r\n"); },
     "ok:" + kStep},
    {"StepTwoMembers", "step",
     [] { return http_reply(200, "OK", gzip_bytes(kStep.substr(0, 7)) + gzip_bytes(kStep.substr(7))); },
     "ok:" + kStep},
    {"StepPlainText", "step", [] { return http_reply(200, "OK", kStep); },
     "error:failed to decompress STEP: invalid gzip header"},
    {"StepEmpty", "step", [] { return http_reply(200, "OK", ""); },
     "error:failed to decompress STEP: invalid gzip header"},
    {"StepFlippedCrc", "step", [] { return http_reply(200, "OK", flipped_crc()); },
     "error:failed to decompress STEP: corrupt gzip stream does not have a matching checksum"},
    {"StepFlippedLength", "step", [] { return http_reply(200, "OK", flipped_length()); },
     "error:failed to decompress STEP: corrupt gzip stream does not have a matching checksum"},
    {"StepTruncated", "step", [] { return http_reply(200, "OK", truncated()); },
     "error:failed to decompress STEP: unexpected end of gzip stream"},
    {"StepInvalidUtf8", "step", [] { return http_reply(200, "OK", gzip_bytes("A\xFF" "B\xE2\x82" "C")); },
     "ok:A\xEF\xBF\xBD" "B\xEF\xBF\xBD" "C"},
};

class PartApiStatus : public PartApi, public ::testing::WithParamInterface<StatusCase> {};

// Runs one row of kStatusCases from the request to the flattened outcome, then inspects the
// request the server received.
TEST_P(PartApiStatus, Answers) {
  const auto& c = GetParam();
  serve([&](const SeenRequest&) { return c.reply(); });
  EXPECT_EQ(run(base(), c.op), c.expected);
  // Exactly one request also means that a failing status such as 500 or 503 is not retried.
  ASSERT_EQ(server_->request_count(), 1u);
  // Part data requests carry no credentials.
  auto seen = server_->requests().front();
  EXPECT_EQ(seen.method, "GET");
  EXPECT_FALSE(seen.has_header("Authorization"));
  EXPECT_FALSE(seen.has_header("Cookie"));
  // No compressed transfer is asked for, although the step cases show that an answer carrying
  // Content-Encoding: gzip still decodes.
  EXPECT_FALSE(seen.has_header("Accept-Encoding"));
}

// The row's name becomes part of the test's name, so it must be unique within the table and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Statuses, PartApiStatus, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One call and the request target it must produce. The call's result is dropped, because only the
// request matters here.
struct PathCase {
  const char* name;
  std::function<void(const std::string& base)> call;
  const char* target;
};

// "AB/12 3" must stay a single segment, so its slash becomes %2F and its space %20. The Greek
// letter is two bytes in UTF-8, CE A9, and each is escaped by itself. For "." and ".." the segment
// is empty, which leaves just the trailing slash. The LCSC numbers include a negative one and the
// largest 64-bit value.
const PathCase kPathCases[] = {
    {"Lcsc", [](const auto& base) { (void)fetch_detail(base, 2040); }, "/detail/2040"},
    {"NegativeLcsc", [](const auto& base) { (void)fetch_detail(base, -5); }, "/detail/-5"},
    {"StepLcsc", [](const auto& base) { (void)fetch_step(base, 9223372036854775807); },
     "/step/9223372036854775807"},
    {"SlashAndSpace", [](const auto& base) { (void)fetch_mouser_detail(base, "AB/12 3"); },
     "/mouser/detail/AB%2F12%203"},
    {"Percent", [](const auto& base) { (void)fetch_mouser_detail(base, "%"); }, "/mouser/detail/%25"},
    {"DotDot", [](const auto& base) { (void)fetch_mouser_detail(base, ".."); }, "/mouser/detail/"},
    {"Dot", [](const auto& base) { (void)fetch_digikey_detail(base, "."); }, "/digikey/detail/"},
    {"TabDropped", [](const auto& base) { (void)fetch_digikey_detail(base, "A\tB\r\nC"); }, "/digikey/detail/ABC"},
    {"NonAscii", [](const auto& base) { (void)fetch_mouser_detail(base, "Ω-1"); }, "/mouser/detail/%CE%A9-1"},
    {"Spaces", [](const auto& base) { (void)fetch_mouser_detail(base, "  "); }, "/mouser/detail/%20%20"},
    {"Specials", [](const auto& base) { (void)fetch_digikey_detail(base, "a\"#<>?`{}\\|^[]:@!$&'()*+,;=~"); },
     "/digikey/detail/a%22%23%3C%3E%3F%60%7B%7D%5C|^[]:@!$&'()*+,;=~"},
    {"Controls", [](const auto& base) { (void)fetch_digikey_detail(base, std::string("\x01\x7F", 2)); },
     "/digikey/detail/%01%7F"},
};

class PartApiPath : public PartApi, public ::testing::WithParamInterface<PathCase> {};

// A 404 ends every kind of request without any decoding, so one handler serves all rows. The
// target is compared as sent, with its escapes still in place.
TEST_P(PartApiPath, SendsRawTarget) {
  serve([](const SeenRequest&) { return http_reply(404, "Not Found", ""); });
  GetParam().call(base());
  ASSERT_EQ(server_->request_count(), 1u);
  EXPECT_EQ(last_target(), GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(Paths, PartApiPath, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A detail request follows a redirect only on its server: another host's
// answer is no record of the part, so the request fails before anything is
// asked there. (The model, which a server may hand to a file host, keeps
// following.)
struct RedirectCase {
  const char* name;
  const char* op;
  bool on_server;  // the redirect leads to another path of the same server
  std::string expected;  // "{other}" stands for the other server's address
};

const RedirectCase kRedirectCases[] = {
    {"DetailOffServer", "detail", false, "error:detail request redirected off the parts API server to {other}/x"},
    {"MouserOffServer", "mouser", false, "error:detail request redirected off the parts API server to {other}/x"},
    {"DigikeyOffServer", "digikey", false, "error:detail request redirected off the parts API server to {other}/x"},
    {"DetailOnServer", "detail", true, "ok:" + kDetailEncoded},
    {"StepOffServer", "step", false, "ok:" + kStep},
};

class PartApiRedirect : public PartApi, public ::testing::WithParamInterface<RedirectCase> {};

// The first request is answered with a 302 to /x, either on the same server or on a second one.
// Details must stop at a foreign target, while the model request must follow it.
TEST_P(PartApiRedirect, StaysOnTheServer) {
  const auto& c = GetParam();
  const bool step = std::string(c.op) == "step";
  const auto answer = [&] { return http_reply(200, "OK", step ? gzip_bytes(kStep) : kDetailBody); };
  // For details the other server would answer "{}", an object with no member to reject. Wrongly
  // following the redirect would therefore show up as a success and not hide behind a decoding
  // error.
  TestServer other([&](const SeenRequest&) { return step ? answer() : http_reply(200, "OK", "{}"); });
  serve([&](const SeenRequest& r) {
    if (r.target == "/x") return answer();
    // The on-server case uses a relative Location, which must be resolved against the server's own
    // address before it is judged.
    return http_reply(302, "Found", "", "Location: " + (c.on_server ? std::string("/x") : other.base_url() + "/x") + "\r\n");
  });
  std::string expected = c.expected;
  // The other server's port is known only once it runs, so the placeholder, seven characters long,
  // is filled in here.
  if (auto at = expected.find("{other}"); at != std::string::npos) expected.replace(at, 7, other.base_url());
  EXPECT_EQ(run(base(), c.op), expected);
  // Zero requests proves that the detail was refused before the foreign server was contacted, not
  // after its answer came in.
  EXPECT_EQ(other.request_count(), step ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Redirects, PartApiRedirect, ::testing::ValuesIn(kRedirectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An answer that trickles in (a byte every half second: never a stall) ends
// at the request's deadline; one that arrives within it is read whole.
TEST_F(PartApi, DetailEndsAtItsDeadline) {
  using namespace std::chrono_literals;
  // Read by the server while it answers and changed by the test between the two requests, hence
  // atomic.
  std::atomic<std::chrono::milliseconds> pause{500ms};
  serve([&](const SeenRequest&) {
    Reply reply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kDetailBody.size()) + "\r\n\r\n"};
    // Hands out one byte per call, and an empty string ends the body. The counter belongs to this
    // reply, so the second request starts again at the first byte.
    reply.more = [&, sent = std::size_t{0}]() mutable -> std::string {
      if (sent == kDetailBody.size()) return "";
      std::this_thread::sleep_for(pause.load());
      return std::string(1, kDetailBody[sent++]);
    };
    return reply;
  });
  const auto started = std::chrono::steady_clock::now();
  // The body has 65 bytes, so at half a second each it would take over 32 seconds. Returning
  // within 10 seconds shows that the deadline ended the request even though data kept coming.
  auto slow = fetch_detail(base(), 7, 1500ms);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().message, "no complete answer within 1500 ms from url (" + base() + "/detail/7)");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "long before the answer's end";

  // The same trickle at about a millisecond per byte fits easily into 30 seconds, so arriving in
  // small pieces is not itself a failure.
  pause = 1ms;
  auto quick = fetch_detail(base(), 7, 30s);
  ASSERT_TRUE(quick) << quick.error();
  EXPECT_EQ(encode_part_detail(**quick), kDetailEncoded);
}

TEST_F(PartApi, UnreachableServerNamesTheUrl) {
  // Bind and close a port so nothing listens on it.
  int port;
  {
    TestServer probe([](const SeenRequest&) { return http_reply(200, "OK", ""); });
    port = probe.port();
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  auto detail = fetch_detail(base, 12);
  ASSERT_FALSE(detail.ok());
  // Only the URL is looked for, since the rest of the text is the HTTP client's own wording.
  EXPECT_NE(detail.error().message.find("http://127.0.0.1:" + std::to_string(port) + "/detail/12"), std::string::npos)
      << detail.error();
  auto step = fetch_step(base, 12);
  ASSERT_FALSE(step.ok());
  EXPECT_NE(step.error().message.find("/step/12"), std::string::npos) << step.error();
}

// The cap applies to the decoded text, not to the far smaller compressed body, and it is
// inclusive: 4096 bytes fail under a cap of 4095 and pass under 4096.
TEST(StepBody, CapsTheDecodedSize) {
  std::string big(4096, 'x');
  EXPECT_EQ(decode_step_body(gzip_bytes(big), 4095).error(), "failed to decompress STEP: model too large");
  auto exact = decode_step_body(gzip_bytes(big), 4096);
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(*exact, big);
}

// Close to 7.9 million bytes of text, so the decoding has to carry its state correctly over a long
// output. It must also fit under the default limit, as no cap is passed.
TEST(StepBody, LargeModelDecodes) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "#" + std::to_string(i) + "=CARTESIAN_POINT('',(0.,0.,0.));\n";
  auto text = decode_step_body(gzip_bytes(big));
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, big);
}

// Calls gunzip directly to tell its fault kinds apart. Bytes after a complete member are ignored
// unless they begin another member. The second member cut at 12 bytes has its full ten-byte
// header, so it counts as truncated, whereas 5 bytes of a first header count as a bad header.
TEST(Gunzip, Faults) {
  std::string good = gzip_bytes("hello");
  std::string deflate_broken = good;
  deflate_broken[10] = static_cast<char>(0xFF);  // first byte of the deflate data: reserved block type
  std::string bad_method = good;
  // The third header byte names the compression method, and gzip data uses 8, deflate.
  bad_method[2] = 7;
  struct Case {
    const char* name;
    std::string input;
    bool ok;
    GunzipFault fault;
  } cases[] = {
      {"good", good, true, {}},
      {"trailing bytes ignored", good + "junk", true, {}},
      {"two members", gzip_bytes("hel") + gzip_bytes("lo"), true, {}},
      {"second member cut", good + gzip_bytes("more").substr(0, 12), false, GunzipFault::truncated},
      {"empty", "", false, GunzipFault::bad_header},
      {"cut header", good.substr(0, 5), false, GunzipFault::bad_header},
      {"zlib stream", std::string("\x78\x9c", 2) + "abc", false, GunzipFault::bad_header},
      {"bad method", bad_method, false, GunzipFault::bad_header},
      {"bad deflate", deflate_broken, false, GunzipFault::corrupt},
      {"cut trailer", good.substr(0, good.size() - 3), false, GunzipFault::truncated},
  };
  for (const auto& c : cases) {
    // The limit of one MiB is far above the five bytes of "hello", so it plays no part in these
    // cases.
    auto r = gunzip(c.input, 1 << 20);
    EXPECT_EQ(r.ok, c.ok) << c.name;
    if (r.ok) {
      EXPECT_EQ(r.data, "hello") << c.name;
    } else if (!c.ok) {
      // Compared only where a fault was expected. A good case that fails is already reported
      // above, and its fault field means nothing.
      EXPECT_EQ(r.fault, c.fault) << c.name;
    }
  }
}

// A cut but so far valid sequence becomes one replacement character, while a byte that can never
// continue the sequence starts a new one. E2 82 gives one; ED A0 80 gives three, because after ED
// only 80 to 9F may follow.
TEST(Utf8Lossy, ReplacesMaximalSubparts) {
  const std::string R = "\xEF\xBF\xBD";
  // Literals such as "a\xFF" "b" are split because a hex escape would otherwise swallow the
  // following b as another digit.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"é😀€", "é😀€"},
      {"a\xFF" "b", "a" + R + "b"},
      {"\xE2\x82", R},                  // cut three-byte sequence: one replacement
      {"\xE2\x82x", R + "x"},
      {"\xF0\x9F\x98", R},
      {"\xED\xA0\x80", R + R + R},      // surrogate: lead and each continuation
      {"\xC0\xAF", R + R},              // overlong
      {"\xF4\x90\x80\x80", R + R + R + R},  // beyond U+10FFFF
      {"\x80\x80", R + R},
      {"x\xC3", "x" + R},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8::to_text_lossy(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The events of the requests: "fetched" at every response head, inside the
// request's span, and one ERROR event per failure. Logging is set up once per
// process, so the checks run in a child of their own.
TEST_F(PartApi, LogsFetchedAtTheHeadAndFailuresOnce) {
  // The child process starts the test binary anew and runs up to the statement below, so it does
  // not fork out of a process that may have other threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The parent sees only the exit code, so the child adds up its checks in `ok` and prints the
  // captured log to stderr when one of them fails.
  EXPECT_EXIT(
      {
        ::setenv("QM_LOG", "debug", 1);
        ::setenv("NO_COLOR", "1", 1);
        logging::init();
        serve([](const SeenRequest& req) {
          // A 404 is an ordinary answer: it logs "fetched" but no ERROR. The 500 for the other
          // request logs both, which makes exactly one ERROR over the two requests.
          if (req.target == "/detail/7") return http_reply(404, "Not Found", "");
          return http_reply(500, "Internal Server Error", "");
        });
        ::testing::internal::CaptureStdout();
        bool ok = !fetch_detail(base(), 7)->has_value();
        ok &= !fetch_mouser_detail(base(), "A B").ok();
        const std::string out = ::testing::internal::GetCapturedStdout();
        ok &= out.find("fetch_detail{lcsc=7}: quillmar_parts_lib::download: fetched endpoint=\"/detail\" "
                       "status=404 elapsed_ms=") != std::string::npos;
        ok &= out.find("fetch_mouser_detail{pn=\"A B\"}: quillmar_parts_lib::download: fetched "
                       "endpoint=\"/mouser/detail\" status=500") != std::string::npos;
        ok &= out.find("ERROR fetch_mouser_detail{pn=\"A B\"}: quillmar_parts_lib::download: "
                       "error=mouser detail fetch failed: HTTP 500 Internal Server Error") != std::string::npos;
        std::size_t errors = 0;
        for (auto at = out.find("ERROR"); at != std::string::npos; at = out.find("ERROR", at + 1)) ++errors;
        ok &= errors == 1;
        if (!ok) std::fputs(out.c_str(), stderr);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qm
