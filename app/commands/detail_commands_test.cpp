#include "app/commands/detail_commands.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include "app/common/limits.h"
#include "app/download/part_detail.h"
#include "app/logging/log_setup.h"
#include "tests/support/dispatch.h"
#include "tests/support/in_child.h"
#include "tests/support/oversized_answer.h"
#include "tests/support/part_test_server.h"
#include "tests/support/peak_memory.h"
#include "tools/parts-api-sim/gzip_bytes.h"

namespace qm {
namespace {

using testing_support::http_reply;
using testing_support::Reply;
using testing_support::SeenRequest;
using testing_support::TestServer;
using sim::gzip_bytes;

std::string detail_body(const std::string& tag) {
  return R"({"price":[{"qty":1,"price":0.5}],"attributes":{"tag":")" + tag + R"("},"has_model":true})";
}

// A parts API whose answer depends on the path: /detail/404 and /step/404 are
// unknown, /detail/500 and /step/500 fail, /step/bad holds ill-formed UTF-8,
// /detail/8888 is a whole record over the cap, /step/8888 claims a body over
// the cap and /step/8889 is an endless body that is no gzip; everything else
// is a detail naming its own path.
Reply scripted(const SeenRequest& req) {
  const std::string& t = req.target;
  using testing_support::oversized_answer;
  using testing_support::Shape;
  if (t == "/detail/8888") return oversized_answer(Shape::content_length, limits::kMaxPartDetailBytes, false);
  if (t == "/step/8888") {
    Reply claim{testing_support::ok_head("Content-Length: " + std::to_string(limits::kMaxStepModelBytes + 1) + "\r\n")};
    claim.more = testing_support::repeat(std::string(64 * 1024, 'x'), 64 * 1024 * 1024);
    return claim;
  }
  if (t == "/step/8889") return oversized_answer(Shape::not_gzip_chunked, limits::kMaxStepModelBytes, true);
  if (t.ends_with("/404")) return http_reply(404, "Not Found", "");
  if (t.ends_with("/500")) return http_reply(500, "Internal Server Error", "");
  if (t.starts_with("/step/")) {
    if (t == "/step/66") return http_reply(200, "OK", gzip_bytes("ISO\xC3("));
    return http_reply(200, "OK", gzip_bytes("ISO-10303-21;"));
  }
  return http_reply(200, "OK", detail_body(t));
}

class DetailCommands : public ::testing::Test {
 protected:
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.push_back(r.target);
    return out;
  }
  static std::string tag(const Result<Json>& r) {
    if (!r) return "error:" + r.error().message;
    return r->at("attributes").value("tag", "");
  }

