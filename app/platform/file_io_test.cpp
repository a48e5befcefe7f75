// Whole-buffer reads and writes: everything arrives, and a failure says why.
#include "app/platform/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/in_child.h"
#include "tests/support/temp_dir.h"

namespace qm::platform {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

// The 3 MiB buffer goes out through one descriptor and is read back by the test helper, so a short
// write that was not continued would leave the file shorter than the buffer.
TEST(WriteFully, WritesEveryByte) {
  TempDir dir;
  const auto file = dir / "out.bin";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::string data(3 << 20, '\0');
  // The cast keeps the low byte, and as 7 is odd, 256 bytes in a row hold every value once: a
  // piece shifted by fewer than 256 bytes cannot pass for the right one.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  EXPECT_TRUE(write_fully(fd, data));
  // Nothing to write counts as success and must add nothing, which the comparison after the close
  // also covers.
  EXPECT_TRUE(write_fully(fd, ""));
  ::close(fd);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 3 MiB strings on a mismatch.
  EXPECT_TRUE(read_file(file) == data);
}

TEST(WriteFully, FailsWithTheWritesErrno) {
  TempDir dir;
  // O_CREAT makes the file while O_RDONLY keeps its descriptor from writing, so the first write
  // fails.
  const int fd = ::open((dir / "in.txt").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // Cleared so that an EBADF left by an earlier call cannot satisfy the check, which has to come
  // before close as that may set errno too.
  errno = 0;
  EXPECT_FALSE(write_fully(fd, "x"));
  EXPECT_EQ(errno, EBADF);
  ::close(fd);
}

TEST(ReadFully, AppendsTheRestOfTheFile) {
  TempDir dir;
  std::string data(200000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13);
  const auto file = dir.write("in.bin", data);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Reading starts at the descriptor's position: bytes 0 to 4 are skipped and the other 199995
  // follow the 4 already in `out`, 199999 in all.
  ASSERT_EQ(::lseek(fd, 5, SEEK_SET), 5);
  std::string out = "kept";
  EXPECT_TRUE(read_fully(fd, out));
  ::close(fd);
  EXPECT_TRUE(out == "kept" + data.substr(5));
}

TEST(ReadFully, FailsWithTheReadsErrno) {
  TempDir dir;
  // A folder can be opened for reading, but read(2) on it fails, which gives a failing read
  // without any faulty hardware.
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string out;
  errno = 0;
  EXPECT_FALSE(read_fully(fd, out));
  EXPECT_EQ(errno, EISDIR);
  ::close(fd);
}

// Links a dotfile manager makes stay links; the file they finally name gets
// the new content, with its mode.
TEST(ReplaceFileAtomically, WritesThroughSymbolicLinks) {
  struct Case {
    const char* name;
    // Made in this order, so a link may be created before what it names exists, as "config.json"
    // is before "hop" in Chain.
    std::vector<std::pair<std::string, std::string>> links;  // link -> what it points to
    std::string target;                                      // the file that must change
  };
  const Case cases[] = {
      {"Absolute", {{"config.json", "@/store/config.json"}}, "store/config.json"},
      {"Relative", {{"config.json", "store/config.json"}}, "store/config.json"},
      {"Chain", {{"config.json", "hop"}, {"hop", "store/config.json"}}, "store/config.json"},
      {"Dangling", {{"config.json", "store/new.json"}}, "store/new.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directories(dir / "store");
    dir.write("store/config.json", "old");
    ::chmod((dir / "store/config.json").c_str(), 0640);
    for (const auto& [link, to] : c.links) {
      // A leading '@' stands for this case's temporary folder, whose path is not known when the
      // table is built. Other values are stored as they are, so the system takes them from the
      // link's own folder.
      const std::string points = to[0] == '@' ? (dir.path().string() + to.substr(1)) : to;
      std::filesystem::create_symlink(points, dir / link);
    }
    ASSERT_TRUE(replace_file_atomically(dir / "config.json", "new").ok());
    // is_symlink looks at the name itself; it would be false had the rename landed on the link
    // instead of the file behind it.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "config.json"));
    EXPECT_EQ(read_file(dir / "config.json"), "new");
    EXPECT_EQ(read_file(dir / c.target), "new");
    // Dangling is left out: its target did not exist before, so there is no earlier mode to keep.
    if (c.target == "store/config.json") {
      EXPECT_EQ(std::filesystem::status(dir / c.target).permissions(), std::filesystem::perms(0640));
    }
    // Both the link's folder and the final file's folder are searched, since a temporary file
    // could have been left beside either.
    for (const char* folder : {"", "store"}) {
      for (const auto& e : std::filesystem::directory_iterator(dir / folder)) {
        EXPECT_FALSE(is_temporary_name(e.path().filename().string())) << e.path();
      }
    }
  }
}

// Renaming over a FIFO or a device (a link to /dev/zero, say) would take
// something that is not ours out of its place.
TEST(ReplaceFileAtomically, NeverReplacesAFifoOrWhatALinkToOneNames) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  std::filesystem::create_symlink(dir / "fifo", dir / "config.json");
  for (const char* name : {"fifo", "config.json"}) {
    Status replaced = replace_file_atomically(dir / name, "new");
    ASSERT_FALSE(replaced.ok()) << name;
    EXPECT_EQ(replaced.error(), "not a regular file");
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
  // The exact set of names also shows that the refusals left no temporary file.
  EXPECT_EQ(testing_support::file_names_in(dir.path()), (std::set<std::string>{"config.json", "fifo"}));
}

// A copy arrives whole or not at all, and a source past the limit or no
// regular file leaves the target as it was.
TEST(CopyFileAtomically, CopiesPieceByPieceWithinTheLimit) {
  TempDir dir;
  // More than four pieces of 64 KiB (262144 bytes), so the copy cannot be done in a single one.
  std::string data(300'000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 11);
  const auto source = dir.write("model.step", data);
  const auto target = dir.write("out/R.step", "old");
  // A limit equal to the size still passes; only a byte beyond it is refused, as the copy with
  // `data.size() - 1` shows.
  ASSERT_TRUE(copy_file_atomically(source, target, data.size()).ok());
  EXPECT_TRUE(read_file(target) == data);

  // Puts the short content back, so that the refused copies below can be seen to leave it alone.
  ASSERT_TRUE(replace_file_atomically(target, "old").ok());
  Status over = copy_file_atomically(source, target, data.size() - 1);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "the file is larger than 299999 bytes");
  // /dev/zero never ends, so the error text matters: it must be refused for its kind, not after
  // reading up to the limit.
  Status device = copy_file_atomically("/dev/zero", target, 1 << 20);
  ASSERT_FALSE(device.ok());
  EXPECT_EQ(device.error(), "not a regular file");
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(testing_support::file_names_in(dir / "out"), std::set<std::string>{"R.step"});
}

TEST(ReplaceFileAtomically, TargetsNearTheNameLengthLimit) {
  TempDir dir;
  // A temporary name built by adding to this one has only 5 bytes to spare; even the 14 of
  // ".qm-XXXXXX.tmp" would make 264.
  const std::string name = std::string(240, 'f') + ".kicad_mod";  // 250 bytes, the limit is 255
  ASSERT_TRUE(replace_file_atomically(dir / name, "first").ok());
  // The first call creates the file and this one replaces it, so both paths meet the long name.
  ASSERT_TRUE(replace_file_atomically(dir / name, "second").ok());
  EXPECT_EQ(read_file(dir / name), "second");
}

TEST(TemporaryFiles, AreExclusiveAndRecognised) {
  TempDir dir;
  auto a = create_temporary_file(dir.path());
  auto b = create_temporary_file(dir.path());
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a->path, b->path);
  ::close(a->fd);
  ::close(b->fd);
  for (const auto* made : {&*a, &*b}) EXPECT_TRUE(is_temporary_name(made->path.filename().string())) << made->path;
  // The refused names are near misses: five characters instead of six, no leading dot, a companion
  // suffix that is not listed, and a letter after ".tmp".
  const std::pair<const char*, bool> names[] = {
      {".qm-abc123.tmp", true}, {".qm-abc123.tmp-wal", true}, {".qm-abc123.tmp-shm", true},
      {".qm-abc12.tmp", false}, {"qm-abc123.tmp", false},      {".qm-abc123.tmp-journal", false},
      {"lib.tmp", false},       {"config.json", false},         {".qm-abc123.tmpx", false},
  };
  for (const auto& [name, expected] : names) EXPECT_EQ(is_temporary_name(name), expected) << name;
  // Closing the descriptors left both files on disk, so an empty folder means these were removed
  // by name.
  remove_temporary_files(dir.path());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(WholeFile, WriteThenReadGivesTheBytesBack) {
  TempDir dir;
  const auto file = dir.path() / "data.bin";
  // The length is given because the constructor would otherwise stop at the NUL after 'a'.
  const std::string data("a\0b\xff\n", 5);
  // 22 bytes against the 5 that follow: without truncation, 17 old bytes would remain at the end.
  EXPECT_EQ(platform::write_file(file, "a longer first content"), 0);
  EXPECT_EQ(platform::write_file(file, data), 0) << "an existing file is truncated";
  std::string out = "replaced";
  // The `platform::` prefix picks the function under test; plain `read_file` is the test helper,
  // used below as an independent reader.
  EXPECT_EQ(platform::read_file(file, out), 0);
  EXPECT_TRUE(out == data);
  EXPECT_EQ(read_file(file), data);
}

TEST(WholeFile, PiecesArriveInOrderAndReadingStopsPastTheLimit) {
  TempDir dir;
  const auto file = dir.path() / "data.bin";
  // Three pieces of 64 KiB hold 196608 bytes, so at least four are needed and the early stop below
  // has something left to skip.
  std::string data(200'000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13);
  ASSERT_EQ(platform::write_file(file, data), 0);

  std::vector<std::size_t> sizes;
  std::string joined;
  EXPECT_EQ(read_file_pieces(file, [&](std::string_view piece) {
              sizes.push_back(piece.size());
              joined.append(piece);
              return true;
            }),
            0);
  EXPECT_TRUE(joined == data);
  for (std::size_t size : sizes) EXPECT_TRUE(size > 0 && size <= 65536) << size;
  int calls = 0;
  // The first call returns true (1 < 2) and the second false, so exactly two pieces are handed
  // over and the result is still 0.
  EXPECT_EQ(read_file_pieces(file, [&](std::string_view) { return ++calls < 2; }), 0) << "stopping is no failure";
  EXPECT_EQ(calls, 2);

  std::string out;
  EXPECT_EQ(platform::read_file(file, out, data.size()), 0) << "exactly the limit";
  EXPECT_TRUE(out == data);
  EXPECT_EQ(platform::read_file(file, out, data.size() - 1), EFBIG);
  // A device is no file of ours: refused before a byte is read.
  EXPECT_EQ(platform::read_file("/dev/zero", out, 1 << 20), kNotRegularFile);
  EXPECT_TRUE(out.empty());
}

// A FIFO would block the open until some writer comes, and a link to a
// device would be read without end: neither is waited on or read, by any
// of the opens (the piecewise read, a lock file's read-write open).
TEST(WholeFile, OnlyRegularFilesAreRead) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero");
  std::filesystem::create_symlink(dir / "fifo", dir / "to-fifo");
  IN_CHILD({
    ::alarm(10);  // a read that waits ends the child, and the check fails
    for (const char* name : {"fifo", "zero", "to-fifo"}) {
      std::string out = "old";
      EXPECT_EQ(platform::read_file(dir / name, out, 1 << 20), kNotRegularFile) << name;
      EXPECT_TRUE(out.empty()) << name;
      int pieces = 0;
      // Should a device be read after all, the callback ends it at the third piece; the count of 0
      // below shows it was not called.
      EXPECT_EQ(read_file_pieces(dir / name, [&](std::string_view) { return ++pieces < 3; }), kNotRegularFile) << name;
      EXPECT_EQ(pieces, 0) << name;
      // The second set of flags is the one the instance lock opens its file with; O_CREAT must not
      // turn an existing FIFO or device into an accepted file.
      for (int flags : {O_RDONLY, O_RDWR | O_CREAT}) {
        const OpenedFile opened = open_regular_file(dir / name, flags, 0600);
        EXPECT_EQ(opened.fd, -1) << name;
        EXPECT_EQ(opened.error, kNotRegularFile) << name;
      }
    }
    // A regular file's descriptor waits again, as any other would.
    const OpenedFile regular = open_regular_file(dir.write("plain", "x"), O_RDONLY);
    ASSERT_GE(regular.fd, 0);
    EXPECT_EQ(::fcntl(regular.fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(regular.fd);
    EXPECT_EQ(open_regular_file(dir.path(), O_RDONLY).error, EISDIR);
  });
  EXPECT_EQ(read_failure_text(kNotRegularFile, 1 << 20), "not a regular file");
  // A limit of whole MiB is worded in MiB, while the 299999 of the copy test is given in bytes.
  EXPECT_EQ(read_failure_text(EFBIG, 64u << 20), "the file is larger than 64 MiB");
  EXPECT_EQ(read_failure_text(ENOENT, 1), "No such file or directory (os error 2)");
}

TEST(WholeFile, FailuresGiveTheErrno) {
  TempDir dir;
  std::string out;
  EXPECT_EQ(platform::read_file(dir.path() / "missing", out), ENOENT);
  EXPECT_EQ(platform::read_file(dir.path(), out), EISDIR);
  EXPECT_EQ(platform::write_file(dir.path(), "x"), EISDIR);
  // Only the file itself can be created, so a missing parent folder is a failure.
  EXPECT_EQ(platform::write_file(dir.path() / "no" / "folder", "x"), ENOENT);
}

}  // namespace
}  // namespace qm::platform
