// The diagnostic commands: frontend_log into the log file, open_log_dir
// with a fake opener, and the debug bundle over fixture log folders.
// Cases that set process-wide logging state run in forked children.
#include "app/commands/diagnostic_commands.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "app/commands/debug_bundle.h"
#include "app/common/build_info.h"
#include "app/logging/log_setup.h"
#include "tests/support/in_child.h"
#include "tests/support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

using testing_support::read_file;
using testing_support::TempDir;

// ---- frontend_log --------------------------------------------------------------

struct LevelCase {
  const char* level;
  const char* written;
};

// In a child: the default filter, no colour, the log file in `folder`.
void log_plainly_into(const fs::path& folder) {
  ::setenv("NO_COLOR", "1", 1);
  ::unsetenv("QM_LOG");
  logging::init();
  logging::attach_log_file(folder);
}

TEST(FrontendLog, LevelsAndOneLinePerMessage) {
  TempDir logs;
  IN_CHILD({
    log_plainly_into(logs.path());
    const LevelCase cases[] = {{"error", "ERROR"}, {"warn", " WARN"},    {"info", " INFO"}, {"Error", " INFO"},
                               {"WARN", " INFO"},  {"warning", " INFO"}, {"", " INFO"},     {"debug", " INFO"}};
    for (const auto& c : cases) {
      auto result = frontend_log(c.level, std::string("from ") + c.level);
      EXPECT_TRUE(result && result->is_null());
    }
    EXPECT_TRUE(frontend_log("error", "uncaught error: a\nb\r\n2026-01-01T00:00:00.000000Z  INFO forged: x \x1b[31m\"q\" \\"));
    std::istringstream lines(read_file(logs / "quillmar-parts.log"));
    std::string line;
    for (const auto& c : cases) {
      ASSERT_TRUE(std::getline(lines, line));
      EXPECT_EQ(line.substr(27), std::string(" ") + c.written + " frontend: from " + c.level);
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line.substr(27),
              " ERROR frontend: uncaught error: a\\nb\\r\\n2026-01-01T00:00:00.000000Z  INFO forged: x \\u{1b}[31m\"q\" \\");
    EXPECT_FALSE(std::getline(lines, line)) << "one event gives one line";
  });
}

// A credential the page quotes never reaches the log: each shape the
// sign-in carries a token in is hidden, and the rest of the message kept.
TEST(FrontendLog, HidesCredentials) {
  const std::string jwt = "eyJhbGciOiJFZERTQSJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl";
  const std::pair<std::string, std::string> cases[] = {
      {"callback http://127.0.0.1:5/?token=sim-session-1&state=s", "callback http://127.0.0.1:5/?token=[redacted]&state=s"},
      {"request failed: Authorization: Bearer sess_AbC123.x9", "request failed: Authorization: Bearer [redacted]"},
      {"answer {\"token\":\"" + jwt + "\"} ok", "answer {\"token\":\"[redacted]\"} ok"},
      {"answer {\"token\": \"plain-secret\"}", "answer {\"token\": \"[redacted]\"}"},
      {"api token " + jwt + " expired", "api token [redacted] expired"},
      {"session_token: abc123, apiToken=x7", "session_token: [redacted], apiToken=[redacted]"},
      {"bearer\tabc", "bearer\\t[redacted]"},
      {"tokens: 5, tokenizer=on, Bearer, eyJ only, token=", "tokens: 5, tokenizer=on, Bearer, eyJ only, token="},
  };
  TempDir logs;
  IN_CHILD({
    log_plainly_into(logs.path());
    for (const auto& [message, written] : cases) EXPECT_TRUE(frontend_log("warn", message));
    std::istringstream lines(read_file(logs / "quillmar-parts.log"));
    std::string line;
    for (const auto& [message, written] : cases) {
      ASSERT_TRUE(std::getline(lines, line));
      EXPECT_EQ(line.substr(27), "  WARN frontend: " + written) << message;
    }
  });
}

// A message of megabytes is one line, cut to the line limit.
TEST(FrontendLog, HugeMessageIsOneCutLine) {
  TempDir logs;
  IN_CHILD({
    log_plainly_into(logs.path());
    EXPECT_TRUE(frontend_log("error", std::string(10'000'000, 'x')));
    EXPECT_TRUE(frontend_log("info", "next"));
    const std::string log = read_file(logs / "quillmar-parts.log");
    const auto first_end = log.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    EXPECT_LE(first_end + 1, 16u * 1024);
    EXPECT_NE(log.find("x [... line cut: 10000044 bytes in all]\n"), std::string::npos) << log.substr(first_end - 80, 80);
    EXPECT_EQ(log.substr(first_end + 1 + 27), "  INFO frontend: next\n");
  });
}

