// Installing update packages into a folder of fake program files.
#include "app/update/update_package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "tests/support/temp_dir.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;
using testing_support::file_names_in;
using testing_support::read_file;
using testing_support::TempDir;

// The release the packages below are offered as, on a 0.3.0 program.
const PackageVersion kOffered{"0.4.0", "0.3.0"};

// Gives a test a work folder with an install folder inside it that holds two old programs. A test
// writes new content elsewhere in the work folder, turns it into an archive with pack(), hands
// that to install_package() and then compares the install folder with what it expects. GoogleTest
// builds a new fixture for each test, so tests share no files; cases looped inside one test do.
class UpdatePackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_ = work_.mkdir("install");
    work_.write("install/quillmar-parts", "old program");
    work_.write("install/quillmar-import", "old import");
    // The mode starts as 0700 so that finding 0755 after an installation proves the installer set
    // it, rather than that the old mode happened to fit.
    fs::permissions(install_ / "quillmar-parts", fs::perms(0700));
  }

  // A gzip tar of the folder `content` (relative to the work folder) with
  // the entries `members`, made by tar(1).
  fs::path pack(const std::string& content, const std::string& members, const std::string& name = "p.tar.gz") {
    // A second call with the same name overwrites the first archive, so a test that needs several
    // archives at once has to pass different names.
    const fs::path out = work_ / name;
    // The members go into the shell command unquoted, so the shell splits them at spaces into
    // separate arguments, and tar stores them in that order. The -C option makes the entry names
    // relative to the content folder.
    const std::string cmd =
        "tar -czf '" + out.string() + "' -C '" + (work_ / content).string() + "' " + members + " 2>/dev/null";
    // An EXPECT rather than an ASSERT, because a fatal assertion returns without a value and so
    // only compiles in a void function.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return out;
  }

  // Checks the old contents and also the exact set of names, so a staged or backup file left
  // behind by a refused package fails the test too.
  void expect_untouched() {
    EXPECT_EQ(read_file(install_ / "quillmar-parts"), "old program");
    EXPECT_EQ(read_file(install_ / "quillmar-import"), "old import");
    EXPECT_EQ(file_names_in(install_), (std::set<std::string>{"quillmar-parts", "quillmar-import"}));
  }

  TempDir work_;
  fs::path install_;
};

// The member list mixes a "./" prefix with bare names and puts VERSION between the programs:
// neither the prefix nor the order may matter to the installer.
TEST_F(UpdatePackageTest, ReplacesEveryProgramFileWithMode755) {
  work_.write("new/quillmar-parts", "new program");
  work_.write("new/quillmar-import", "new import");
  work_.write("new/VERSION", "0.4.0\n");
  Status installed = install_package(pack("new", "./quillmar-parts VERSION quillmar-import"), install_, kOffered);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(install_ / "quillmar-parts"), "new program");
  EXPECT_EQ(read_file(install_ / "quillmar-import"), "new import");
  for (const char* name : {"quillmar-parts", "quillmar-import"}) {
    struct stat info {};
    ASSERT_EQ(::stat((install_ / name).c_str(), &info), 0);
    // The mask 07777 drops the file-type bits that st_mode also carries and keeps the permission
    // bits along with setuid, setgid and sticky, so a stray special bit fails the comparison as
    // well.
    EXPECT_EQ(info.st_mode & 07777, 0755u) << name;
  }
  // VERSION was in the package but must not show up here: it is read for the check and is not
  // installed.
  EXPECT_EQ(file_names_in(install_), (std::set<std::string>{"quillmar-parts", "quillmar-import"}));
}