  AppState state_;
  TestServer server_{scripted};
  const std::string api_base_ = server_.base_url();
};

using Opt = std::optional<std::string>;

TEST_F(DetailCommands, SecondCallIsAnsweredFromTheCache) {
  auto first = get_part_detail(state_, api_base_, 2040, std::nullopt, std::nullopt);
  auto second = get_part_detail(state_, api_base_, 2040, Opt("jlc"), std::nullopt);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(first->dump(), encode_part_detail(*decode_part_detail(detail_body("/detail/2040"))));
  EXPECT_EQ(targets(), std::vector<std::string>{"/detail/2040"});
  EXPECT_NE(state_.detail_cache.find<PartDetail>("jlc:2040"), nullptr);
}

TEST_F(DetailCommands, DistributorPartsAreKeyedByLcsc) {
  // The first Mouser call stores under mouser:7; later calls, with another
  // part number or none at all, are answered from that entry.
  EXPECT_EQ(tag(get_part_detail(state_, api_base_, 7, Opt("mouser"), Opt("AB/12 3"))), "/mouser/detail/AB%2F12%203");
  EXPECT_EQ(tag(get_part_detail(state_, api_base_, 7, Opt("mouser"), std::nullopt)), "/mouser/detail/AB%2F12%203");
  EXPECT_EQ(tag(get_part_detail(state_, api_base_, 7, Opt("mouser"), Opt("OTHER"))), "/mouser/detail/AB%2F12%203");
  EXPECT_EQ(tag(get_part_detail(state_, api_base_, 7, Opt("digikey"), Opt("  "))), "/digikey/detail/%20%20");
  EXPECT_EQ(tag(get_part_detail(state_, api_base_, 7, Opt("digikey"), std::nullopt)), "/digikey/detail/%20%20");
  EXPECT_EQ(targets(), (std::vector<std::string>{"/mouser/detail/AB%2F12%203", "/digikey/detail/%20%20"}));
}

TEST_F(DetailCommands, SourceSelectsRequestAndKey) {
  struct Case {
    Opt source, pn;
    std::string answer;  // tag or error
    std::string key;     // cache key stored, "" for none
  } cases[] = {
      {Opt("mouser"), std::nullopt, "error:Mouser part detail requires source_pn", ""},
      {Opt("mouser"), Opt(""), "error:Mouser part detail requires source_pn", ""},
      {Opt("digikey"), std::nullopt, "error:Digi-Key part detail requires source_pn", ""},
      {Opt("digikey"), Opt(""), "error:Digi-Key part detail requires source_pn", ""},
      {Opt("Mouser"), Opt("X"), "/detail/31", "Mouser:31"},
      {Opt(""), std::nullopt, "/detail/31", ":31"},
      {Opt("lcsc"), Opt("X"), "/detail/31", "lcsc:31"},
      {Opt("digikey"), Opt("296-1-ND"), "/digikey/detail/296-1-ND", "digikey:31"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tag(get_part_detail(state_, api_base_, 31, c.source, c.pn)), c.answer) << c.source.value_or("(none)");
    if (!c.key.empty()) {
      EXPECT_NE(state_.detail_cache.find<PartDetail>(c.key), nullptr) << c.key;
    }
  }
  EXPECT_EQ(state_.detail_cache.entries(), 4u);
  EXPECT_EQ(server_.request_count(), 4u);  // the refused calls asked nobody
}

TEST_F(DetailCommands, UnknownPartIsDefaultAndNotCached) {
  for (int i = 0; i < 2; ++i) {
    auto r = get_part_detail(state_, api_base_, 404, std::nullopt, std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->dump(), encode_part_detail(PartDetail{}));
  }
  EXPECT_EQ(server_.request_count(), 2u);
  EXPECT_EQ(state_.detail_cache.entries(), 0u);
}

TEST_F(DetailCommands, FailureCachesNothing) {
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(tag(get_part_detail(state_, api_base_, 500, std::nullopt, std::nullopt)),
              "error:detail fetch failed: HTTP 500 Internal Server Error");
  EXPECT_EQ(server_.request_count(), 2u);
  EXPECT_EQ(state_.detail_cache.entries(), 0u);
}

// A large answer is a failure naming the limit, never an empty detail, and
// leaves nothing behind: the next call asks again.
TEST_F(DetailCommands, AnswersOverTheirCapFailAndCacheNothing) {
  const std::string base = server_.base_url();
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(tag(get_part_detail(state_, api_base_, 8888, std::nullopt, std::nullopt)),
              "error:answer larger than the 8 MiB limit from url (" + base + "/detail/8888)");
  EXPECT_EQ(state_.detail_cache.entries(), 0u);
  auto claimed = get_part_step(api_base_, 8888, std::nullopt);
  ASSERT_FALSE(claimed.ok());
  EXPECT_EQ(claimed.error(), "answer larger than the 512 MiB limit from url (" + base + "/step/8888)");
  auto not_gzip = get_part_step(api_base_, 8889, std::nullopt);
  ASSERT_FALSE(not_gzip.ok());
  EXPECT_EQ(not_gzip.error(), "failed to decompress STEP: invalid gzip header");
  EXPECT_EQ(server_.request_count(), 4u);
  EXPECT_LT(server_.sent_bytes(), 64u * 1024 * 1024) << "the client stopped reading";
}

TEST_F(DetailCommands, ConcurrentCallsAllSucceed) {
  std::vector<std::thread> threads;
  std::vector<Result<Json>> results(8, Result<Json>(Json()));
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { results[i] = get_part_detail(state_, api_base_, 100 + i % 2, std::nullopt, std::nullopt); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_TRUE(r.ok());
  EXPECT_EQ(state_.detail_cache.entries(), 2u);
}

TEST_F(DetailCommands, StepBySource) {
  struct Case {
    std::int64_t lcsc;
    Opt source;
    std::string answer;  // "null", the text, or "error:..."
    bool asks;
  } cases[] = {
      {1, Opt("mouser"), "null", false},
      {1, Opt("digikey"), "null", false},
      {2, Opt("Mouser"), "ISO-10303-21;", true},
      {3, Opt(""), "ISO-10303-21;", true},
      {4, std::nullopt, "ISO-10303-21;", true},
      {5, Opt("jlc"), "ISO-10303-21;", true},
      {404, std::nullopt, "null", true},
      {500, std::nullopt, "error:step fetch failed: HTTP 500 Internal Server Error", true},
      {66, std::nullopt, "ISO\xEF\xBF\xBD(", true},
  };
  for (const auto& c : cases) {
    auto before = server_.request_count();
    auto r = get_part_step(api_base_, c.lcsc, c.source);
    std::string got = !r ? "error:" + r.error().message : r->is_null() ? "null" : r->get<std::string>();
    EXPECT_EQ(got, c.answer) << c.lcsc << " " << c.source.value_or("(none)");
    EXPECT_EQ(server_.request_count() - before, c.asks ? 1u : 0u) << c.lcsc;
  }
  // Nothing is cached for models.
  (void)get_part_step(api_base_, 5, std::nullopt);
  EXPECT_EQ(server_.requests().back().target, "/step/5");
}

// Many large details: the cache keeps within its byte bound by dropping the
// least recently used, so a part looked at again and again stays while the
// ones passed over go (and are asked for again). The process's memory grows
// by about the bound, not by every detail ever seen. In a child: the peak
// belongs to the whole process.
TEST(DetailCacheBound, KeepsTheRecentlyUsedWithinItsBytes) {
  constexpr std::size_t kDetailBytes = 2 * 1024 * 1024;
  // 240 MiB of details against a 64 MiB bound; where memory is not measured
  // (sanitizer builds, slow), enough to pass the bound for the order checks.
  const int kParts = testing_support::measures_memory() ? 120 : 40;
  const std::string symbol(kDetailBytes, 's');
  IN_CHILD({
    // glibc raises its mapping threshold after freeing a large block, so
    // later details come from the heap, whose peak then follows how the
    // heap lay before the test (code elsewhere in the binary moved it by
    // 4 MiB); with the threshold fixed each detail has a mapping of its
    // own, freed with it, and the peak follows the memory held.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // The server's threads run in the child, so its counts are the child's.
    TestServer server([&](const SeenRequest& req) {
      return http_reply(200, "OK", R"({"symbol_ndjson":")" + symbol + R"(","attributes":{"tag":")" + req.target + R"("}})");
    });
    AppState state;
    const std::string base = server.base_url();
    const std::uint64_t growth = testing_support::peak_growth_bytes([&] {
      for (int lcsc = 1; lcsc <= kParts; ++lcsc) {
        ASSERT_TRUE(get_part_detail(state, base, lcsc, std::nullopt, std::nullopt).ok());
        ASSERT_TRUE(get_part_detail(state, base, 1, std::nullopt, std::nullopt).ok());  // part 1 stays in use
      }
    });
    EXPECT_LE(state.detail_cache.bytes(), limits::kPartDetailCacheBytes);
    EXPECT_GE(state.detail_cache.bytes(), limits::kPartDetailCacheBytes - 2 * kDetailBytes) << "the bound is used";
    EXPECT_EQ(server.request_count(), static_cast<std::size_t>(kParts)) << "part 1 was asked for once";
    // Part 1 and the latest parts are answered from the cache, the first
    // ones passed over are asked for again.
    ASSERT_TRUE(get_part_detail(state, base, 1, std::nullopt, std::nullopt).ok());
    ASSERT_TRUE(get_part_detail(state, base, kParts, std::nullopt, std::nullopt).ok());
    EXPECT_EQ(server.request_count(), static_cast<std::size_t>(kParts));
    auto again = get_part_detail(state, base, 2, std::nullopt, std::nullopt);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->at("attributes").value("tag", ""), "/detail/2");
    EXPECT_EQ(server.request_count(), static_cast<std::size_t>(kParts) + 1);
    // The bound, a few answers being read and decoded, the allocator's slack.
    if (testing_support::measures_memory()) {
      EXPECT_LT(growth, limits::kPartDetailCacheBytes + 24 * 1024 * 1024) << growth / (1024 * 1024) << " MiB";
    }
  });
}

// Logging is set up once per process: the checks run in a child.
TEST_F(DetailCommands, LogsCacheHitsAndFailuresInTheCommandSpan) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("QM_LOG", "debug", 1);
        ::setenv("NO_COLOR", "1", 1);
        logging::init();
        ::testing::internal::CaptureStdout();
        // As the page runs them: the dispatcher opens the span and logs the failure.
        AppState routed(Endpoints{.api_base = api_base_});
        using testing_support::dispatch;
        (void)dispatch(routed, "get_part_detail", {{"lcsc", 9}, {"source", "mouser"}, {"sourcePn", "M-9"}});
        (void)dispatch(routed, "get_part_detail", {{"lcsc", 9}, {"source", "mouser"}});
        (void)dispatch(routed, "get_part_detail", {{"lcsc", 500}});
        (void)dispatch(routed, "get_part_step", {{"lcsc", 500}});
        const std::string out = ::testing::internal::GetCapturedStdout();
        bool ok = out.find("get_part_detail{lcsc=9 source=Some(\"mouser\") source_pn=None}: "
                           "quillmar_parts_lib::commands: detail cache hit key=\"mouser:9\"") != std::string::npos;
        ok &= out.find("ERROR get_part_detail{lcsc=500 source=None source_pn=None}: quillmar_parts_lib::commands: "
                       "error=detail fetch failed: HTTP 500 Internal Server Error") != std::string::npos;
        ok &= out.find("ERROR get_part_step{lcsc=500 source=None}: quillmar_parts_lib::commands: "
                       "error=step fetch failed: HTTP 500 Internal Server Error") != std::string::npos;
        if (!ok) std::fputs(out.c_str(), stderr);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qm