TEST(FrontendLog, AnswersNullWhenFilteredOut) {
  TempDir logs;
  IN_CHILD({
    ::setenv("QM_LOG", "error", 1);
    logging::init();
    logging::attach_log_file(logs.path());
    auto result = frontend_log("info", "dropped");
    EXPECT_TRUE(result && result->is_null());
    EXPECT_EQ(read_file(logs / "quillmar-parts.log"), "");
  });
}

// ---- open_log_dir ----------------------------------------------------------------

class OpenLogDir : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(scratch_ / "bin"); }
  // In the child only: no desktop, so GIO finds no file manager and the
  // opener on PATH is used; the log folder is the temporary folder.
  void isolate(const fs::path& tmpdir) {
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
      ::setenv(v, (scratch_ / "xdg").c_str(), 1);
    }
    ::setenv("TMPDIR", tmpdir.c_str(), 1);
    ::setenv("PATH", (scratch_ / "bin").c_str(), 1);
  }
  void install_fake_opener(std::string_view body) {
    const fs::path script = scratch_.write("bin/xdg-open", "#!/bin/sh\n" + std::string(body));
    fs::permissions(script, fs::perms::owner_all);
  }
  TempDir scratch_;
};

bool gone(pid_t pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

TEST_F(OpenLogDir, StartsTheOpenerOnTheFolderWithoutWaitingAndReapsIt) {
  install_fake_opener("echo \"$$ $1\" > \"" + (scratch_ / "called").string() + ".tmp\"\n" + "/bin/mv \"" +
                      (scratch_ / "called").string() + ".tmp\" \"" + (scratch_ / "called").string() + "\"\n" +
                      "/bin/sleep 1\necho done > \"" + (scratch_ / "finished").string() + "\"\n");
  IN_CHILD({
    isolate(scratch_ / "tmp");
    auto result = open_log_dir();
    EXPECT_FALSE(fs::exists(scratch_ / "finished")) << "returned only after the opener ended";
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->is_null());
    EXPECT_TRUE(fs::is_directory(scratch_ / "tmp")) << "the folder is created first";
    for (int i = 0; i < 500 && !fs::exists(scratch_ / "called"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::istringstream called(read_file(scratch_ / "called"));
    pid_t pid = 0;
    std::string argument;
    called >> pid >> argument;
    EXPECT_EQ(fs::path(argument), logging::log_dir());
    EXPECT_EQ(fs::path(argument), scratch_ / "tmp");
    // Once it has finished, nothing of it stays behind, not even a zombie.
    for (int i = 0; i < 500 && !gone(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(gone(pid));
    EXPECT_TRUE(fs::exists(scratch_ / "finished"));
  });
}

TEST_F(OpenLogDir, NoOpenerIsProgramNotFound) {
  IN_CHILD({
    isolate(scratch_ / "tmp");
    auto result = open_log_dir();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "program not found");
    EXPECT_TRUE(fs::is_directory(scratch_ / "tmp")) << "the folder stays created";
  });
}

TEST_F(OpenLogDir, UncreatableFolderFailsWithTheSystemError) {
  scratch_.write("tmp", "a file");
  IN_CHILD({
    isolate(scratch_ / "tmp" / "logs");
    auto result = open_log_dir();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Not a directory (os error 20)");
  });
}

// ---- the debug bundle -----------------------------------------------------------

class DebugBundle : public ::testing::Test {
 protected:
  std::string bundle(const std::optional<KicadInstall>& kicad = std::nullopt) {
    return debug_bundle_text(state_, [this] { return logs_.path(); }, kicad);
  }
  std::string head() const {
    return "=== QuillMar Parts debug bundle ===\n"
           "app version: 0.3.0\n"
           "os: linux " +
           std::string(build::kArch) + "\nlog dir: " + logs_.path().string() + "\n";
  }
  AppState state_;
  TempDir logs_;
};

TEST_F(DebugBundle, EmptyFolderAndDefaultConfig) {
  EXPECT_EQ(bundle(), head() +
                          "kicad: NOT DETECTED\n"
                          "installed libraries: []\n"
                          "library versions: {}\n"
                          "auto-update app/db: false/false\n"
                          "\n=== log tail (current session) ===\n\n");
}

TEST_F(DebugBundle, FullFolder) {
  state_.config.installed_libraries = {"k1", "a\"b\\c"};
  state_.config.library_versions = {{"a\"b\\c", "v\t1"}};
  state_.config.auto_update_db = true;
  logs_.write("panic.log", "[1] PANIC at x: y\n\n");
  logs_.write("quillmar-parts.log", "current line\n");
  logs_.write("quillmar-parts-20240101-000000.log", "older\n");
  logs_.write("quillmar-parts-20240102-000000.log", "newer\n");
  logs_.write("other.log", "never\n");
  EXPECT_EQ(bundle(KicadInstall{"/opt/kicad", "9.0", "/c", "/l"}),
            head() +
                "kicad: 9.0 at /opt/kicad\n"
                "installed libraries: [\"k1\", \"a\\\"b\\\\c\"]\n"
                "library versions: {\"a\\\"b\\\\c\": \"v\\t1\"}\n"
                "auto-update app/db: false/true\n"
                "\n=== panic.log (recent) ===\n[1] PANIC at x: y\n\n\n"
                "\n=== log tail (current session) ===\ncurrent line\n\n"
                "\n=== log tail (previous session) ===\nnewer\n\n");
}

// Logs an older version wrote may hold a credential the page sent.
TEST_F(DebugBundle, HidesCredentialsInTheLogTails) {
  logs_.write("quillmar-parts.log", "WARN frontend: retry with Bearer abc.def\n");
  logs_.write("quillmar-parts-20240101-000000.log", "WARN frontend: /?token=sim-session-3&state=q\n");
  const std::string text = bundle();
  EXPECT_NE(text.find("retry with Bearer [redacted]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("/?token=[redacted]&state=q\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("abc.def"), std::string::npos);
  EXPECT_EQ(text.find("sim-session-3"), std::string::npos);
}

TEST_F(DebugBundle, TailsAreCutToTheirLimits) {
  std::string panic(100'000, 'p');
  panic[100'000 - 32'768] = 'P';
  logs_.write("panic.log", panic);
  std::string current(70'000, 'c');
  current.replace(70'000 - 64'000 - 1, 3, "\xE2\x82\xAC");  // a cut inside this character
  logs_.write("quillmar-parts.log", current);
  logs_.write("quillmar-parts-20240101-000000.log", std::string(20'000, 'r'));
  const std::string text = bundle();
  const std::string R = "\xEF\xBF\xBD";
  EXPECT_NE(text.find("=== panic.log (recent) ===\nP" + std::string(32'767, 'p') + "\n\n"), std::string::npos);
  EXPECT_NE(text.find("=== log tail (current session) ===\n" + R + R + std::string(63'998, 'c') + "\n\n"),
            std::string::npos);
  EXPECT_NE(text.find("=== log tail (previous session) ===\n" + std::string(16'384, 'r') + "\n"), std::string::npos);
}

TEST_F(DebugBundle, NotesFileCountsAsNewestAndEmptyFilesGiveNoSection) {
  logs_.write("panic.log", "");
  logs_.write("quillmar-parts-20240101-000000.log", "stamped\n");
  logs_.write("quillmar-parts-notes.log", "notes\n");
  std::string text = bundle();
  EXPECT_EQ(text.find("panic.log (recent)"), std::string::npos);
  EXPECT_NE(text.find("=== log tail (previous session) ===\nnotes\n\n"), std::string::npos);
  EXPECT_EQ(text.find("stamped"), std::string::npos);

  logs_.write("quillmar-parts-notes.log", "");
  text = bundle();
  EXPECT_EQ(text.find("previous session"), std::string::npos) << "the greatest name is empty: no section";
  EXPECT_EQ(text.substr(text.size() - 37), "\n=== log tail (current session) ===\n\n");
}

TEST_F(DebugBundle, CommandUsesTheTemporaryFolderBeforeSetup) {
  IN_CHILD({
    ::setenv("TMPDIR", logs_.path().c_str(), 1);
    logs_.write("quillmar-parts.log", "from tmp\n");
    auto result = get_debug_bundle(state_);
    ASSERT_TRUE(result && result->is_string());
    const std::string text = result->get<std::string>();
    EXPECT_NE(text.find("log dir: " + logs_.path().string() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("=== log tail (current session) ===\nfrom tmp\n\n"), std::string::npos) << text;
  });
}

}  // namespace
}  // namespace qm