// None of these packages holds a VERSION, yet the expected errors name other faults. The test
// therefore also pins the order of the checks: unreadable archives, unexpected entries and a
// missing program are reported ahead of a missing version.
TEST_F(UpdatePackageTest, ABadPackageLeavesTheInstalledFilesAlone) {
  work_.write("new/quillmar-parts", "new program");
  work_.write("new/quillmar-import", "new import");
  work_.write("new/evil", "x");
  // tar stores a symbolic link as a link unless told to follow it, so the package holds a link
  // entry and not the contents of its target.
  fs::create_symlink("/etc/passwd", work_ / "new" / "link");
  work_.mkdir("nested/bin");
  work_.write("nested/bin/quillmar-parts", "new program");

  const fs::path full = pack("new", "quillmar-parts quillmar-import", "full.tar.gz");
  std::string bytes = read_file(full);
  // Half of a good archive keeps its gzip header, so it starts out readable and fails midway,
  // unlike plain.bin, which fails at its first bytes.
  const fs::path cut = work_.write("cut.tar.gz", bytes.substr(0, bytes.size() / 2));
  const fs::path plain = work_.write("plain.bin", "not a gzip tar");

  struct Case {
    const char* what;
    fs::path package;
    // Only the start of the message. For the nested path it stops at "bin/" although the entry is
    // bin/quillmar-parts, and for unreadable packages it stops before the detail.
    std::string error;
  };
  const Case cases[] = {
      {"lacks the import program", pack("new", "quillmar-parts", "a.tar.gz"), "the update package lacks quillmar-import"},
      {"another file", pack("new", "quillmar-parts quillmar-import evil", "b.tar.gz"),
       "the update package holds an unexpected entry: evil"},
      {"a link", pack("new", "link quillmar-parts quillmar-import", "c.tar.gz"),
       "the update package holds an unexpected entry: link"},
      {"a nested path", pack("nested", "bin/quillmar-parts", "d.tar.gz"),
       "the update package holds an unexpected entry: bin/"},
      {"cut short", cut, "the update package cannot be read: "},
      {"not a package", plain, "the update package cannot be read: "},
      {"missing", work_ / "none.tar.gz", "the update package cannot be read: "},
  };
  for (const Case& c : cases) {
    Status installed = install_package(c.package, install_, kOffered);
    // Fatal, because a package wrongly installed here would replace the old programs and make the
    // following cases fail for no reason of their own.
    ASSERT_FALSE(installed) << c.what;
    EXPECT_EQ(installed.error().message.substr(0, c.error.size()), c.error) << c.what << ": " << installed.error();
    expect_untouched();
  }
}

