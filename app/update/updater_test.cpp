// The updater against the simulator's release routes, with packages signed
// for the run by Debian's minisign.
#include "app/update/updater.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "app/common/limits.h"
#include "app/update/update_leftovers.h"
#include "tests/support/library_download_test_sim.h"
#include "tests/support/minisign_keys.h"
#include "tests/support/part_test_server.h"
#include "tests/support/temp_dir.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;
using testing_support::MinisignKeys;
using testing_support::file_names_in;
using testing_support::read_file;
using testing_support::SimServer;
using testing_support::TempDir;

// Runs the updater from check to installation against a local release server. SetUp() makes the
// old programs, a new 0.4.0 package and its signature; release_options() tells the simulator to
// offer that package, and settings_for() points the updater at the simulator with the matching
// key. Tests vary one of these pieces and then look at the returned status, the reported events
// and the install folder.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp() also keeps the test body from running, so no test gets as far as using
    // keys or a package that were never made.
    if (!testing_support::minisign_available()) GTEST_SKIP() << "minisign is not installed";
    ASSERT_TRUE(keys_.ok());
    install_ = work_.mkdir("install");
    work_.write("install/quillmar-parts", "old program");
    work_.write("install/quillmar-import", "old import");
    // A package big enough to arrive in several pieces.
    std::string big(300 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
    work_.write("new/quillmar-parts", big);
    work_.write("new/quillmar-import", "new import");
    work_.write("new/VERSION", "0.4.0\n");
    package_ = signed_package("new", "VERSION quillmar-parts quillmar-import", "package");
    work_.mkdir("libraries");
  }

  // A gzip tar of `members` of the folder `content`, at <name>.tar.gz with
  // its signature at <name>.minisig.
  fs::path signed_package(const std::string& content, const std::string& members, const std::string& name) const {
    const fs::path out = work_ / (name + ".tar.gz");
    const std::string cmd =
        "tar -czf '" + out.string() + "' -C '" + (work_ / content).string() + "' " + members;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // The signature covers the finished archive, so it can only be made once tar has ended;
    // packing the same name again would need a new signature.
    work_.write(name + ".minisig", keys_.sign(out));
    return out;
  }

  UpdaterSettings settings_for(const SimServer& sim) const { return settings_at(sim.base_url()); }
  // Fills the settings by hand instead of through build_settings(), which would take key, version
  // and platform from the build. The fixed 0.3.0 makes the 0.4.0 package an update whatever
  // version is being built.
  UpdaterSettings settings_at(const std::string& release_base) const {
    UpdaterSettings settings;
    settings.release_base = release_base;
    settings.public_key = keys_.public_key_setting();
    settings.current_version = "0.3.0";
    settings.platform = "linux-x86_64";
    settings.install_dir = install_;
    // The test servers speak plain http. With this left at its default of true, both the check and
    // the download would refuse the address before sending a request.
    settings.require_https = false;
    return settings;
  }

  // The extra options go after the standard ones and change how the simulator answers, while
  // package, signature and version stay those of SetUp().
  std::vector<std::string> release_options(std::vector<std::string> extra = {}) const {
    std::vector<std::string> options = {"--release-package", package_.string(), "--release-signature",
                                        (work_ / "package.minisig").string(), "--release-version", "0.4.0"};
    options.insert(options.end(), extra.begin(), extra.end());
    return options;
  }

  // The set of names matters as much as the contents: the download stores its temporary package in
  // this same folder, and a failed update has to take it away again.
  void expect_untouched() const {
    EXPECT_EQ(read_file(install_ / "quillmar-parts"), "old program");
    EXPECT_EQ(read_file(install_ / "quillmar-import"), "old import");
    EXPECT_EQ(file_names_in(install_), (std::set<std::string>{"quillmar-parts", "quillmar-import"}));
  }

  MinisignKeys keys_;
  TempDir work_;
  fs::path install_;
  fs::path package_;
};

