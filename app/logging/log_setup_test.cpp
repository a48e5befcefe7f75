// Start-up of the facility, the log file and the panic report. Each case
// runs in a forked child (a death test), because the facility, the log
// folder and the panic hook are set once per process.
#include "app/logging/log_setup.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/common/build_info.h"
#include "app/logging/log.h"
#include "app/logging/log_files.h"
#include "tests/support/in_child.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_data_home.h"
#include "tests/support/temp_dir.h"

namespace qm::logging {
namespace {

namespace fs = std::filesystem;

using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::ScratchDataHome;
using testing_support::TempDir;

// Runs the real start-up against private folders and checks the files and output it leaves. The
// fixture points the data home and TMPDIR at scratch folders, and cases that start the facility do
// so in a forked child that inherits them. Inside the child the calls follow the program's order:
// panic hook, init, then setup or attach_log_file. Where the child is meant to die, the parent
// checks its signal and error output, then reads the files it left on disk.
class LogSetup : public ::testing::Test {
 protected:
  // Fixes NO_COLOR and QM_LOG before each case, so the tester's own environment can't change the
  // lines. Cases that need other values set them later, in their child.
  void SetUp() override {
    // "fast" forks the test process itself, so the child sees this
    // fixture's folders.
    GTEST_FLAG_SET(death_test_style, "fast");
    ::setenv("NO_COLOR", "1", 1);
    ::unsetenv("QM_LOG");
  }
  // Takes the value without a check, so it may be called only while a data home is known; the case
  // that removes both variables asks default_log_folder() itself.
  fs::path default_logs() const { return *default_log_folder(); }