// The version the package names is what binds it to the offered release:
// the signature covers the package, not the record.
TEST_F(UpdatePackageTest, OnlyTheOfferedNewerVersionWithProgramsIsInstalled) {
  struct Case {
    const char* what;
    std::optional<std::string> version;  // the VERSION member, none: absent
    std::string error;                   // empty: installs
    std::string parts = "new program";
    std::string import = "new import";
    // For the two "not newer" cases this names the package's own version as the offered one, for
    // example 0.2.0 offered on 0.3.0. The package then passes the comparison with the offer and
    // reaches the comparison with the running version.
    PackageVersion offered = kOffered;
  };
  const Case cases[] = {
      {"the offered version", "0.4.0\n", ""},
      {"without a newline", "0.4.0", ""},
      {"an older release offered as newer", "0.1.0\n", "the update package is version 0.1.0, not the offered 0.4.0"},
      {"another newer release", "0.4.1\n", "the update package is version 0.4.1, not the offered 0.4.0"},
      {"the same numbers written otherwise", "0.4\n", "the update package is version 0.4, not the offered 0.4.0"},
      {"no version", std::nullopt, "the update package does not name its version"},
      {"an empty version", "", "the update package names no valid version"},
      {"not a version", "v0.4.0\n", "the update package names no valid version"},
      {"two lines", "0.4.0\n\n", "the update package names no valid version"},
      {"longer than a version", std::string(100, '1'), "the update package names no valid version"},
      {"not newer than the running one", "0.3.0\n",
       "the update package's version 0.3.0 is not newer than the running 0.3.0", "new program", "new import",
       {"0.3.0", "0.3.0"}},
      {"older than the running one", "0.2.0\n",
       "the update package's version 0.2.0 is not newer than the running 0.3.0", "new program", "new import",
       {"0.2.0", "0.3.0"}},
      {"an empty program", "0.4.0\n", "the update package's quillmar-parts is empty", ""},
      {"an empty import program", "0.4.0\n", "the update package's quillmar-import is empty", "new program", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A folder of its own keeps one case's files out of the next. The sixth case, without a
    // version, packs case6, where no VERSION was ever written.
    const std::string dir = "case" + std::to_string(++n);
    work_.write(dir + "/quillmar-parts", c.parts);
    work_.write(dir + "/quillmar-import", c.import);
    std::string members = "quillmar-parts quillmar-import";
    if (c.version) {
      work_.write(dir + "/VERSION", *c.version);
      // VERSION is listed only when it was written; tar exits with an error for a member that does
      // not exist, and pack() would report that.
      members = "VERSION " + members;
    }
    Status installed = install_package(pack(dir, members, dir + ".tar.gz"), install_, c.offered);
    if (c.error.empty()) {
      ASSERT_TRUE(installed) << c.what << ": " << installed.error();
      EXPECT_EQ(read_file(install_ / "quillmar-parts"), c.parts) << c.what;
      EXPECT_EQ(file_names_in(install_), (std::set<std::string>{"quillmar-parts", "quillmar-import"})) << c.what;
      // A successful case has replaced the programs, so the old ones are put back:
      // expect_untouched() in later cases compares with exactly these texts.
      work_.write("install/quillmar-parts", "old program");
      work_.write("install/quillmar-import", "old import");
      continue;
    }
    ASSERT_FALSE(installed) << c.what;
    EXPECT_EQ(installed.error(), c.error) << c.what;
    expect_untouched();
  }
}

TEST_F(UpdatePackageTest, AVersionThatIsNotOneFileIsAnUnexpectedEntry) {
  work_.write("link/quillmar-parts", "new program");
  work_.write("link/quillmar-import", "new import");
  work_.write("link/real", "0.4.0\n");
  // The link leads to a file with the right version, so an installer that followed it would find
  // nothing to object to. The refusal has to come from the kind of entry.
  fs::create_symlink("real", work_ / "link" / "VERSION");
  work_.write("twice/quillmar-parts", "new program");
  work_.write("twice/quillmar-import", "new import");
  work_.write("twice/VERSION", "0.4.0\n");
  // GNU tar stores a name given twice twice.
  for (const fs::path& package : {pack("link", "VERSION quillmar-parts quillmar-import", "link.tar.gz"),
                                  pack("twice", "VERSION quillmar-parts VERSION quillmar-import", "twice.tar.gz")}) {
    Status installed = install_package(package, install_, kOffered);
    ASSERT_FALSE(installed) << package;
    EXPECT_EQ(installed.error(), "the update package holds an unexpected entry: VERSION") << package;
    expect_untouched();
  }
}

TEST_F(UpdatePackageTest, AnUnwritableFolderFailsWithoutAChange) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  work_.write("new/quillmar-parts", "new program");
  work_.write("new/quillmar-import", "new import");
  work_.write("new/VERSION", "0.4.0\n");
  const fs::path package = pack("new", "quillmar-parts quillmar-import VERSION");
  // Without write permission on the folder no file can be created or renamed in it, even though
  // the program files themselves stay writable.
  fs::permissions(install_, fs::perms(0500));
  Status installed = install_package(package, install_, kOffered);
  // Restored before the assertions, since a fatal one would return and leave the folder read-only.
  fs::permissions(install_, fs::perms(0700));
  ASSERT_FALSE(installed);
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves room
  // for detail after the system's error text.
  EXPECT_EQ(installed.error().message.rfind("cannot install the update: Permission denied", 0), 0u) << installed.error();
  expect_untouched();
}

}  // namespace
}  // namespace qm::update
