// The HTTP client and the library file transfer against the local parts API
// simulator: declared and chunked bodies, redirects, breaks, stalls, error
// pages, URLs outside the API base, and the progress throttle.
#include "app/download/library_download.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <random>

#include "app/download/catalog.h"
#include "app/download/http_client.h"
#include "app/logging/log_setup.h"
#include "tests/support/library_download_test_sim.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::SimServer;
using testing_support::TempDir;
using testing_support::write_file;

// The failure texts in the transfer table spell this number out, and the break and stall points of
// 700000 and 300000 bytes lie inside it. Changing it means changing those rows too.
constexpr std::size_t kFileBytes = 1'500'000;

// The seed fixes the content, so every run serves the same bytes. Each byte is the low eight bits
// of one draw, zero bytes included, and a lost, repeated or swapped block shows up when the files
// are compared.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(n, '\0');
  for (auto& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

// Sets the URL alone; stall limit and the other fields keep their defaults unless a test changes
// them afterwards.
http::Request request_for(const std::string& url) {
  http::Request request;
  request.url = url;
  return request;
}

// A libraries folder with one file to serve, and a data folder whose
// destination already holds an "installed" file.
class Transfer : public testing::Test {
 protected:
  // The destination is filled before each test, so a failed transfer can be told apart from one
  // that removed or truncated the installed file.
  void SetUp() override {
    fs::create_directories(libs());
    fs::create_directories(data());
    served_ = random_bytes(kFileBytes, 7);
    write_file(libs() / "lib.sqlite3", served_);
    write_file(dest(), installed_);
  }

  fs::path libs() const { return dir_.path() / "libs"; }
  fs::path data() const { return dir_.path() / "data"; }
  fs::path dest() const { return data() / "lib.sqlite3"; }
  // Whatever the data folder holds besides the destination.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data())) {
      // Both sides are built from data(), so comparing whole paths is enough to leave out the
      // destination.
      if (entry.path() != dest()) names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Each call starts a new simulator and empties the progress list, so a test may call it again
  // without seeing counts of the earlier transfer. The simulator stays in sim_ after the return,
  // which lets tests read its address for the expected texts.
  Status download(const std::vector<std::string>& sim_options, DownloadOptions options = {},
                  std::string url = "/files/lib.sqlite3") {
    sim_ = std::make_unique<SimServer>(libs(), sim_options);
    // A fatal ASSERT would return without a value, which a function returning Status cannot do, so
    // this check only records the failure and goes on.
    EXPECT_TRUE(sim_->running());
    progress_.clear();
    return download_file(sim_->base_url(), url, dest(), [&](std::uint64_t n) { progress_.push_back(n); }, options);
  }

  // Members are destroyed in reverse order, so the simulator goes before the folder it serves
  // from. Keep dir_ ahead of sim_.
  TempDir dir_;
  std::string served_;
  std::string installed_ = "the installed library";
  std::unique_ptr<SimServer> sim_;
  std::vector<std::uint64_t> progress_;
};

// One row of the transfer table: how the simulator misbehaves, what the catalog claims, and what
// must come of it. extra_bytes is how many 'x' bytes are expected after the served file, and a row
// without catalog_bytes sets no expected size.
struct TransferCase {
  const char* name;
  std::vector<std::string> sim_options;
  std::string error;  // "" for success; a prefix of the failure text otherwise
  std::size_t extra_bytes = 0;
  std::optional<std::uint64_t> catalog_bytes = std::nullopt;  // the size the catalog gives
};

class TransferCases : public Transfer, public testing::WithParamInterface<TransferCase> {};

TEST_P(TransferCases, InstallsOrLeavesDestinationUntouched) {
  const TransferCase& c = GetParam();
  DownloadOptions options;
  // The limit applies to a gap between pieces, not to the whole transfer. SlowButMoving sends
  // 1500000 bytes as five pieces with 600 ms delays, longer than 1500 ms in all, and must succeed;
  // StallMidBody pauses for 10000 ms and must fail.
  options.stall_timeout = std::chrono::milliseconds(1500);
  options.expected_bytes = c.catalog_bytes;
  auto result = download(c.sim_options, options);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(leftovers().empty()) << leftovers().front();
  if (c.error.empty()) {
    ASSERT_TRUE(result.ok()) << result.error();
    std::string expected = served_ + std::string(c.extra_bytes, 'x');
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(read_file(dest()) == expected) << "destination differs from the served body";
    ASSERT_FALSE(progress_.empty());
    EXPECT_EQ(progress_.back(), expected.size());
    // Equal neighbours would pass this check; it only rules out a count that goes backwards.
    EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
  } else {
    ASSERT_FALSE(result.ok());
    // Only a prefix is compared because some texts end in details that change from run to run: the
    // stall row stops just before the port number.
    EXPECT_EQ(result.error().message.substr(0, c.error.size()), c.error) << result.error();
    EXPECT_EQ(read_file(dest()), installed_);
  }
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits or underscores. The rows with 5000 extra bytes belong together: 1505000 bytes are
// accepted when no catalog size is set, and refused when the catalog lists 1500000. A catalog size
// one byte too high, 1500001, is refused as well, so the sizes must match exactly.
INSTANTIATE_TEST_SUITE_P(
    Download, TransferCases,
    testing::Values(TransferCase{"DeclaredLength", {}, ""},
                    TransferCase{"Chunked", {"--chunked"}, ""},
                    TransferCase{"Redirect", {"--redirect"}, ""},
                    TransferCase{"SmallPieces", {"--chunk-bytes", "1000"}, ""},
                    TransferCase{"SlowButMoving", {"--chunk-bytes", "300000", "--chunk-delay-ms", "600"}, ""},
                    TransferCase{"MoreThanAnnouncedChunked", {"--chunked", "--extra-bytes", "5000"}, "", 5000},
                    TransferCase{"CatalogSizeMatches", {}, "", 0, kFileBytes},
                    TransferCase{"CatalogSizeMatchesChunked", {"--chunked"}, "", 0, kFileBytes},
                    TransferCase{"LongerThanTheCatalogSize", {"--chunked", "--extra-bytes", "5000"},
                                 "library download failed: received more than 1500000 bytes, but the catalog lists 1500000",
                                 0, kFileBytes},
                    TransferCase{"AnnouncedOtherThanTheCatalogSize", {},
                                 "library download failed: received 1500000 bytes, but the catalog lists 1500001", 0,
                                 kFileBytes + 1},
                    TransferCase{"ShorterThanTheCatalogSizeChunked", {"--chunked"},
                                 "library download failed: received 1500000 bytes, but the catalog lists 1600000", 0,
                                 1'600'000},
                    TransferCase{"BreakMidBody", {"--break-after", "700000"}, "error decoding response body"},
                    TransferCase{"BreakMidBodyChunked", {"--chunked", "--break-after", "700000"}, "error decoding response body"},
                    TransferCase{"BreakBeforeBody", {"--break-after", "0"}, "error decoding response body"},
                    TransferCase{"StallMidBody", {"--stall-after", "300000", "--stall-ms", "10000"}, "no data received for 1500 ms from url (http://127.0.0.1:"},
                    TransferCase{"NotFoundPage", {"--status", "404"}, "library download failed: HTTP 404 Not Found"},
                    TransferCase{"ServerErrorPage", {"--status", "500"}, "library download failed: HTTP 500 Internal Server Error"},
                    TransferCase{"UnknownStatus", {"--status", "599"}, "library download failed: HTTP 599 <unknown status code>"}),
    [](const auto& info) { return std::string(info.param.name); });

// The simulator really runs and holds the file, so a URL that slipped through would be answered
// and would show up in its request list.
TEST_F(Transfer, UrlsOutsideTheApiBaseAreNeverRequested) {
  sim_ = std::make_unique<SimServer>(libs());
  const std::string base = sim_->base_url();
  const std::pair<std::string, std::string> cases[] = {
      {"files/lib.sqlite3", base + "files/lib.sqlite3"},
      {"http://127.0.0.2:" + std::to_string(sim_->port()) + "/files/lib.sqlite3", ""},
      {"HTTP://127.0.0.1:" + std::to_string(sim_->port()) + "/files/lib.sqlite3", ""},
      {"https://example.invalid/files/lib.sqlite3", ""},
      {base, ""},  // the base itself, without the "/"
      {base + ".evil/files/lib.sqlite3", ""},
  };
  for (const auto& [url, resolved] : cases) {
    auto result = download_file(base, url, dest(), nullptr);
    ASSERT_FALSE(result.ok()) << url;
    const std::string shown = resolved.empty() ? (url.rfind("http", 0) == 0 ? url : base + url) : resolved;
    EXPECT_EQ(result.error(), "Download URL is not permitted: " + shown);
  }
  // The error text alone would not prove that the refusal came before the request; the empty
  // request list does.
  EXPECT_TRUE(sim_->requests().empty());
  EXPECT_EQ(read_file(dest()), installed_);
  EXPECT_TRUE(leftovers().empty());
}

// Counterpart of the refusals: an absolute URL under the base is used as it is. The counted
// request has the plain path, which shows that the base was not put in front a second time.
TEST_F(Transfer, AbsoluteUrlOnTheApiBaseIsFetched) {
  sim_ = std::make_unique<SimServer>(libs());
  auto result = download_file(sim_->base_url(), sim_->base_url() + "/files/lib.sqlite3", dest(), nullptr);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(read_file(dest()) == served_);
  EXPECT_EQ(sim_->count_requests("GET /files/lib.sqlite3"), 1u);
}

// The verify callback decides whether a finished download may replace the installed file. Its own
// error text must come back unchanged, with nothing of the transfer left in the folder.
TEST_F(Transfer, FailedCheckRemovesTheTemporaryFile) {
  DownloadOptions options;
  // Starts as false, so the test also fails if the callback is never run.
  bool saw_complete_file = false;
  options.verify = [&](const fs::path& temporary) -> Status {
    // At this moment the temporary file must lie in the destination's folder and already hold the
    // whole body; a check run on a partly written file would judge the wrong content.
    saw_complete_file = temporary.parent_path() == data() && read_file(temporary) == served_;
    return fail("not a library");
  };
  auto result = download({}, options);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "not a library");
  EXPECT_TRUE(saw_complete_file);
  EXPECT_EQ(read_file(dest()), installed_);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(Transfer, MissingFolderIsCreated) {
  sim_ = std::make_unique<SimServer>(libs());
  // Neither "new" nor "deeper" exists yet, so more than one folder level has to be created.
  const fs::path nested = dir_.path() / "new" / "deeper" / "lib.sqlite3";
  ASSERT_TRUE(download_file(sim_->base_url(), "/files/lib.sqlite3", nested, nullptr).ok());
  EXPECT_TRUE(read_file(nested) == served_);
}

// Another transfer's temporary file, or one of an older naming, is never
// written over: each transfer makes its own.
TEST_F(Transfer, OtherTemporaryFilesAreLeftAlone) {
  const std::string other(300'000, 'z');
  for (const char* name : {"lib.tmp", ".qm-abcdef.tmp"}) write_file(data() / name, other);
  ASSERT_TRUE(download({}).ok());
  EXPECT_TRUE(read_file(dest()) == served_);
  for (const char* name : {"lib.tmp", ".qm-abcdef.tmp"}) EXPECT_TRUE(read_file(data() / name) == other) << name;
  // Exactly the two planted files remain, so the transfer's own temporary file is gone as well.
  EXPECT_EQ(leftovers().size(), 2u);
}

TEST_F(Transfer, MissingFileOnServerIsAStatusFailure) {
  // The simulator runs without a status option here, so the 404 comes from asking for a file it
  // does not have rather than from a forced answer.
  auto result = download({}, {}, "/files/none.sqlite3");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "library download failed: HTTP 404 Not Found");
}

TEST(HttpClient, RefusedConnectionIsASendError) {
  // Bind and close a port so that nothing listens on it.
  std::string url;
  {
    TempDir dir;
    SimServer sim(dir.path());
    // The address is copied out because the simulator ends with this block; the requests below
    // must run after that.
    url = sim.base_url() + "/metadata.json";
  }
  auto result = http::fetch(request_for(url));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "error sending request for url (" + url + ")");

  // A base with credentials in it never shows them.
  const std::string with_user = "http://user:secret@" + url.substr(std::string("http://").size());
  auto hidden = http::fetch(request_for(with_user));
  ASSERT_FALSE(hidden.ok());
  EXPECT_EQ(hidden.error(), "error sending request for url (http://***@" + url.substr(7) + ")");
}

// A server that keeps redirecting must end in an error instead of an endless transfer. The failure
// names the URL that was asked for, and the installed file stays.
TEST_F(Transfer, RedirectLoopIsARedirectFailure) {
  auto result = download({"--redirect", "loop"});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "error following redirect for url (" + sim_->base_url() + "/files/lib.sqlite3)");
  EXPECT_EQ(read_file(dest()), installed_);
  EXPECT_TRUE(leftovers().empty());
}

