// Every answer read whole has a cap, against a local server that sends more
// than the cap: with a Content-Length over it (refused at the head), as an
// endless chunked body and as an endless body read until the connection
// closes (both stopped at the cap), and for the STEP model a gzip bomb, one
// spread over many members, one inside a second gzip layer and a body that
// is no gzip. Each request runs in a child whose peak memory is
// measured: reading an answer may cost its cap and a small constant, never
// the answer's size; the server's count of bytes sent shows the client
// stopped reading.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/common/limits.h"
#include "app/common/text.h"
#include "app/download/catalog.h"
#include "app/download/http_client.h"
#include "app/download/part_api.h"
#include "app/download/step_fetch.h"
#include "tests/support/oversized_answer.h"
#include "tests/support/part_test_server.h"

namespace qm {
namespace {

using testing_support::Reply;
using testing_support::SeenRequest;
using testing_support::TestServer;
using testing_support::chunk_of;
using testing_support::json_of_size;
using testing_support::expect_outcome_within;
using testing_support::ok_head;
using testing_support::oversized_answer;
using testing_support::Shape;
using testing_support::shape_name;
using testing_support::with_warm_up;

constexpr std::uint64_t kMiB = 1024 * 1024;
// The STEP cap the tests pass: the real one is 512 MiB, and a cap-sized
// answer proves the stop as well at a fraction of the time.
constexpr std::uint64_t kTestStepCap = 24 * kMiB;
// What a request costs beyond the body it keeps: libcurl's receive buffer,
// the decoder's buffers, the allocator's slack.
constexpr std::uint64_t kMargin = 3 * kMiB;
// Bytes the server may get into the sockets' buffers before the client
// closes the connection.
constexpr std::uint64_t kSocketSlack = 32 * kMiB;

// ------------------------------------------------------------ requests

std::string outcome(const Status& s) { return s ? "ok" : "error:" + s.error().message; }
template <class T>
std::string outcome(const Result<T>& r) {
  return r ? "ok" : "error:" + r.error().message;
}

struct Kind {
  const char* name;
  std::uint64_t cap;
  std::string path;                                   // what the request asks for
  std::function<std::string(const std::string&)> run;  // its outcome, given the server's base address
  bool keeps_body;                                     // the body (or its text) is held in memory
  bool gzip_body = false;                              // the answer is a gzip member
};

const Kind kDetail{"Detail", limits::kMaxPartDetailBytes, "/detail/7",
                   [](const std::string& base) { return outcome(fetch_detail(base, 7)); }, true};
const Kind kDigikeyDetail{"DigikeyDetail", limits::kMaxPartDetailBytes, "/digikey/detail/A%20B",
                          [](const std::string& base) { return outcome(fetch_digikey_detail(base, "A B")); }, true};
const Kind kStep{"Step", kTestStepCap, "/step/7",
                 [](const std::string& base) { return outcome(fetch_step(base, 7, kTestStepCap)); }, true, true};
const Kind kCatalog{"Catalog", limits::kMaxAnswerBytes, "/metadata.json",
                    [](const std::string& base) { return outcome(fetch_metadata(base)); }, true};
// Any other answer read whole (the release record): the default cap.
const Kind kFetch{"PlainFetch", limits::kMaxAnswerBytes, "/releases/latest.json",
                  [](const std::string& base) {
                    http::Request request;
                    request.url = base + "/releases/latest.json";
                    return outcome(http::fetch(request));
                  },
                  true};
// A streamed download with a cap of its own (the update package): nothing
// is kept, the cap still ends the transfer.
const Kind kStreamed{"StreamedWithCap", 16 * kMiB, "/files/package",
                     [](const std::string& base) {
                       http::Request request;
                       request.url = base + "/files/package";
                       request.max_body_bytes = 16 * kMiB;
                       return outcome(http::stream(request, {}, [](std::string_view) { return http::Next::proceed; }));
                     },
                     false};

struct Case {
  const Kind* kind;
  Shape shape;
};

std::string limit_message(const Kind& kind, const std::string& base) {
  return "error:answer larger than the " + byte_size_text(kind.cap) + " limit from url (" + base + kind.path + ")";
}

// What the case must fail with, and how far its memory may grow.
std::pair<std::string, std::uint64_t> expected(const Case& c, const std::string& base) {
  const std::uint64_t kept = c.kind->keeps_body ? c.kind->cap : 0;
  switch (c.shape) {
    case Shape::content_length: return {limit_message(*c.kind, base), kMargin};  // nothing read
    case Shape::chunked:
    case Shape::until_close: return {limit_message(*c.kind, base), kept + kMargin};
    case Shape::gzip_bomb:
    case Shape::endless_gzip:
    case Shape::bomb_members:
    case Shape::gzip_in_gzip:
      return {"error:failed to decompress STEP: model too large (more than " + byte_size_text(c.kind->cap) + ")",
              kept + kMargin};
    case Shape::not_gzip_chunked: return {"error:failed to decompress STEP: invalid gzip header", kMargin};
  }
  return {};
}

class AnswerCap : public ::testing::TestWithParam<Case> {};

TEST_P(AnswerCap, FailsNamingTheLimitWithinItsMemory) {
  const Case& c = GetParam();
  TestServer server(with_warm_up([&] { return oversized_answer(c.shape, c.kind->cap, c.kind->gzip_body); }));
  const auto [message, memory_bound] = expected(c, server.base_url());
  expect_outcome_within(server.base_url(), [&] { return c.kind->run(server.base_url()); }, message, memory_bound);
  ASSERT_EQ(server.request_count(), 2u);
  EXPECT_EQ(server.requests().back().target, c.kind->path);
  // An endless answer would have run to its end; the client closed early.
  EXPECT_LT(server.sent_bytes(), c.kind->cap + kSocketSlack) << "sent " << server.sent_bytes() / kMiB << " MiB";
}

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const Kind* kind : {&kDetail, &kDigikeyDetail, &kStep, &kCatalog, &kFetch, &kStreamed})
    for (Shape shape : {Shape::content_length, Shape::chunked, Shape::until_close}) out.push_back({kind, shape});
  for (Shape shape : {Shape::gzip_bomb, Shape::endless_gzip, Shape::not_gzip_chunked, Shape::bomb_members,
                      Shape::gzip_in_gzip})
    out.push_back({&kStep, shape});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerCap, ::testing::ValuesIn(cases()), [](const auto& info) {
  return std::string(info.param.kind->name) + "_" + shape_name(info.param.shape);
});

// The cap is the largest answer taken, not one byte less: a record of
// exactly the cap decodes, with a length and chunked alike.
TEST(AnswerCapEdge, ADetailOfExactlyTheCapIsRead) {
  const std::string body = json_of_size(limits::kMaxPartDetailBytes);
  for (bool chunked : {false, true}) {
    TestServer server([&](const SeenRequest&) {
      if (!chunked) return testing_support::http_reply(200, "OK", body);
      auto pieces = std::make_shared<std::vector<std::string>>();
      for (std::size_t at = 0; at < body.size(); at += 100'000) pieces->push_back(chunk_of(body.substr(at, 100'000)));
      pieces->push_back("0\r\n\r\n");
      Reply r{ok_head("Transfer-Encoding: chunked\r\n")};
      r.more = [pieces, next = std::make_shared<std::size_t>(0)]() -> std::string {
        return *next < pieces->size() ? (*pieces)[(*next)++] : "";
      };
      return r;
    });
    auto detail = fetch_detail(server.base_url(), 7);
    ASSERT_TRUE(detail.ok()) << (chunked ? "chunked: " : "length: ") << detail.error();
    EXPECT_TRUE(detail->has_value());
  }
}

}  // namespace
}  // namespace qm
