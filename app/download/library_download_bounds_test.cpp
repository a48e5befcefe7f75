// Where a library download may go and how much it may take: every redirect
// hop is checked against the parts API server's address before it is
// requested, and an answer with no end (or a length over the ceiling) stops
// at the ceiling. Each refusal leaves the installed file as it was and no
// file of ours beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/common/text.h"
#include "app/download/library_download.h"
#include "tests/support/oversized_answer.h"
#include "tests/support/part_test_server.h"
#include "tests/support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing_support::http_reply;
using testing_support::Reply;
using testing_support::SeenRequest;
using testing_support::TestServer;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

constexpr const char* kInstalled = "the installed library";
constexpr const char* kServed = "the served library";

class LibraryDownloadBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data());
    write_file(dest(), kInstalled);
  }
  fs::path data() const { return dir_.path() / "data"; }
  fs::path dest() const { return data() / "lib.sqlite3"; }
  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data())) names.push_back(entry.path().filename().string());
    return names;
  }
  void expect_nothing_changed() const {
    EXPECT_EQ(read_file(dest()), kInstalled);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"lib.sqlite3"});
  }

  TempDir dir_;
};

// ------------------------------------------------------------ redirects

struct HopCase {
  const char* name;
  // The Location each path of the API server answers with ("" serves the
  // library). {api} and {elsewhere} stand for the two servers' addresses.
  std::vector<std::pair<std::string, std::string>> hops;
  std::string refused;  // the URL the failure names, "" for a download that succeeds
};

std::string fill(std::string text, const std::string& api, const std::string& elsewhere) {
  const std::pair<std::string, std::string> marks[] = {{"{api}", api}, {"{elsewhere}", elsewhere}};
  for (const auto& [mark, value] : marks) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) text.replace(at, mark.size(), value);
  }
  return text;
}

class RedirectHops : public LibraryDownloadBounds, public ::testing::WithParamInterface<HopCase> {};

TEST_P(RedirectHops, EveryHopMustStayOnTheApiServer) {
  const HopCase& c = GetParam();
  // Serves the library to anyone who asks: a request reaching it shows the
  // hop was followed.
  TestServer elsewhere([](const SeenRequest&) { return http_reply(200, "OK", kServed); });
  std::string api_base;
  TestServer api([&](const SeenRequest& request) -> Reply {
    for (const auto& [path, location] : c.hops) {
      if (request.target != path) continue;
      if (location.empty()) return http_reply(200, "OK", kServed);
      return http_reply(302, "Found", "", "Location: " + fill(location, api_base, elsewhere.base_url()) + "\r\n");
    }
    return http_reply(404, "Not Found", "");
  });
  api_base = api.base_url();

  Status result = download_file(api_base, "/files/lib.sqlite3", dest(), nullptr);
  if (c.refused.empty()) {
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(read_file(dest()), kServed);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"lib.sqlite3"});
  } else {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Download URL is not permitted: " + fill(c.refused, api_base, elsewhere.base_url()));
    expect_nothing_changed();
  }
  EXPECT_EQ(elsewhere.request_count(), 0u) << "a refused hop was requested";
  EXPECT_EQ(api.request_count(), c.hops.size());
}

INSTANTIATE_TEST_SUITE_P(
    Download, RedirectHops,
    ::testing::Values(
        HopCase{"ToAnotherServer", {{"/files/lib.sqlite3", "{elsewhere}/files/lib.sqlite3"}},
                "{elsewhere}/files/lib.sqlite3"},
        HopCase{"SecondHopLeaves",
                {{"/files/lib.sqlite3", "/mirror/lib.sqlite3"}, {"/mirror/lib.sqlite3", "{elsewhere}/lib.sqlite3"}},
                "{elsewhere}/lib.sqlite3"},
        // A scheme-relative Location keeps the scheme and changes the host.
        HopCase{"SchemeRelative", {{"/files/lib.sqlite3", "//127.0.0.2:1/lib.sqlite3"}}, "http://127.0.0.2:1/lib.sqlite3"},
        HopCase{"RelativeHopsStay",
                {{"/files/lib.sqlite3", "../mirror/lib.sqlite3"}, {"/mirror/lib.sqlite3", "{api}/served/lib.sqlite3"},
                 {"/served/lib.sqlite3", ""}},
                ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ ceiling

using testing_support::oversized_answer;
using testing_support::Shape;
using testing_support::shape_name;

constexpr std::uint64_t kTestCeiling = 1024 * 1024;
// What may sit in the sockets' buffers when the client stops reading.
constexpr std::uint64_t kSocketSlack = 32 * 1024 * 1024;

class DownloadCeiling : public LibraryDownloadBounds, public ::testing::WithParamInterface<Shape> {};

// The catalog named no size: the ceiling still ends the transfer, and the
// partial file goes.
TEST_P(DownloadCeiling, StopsAnAnswerWithoutASizeAtTheCeiling) {
  TestServer api([&](const SeenRequest&) { return oversized_answer(GetParam(), kTestCeiling, false); });
  DownloadOptions options;
  options.max_bytes = kTestCeiling;
  std::uint64_t last_progress = 0;
  Status result =
      download_file(api.base_url(), "/files/lib.sqlite3", dest(), [&](std::uint64_t n) { last_progress = n; }, options);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "answer larger than the " + byte_size_text(kTestCeiling) + " limit from url (" +
                                api.base_url() + "/files/lib.sqlite3)");
  expect_nothing_changed();
  EXPECT_LE(last_progress, kTestCeiling);
  EXPECT_LT(api.sent_bytes(), kTestCeiling + kSocketSlack);
}

INSTANTIATE_TEST_SUITE_P(Download, DownloadCeiling,
                         ::testing::Values(Shape::content_length, Shape::chunked, Shape::until_close),
                         [](const auto& info) { return shape_name(info.param); });

TEST_F(LibraryDownloadBounds, AnAnswerOfExactlyTheCeilingIsTaken) {
  const std::string body(kTestCeiling, 'L');
  TestServer api([&](const SeenRequest&) { return http_reply(200, "OK", body); });
  DownloadOptions options;
  options.max_bytes = kTestCeiling;
  Status result = download_file(api.base_url(), "/files/lib.sqlite3", dest(), nullptr, options);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(read_file(dest()) == body);
}

}  // namespace
}  // namespace qm