TEST(HttpClient, ServerThatNeverAnswersIsCutAfterTheStallLimit) {
  // A listening socket nobody accepts from: the connection is made, the
  // answer never comes.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port is left at zero, so the system picks a free one, and getsockname reads it back for
  // the URL.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The kernel completes connections up to the backlog without an accept call, so the client
  // connects and then waits for an answer.
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/metadata.json";

  http::Request request = request_for(url);
  // A whole number of seconds is written as seconds in the failure: 1000 ms gives "1 s", while the
  // 1500 ms of the transfer table gives "1500 ms".
  request.stall_timeout = std::chrono::milliseconds(1000);
  const auto started = std::chrono::steady_clock::now();
  auto result = http::fetch(request);
  const auto waited = std::chrono::steady_clock::now() - started;
  ::close(listener);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "no data received for 1 s from url (" + url + ")");
  // The bound is ten times the limit, wide enough for a slow machine yet still a failure if the
  // stall limit were ignored.
  EXPECT_LT(waited, std::chrono::seconds(10));
}

TEST(HttpClient, MalformedUrlIsABuilderError) {
  // The scheme is not one the client takes, and unlike the send and stall failures this text names
  // no URL.
  auto result = http::fetch(request_for("ftp://127.0.0.1/x"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "builder error");
}

TEST(HttpClient, HeadCarriesStatusLengthAndHeaders) {
  TempDir dir;
  write_file(dir.path() / "a.sqlite3", "12345");
  SimServer sim(dir.path());
  auto result = http::fetch(request_for(sim.base_url() + "/files/a.sqlite3"));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->head.status, 200);
  EXPECT_EQ(result->head.reason, "OK");
  EXPECT_EQ(result->head.content_length, 5u);
  EXPECT_EQ(result->body, "12345");
  bool has_type = false;
  // The comparisons are evaluated first and then or-ed into the flag, so one matching header
  // anywhere is enough. Name and value are compared with exact case.
  for (const auto& [name, value] : result->head.headers) has_type |= name == "Content-Type" && value == "application/octet-stream";
  EXPECT_TRUE(has_type);
}