  // Must be declared before tmpdir_, whose initialiser reads it. Members are destroyed in reverse,
  // so tmpdir_ goes while this object still exists.
  TempDir tmp_;
  ScratchDataHome data_;
  // Joining with "" ends the value of TMPDIR with a separator, which then shows up in what
  // log_dir() returns.
  ScopedEnv tmpdir_{{{"TMPDIR", (tmp_ / "").c_str()}}};
};

TEST_F(LogSetup, DefaultLogFolderUsesTheIdentifier) {
  EXPECT_EQ(default_logs(), data_.path() / build::kAppIdentifier / "logs");
  ::unsetenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // The fallback below HOME is checked only when HOME is an absolute path, as the expected path is
  // built from it.
  if (home != nullptr && home[0] == '/') {
    EXPECT_EQ(*default_log_folder(), fs::path(home) / ".local/share" / build::kAppIdentifier / "logs");
  }
}

// The expected path needs the trailing separator too, because path comparison goes by elements and
// treats "/a" and "/a/" as different.
TEST_F(LogSetup, LogDirIsTheTemporaryFolderBeforeSetup) { EXPECT_EQ(log_dir(), tmp_.path() / ""); }

// The pattern has to match the whole file, so it proves that there are exactly two lines and that
// the event logged before setup is not among them. The folder's path is escaped first, since its
// dots and other special characters would otherwise act as pattern syntax.
TEST_F(LogSetup, FirstStartCreatesTheFolderAndTheStartLineComesFirst) {
  IN_CHILD({
    install_panic_hook();
    init();
    warn(kState, "before setup");  // standard output only
    setup({"qm-a", "qm-b"});
    info(kCommands, "after setup", {text("n", "1")});
    const std::string log = read_file(default_logs() / "quillmar-parts.log");
    const std::regex start(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO quillmar_parts_lib: quillmar-parts started version="0\.3\.0" os="linux" arch="[a-z0-9_]+" libraries="qm-a, qm-b" log_dir=)" +
        std::regex_replace(default_logs().string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
        "\n[^\n]+ INFO quillmar_parts_lib::commands: after setup n=\"1\"\n$");
    EXPECT_TRUE(std::regex_match(log, start)) << log;
    EXPECT_EQ(log_dir(), default_logs());
    EXPECT_EQ(log.find("before setup"), std::string::npos);
  });
}

// A log planted by hand stands for the previous run. It must survive unchanged as the one rotated
// file, while the new file holds this run's start line with an empty library list.
TEST_F(LogSetup, SecondStartRotatesThePreviousLog) {
  IN_CHILD({
    fs::create_directories(default_logs());
    std::ofstream(default_logs() / "quillmar-parts.log") << "previous\n";
    init();
    setup({});
    auto rotated = rotated_logs(default_logs());
    EXPECT_TRUE(rotated && rotated->size() == 1);
    if (rotated && rotated->size() == 1) {
      EXPECT_EQ(read_file(rotated->front()), "previous\n");
    }
    const std::string log = read_file(default_logs() / "quillmar-parts.log");
    EXPECT_NE(log.find("libraries=\"\" log_dir="), std::string::npos) << log;
  });
}

// An empty QM_LOG drops even the start line and errors. The log file is still created, because
// attaching it doesn't depend on the filter.
TEST_F(LogSetup, EmptyQmLogWritesNothing) {
  IN_CHILD({
    ::setenv("QM_LOG", "", 1);
    init();
    setup({});
    error(kRoot, "dropped");
    EXPECT_EQ(read_file(default_logs() / "quillmar-parts.log"), "");
  });
}

// A regular file stands where the parent folder would have to be, so creation fails whatever
// rights the user has. The folder's name is recorded before creation is tried, which is why
// log_dir() returns it.
TEST_F(LogSetup, UncreatableFolderIsReportedAndLogDirStillNamesIt) {
  IN_CHILD({
    std::ofstream(data_ / "blocker") << "file";
    init();
    attach_log_file(data_ / "blocker" / "logs");
    EXPECT_EQ(log_dir(), data_ / "blocker" / "logs");
    EXPECT_FALSE(fs::exists(data_ / "blocker" / "logs"));
  });
}

// The file is opened before the check for a destination, which explains why it exists and is
// empty. The later event is dropped as well, since nothing has installed a destination.
TEST_F(LogSetup, AttachBeforeInitIsReported) {
  IN_CHILD({
    attach_log_file(data_ / "logs");
    // The file was opened and closed again; nothing reaches it.
    error(kRoot, "not written");
    EXPECT_EQ(read_file(data_ / "logs" / "quillmar-parts.log"), "");
  });
}

// Eight threads write 300 events each, 2400 lines in all. The pattern covers a whole line, so two
// events mixed on one line, or a line broken in two, would fail to match. One digit is enough for
// the thread number.
TEST_F(LogSetup, ConcurrentEventsNeverShareALine) {
  IN_CHILD({
    init();
    setup({});
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      // The number is captured by value, because the loop goes on changing t while the thread
      // runs.
      threads.emplace_back([t] {
        for (int i = 0; i < 300; ++i) info(kCommands, "message", {display("thread", std::to_string(t)), text("pad", std::string(200, 'x'))});
      });
    }
    for (auto& th : threads) th.join();
    std::istringstream lines(read_file(default_logs() / "quillmar-parts.log"));
    std::string line;
    int count = 0;
    const std::regex shape(R"(^\S+  INFO quillmar_parts_lib::commands: message thread=\d pad="x{200}"$)");
    std::getline(lines, line);  // the start line
    while (std::getline(lines, line)) {
      ++count;
      // Stops at the first bad line, so that one mix-up doesn't fill the report with up to 2400
      // failures.
      if (!std::regex_match(line, shape)) {
        ADD_FAILURE() << line;
        break;
      }
    }
    EXPECT_EQ(count, 2400);
  }) ;
}

// A run that logs without end (a page's error loop) stops growing the file
// at its limit, with one line saying so; every line before it is whole.
TEST_F(LogSetup, FileAtItsLimitGetsOneLineSayingSoAndNothingMore) {
  // The limit is 33554432 bytes, and divided by 16000 that is 2097, so the loop runs 2098 times.
  // The messages alone then come to 33568000 bytes, past the limit without counting the rest of
  // each line. A message of 16000 bytes stays below the cap on line length, so no line is cut. The
  // 200 spare bytes allow for the closing WARN line, and last_line is found by searching back from
  // before the final line feed.
  IN_CHILD({
    init();
    setup({});
    const fs::path file = default_logs() / "quillmar-parts.log";
    const std::string message(16'000, 'x');
    for (std::uint64_t i = 0; i <= kMaxLogFileBytes / message.size(); ++i) info(kFrontend, message);
    const auto full = fs::file_size(file);
    EXPECT_LE(full, kMaxLogFileBytes + 200);
    for (int i = 0; i < 100; ++i) error(kFrontend, "after the limit");
    EXPECT_EQ(fs::file_size(file), full);

    const std::string log = read_file(file);
    const auto last_line = log.rfind('\n', log.size() - 2) + 1;
    EXPECT_NE(log.find(std::string(kLogFileFull) + " limit=32 MiB\n", last_line), std::string::npos)
        << log.substr(last_line);
    EXPECT_EQ(log.find(std::string(kLogFileFull)), log.rfind(std::string(kLogFileFull))) << "said once";
    const std::string whole_end = "  INFO frontend: " + message;
    std::istringstream lines(log.substr(0, last_line));
    std::string line;
    std::getline(lines, line);  // the start line
    int count = 0;
    while (std::getline(lines, line)) {
      ++count;
      // The time takes the first 27 bytes and differs from line to line, so only its length is
      // checked and the rest is compared exactly.
      if (line.size() != 27 + whole_end.size() || line.compare(27, std::string::npos, whole_end) != 0) {
        // Shows only the start of the line, which is over 16000 bytes long.
        ADD_FAILURE() << line.substr(0, 200);
        break;
      }
    }
    EXPECT_GT(count, 2000);
  });
}

struct ColourCase {
  const char* name;
  const char* no_color;  // nullptr: unset
  // Whether standard output should hold escape sequences; the log file must have none in any row.
  bool escapes;
};

// Takes its parameter through WithParamInterface because LogSetup already derives from Test, and
// TestWithParam would bring in a second Test base.
class StdoutColour : public LogSetup, public ::testing::WithParamInterface<ColourCase> {};

// The variable is changed before init, which reads it once. Standard output and the file get the
// same event, so one run shows that colour is chosen for each writer and not for the event.
TEST_P(StdoutColour, FollowsNoColorAndTheFileNeverHasIt) {
  IN_CHILD({
    if (GetParam().no_color) {
      ::setenv("NO_COLOR", GetParam().no_color, 1);
    } else {
      ::unsetenv("NO_COLOR");
    }
    init();
    ::testing::internal::CaptureStdout();
    setup({});
    warn(kState, "something", {text("a", "b")});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find('\x1b') != std::string::npos, GetParam().escapes) << out;
    EXPECT_NE(out.find("something"), std::string::npos);
    const std::string file = read_file(default_logs() / "quillmar-parts.log");
    EXPECT_NE(file.find("  WARN quillmar_parts_lib::state: something a=\"b\"\n"), std::string::npos) << file;
    EXPECT_EQ(file.find('\x1b'), std::string::npos);
  });
}

// An empty value behaves like an unset one, and "false" turns colour off just as "1" does: what
// counts is that the value isn't empty.
INSTANTIATE_TEST_SUITE_P(Table, StdoutColour,
                         ::testing::Values(ColourCase{"Unset", nullptr, true}, ColourCase{"Empty", "", true},
                                           ColourCase{"Set", "1", false}, ColourCase{"AnyValue", "false", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Under the default filter these targets start at warn. A GLib message or info record maps to info
// and is dropped, a critical one maps to error and passes. Both dropped texts contain "chatter",
// so one search covers them. A record without a domain gets the bare target "gtk".
TEST_F(LogSetup, GlibRecordsAreForwardedUnderTheLayerTargets) {
  IN_CHILD({
    init();
    setup({});
    g_log("Gtk", G_LOG_LEVEL_WARNING, "widget trouble %d", 1);
    g_log("Gtk", G_LOG_LEVEL_MESSAGE, "chatter");
    g_log("WebKit", G_LOG_LEVEL_CRITICAL, "web trouble");
    g_log("WebKit", G_LOG_LEVEL_INFO, "web chatter");
    g_log(nullptr, G_LOG_LEVEL_WARNING, "no domain");
    const std::string file = read_file(default_logs() / "quillmar-parts.log");
    EXPECT_NE(file.find("  WARN gtk::Gtk: widget trouble 1\n"), std::string::npos) << file;
    EXPECT_NE(file.find(" ERROR webkit::WebKit: web trouble\n"), std::string::npos) << file;
    EXPECT_NE(file.find("  WARN gtk: no domain\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("chatter"), std::string::npos) << file;
  });
}

// A given QM_LOG replaces the default limits on GTK and WebKit. "gtk=debug" covers the target
// "gtk::Gdk", and the WebKit record passes on the plain "info".
TEST_F(LogSetup, GlibRecordsFollowQmLog) {
  IN_CHILD({
    ::setenv("QM_LOG", "info,gtk=debug", 1);
    init();
    setup({});
    g_log("Gdk", G_LOG_LEVEL_DEBUG, "pointer moved");
    g_log("WebKit", G_LOG_LEVEL_INFO, "web chatter");
    const std::string file = read_file(default_logs() / "quillmar-parts.log");
    EXPECT_NE(file.find(" DEBUG gtk::Gdk: pointer moved\n"), std::string::npos) << file;
    EXPECT_NE(file.find("  INFO webkit::WebKit: web chatter\n"), std::string::npos) << file;
  });
}

// With both variables gone there is no default folder, so setup attaches nothing and the start
// line names the temporary folder. The searched text lacks the trailing separator, which is fine
// because it only has to match the beginning of that path.
TEST_F(LogSetup, NoKnownDataFolderMeansNoFileAndTheStartLineOnStdout) {
  IN_CHILD({
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    init();
    ::testing::internal::CaptureStdout();
    setup({"k"});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("quillmar-parts started"), std::string::npos);
    EXPECT_NE(out.find("libraries=\"k\" log_dir=" + tmp_.path().string()), std::string::npos) << out;
    EXPECT_FALSE(default_log_folder().has_value());
  });
}

// ---- the panic report ------------------------------------------------------------

TEST_F(LogSetup, PanicBeforeSetupWritesPanicLogInTheTemporaryFolder) {
  // The child must die by SIGABRT with the report on its error output. As setup hasn't run in it,
  // panic.log goes to the temporary folder, where the parent can read it afterwards.
  EXPECT_EXIT(
      {
        install_panic_hook();
        init();
        panic("state could not load");
      },
      ::testing::KilledBySignal(SIGABRT), "thread panicked at .*log_setup_test.cpp:[0-9]+:[0-9]+:\nstate could not load");
  const std::string report = read_file(tmp_ / "panic.log");
  // The backtrace is matched with [\s\S] because a dot doesn't match a line feed. The end of the
  // pattern asks for a character, its line feed and one more, so the report closes with exactly
  // one empty line.
  const std::regex shape(
      R"(^\[\d+\] PANIC at [^\n]*log_setup_test\.cpp:\d+:\d+: state could not load\nVersion: 0\.3\.0 \| OS: linux [a-z0-9_]+\nBacktrace:\n[\s\S]*[^\n]\n\n$)");
  EXPECT_TRUE(std::regex_match(report, shape)) << report;
  // A panic before setup must not create the log folder.
  EXPECT_FALSE(fs::exists(default_logs()));
}

TEST_F(LogSetup, PanicAfterSetupGoesToTheLogFolderAndTheLog) {
  // Once setup has run, the report goes to the log folder and nothing is left in the temporary
  // one.
  EXPECT_EXIT(
      {
        install_panic_hook();
        init();
        setup({});
        panic("late");
      },
      ::testing::KilledBySignal(SIGABRT), "late");
  EXPECT_FALSE(fs::exists(tmp_ / "panic.log"));
  const std::string report = read_file(default_logs() / "panic.log");
  EXPECT_NE(report.find("PANIC at "), std::string::npos);
  const std::string log = read_file(default_logs() / "quillmar-parts.log");
  EXPECT_NE(log.find(" ERROR quillmar_parts_lib::logging: PANIC at "), std::string::npos) << log;
  // The event carries the report as its message, so its line feeds reach the log file unescaped.
  EXPECT_NE(log.find(": late\nVersion: 0.3.0 | OS: linux "), std::string::npos) << log;
}

// An exception that leaves a thread's function ends in std::terminate, which runs the installed
// hook. The place of the throw isn't known there, so the report says "<unknown location>" but
// keeps the exception's text.
TEST_F(LogSetup, EscapedExceptionIsAPanic) {
  EXPECT_EXIT(
      {
        install_panic_hook();
        init();
        std::thread([] { throw std::runtime_error("worker failed"); }).join();
      },
      ::testing::KilledBySignal(SIGABRT), "worker failed");
  const std::string report = read_file(tmp_ / "panic.log");
  EXPECT_NE(report.find("] PANIC at <unknown location>: worker failed\nVersion: "), std::string::npos) << report;
}

// A thrown int has no text to show, so a fixed phrase takes its place. init is not called here,
// which shows that panic.log doesn't need the log destination.
TEST_F(LogSetup, NonStringPayload) {
  EXPECT_EXIT(
      {
        install_panic_hook();
        std::thread([] { throw 42; }).join();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_NE(read_file(tmp_ / "panic.log").find(": <non-string panic payload>\n"), std::string::npos);
}

// A process can panic only once, so two children run one after the other and append to the same
// panic.log.
TEST_F(LogSetup, ReportsAreSeparatedByAnEmptyLine) {
  for (int i = 0; i < 2; ++i) {
    EXPECT_EXIT(
        {
          install_panic_hook();
          panic("again");
        },
        ::testing::KilledBySignal(SIGABRT), "");
  }
  const std::string report = read_file(tmp_ / "panic.log");
  // An empty line followed by "[" marks where a later report starts. One such place must exist and
  // a second must not, which makes two reports exactly.
  const auto second = report.find("\n\n[");
  ASSERT_NE(second, std::string::npos) << report;
  EXPECT_EQ(report.find("\n\n[", second + 1), std::string::npos);
  // The last report ends with its empty line too, so the next one can be appended without looking
  // at what is there.
  EXPECT_EQ(report.substr(report.size() - 2), "\n\n");
}

}  // namespace
}  // namespace qm::logging