TEST_F(UpdaterTest, CheckOffersOnlyANewerRelease) {
  SimServer sim(work_ / "libraries", release_options());
  ASSERT_TRUE(sim.running());
  UpdaterSettings settings = settings_for(sim);
  auto offered = check_for_update(settings);
  ASSERT_TRUE(offered) << offered.error();
  // Two layers are checked: the Result says the check itself worked, the optional inside it says
  // whether there is something to install. "No update" is a success with an empty optional.
  ASSERT_TRUE(offered->has_value());
  EXPECT_EQ((*offered)->version, "0.4.0");
  EXPECT_EQ((*offered)->notes, "Fixes and improvements.");
  EXPECT_EQ((*offered)->url, sim.base_url() + "/releases/quillmar-parts-0.4.0-linux-x86_64.tar.gz");

  // An equal version is not an update, and neither is an older one. 0.10.0 shows that the parts
  // are compared as numbers: compared as text, "0.10.0" would sort before "0.4.0" and the release
  // would be offered.
  for (const char* current : {"0.4.0", "0.10.0"}) {
    settings.current_version = current;
    auto same = check_for_update(settings);
    ASSERT_TRUE(same) << same.error();
    EXPECT_FALSE(same->has_value()) << current;
  }

  SimServer none(work_ / "libraries", release_options({"--release-none"}));
  auto nothing = check_for_update(settings_for(none));
  ASSERT_TRUE(nothing) << nothing.error();
  EXPECT_FALSE(nothing->has_value());
}

TEST_F(UpdaterTest, CheckFailsWithoutAUsableKeyOrOverPlainHttp) {
  SimServer sim(work_ / "libraries", release_options());
  UpdaterSettings settings = settings_for(sim);
  // check_for_update() looks at the key before it builds the address, so a build without a key
  // gets this message and contacts no server.
  settings.public_key = "";
  EXPECT_EQ(check_for_update(settings).error(), "this build has no update key");
  settings = settings_for(sim);
  settings.require_https = true;
  EXPECT_EQ(check_for_update(settings).error(), "the update address must use https");
  settings = settings_for(sim);
  // The check appends its own path, so it asks for /nowhere/releases/latest.json; the 404 is
  // turned into the message by the branch for statuses other than 200 and 204.
  settings.release_base += "/nowhere";
  EXPECT_EQ(check_for_update(settings).error(), "the release server answered 404 Not Found");
  // The first two failures happen before any request and the third goes to another path, so the
  // real route must not have been asked at all.
  EXPECT_EQ(sim.count_requests("GET /releases/latest.json"), 0u);
}

TEST_F(UpdaterTest, DownloadsInOrderAndInstalls) {
  // Once with a declared length and once chunked without one. The two take different ways to
  // decide that the body is complete: with a length the received bytes are compared with it,
  // without one the gzip stream has to reach its end.
  for (bool chunked : {false, true}) {
    SimServer sim(work_ / "libraries", release_options(chunked ? std::vector<std::string>{"--release-chunked"}
                                                               : std::vector<std::string>{}));
    UpdaterSettings settings = settings_for(sim);
    auto offered = check_for_update(settings);
    ASSERT_TRUE(offered && offered->has_value());
    std::vector<DownloadEvent> events;
    Status installed =
        download_and_install(settings, **offered, [&](const DownloadEvent& e) { events.push_back(e); });
    ASSERT_TRUE(installed) << installed.error();

    // One Started, at least one Progress and one Finished.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, DownloadEvent::Kind::started);
    EXPECT_EQ(events.front().length, chunked ? std::nullopt : std::optional<std::uint64_t>(fs::file_size(package_)));
    EXPECT_EQ(events.back().kind, DownloadEvent::Kind::finished);
    std::uint64_t sum = 0;
    // Starts at 1 and stops before the last event, leaving out Started and Finished, whose lengths
    // are not bytes received.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, DownloadEvent::Kind::progress);
      sum += events[i].length.value_or(0);
    }
    // A Progress event carries the size of its own piece, not a running total, so the pieces have
    // to add up to the package's size.
    EXPECT_EQ(sum, fs::file_size(package_));
    EXPECT_EQ(read_file(install_ / "quillmar-parts"), read_file(work_ / "new/quillmar-parts"));
    EXPECT_EQ(read_file(install_ / "quillmar-import"), "new import");
    EXPECT_EQ(file_names_in(install_), (std::set<std::string>{"quillmar-parts", "quillmar-import"}));
    // Puts the old programs back so that the second round again has something to replace;
    // otherwise its comparisons would pass on the files of the first.
    work_.write("install/quillmar-parts", "old program");
    work_.write("install/quillmar-import", "old import");
  }
}