TEST(HttpClient, StatusTexts) {
  EXPECT_EQ(http::status_text(404), "404 Not Found");
  EXPECT_EQ(http::status_text(429), "429 Too Many Requests");
  // A code outside the known list still gives a readable text, with a placeholder after the
  // number; the UnknownStatus transfer row relies on the same text.
  EXPECT_EQ(http::status_text(599), "599 <unknown status code>");
  EXPECT_EQ(http::reason_phrase(599), "");
}

// --- The catalog request --------------------------------------------------

class CatalogFetch : public testing::Test {
 protected:
  // The catalog is generated from whatever lies in dir_, unless the options name a metadata file.
  // Tests therefore write their files before calling this.
  Result<LibraryMetadata> fetch_with(const std::vector<std::string>& options) {
    sim_ = std::make_unique<SimServer>(dir_.path(), options);
    return fetch_metadata(sim_->base_url());
  }
  TempDir dir_;
  std::unique_ptr<SimServer> sim_;
};

TEST_F(CatalogFetch, GeneratedCatalogListsEveryLibraryFile) {
  // The files are written in reverse name order, yet a-lib is expected first, so the catalog must
  // be sorted by name. notes.txt must not be listed, which leaves two entries, and the key is the
  // file name without its extension.
  write_file(dir_.path() / "b-lib.sqlite3", "x");
  write_file(dir_.path() / "a-lib.sqlite3", "yy");
  write_file(dir_.path() / "notes.txt", "ignored");
  auto result = fetch_with({"--min-client-version", "0.2"});
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->databases.size(), 2u);
  EXPECT_EQ(result->databases[0].key, "a-lib");
  EXPECT_EQ(result->databases[0].filename, "a-lib.sqlite3");
  EXPECT_EQ(result->databases[0].size_bytes, 2u);
  EXPECT_EQ(result->databases[0].download_url, "/files/a-lib.sqlite3");
  EXPECT_EQ(result->databases[1].key, "b-lib");
  EXPECT_EQ(result->min_client_version, "0.2");
}

