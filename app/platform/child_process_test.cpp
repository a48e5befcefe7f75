/*
 * Runs real /bin/sh scripts through run_child and checks the captured bytes, the exit code or
 * signal, and the time limit. The limit tests give scripts that would run for 30 seconds only 300
 * ms, so they depend on real time and on the shell's background jobs.
 */
#include "app/platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace qm::platform {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> sh(const std::string& script) { return {"/bin/sh", "-c", script}; }

TEST(RunChild, CapturesBothStreamsAndExitCode) {
  auto run = run_child(sh("printf out; printf err >&2; exit 3"), 10s);
  ASSERT_TRUE(run) << run.error();
  EXPECT_FALSE(run->timed_out);
  EXPECT_TRUE(run->exited);
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_EQ(run->out, "out");
  EXPECT_EQ(run->err, "err");
}

TEST(RunChild, LargeOutputOnBothStreamsDoesNotDeadlock) {
  // A MiB on each stream, interleaved: more than any pipe buffer holds.
  auto run = run_child(sh("head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2; "
                          "head -c 1048576 /dev/zero"),
                       30s);
  ASSERT_TRUE(run) << run.error();
  // Two of the three head commands write to standard output, hence twice the size.
  EXPECT_EQ(run->out.size(), 2u * 1048576u);
  EXPECT_EQ(run->err.size(), 1048576u);
}

TEST(RunChild, TimeLimitKillsTheWholeGroup) {
  auto marker = std::filesystem::temp_directory_path() / ("qm-child-" + std::to_string(::getpid()));
  std::filesystem::remove(marker);
  // The grandchild would write the marker after the limit if it survived.
  auto run = run_child(sh("(sleep 2; touch '" + marker.string() + "') & sleep 30"), 300ms);
  ASSERT_TRUE(run) << run.error();
  EXPECT_TRUE(run->timed_out);
  // With the 300 ms limit this reaches about 2.8 s after the start, past the 2 s at which the
  // grandchild would touch the marker.
  std::this_thread::sleep_for(2500ms);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RunChild, GrandchildHoldingThePipeCountsAgainstTheLimit) {
  // The shell exits right after echo, but the background sleep inherited the pipes, so neither
  // stream ends before the limit.
  auto run = run_child(sh("sleep 30 & echo started"), 300ms);
  ASSERT_TRUE(run) << run.error();
  EXPECT_TRUE(run->timed_out);
}

TEST(RunChild, MissingProgramIsAnError) {
  auto run = run_child({"/nonexistent/quillmar-program"}, 1s);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), "No such file or directory (os error 2)");
}

TEST(RunChild, SignalDeathHasNoExitCode) {
  // In the script, $$ is the shell's own pid, so it terminates itself.
  auto run = run_child(sh("kill -TERM $$"), 5s);
  ASSERT_TRUE(run) << run.error();
  EXPECT_FALSE(run->exited);
  EXPECT_EQ(run->signal, SIGTERM);
}

TEST(RunsSuccessfully, ReflectsTheExitCode) {
  EXPECT_TRUE(runs_successfully(sh("exit 0"), 5s));
  EXPECT_FALSE(runs_successfully(sh("exit 1"), 5s));
  EXPECT_FALSE(runs_successfully({"/nonexistent/python3"}, 5s));
}

}  // namespace
}  // namespace qm::platform