// The install folder is not reset between cases, because a refused update must leave it as it was.
// In the three signature cases the whole package arrives first and is refused before
// install_package() is called; the cut one already ends in the download.
TEST_F(UpdaterTest, AFailedDownloadOrSignatureChangesNothing) {
  MinisignKeys other;
  ASSERT_TRUE(other.ok());
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string key;  // empty: the run's key
    const char* error;
  };
  const Case cases[] = {
      {"tampered", {"--release-tampered"}, "", "the update signature does not match the package"},
      {"wrong key id", {"--release-wrong-key"}, "", "the update is signed with another key"},
      {"another key", {}, other.public_key_setting(), "the update is signed with another key"},
      {"cut", {"--release-cut"}, "", "the update download ended early"},
  };
  for (const Case& c : cases) {
    SimServer sim(work_ / "libraries", release_options(c.options));
    UpdaterSettings settings = settings_for(sim);
    // Set before the check, which still succeeds: check_for_update() only needs the key to parse.
    // Whether the key fits the signature comes out after the download, when the file is verified.
    if (!c.key.empty()) settings.public_key = c.key;
    auto offered = check_for_update(settings);
    ASSERT_TRUE(offered && offered->has_value()) << c.what;
    Status installed = download_and_install(settings, **offered, [](const DownloadEvent&) {});
    ASSERT_FALSE(installed) << c.what;
    EXPECT_EQ(installed.error(), c.error) << c.what;
    expect_untouched();
  }
}

// Packages that are signed with the right key but are not the release
// offered, and downloads that end early or do not end: each is refused with
// its message, the installed programs stay byte for byte as they were and no
// file is left beside them.
TEST_F(UpdaterTest, APackageThatIsNotTheOfferedReleaseChangesNothing) {
  const std::string programs = "quillmar-parts quillmar-import";
  work_.write("older/VERSION", "0.1.0\n");
  work_.write("older/quillmar-parts", "older program");
  work_.write("older/quillmar-import", "older import");
  signed_package("older", "VERSION " + programs, "older");
  work_.write("other/VERSION", "0.4.1\n");
  work_.write("other/quillmar-parts", "other program");
  work_.write("other/quillmar-import", "other import");
  signed_package("other", "VERSION " + programs, "other");
  // Reuses the folder of the good package and merely leaves VERSION out of the member list.
  signed_package("new", programs, "unversioned");
  work_.write("empty/VERSION", "0.4.0\n");
  work_.write("empty/quillmar-parts", "");
  work_.write("empty/quillmar-import", "new import");
  signed_package("empty", "VERSION " + programs, "empty");

  // The smallest length that is refused, as the updater tests for greater than the limit: with 256
  // MiB, or 268435456 bytes, this is 268435457.
  const std::string over = std::to_string(limits::kMaxUpdatePackageBytes + 1);
  struct Case {
    const char* what;
    const char* package;  // <name>.tar.gz and <name>.minisig of the work folder
    // The version the server announces, which need not be the one inside the package. 9.9.9 makes
    // the check offer the release although the package holds 0.1.0.
    std::string offered;
    std::vector<std::string> options;
    const char* error;
  };
  const Case cases[] = {
      {"a signed older package offered as newer", "older", "9.9.9", {},
       "the update package is version 0.1.0, not the offered 9.9.9"},
      {"another version than the offered", "other", "0.4.0", {},
       "the update package is version 0.4.1, not the offered 0.4.0"},
      {"no version", "unversioned", "0.4.0", {}, "the update package does not name its version"},
      {"an empty program", "empty", "0.4.0", {}, "the update package's quillmar-parts is empty"},
      {"cut with a length", "package", "0.4.0", {"--release-cut"}, "the update download ended early"},
      {"cut without a length", "package", "0.4.0", {"--release-cut", "--release-chunked"},
       "the update download ended early"},
      {"a declared length over the limit", "package", "0.4.0", {"--release-length", over},
       "the update package is larger than 256 MiB"},
      {"no end", "package", "0.4.0", {"--release-endless"}, "the update package is larger than 256 MiB"},
  };
  for (const Case& c : cases) {
    // Built here rather than with release_options(), since package, signature and announced
    // version differ from case to case.
    std::vector<std::string> options = {"--release-package", (work_ / (std::string(c.package) + ".tar.gz")).string(),
                                        "--release-signature", (work_ / (std::string(c.package) + ".minisig")).string(),
                                        "--release-version", c.offered};
    options.insert(options.end(), c.options.begin(), c.options.end());
    SimServer sim(work_ / "libraries", options);
    ASSERT_TRUE(sim.running()) << c.what;
    UpdaterSettings settings = settings_for(sim);
    auto offered = check_for_update(settings);
    ASSERT_TRUE(offered && offered->has_value()) << c.what;
    std::vector<DownloadEvent> events;
    Status installed = download_and_install(settings, **offered, [&](const DownloadEvent& e) { events.push_back(e); });
    ASSERT_FALSE(installed) << c.what;
    EXPECT_EQ(installed.error(), c.error) << c.what;
    expect_untouched();
    std::uint64_t received = 0;
    for (const DownloadEvent& e : events) {
      if (e.kind == DownloadEvent::Kind::progress) received += e.length.value_or(0);
    }
    // Progress is reported after a piece has been written, so this sum is what reached the disk.
    // It matters for the endless answer, which declares no end and is stopped by the client's body
    // limit.
    EXPECT_LE(received, limits::kMaxUpdatePackageBytes) << c.what;
    // A length over the limit is refused before anything is downloaded.
    if (c.options.size() == 2 && c.options[0] == "--release-length") {
      // The length is refused while the head is being handled, ahead of the Started event, so a
      // listener hears nothing of this download.
      EXPECT_TRUE(events.empty()) << c.what;
    }
  }
}

