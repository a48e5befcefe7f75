// Whole-buffer reads and writes: everything arrives, and a failure says why.
#include "app/platform/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/temp_dir.h"

namespace qm::platform {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

TEST(WriteFully, WritesEveryByte) {
  TempDir dir;
  const auto file = dir / "out.bin";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::string data(3 << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  EXPECT_TRUE(write_fully(fd, data));
  EXPECT_TRUE(write_fully(fd, ""));
  ::close(fd);
  EXPECT_TRUE(read_file(file) == data);
}

TEST(WriteFully, FailsWithTheWritesErrno) {
  TempDir dir;
  const int fd = ::open((dir / "in.txt").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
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
  ASSERT_EQ(::lseek(fd, 5, SEEK_SET), 5);
  std::string out = "kept";
  EXPECT_TRUE(read_fully(fd, out));
  ::close(fd);
  EXPECT_TRUE(out == "kept" + data.substr(5));
}

TEST(ReadFully, FailsWithTheReadsErrno) {
  TempDir dir;
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string out;
  errno = 0;
  EXPECT_FALSE(read_fully(fd, out));
  EXPECT_EQ(errno, EISDIR);
  ::close(fd);
}

TEST(WholeFile, WriteThenReadGivesTheBytesBack) {
  TempDir dir;
  const auto file = dir.path() / "data.bin";
  const std::string data("a\0b\xff\n", 5);
  EXPECT_EQ(platform::write_file(file, "a longer first content"), 0);
  EXPECT_EQ(platform::write_file(file, data), 0) << "an existing file is truncated";
  std::string out = "replaced";
  EXPECT_EQ(platform::read_file(file, out), 0);
  EXPECT_TRUE(out == data);
  EXPECT_EQ(read_file(file), data);
}

TEST(WholeFile, FailuresGiveTheErrno) {
  TempDir dir;
  std::string out;
  EXPECT_EQ(platform::read_file(dir.path() / "missing", out), ENOENT);
  EXPECT_EQ(platform::read_file(dir.path(), out), EISDIR);
  EXPECT_EQ(platform::write_file(dir.path(), "x"), EISDIR);
  EXPECT_EQ(platform::write_file(dir.path() / "no" / "folder", "x"), ENOENT);
}

}  // namespace
}  // namespace qm::platform