// The body decides, not the status: a valid catalog sent with a 500 is accepted. The status only
// enters the text once the body fails to decode, as the two error answers show.
TEST_F(CatalogFetch, StatusPlaysNoPart) {
  write_file(dir_.path() / "meta.json", R"({"databases":[]})");
  auto served = fetch_with({"--metadata", (dir_.path() / "meta.json").string(), "--metadata-status", "500"});
  ASSERT_TRUE(served.ok()) << served.error();
  EXPECT_TRUE(served->databases.empty());

  auto page = fetch_with({"--metadata-status", "404"});
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error(), "error decoding response body: the catalog answered HTTP 404 Not Found");
  auto failure = fetch_with({"--metadata-status", "500"});
  ASSERT_FALSE(failure.ok());
  EXPECT_EQ(failure.error(), "error decoding response body: the catalog answered HTTP 500 Internal Server Error");
}

TEST_F(CatalogFetch, UnreachableServer) {
  std::string base;
  {
    SimServer sim(dir_.path());
    // Only the address outlives this block, so the fetch below meets a closed port.
    base = sim.base_url();
  }
  auto result = fetch_metadata(base);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "error sending request for url (" + base + "/metadata.json)");
}

// --- Download log ---------------------------------------------------------

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches would count
  // separately.
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(DownloadLog, ProgressEveryTenthOfTheDeclaredLengthOnly) {
  // Logging is set up once per process: the checks run in a child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code and prints the log to stderr when a check fails. The
  // first download declares its length and must log each tenth once; the chunked one adds a
  // completion line but no progress, so the progress count stays at 10. The space after each pct
  // value matters: without it, pct=10 would also match pct=100.
  EXPECT_EXIT(
      {
        TempDir dir;
        fs::create_directories(dir.path() / "libs");
        write_file(dir.path() / "libs" / "lib.sqlite3", random_bytes(kFileBytes, 3));
        ::setenv("QM_LOG", "quillmar_parts_lib::download=debug", 1);
        ::setenv("NO_COLOR", "1", 1);
        logging::init();
        logging::attach_log_file(dir.path() / "logs");
        const fs::path log = dir.path() / "logs" / "quillmar-parts.log";
        bool ok = true;
        {
          SimServer sim(dir.path() / "libs", {"--chunk-bytes", "16384"});
          ok &= download_file(sim.base_url(), "/files/lib.sqlite3", dir.path() / "a.sqlite3", nullptr).ok();
        }
        const std::string declared = read_file(log);
        ok &= count_of(declared, "download progress") == 10;
        for (int pct = 10; pct <= 100; pct += 10) ok &= count_of(declared, "pct=" + std::to_string(pct) + " ") == 1;
        ok &= count_of(declared, "download complete") == 1;
        {
          SimServer sim(dir.path() / "libs", {"--chunked"});
          ok &= download_file(sim.base_url(), "/files/lib.sqlite3", dir.path() / "b.sqlite3", nullptr).ok();
        }
        const std::string both = read_file(log);
        ok &= count_of(both, "download progress") == 10;  // none without a declared length
        ok &= count_of(both, "download complete") == 2;
        if (!ok) std::fputs(both.c_str(), stderr);
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// --- Progress throttle ----------------------------------------------------

TEST(ProgressThrottle, WholePercentsOfALargeFile) {
  // 100 MiB makes one percent exactly 1 MiB, which is 64 updates of 16384 bytes. The first update
  // is sent although it is still 0 percent, then each percent from 1 to 100 once, giving at most
  // 101 calls out of 6400 updates.
  constexpr std::uint64_t total = 100ull << 20;
  std::vector<std::uint64_t> sent;
  ProgressThrottle throttle(total, [&](std::uint64_t n) { sent.push_back(n); });
  for (std::uint64_t n = 16384; n <= total; n += 16384) throttle.update(n);
  throttle.finish();
  EXPECT_LE(sent.size(), 101u);
  EXPECT_GE(sent.size(), 100u);
  EXPECT_EQ(sent.front(), 16384u);
  EXPECT_EQ(sent.back(), total);
  EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end()));
}

// The first count goes out even at 0 percent, and later ones only when the whole percent changes.
// finish() must remember what was sent last, or 1000 would appear twice.
TEST(ProgressThrottle, LastCountIsSentOnce) {
  std::vector<std::uint64_t> sent;
  ProgressThrottle throttle(1000, [&](std::uint64_t n) { sent.push_back(n); });
  throttle.update(5);
  throttle.update(6);      // still 0 %
  throttle.update(1000);   // 100 %
  throttle.finish();       // already sent
  EXPECT_EQ(sent, (std::vector<std::uint64_t>{5, 1000}));
}

TEST(ProgressThrottle, BeyondTheTotalAndWithoutOne) {
  std::vector<std::uint64_t> sent;
  ProgressThrottle over(100, [&](std::uint64_t n) { sent.push_back(n); });
  over.update(100);
  over.update(150);
  // Going past the total is still reported with the real count, but repeating the same count adds
  // nothing.
  over.update(150);
  EXPECT_EQ(sent, (std::vector<std::uint64_t>{100, 150}));

  sent.clear();
  // A total of zero means the length is unknown, and the steps become whole MiB instead of
  // percents. After the first 65536 bytes, counts go out at 1, 2 and 3 MiB. The last five bytes
  // start no new MiB, so update() holds them back and finish() sends them.
  ProgressThrottle unknown(0, [&](std::uint64_t n) { sent.push_back(n); });
  for (std::uint64_t n = 65536; n <= (3u << 20) + 5; n += 65536) unknown.update(n);
  unknown.update((3u << 20) + 5);
  unknown.finish();
  EXPECT_EQ(sent, (std::vector<std::uint64_t>{65536, 1u << 20, 2u << 20, 3u << 20, (3u << 20) + 5}));
}

TEST(ProgressThrottle, NothingForAnEmptyBody) {
  int calls = 0;
  ProgressThrottle throttle(10, [&](std::uint64_t) { ++calls; });
  // No count was ever given, so there is no last one to send, even though the total is 10.
  throttle.finish();
  EXPECT_EQ(calls, 0);
}


}  // namespace
}  // namespace qm