// An answer with neither a length nor chunks ends when the connection
// closes: cut there, it is named as cut rather than as a bad signature,
// while the same answer sent whole installs.
TEST_F(UpdaterTest, ACutDownloadWithoutLengthOrChunksEndedEarly) {
  const std::string package = read_file(package_);
  // The cut round comes first and leaves the old programs in place, so the whole one can follow
  // without a reset.
  for (bool whole : {false, true}) {
    // The reply is written out as raw text to control its head exactly: with neither
    // Content-Length nor Transfer-Encoding, closing the connection is the only sign of the end.
    testing_support::TestServer server([&](const testing_support::SeenRequest&) {
      return testing_support::Reply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" +
                            (whole ? package : package.substr(0, package.size() / 2))};
    });
    // Filled in by hand because this server answers whatever it is asked with the package and so
    // has no release record for check_for_update() to read.
    ReleaseRecord release;
    release.version = "0.4.0";
    release.url = server.base_url() + "/package.tar.gz";
    release.signature = read_file(work_ / "package.minisig");
    std::vector<DownloadEvent> events;
    Status installed =
        download_and_install(settings_at(server.base_url()), release, [&](const DownloadEvent& e) { events.push_back(e); });
    // Holds in both rounds: Started is sent as soon as a head with status 200 arrives, before
    // anything can be known about a cut.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().length, std::nullopt) << "the answer declared no length";
    if (whole) {
      ASSERT_TRUE(installed) << installed.error();
      EXPECT_EQ(read_file(install_ / "quillmar-parts"), read_file(work_ / "new/quillmar-parts"));
      EXPECT_EQ(file_names_in(install_), (std::set<std::string>{"quillmar-parts", "quillmar-import"}));
    } else {
      ASSERT_FALSE(installed);
      // To the client the half package looks like a complete body, and there is no length to
      // compare it with. It is recognised by reading the stored file back through the gunzip
      // stream, which reports it as truncated; this happens before the signature is verified.
      EXPECT_EQ(installed.error(), "the update download ended early");
      expect_untouched();
    }
  }
}

// A download killed midway leaves its package file beside the programs; the
// next update removes it, and what a killed installation staged, and
// nothing else of the folder: not names that merely look alike, not links
// or folders of our names.
TEST_F(UpdaterTest, TheNextUpdateRemovesWhatKilledUpdatesLeft) {
  SimServer sim(work_ / "libraries", release_options());
  UpdaterSettings settings = settings_for(sim);
  auto offered = check_for_update(settings);
  ASSERT_TRUE(offered && offered->has_value());
  // The "fast" style forks this process, so the child downloads from the same simulator into this
  // test's install folder. The "threadsafe" style would start the test program again, with a
  // fixture of its own, and leave nothing here to look at.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      (void)download_and_install(settings, **offered,
                                 [](const DownloadEvent& e) {
                                   // The first Progress comes after its piece was written, so the
                                   // file already has content. SIGKILL cannot be caught and runs
                                   // no destructors, which is why the temporary file stays.
                                   if (e.kind == DownloadEvent::Kind::progress) ::raise(SIGKILL);
                                 }),
      ::testing::KilledBySignal(SIGKILL), "");
  std::vector<std::string> left;
  for (const std::string& name : file_names_in(install_)) {
    if (name != "quillmar-parts" && name != "quillmar-import") left.push_back(name);
  }
  ASSERT_EQ(left.size(), 1u) << "the killed download's package file";
  EXPECT_TRUE(left[0].starts_with(".quillmar-parts-update-")) << left[0];
  EXPECT_GT(fs::file_size(install_ / left[0]), 0u);

  // Made by hand, as the killed download never got to installing: a staged program, and below it a
  // backup ending in .old. Both have six letters or digits after "update-", like the package file.
  work_.write("install/.quillmar-parts.update-a1B2c3", "staged");
  work_.write("install/.quillmar-import.update-Z9y8X7.old", "backup");
  // Each name breaks the pattern in one way: five or seven characters instead of six, punctuation
  // among the six, no leading dot, a further ending such as .bak, an unknown program, or .old on a
  // package file, where only staged programs have backups.
  const std::set<std::string> not_ours = {
      ".quillmar-parts-update-abc12",    ".quillmar-parts-update-abc1234",     ".quillmar-parts-update-ab-cd!",
      "quillmar-parts-update-abcdef",    ".quillmar-parts.update-abcdef.bak", ".other.update-abcdef",
      ".quillmar-parts-update-abcdef.old", "notes.txt"};
  for (const std::string& name : not_ours) work_.write("install/" + name, "keep");
  // The link and the folder below carry names that fit the pattern exactly, so only their file
  // type can keep them from being removed.
  fs::create_symlink(work_ / "new/VERSION", install_ / ".quillmar-parts-update-Lnk123");
  fs::create_directory(install_ / ".quillmar-parts-update-Dir123");

  Status installed = download_and_install(settings, **offered, [](const DownloadEvent&) {});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(install_ / "quillmar-parts"), read_file(work_ / "new/quillmar-parts"));
  // The killed download's package, the staged program and the backup are missing from this set on
  // purpose; everything the sweep must keep is in it.
  std::set<std::string> expected = not_ours;
  expected.insert({"quillmar-parts", "quillmar-import", ".quillmar-parts-update-Lnk123", ".quillmar-parts-update-Dir123"});
  EXPECT_EQ(file_names_in(install_), expected);
  for (const std::string& name : not_ours) EXPECT_EQ(read_file(install_ / name), "keep") << name;
  EXPECT_EQ(read_file(work_ / "new/VERSION"), "0.4.0\n") << "the link's target is untouched";
}

// An update running in another process holds its package file: the sweep
// leaves that file and every staged file alone, and takes them once the
// update has ended.
TEST(UpdateLeftovers, ARunningUpdatesFilesStay) {
  TempDir dir;
  const fs::path held = dir.write(".quillmar-parts-update-Held01", "running");
  dir.write(".quillmar-parts-update-Dead01", "killed");
  dir.write(".quillmar-parts.update-Stag01", "staged");
  // Plays the part of the other process. The lock is taken through this descriptor, so the sweep
  // has to respect it even though both run in one process here.
  const int fd = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  hold_package_lock(fd);
  // Dead01 goes because nobody holds it. Stag01 stays although it is not locked itself: one held
  // package file is enough to spare the staged files.
  EXPECT_EQ(remove_update_leftovers(dir.path()), std::vector<std::string>{".quillmar-parts-update-Dead01"});
  EXPECT_EQ(file_names_in(dir.path()),
            (std::set<std::string>{".quillmar-parts-update-Held01", ".quillmar-parts.update-Stag01"}));
  ::close(fd);
  // Closing the descriptor has ended the lock, so the same call now takes both files that it left
  // before.
  auto removed = remove_update_leftovers(dir.path());
  // Sorted because the sweep promises no order for the names it returns, and two are expected this
  // time.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{".quillmar-parts-update-Held01", ".quillmar-parts.update-Stag01"}));
  EXPECT_TRUE(file_names_in(dir.path()).empty());
}

// Pins the exact text the page receives, including the order of the fields and which of them are
// left out.
TEST(DownloadEventJson, HasThePageShapes) {
  EXPECT_EQ(download_event_json({DownloadEvent::Kind::started, 10}).dump(),
            R"({"event":"Started","data":{"contentLength":10}})");
  // An unknown length leaves out contentLength but keeps data as an empty object, so a reader of
  // Started can rely on data being there.
  EXPECT_EQ(download_event_json({DownloadEvent::Kind::started, std::nullopt}).dump(), R"({"event":"Started","data":{}})");
  EXPECT_EQ(download_event_json({DownloadEvent::Kind::progress, 5}).dump(),
            R"({"event":"Progress","data":{"chunkLength":5}})");
  // Here data itself is absent, not empty: the event is built without a payload, and the field is
  // left out when it has no value.
  EXPECT_EQ(download_event_json({DownloadEvent::Kind::finished, std::nullopt}).dump(), R"({"event":"Finished"})");
}

}  // namespace
}  // namespace qm::update
